// The keyboard: key devices from key messages, the typed-key ring, key-handler sets and the
// Windows-1251 layout tables.
#include "engine/qvctrl/kb.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/dii.h"
#include "platform/window/plwin.h"

namespace {
using Table = std::array<uint8_t, 256>;

// Navigation keys behind the E0 prefix get codes of their own, apart from the keypad's.
constexpr Table buildExtended() {
  Table t{};
  t[0x35] = 0x35;
  t[0x38] = 0x38;
  t[0x47] = 0x73;
  t[0x48] = 0x79;
  t[0x49] = 0x77;
  t[0x4B] = 0x75;
  t[0x4D] = 0x78;
  t[0x4F] = 0x72;
  t[0x50] = 0x71;
  t[0x51] = 0x76;
  t[0x52] = 0x74;
  t[0x53] = 0x70;
  return t;
}
constexpr Table kExtended = buildExtended();

constexpr void put(Table& t, int first, const char* chars) {
  for (int i = 0; chars[i]; ++i) t[static_cast<size_t>(first + i)] = static_cast<uint8_t>(chars[i]);
}

// The layout of a Russian keyboard in Windows-1251.
constexpr Table buildLayout(bool shifted) {
  Table t{};
  t[0x01] = 0x1B;
  if (shifted) {
    put(t, 0x02, "!\"");
    t[0x04] = 0;
    put(t, 0x05, "$%^&*()_+");
  } else {
    put(t, 0x02, "1234567890-=");
  }
  t[0x0E] = 0x08;
  t[0x0F] = 0x09;
  put(t, 0x10, shifted ? "\xC9\xD6\xD3\xCA\xC5\xCD\xC3\xD8\xD9\xC7\xD5\xDA" : "\xE9\xF6\xF3\xEA\xE5\xED\xE3\xF8\xF9\xE7\xF5\xFA");
  t[0x1C] = 0x0D;
  put(t, 0x1E, shifted ? "\xD4\xDB\xC2\xC0\xCF\xD0\xCE\xCB\xC4\xC6\xDD" : "\xF4\xFB\xE2\xE0\xEF\xF0\xEE\xEB\xE4\xE6\xFD");
  t[0x2B] = shifted ? '~' : '#';
  put(t, 0x2C, shifted ? "\xDF\xD7\xD1\xCC\xC8\xD2\xDC" : "\xFF\xF7\xF1\xEC\xE8\xF2\xFC");
  t[0x33] = shifted ? 0xC1 : ',';
  t[0x34] = shifted ? 0xDE : '.';
  t[0x35] = shifted ? '?' : '/';
  t[0x37] = '*';
  t[0x39] = ' ';
  put(t, 0x3B, "1234567890");
  put(t, 0x47, "789-456+1230.");
  t[0x56] = shifted ? '|' : '\\';
  t[0x80] = 0xFF;
  return t;
}
constexpr Table kLayout = buildLayout(false);
constexpr Table kLayoutShifted = buildLayout(true);

struct KBSTATE {
  IPDEV keys[256];
  IPDEV shift;
  uint8_t lastKey = 0;
  uint32_t lastPressed = 0;
  uint8_t ring[256];
  int writeIndex = 1;
  int readIndex = 0;
  int count = 0;
  KEYHANDLERSET* active = nullptr;
  uint8_t excluded[255];
  int excludedCount = 0;
} g_kb;

bool validCode(int code) { return code >= 0 && code < 256; }
}  // namespace

int kbKeyCodeOf(intptr_t lParam) {
  auto lp = static_cast<uint32_t>(lParam);
  int scan = static_cast<int>((lp >> 16) & 0xFF);
  if (!(lp & (1u << 24))) return scan;
  if (scan >= 0x35 && scan <= 0x53) return kExtended[static_cast<size_t>(scan)];
  // Keypad Enter and right Control keep the codes of Return and left Control. Other extended
  // keys (the Windows keys, media and browser keys) would otherwise press the letter or digit
  // that shares their scan code: they get the scan code with bit 7 set, which no other key has.
  if (scan == 0x1C || scan == 0x1D) return scan;
  return scan | 0x80;
}

int kbMessage(uint32_t message, uintptr_t, intptr_t lParam) {
  if (message != WM_KEYDOWN && message != WM_KEYUP) return 0;
  int code = kbKeyCodeOf(lParam);
  g_kb.lastKey = static_cast<uint8_t>(code);
  bool shiftKey = code == KB_LSHIFT || code == KB_RSHIFT;
  if (message == WM_KEYDOWN) {
    g_kb.lastPressed = static_cast<uint32_t>(code);
    g_kb.keys[code].value = 1;
    if (shiftKey) g_kb.shift.value = 1;
    kbPutChar(code);
    if (g_kb.active && g_kb.active->keys[code].down) g_kb.active->keys[code].down();
  } else {
    g_kb.keys[code].value = 0;
    if (shiftKey) g_kb.shift.value = 0;
    if (g_kb.active && g_kb.active->keys[code].up) g_kb.active->keys[code].up();
  }
  return 1;
}

