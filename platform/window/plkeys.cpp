// Key tables: SDL scancodes to PC set-1 scan codes (extended flag 0x100) and virtual keys.
#include <SDL2/SDL.h>

#include <array>

#include "platform/font/plcp1251.h"
#include "platform/window/plwin.h"
#include "platform/window/plwin_sdl.h"

namespace {
// The flag sits one bit above the 8-bit code, so a key behind the prefix stays distinct from the
// plain key with the same low byte: Return is 0x1C, keypad Enter 0x11C. Every combined value
// therefore stays below 0x200, which is the size of the reverse table.
constexpr uint32_t E = 0x100;  // the extended (E0) flag

// Rows may stand in any order, because buildTable files them by scancode. The scancode is a plain
// int so that bare numbers such as 130 can be listed beside SDL's enumerators. A 0 in set1 or vk
// means "none", and the two are independent: the power key has a set-1 code but no virtual key.
struct KeyRow {
  int scancode;
  uint32_t set1;
  uint32_t vk;
};

// Such a row carries no codes but still marks the scancode as listed, which is what tells a known
// key without a code from a value SDL leaves unnamed.
#define NONE(sc) {sc, 0, 0}

// Every scancode SDL names is listed: with the set-1 code a PC keyboard reports for it, or with
// none (0, 0) where no PC keyboard has the key. Values SDL leaves unnamed are not keys.
constexpr KeyRow kRows[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B},
    {SDL_SCANCODE_1, 0x02, '1'},
    {SDL_SCANCODE_2, 0x03, '2'},
    {SDL_SCANCODE_3, 0x04, '3'},
    {SDL_SCANCODE_4, 0x05, '4'},
    {SDL_SCANCODE_5, 0x06, '5'},
    {SDL_SCANCODE_6, 0x07, '6'},
    {SDL_SCANCODE_7, 0x08, '7'},
    {SDL_SCANCODE_8, 0x09, '8'},
    {SDL_SCANCODE_9, 0x0A, '9'},
    {SDL_SCANCODE_0, 0x0B, '0'},
    {SDL_SCANCODE_MINUS, 0x0C, 0xBD},
    {SDL_SCANCODE_EQUALS, 0x0D, 0xBB},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, 0x09},
    {SDL_SCANCODE_Q, 0x10, 'Q'},
    {SDL_SCANCODE_W, 0x11, 'W'},
    {SDL_SCANCODE_E, 0x12, 'E'},
    {SDL_SCANCODE_R, 0x13, 'R'},
    {SDL_SCANCODE_T, 0x14, 'T'},
    {SDL_SCANCODE_Y, 0x15, 'Y'},
    {SDL_SCANCODE_U, 0x16, 'U'},
    {SDL_SCANCODE_I, 0x17, 'I'},
    {SDL_SCANCODE_O, 0x18, 'O'},
    {SDL_SCANCODE_P, 0x19, 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, 0xDB},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0xDD},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D},
    {SDL_SCANCODE_LCTRL, 0x1D, 0x11},
    {SDL_SCANCODE_A, 0x1E, 'A'},
    {SDL_SCANCODE_S, 0x1F, 'S'},
    {SDL_SCANCODE_D, 0x20, 'D'},
    {SDL_SCANCODE_F, 0x21, 'F'},
    {SDL_SCANCODE_G, 0x22, 'G'},
    {SDL_SCANCODE_H, 0x23, 'H'},
    {SDL_SCANCODE_J, 0x24, 'J'},
    {SDL_SCANCODE_K, 0x25, 'K'},
    {SDL_SCANCODE_L, 0x26, 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 0x28, 0xDE},
    {SDL_SCANCODE_GRAVE, 0x29, 0xC0},
    {SDL_SCANCODE_LSHIFT, 0x2A, 0x10},
    {SDL_SCANCODE_BACKSLASH, 0x2B, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0x2B, 0xDC},
    {SDL_SCANCODE_Z, 0x2C, 'Z'},
    {SDL_SCANCODE_X, 0x2D, 'X'},
    {SDL_SCANCODE_C, 0x2E, 'C'},
    {SDL_SCANCODE_V, 0x2F, 'V'},
    {SDL_SCANCODE_B, 0x30, 'B'},
    {SDL_SCANCODE_N, 0x31, 'N'},
    {SDL_SCANCODE_M, 0x32, 'M'},
    {SDL_SCANCODE_COMMA, 0x33, 0xBC},
    {SDL_SCANCODE_PERIOD, 0x34, 0xBE},
    {SDL_SCANCODE_SLASH, 0x35, 0xBF},
    {SDL_SCANCODE_RSHIFT, 0x36, 0x10},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, 0x6A},
    {SDL_SCANCODE_LALT, 0x38, 0x12},
    {SDL_SCANCODE_SPACE, 0x39, 0x20},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, 0x14},
    {SDL_SCANCODE_F1, 0x3B, 0x70},
    {SDL_SCANCODE_F2, 0x3C, 0x71},
    {SDL_SCANCODE_F3, 0x3D, 0x72},
    {SDL_SCANCODE_F4, 0x3E, 0x73},
    {SDL_SCANCODE_F5, 0x3F, 0x74},
    {SDL_SCANCODE_F6, 0x40, 0x75},
    {SDL_SCANCODE_F7, 0x41, 0x76},
    {SDL_SCANCODE_F8, 0x42, 0x77},
    {SDL_SCANCODE_F9, 0x43, 0x78},
    {SDL_SCANCODE_F10, 0x44, 0x79},
    // Num Lock reports 0x45 with the extended flag, Pause 0x45 without it, as Windows does.
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45 | E, 0x90},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, 0x91},
    {SDL_SCANCODE_KP_7, 0x47, 0x67},
    {SDL_SCANCODE_KP_8, 0x48, 0x68},
    {SDL_SCANCODE_KP_9, 0x49, 0x69},
    {SDL_SCANCODE_KP_MINUS, 0x4A, 0x6D},
    {SDL_SCANCODE_KP_4, 0x4B, 0x64},
    {SDL_SCANCODE_KP_5, 0x4C, 0x65},
    {SDL_SCANCODE_KP_6, 0x4D, 0x66},
    {SDL_SCANCODE_KP_PLUS, 0x4E, 0x6B},
    {SDL_SCANCODE_KP_1, 0x4F, 0x61},
    {SDL_SCANCODE_KP_2, 0x50, 0x62},
    {SDL_SCANCODE_KP_3, 0x51, 0x63},
    {SDL_SCANCODE_KP_0, 0x52, 0x60},
    {SDL_SCANCODE_KP_PERIOD, 0x53, 0x6E},
    {SDL_SCANCODE_SYSREQ, 0x54, 0x2C},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0xE2},
    {SDL_SCANCODE_F11, 0x57, 0x7A},
    {SDL_SCANCODE_F12, 0x58, 0x7B},
    {SDL_SCANCODE_KP_EQUALS, 0x59, 0x92},
    {SDL_SCANCODE_F13, 0x64, 0x7C},
    {SDL_SCANCODE_F14, 0x65, 0x7D},
    {SDL_SCANCODE_F15, 0x66, 0x7E},
    {SDL_SCANCODE_F16, 0x67, 0x7F},
    {SDL_SCANCODE_F17, 0x68, 0x80},
    {SDL_SCANCODE_F18, 0x69, 0x81},
    {SDL_SCANCODE_F19, 0x6A, 0x82},
    {SDL_SCANCODE_F20, 0x6B, 0x83},
    {SDL_SCANCODE_F21, 0x6C, 0x84},
    {SDL_SCANCODE_F22, 0x6D, 0x85},
    {SDL_SCANCODE_F23, 0x6E, 0x86},
    {SDL_SCANCODE_F24, 0x76, 0x87},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, 0x15},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, 0xC1},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79, 0x1C},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, 0x1D},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, 0xDC},
    {SDL_SCANCODE_KP_COMMA, 0x7E, 0x6C},
    {SDL_SCANCODE_LANG1, 0x72, 0x15},
    {SDL_SCANCODE_LANG2, 0x71, 0x19},
    {SDL_SCANCODE_PAUSE, 0x45, 0x13},
    // Keys behind the E0 prefix.
    {SDL_SCANCODE_AUDIOPREV, 0x10 | E, 0xB1},
    {SDL_SCANCODE_AUDIONEXT, 0x19 | E, 0xB0},
    {SDL_SCANCODE_KP_ENTER, 0x1C | E, 0x0D},
    {SDL_SCANCODE_RCTRL, 0x1D | E, 0x11},
    {SDL_SCANCODE_MUTE, 0x20 | E, 0xAD},
    {SDL_SCANCODE_AUDIOMUTE, 0x20 | E, 0xAD},
    {SDL_SCANCODE_CALCULATOR, 0x21 | E, 0xB7},
    {SDL_SCANCODE_AUDIOPLAY, 0x22 | E, 0xB3},
    {SDL_SCANCODE_AUDIOSTOP, 0x24 | E, 0xB2},
    {SDL_SCANCODE_VOLUMEDOWN, 0x2E | E, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0x30 | E, 0xAF},
    {SDL_SCANCODE_AC_HOME, 0x32 | E, 0xAC},
    {SDL_SCANCODE_KP_DIVIDE, 0x35 | E, 0x6F},
    {SDL_SCANCODE_PRINTSCREEN, 0x37 | E, 0x2C},
    {SDL_SCANCODE_RALT, 0x38 | E, 0x12},
    {SDL_SCANCODE_HOME, 0x47 | E, 0x24},
    {SDL_SCANCODE_UP, 0x48 | E, 0x26},
    {SDL_SCANCODE_PAGEUP, 0x49 | E, 0x21},
    {SDL_SCANCODE_LEFT, 0x4B | E, 0x25},
    {SDL_SCANCODE_RIGHT, 0x4D | E, 0x27},
    {SDL_SCANCODE_END, 0x4F | E, 0x23},
    {SDL_SCANCODE_DOWN, 0x50 | E, 0x28},
    {SDL_SCANCODE_PAGEDOWN, 0x51 | E, 0x22},
    {SDL_SCANCODE_INSERT, 0x52 | E, 0x2D},
    {SDL_SCANCODE_DELETE, 0x53 | E, 0x2E},
    {SDL_SCANCODE_LGUI, 0x5B | E, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C | E, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D | E, 0x5D},
    {SDL_SCANCODE_MENU, 0x5D | E, 0x5D},
    {SDL_SCANCODE_POWER, 0x5E | E, 0},
    {SDL_SCANCODE_SLEEP, 0x5F | E, 0x5F},
    {SDL_SCANCODE_AC_SEARCH, 0x65 | E, 0xAA},
    {SDL_SCANCODE_AC_BOOKMARKS, 0x66 | E, 0xAB},
    {SDL_SCANCODE_AC_REFRESH, 0x67 | E, 0xA8},
    {SDL_SCANCODE_AC_STOP, 0x68 | E, 0xA9},
    {SDL_SCANCODE_AC_FORWARD, 0x69 | E, 0xA7},
    {SDL_SCANCODE_AC_BACK, 0x6A | E, 0xA6},
    {SDL_SCANCODE_COMPUTER, 0x6B | E, 0xB6},
    {SDL_SCANCODE_MAIL, 0x6C | E, 0xB4},
    {SDL_SCANCODE_MEDIASELECT, 0x6D | E, 0xB5},
    // Editing keys of extended keyboards: E0-prefixed codes without a virtual key of their own.
    {SDL_SCANCODE_UNDO, 0x08 | E, 0},
    {SDL_SCANCODE_CUT, 0x17 | E, 0},
    {SDL_SCANCODE_COPY, 0x18 | E, 0},
    {SDL_SCANCODE_PASTE, 0x0A | E, 0},
    // AltGr where the layout reports it as a mode switch is the right Alt key.
    {SDL_SCANCODE_MODE, 0x38 | E, 0x12},
    // Keys no PC keyboard reports with a set-1 code (130 to 132: the locking Caps, Num and Scroll
    // Lock keys, which SDL names but no longer declares).
    NONE(SDL_SCANCODE_AGAIN), NONE(SDL_SCANCODE_ALTERASE), NONE(SDL_SCANCODE_APP1), NONE(SDL_SCANCODE_APP2),
    NONE(SDL_SCANCODE_AUDIOFASTFORWARD), NONE(SDL_SCANCODE_AUDIOREWIND), NONE(SDL_SCANCODE_BRIGHTNESSDOWN),
    NONE(SDL_SCANCODE_BRIGHTNESSUP), NONE(SDL_SCANCODE_CALL), NONE(SDL_SCANCODE_CANCEL), NONE(SDL_SCANCODE_CLEAR),
    NONE(SDL_SCANCODE_CLEARAGAIN), NONE(SDL_SCANCODE_CRSEL), NONE(SDL_SCANCODE_CURRENCYSUBUNIT),
    NONE(SDL_SCANCODE_CURRENCYUNIT), NONE(SDL_SCANCODE_DECIMALSEPARATOR), NONE(SDL_SCANCODE_DISPLAYSWITCH),
    NONE(SDL_SCANCODE_EJECT), NONE(SDL_SCANCODE_ENDCALL), NONE(SDL_SCANCODE_EXECUTE), NONE(SDL_SCANCODE_EXSEL),
    NONE(SDL_SCANCODE_FIND), NONE(SDL_SCANCODE_HELP), NONE(SDL_SCANCODE_INTERNATIONAL6),
    NONE(SDL_SCANCODE_INTERNATIONAL7), NONE(SDL_SCANCODE_INTERNATIONAL8), NONE(SDL_SCANCODE_INTERNATIONAL9),
    NONE(SDL_SCANCODE_KBDILLUMDOWN), NONE(SDL_SCANCODE_KBDILLUMTOGGLE), NONE(SDL_SCANCODE_KBDILLUMUP),
    NONE(SDL_SCANCODE_KP_00), NONE(SDL_SCANCODE_KP_000), NONE(SDL_SCANCODE_KP_A), NONE(SDL_SCANCODE_KP_AMPERSAND),
    NONE(SDL_SCANCODE_KP_AT), NONE(SDL_SCANCODE_KP_B), NONE(SDL_SCANCODE_KP_BACKSPACE), NONE(SDL_SCANCODE_KP_BINARY),
    NONE(SDL_SCANCODE_KP_C), NONE(SDL_SCANCODE_KP_CLEAR), NONE(SDL_SCANCODE_KP_CLEARENTRY),
    NONE(SDL_SCANCODE_KP_COLON), NONE(SDL_SCANCODE_KP_D), NONE(SDL_SCANCODE_KP_DBLAMPERSAND),
    NONE(SDL_SCANCODE_KP_DBLVERTICALBAR), NONE(SDL_SCANCODE_KP_DECIMAL), NONE(SDL_SCANCODE_KP_E),
    NONE(SDL_SCANCODE_KP_EQUALSAS400), NONE(SDL_SCANCODE_KP_EXCLAM), NONE(SDL_SCANCODE_KP_F),
    NONE(SDL_SCANCODE_KP_GREATER), NONE(SDL_SCANCODE_KP_HASH), NONE(SDL_SCANCODE_KP_HEXADECIMAL),
    NONE(SDL_SCANCODE_KP_LEFTBRACE), NONE(SDL_SCANCODE_KP_LEFTPAREN), NONE(SDL_SCANCODE_KP_LESS),
    NONE(SDL_SCANCODE_KP_MEMADD), NONE(SDL_SCANCODE_KP_MEMCLEAR), NONE(SDL_SCANCODE_KP_MEMDIVIDE),
    NONE(SDL_SCANCODE_KP_MEMMULTIPLY), NONE(SDL_SCANCODE_KP_MEMRECALL), NONE(SDL_SCANCODE_KP_MEMSTORE),
    NONE(SDL_SCANCODE_KP_MEMSUBTRACT), NONE(SDL_SCANCODE_KP_OCTAL), NONE(SDL_SCANCODE_KP_PERCENT),
    NONE(SDL_SCANCODE_KP_PLUSMINUS), NONE(SDL_SCANCODE_KP_POWER), NONE(SDL_SCANCODE_KP_RIGHTBRACE),
    NONE(SDL_SCANCODE_KP_RIGHTPAREN), NONE(SDL_SCANCODE_KP_SPACE), NONE(SDL_SCANCODE_KP_TAB),
    NONE(SDL_SCANCODE_KP_VERTICALBAR), NONE(SDL_SCANCODE_KP_XOR), NONE(SDL_SCANCODE_LANG3), NONE(SDL_SCANCODE_LANG4),
    NONE(SDL_SCANCODE_LANG5), NONE(SDL_SCANCODE_LANG6), NONE(SDL_SCANCODE_LANG7), NONE(SDL_SCANCODE_LANG8),
    NONE(SDL_SCANCODE_LANG9), NONE(130), NONE(131),
    NONE(132), NONE(SDL_SCANCODE_OPER), NONE(SDL_SCANCODE_OUT), NONE(SDL_SCANCODE_PRIOR),
    NONE(SDL_SCANCODE_RETURN2), NONE(SDL_SCANCODE_SELECT), NONE(SDL_SCANCODE_SEPARATOR), NONE(SDL_SCANCODE_SOFTLEFT),
    NONE(SDL_SCANCODE_SOFTRIGHT), NONE(SDL_SCANCODE_STOP), NONE(SDL_SCANCODE_THOUSANDSSEPARATOR),
    NONE(SDL_SCANCODE_UNKNOWN), NONE(SDL_SCANCODE_WWW),
};
#undef NONE