int kbInit() {
  if (!qvSetKeyMsgHook(&kbMessage)) return 0;
  for (int i = 0; i < 256; ++i) {
    IPDEV& d = g_kb.keys[i];
    d = IPDEV{};
    snprintf(d.name, sizeof d.name, "PCKB_%d_KEY", i);
    d.kind = IPDEV_BUTTON;
    RegisterIPDEV(&d);
  }
  g_kb.shift = IPDEV{};
  snprintf(g_kb.shift.name, sizeof g_kb.shift.name, "PCKB_SHIFT_KEYS");
  g_kb.shift.kind = IPDEV_BUTTON;
  RegisterIPDEV(&g_kb.shift);
  kbResetChars();
  g_kb.lastPressed = 0;
  return 1;
}

void kbReset() {
  for (IPDEV& d : g_kb.keys) d.value = 0;
  g_kb.shift.value = 0;
  kbResetChars();
  g_kb.lastPressed = 0;
}

void kbResetChars() {
  g_kb.writeIndex = 1;
  g_kb.readIndex = 0;
  g_kb.count = 0;
}

void kbPutChar(int code) {
  if (g_kb.writeIndex == g_kb.readIndex) return;
  g_kb.ring[g_kb.writeIndex] = static_cast<uint8_t>(code);
  g_kb.writeIndex = (g_kb.writeIndex + 1) % 256;
  ++g_kb.count;
}

int kbGetChar() {
  if (g_kb.count == 0) return 0;
  g_kb.readIndex = (g_kb.readIndex + 1) % 256;
  --g_kb.count;
  return g_kb.ring[g_kb.readIndex];
}

int kbReadTypedKey() { return kbGetChar(); }

KEYHANDLERSET* kbCreateHandlerSet() {
  auto* set = static_cast<KEYHANDLERSET*>(GetMem(sizeof(KEYHANDLERSET)));
  kbClearHandlerSet(set);
  return set;
}

void kbClearHandlerSet(KEYHANDLERSET* set) {
  if (set) *set = KEYHANDLERSET{};
}

void kbDestroyHandlerSet(KEYHANDLERSET* set) {
  if (!set) return;
  // A freed set must not stay active: the next key would call through freed memory.
  if (g_kb.active == set) g_kb.active = nullptr;
  FreeMem(set);
}

void kbSelectHandlerSet(KEYHANDLERSET* set) { g_kb.active = set; }
KEYHANDLERSET* kbGetHandlerSet() { return g_kb.active; }

void kbSetKeyHandler(int code, KBHANDLER down, KBHANDLER up) {
  if (!g_kb.active || !validCode(code)) return;
  g_kb.active->keys[code].down = down;
  g_kb.active->keys[code].up = up;
}

int kbKeyDown(int code, const KEYHANDLERSET* set) {
  if (!validCode(code)) return 0;
  if (set && set != g_kb.active) return 0;
  return g_kb.keys[code].value != 0;
}

int kbGetLastScanCode() { return g_kb.lastKey; }

int kbTakeLastPressed() {
  int code = static_cast<int>(g_kb.lastPressed);
  g_kb.lastPressed = 0;
  return code;
}

int kbScanToChar(int code, int shifted) {
  if (!validCode(code)) return 0;
  const auto at = static_cast<size_t>(code);
  // The player's keyboard layout gives the character where the platform knows it; the tables,
  // the keyboard the game was made on, where it does not. Codes of the navigation keys (0x70 and
  // up) are no scan codes to ask about.
  const int own = code < 0x70 ? plwinKeyChar(static_cast<uint32_t>(code), 0) : 0;
  if (!own) return shifted ? kLayoutShifted[at] : kLayout[at];
  if (!shifted) return own;
  if (const int capital = plwinKeyChar(static_cast<uint32_t>(code), 1)) return capital;
  // A key without a capital: the table's shifted character holds only where the table and the
  // layout agree on the key (the digits' row of most layouts); elsewhere nothing is typed.
  return own == kLayout[at] ? kLayoutShifted[at] : 0;
}

int kbKeyToChar(int code, int shifted) { return kbScanToChar(code, shifted); }

void kbSetExcludedChars(const char* chars, int count) {
  if (!chars || count < 0) count = 0;
  if (count > 255) count = 255;
  memcpy(g_kb.excluded, chars ? chars : "", static_cast<size_t>(count));
  g_kb.excludedCount = count;
}

void kbSetExcludedChars(int count, const char* chars) { kbSetExcludedChars(chars, count); }

int kbIsCharAllowed(int character) {
  for (int i = 0; i < g_kb.excludedCount; ++i) {
    if (g_kb.excluded[i] == static_cast<uint8_t>(character)) return 0;
  }
  return 1;
}

IPDEV* kbKeyDevice(int code) { return validCode(code) ? &g_kb.keys[code] : nullptr; }
IPDEV* kbShiftDevice() { return &g_kb.shift; }