// The defaults describe a scancode that has no row. Since a listed key may also have both codes at
// 0, the listed flag is the only way to tell the two cases apart.
struct KeyEntry {
  uint32_t set1 = 0;
  uint32_t vk = 0;
  bool listed = false;
};

// The rows spread over one entry per scancode; a scancode listed twice or out of range stops
// the build.
constexpr std::array<KeyEntry, SDL_NUM_SCANCODES> buildTable() {
  // The empty braces start every entry as unlisted, which the duplicate check below relies on.
  std::array<KeyEntry, SDL_NUM_SCANCODES> t{};
  for (const KeyRow& r : kRows) {
    // The range tests must come first: the || chain stops at them, so the table is never indexed
    // with a bad scancode.
    if (r.scancode < 0 || r.scancode >= SDL_NUM_SCANCODES || t[static_cast<size_t>(r.scancode)].listed) {
      // A throw cannot be part of a constant expression, so reaching it while kTable is being
      // computed is a compile error; it never runs in the built program.
      throw "scancode out of range or listed twice";
    }
    t[static_cast<size_t>(r.scancode)] = {r.set1, r.vk, true};
  }
  return t;
}
// Being constexpr, the table exists before any code runs and never changes, so lookups need no
// set-up call and no lock.
constexpr std::array<KeyEntry, SDL_NUM_SCANCODES> kTable = buildTable();

// Set-1 codes (with the extended flag) back to the first scancode listing them.
constexpr uint32_t kSet1Codes = 0x200;
// Inverts kTable. Where several scancodes share a code, the lowest scancode number wins, whatever
// the order of the rows: backslash (49) and the non-US hash key (50) both list 0x2B, and 0x2B maps
// back to backslash.
constexpr std::array<int, kSet1Codes> buildReverse() {
  std::array<int, kSet1Codes> r{};
  // Counting down makes the lower scancode overwrite the higher one. Scancode 0 is left out
  // because it is SDL_SCANCODE_UNKNOWN, the value that an unfilled slot already holds.
  for (int sc = SDL_NUM_SCANCODES - 1; sc > 0; --sc) {
    uint32_t code = kTable[static_cast<size_t>(sc)].set1;
    // Code 0 means "no code"; without this test all the keys lacking one would compete for slot 0.
    // The upper bound keeps the write inside the array.
    if (code != 0 && code < kSet1Codes) r[code] = sc;
  }
  return r;
}
constexpr std::array<int, kSet1Codes> kReverse = buildReverse();

// Null only for a scancode outside SDL's range. An unnamed scancode within it gets an entry of
// zeros, so callers need to check the pointer but not the flag. The pointer refers to the constant
// table and stays valid for the whole run.
const KeyEntry* entryOf(int sc) {
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return nullptr;
  return &kTable[static_cast<size_t>(sc)];
}
}  // namespace

// The answer 0 covers three cases: out of range, not listed, and listed without a code.
// plkeyScancodeListed separates the last from the others.
uint32_t plkeySet1FromScancode(int sdlScancode) {
  const KeyEntry* e = entryOf(sdlScancode);
  return e ? e->set1 : 0;
}

// Virtual keys do not tell twin keys apart: both Shift keys give 0x10, and Return and keypad Enter
// both give 0x0D. Where the side matters, use the set-1 code (0x2A and 0x36 for the Shifts).
uint32_t plkeyVirtualKeyFromScancode(int sdlScancode) {
  const KeyEntry* e = entryOf(sdlScancode);
  return e ? e->vk : 0;
}

// Answers 1 also for keys whose codes are both 0, such as Help.
int plkeyScancodeListed(int sdlScancode) {
  const KeyEntry* e = entryOf(sdlScancode);
  return e && e->listed ? 1 : 0;
}

// The exclusive upper bound for a loop over scancodes, not the number of listed keys: some values
// below it have no row.
int plkeyScancodeCount() { return SDL_NUM_SCANCODES; }

// A round trip need not return the scancode it started from: the non-US hash key gives 0x2B, which
// comes back as backslash. Codes of 0x200 and above are turned away before the array is indexed.
int plkeyScancodeFromSet1(uint32_t set1) { return set1 != 0 && set1 < kSet1Codes ? kReverse[set1] : SDL_SCANCODE_UNKNOWN; }

namespace {
// The Windows-1251 byte of a code point; -1 where it has none.
int cp1251Of(uint32_t cp) {
  // ASCII has the same values in both encodings. This includes 0, so callers must deal with NUL
  // themselves.
  if (cp < 0x80) return static_cast<int>(cp);
  // The 64 letters from capital A to small ya run in the same order in both encodings, so an
  // offset is enough: 0x0436 - 0x0410 + 0xC0 = 0xE6.
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(cp - 0x0410 + 0xC0);
  // The bytes 0x80 to 0xBF follow no simple order, so they are searched through the decoding
  // table. cp is at least 0x80 here, so a table value of 0 can never match.
  for (int b = 0x80; b < 0xC0; ++b)
    if (plCp1251ToUnicode(static_cast<uint8_t>(b)) == cp) return b;
  return -1;
}

// The capital of a small letter Windows-1251 holds (Latin, Cyrillic); the code point itself when
// it has none.
uint32_t capitalOf(uint32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 0x20;
  if (cp >= 0x0430 && cp <= 0x044F) return cp - 0x20;
  // This block holds the letters outside the basic alphabet, whose capitals lie 0x50 lower instead
  // of 0x20: small yo 0x0451 becomes 0x0401.
  if (cp >= 0x0450 && cp <= 0x045F) return cp - 0x50;
  // The Ukrainian ghe with upturn lies outside both Cyrillic ranges above, and its capital is just
  // one below it.
  if (cp == 0x0491) return 0x0490;
  return cp;
}
}  // namespace

// Goes from the set-1 code to the SDL scancode, to the keycode, to a Windows-1251 byte. The answer
// is 1 to 255, or 0 for no character; as an int, Cyrillic bytes stay positive.
int plwinKeyChar(uint32_t set1, int shifted) {
  // Without a display there is no keyboard of the player's to ask.
  if (!plwinHasDisplay()) return 0;
  const int sc = plkeyScancodeFromSet1(set1);
  if (sc == SDL_SCANCODE_UNKNOWN) return 0;
  // SDL answers for the current keyboard layout, so one physical key can give different
  // characters: the Q key yields 'q' on a US layout and 0x0439, byte 0xE9, on a Russian one.
  const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
  // Keys without a character (SDL's scan-code keycodes) and the control keys (Escape, Backspace,
  // Tab, Return, Delete) are the caller's.
  if (key < 0x20 || key == 0x7F || (key & SDLK_SCANCODE_MASK)) return 0;
  uint32_t cp = static_cast<uint32_t>(key);
  if (shifted) {
    const uint32_t capital = capitalOf(cp);
    // The keycode names only the unshifted character. For letters the capital can be worked out,
    // but what Shift makes of '1' depends on the layout, so the answer is 0 rather than the
    // unshifted character.
    if (capital == cp) return 0;
    cp = capital;
  }
  const int byte = cp1251Of(cp);
  // A layout may produce a letter that Windows-1251 lacks, such as e with acute; the -1 for it
  // becomes the same 0 as every other "no character" case.
  return byte > 0 ? byte : 0;
}

// Writes at most outSize bytes including the terminator and returns the length without it.
// Characters lacking a Windows-1251 byte are dropped without a substitute, and text that does not
// fit is cut off without notice. Unlike plwinCp1251ToUtf8, it reads utf8 without a null check, so
// the caller must pass a real string.
int plwinUtf8ToCp1251(const char* utf8, char* out, int outSize) {
  int n = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  // The -1 reserves room for the terminator; with an outSize of 0 or 1 the loop does not run at
  // all.
  while (*p && n < outSize - 1) {
    uint32_t cp;
    int len;
    if (p[0] < 0x80) {
      cp = p[0];
      len = 1;
    } else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
      // Five bits from the lead byte and six from the next: D0 96 gives 0x400 | 0x16 = 0x0416,
      // which becomes byte 0xC6. The continuation tests run left to right and fail on a
      // terminating NUL, so a sequence cut short never leads to a read past the end.
      cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
      len = 2;
    } else if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      // Four bits, then six and six: E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC, the euro sign.
      cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      len = 3;
    } else {
      cp = 0;
      len = 0;
    }
    // Four-byte sequences and broken bytes have no Windows-1251 code: skip one byte. So do
    // overlong forms, which would smuggle a NUL (C0 80) or a plain letter past the check.
    if (len == 0 || (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800)) {
      // Moving one byte at a time picks up again at the next valid lead byte. A four-byte
      // character takes four passes, as its continuation bytes match none of the patterns above.
      ++p;
      continue;
    }
    // The step comes before the lookup, so a character without a byte is consumed too and the loop
    // always moves forward.
    p += len;
    const int byte = cp1251Of(cp);
    // The byte is never 0 here, as the loop ends at a NUL and overlong forms are already skipped,
    // so the returned length agrees with strlen of the output.
    if (byte >= 0) out[n++] = static_cast<char>(byte);
  }
  // With an outSize of 0 there is no room even for the terminator, and out is left untouched.
  if (outSize > 0) out[n] = 0;
  return n;
}

// The reverse of plwinUtf8ToCp1251 for every byte that has a character; null gives an empty
// string.
std::string plwinCp1251ToUtf8(const char* text) {
  std::string out;
  // Reading through unsigned char keeps bytes from 0x80 up positive where plain char is signed.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    const uint32_t cp = plCp1251ToUnicode(*p);
    // Without this skip the branch below would put a NUL into the middle of the string.
    if (cp == 0) continue;  // the unassigned byte
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // The top five bits go into the lead byte and the low six into the next: byte 0xC6 is
      // 0x0416, written as D0 96.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Reached by punctuation and signs such as the euro, 0x20AC, written as E2 82 AC.
      // Windows-1251 has no character above 0xFFFF, so a four-byte form is not needed.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}
