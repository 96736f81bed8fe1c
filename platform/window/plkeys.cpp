// Key tables: SDL scancodes to PC set-1 scan codes (extended flag 0x100) and virtual keys.
#include <SDL2/SDL.h>

#include "platform/window/plwin.h"

namespace {
constexpr uint32_t E = 0x100;  // the extended (E0) flag

struct KeyEntry {
  uint32_t set1;
  uint32_t vk;
};

// Every key of SDL's scancode set that a PC keyboard reports; the rest map to nothing.
KeyEntry lookup(int sc) {
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return {0x01, 0x1B};
    case SDL_SCANCODE_1: return {0x02, '1'};
    case SDL_SCANCODE_2: return {0x03, '2'};
    case SDL_SCANCODE_3: return {0x04, '3'};
    case SDL_SCANCODE_4: return {0x05, '4'};
    case SDL_SCANCODE_5: return {0x06, '5'};
    case SDL_SCANCODE_6: return {0x07, '6'};
    case SDL_SCANCODE_7: return {0x08, '7'};
    case SDL_SCANCODE_8: return {0x09, '8'};
    case SDL_SCANCODE_9: return {0x0A, '9'};
    case SDL_SCANCODE_0: return {0x0B, '0'};
    case SDL_SCANCODE_MINUS: return {0x0C, 0xBD};
    case SDL_SCANCODE_EQUALS: return {0x0D, 0xBB};
    case SDL_SCANCODE_BACKSPACE: return {0x0E, 0x08};
    case SDL_SCANCODE_TAB: return {0x0F, 0x09};
    case SDL_SCANCODE_Q: return {0x10, 'Q'};
    case SDL_SCANCODE_W: return {0x11, 'W'};
    case SDL_SCANCODE_E: return {0x12, 'E'};
    case SDL_SCANCODE_R: return {0x13, 'R'};
    case SDL_SCANCODE_T: return {0x14, 'T'};
    case SDL_SCANCODE_Y: return {0x15, 'Y'};
    case SDL_SCANCODE_U: return {0x16, 'U'};
    case SDL_SCANCODE_I: return {0x17, 'I'};
    case SDL_SCANCODE_O: return {0x18, 'O'};
    case SDL_SCANCODE_P: return {0x19, 'P'};
    case SDL_SCANCODE_LEFTBRACKET: return {0x1A, 0xDB};
    case SDL_SCANCODE_RIGHTBRACKET: return {0x1B, 0xDD};
    case SDL_SCANCODE_RETURN: return {0x1C, 0x0D};
    case SDL_SCANCODE_LCTRL: return {0x1D, 0x11};
    case SDL_SCANCODE_A: return {0x1E, 'A'};
    case SDL_SCANCODE_S: return {0x1F, 'S'};
    case SDL_SCANCODE_D: return {0x20, 'D'};
    case SDL_SCANCODE_F: return {0x21, 'F'};
    case SDL_SCANCODE_G: return {0x22, 'G'};
    case SDL_SCANCODE_H: return {0x23, 'H'};
    case SDL_SCANCODE_J: return {0x24, 'J'};
    case SDL_SCANCODE_K: return {0x25, 'K'};
    case SDL_SCANCODE_L: return {0x26, 'L'};
    case SDL_SCANCODE_SEMICOLON: return {0x27, 0xBA};
    case SDL_SCANCODE_APOSTROPHE: return {0x28, 0xDE};
    case SDL_SCANCODE_GRAVE: return {0x29, 0xC0};
    case SDL_SCANCODE_LSHIFT: return {0x2A, 0x10};
    case SDL_SCANCODE_BACKSLASH: return {0x2B, 0xDC};
    case SDL_SCANCODE_NONUSHASH: return {0x2B, 0xDC};
    case SDL_SCANCODE_Z: return {0x2C, 'Z'};
    case SDL_SCANCODE_X: return {0x2D, 'X'};
    case SDL_SCANCODE_C: return {0x2E, 'C'};
    case SDL_SCANCODE_V: return {0x2F, 'V'};
    case SDL_SCANCODE_B: return {0x30, 'B'};
    case SDL_SCANCODE_N: return {0x31, 'N'};
    case SDL_SCANCODE_M: return {0x32, 'M'};
    case SDL_SCANCODE_COMMA: return {0x33, 0xBC};
    case SDL_SCANCODE_PERIOD: return {0x34, 0xBE};
    case SDL_SCANCODE_SLASH: return {0x35, 0xBF};
    case SDL_SCANCODE_RSHIFT: return {0x36, 0x10};
    case SDL_SCANCODE_KP_MULTIPLY: return {0x37, 0x6A};
    case SDL_SCANCODE_LALT: return {0x38, 0x12};
    case SDL_SCANCODE_SPACE: return {0x39, 0x20};
    case SDL_SCANCODE_CAPSLOCK: return {0x3A, 0x14};
    case SDL_SCANCODE_F1: return {0x3B, 0x70};
    case SDL_SCANCODE_F2: return {0x3C, 0x71};
    case SDL_SCANCODE_F3: return {0x3D, 0x72};
    case SDL_SCANCODE_F4: return {0x3E, 0x73};
    case SDL_SCANCODE_F5: return {0x3F, 0x74};
    case SDL_SCANCODE_F6: return {0x40, 0x75};
    case SDL_SCANCODE_F7: return {0x41, 0x76};
    case SDL_SCANCODE_F8: return {0x42, 0x77};
    case SDL_SCANCODE_F9: return {0x43, 0x78};
    case SDL_SCANCODE_F10: return {0x44, 0x79};
    // Num Lock reports 0x45 with the extended flag, Pause 0x45 without it, as Windows does.
    case SDL_SCANCODE_NUMLOCKCLEAR: return {0x45 | E, 0x90};
    case SDL_SCANCODE_SCROLLLOCK: return {0x46, 0x91};
    case SDL_SCANCODE_KP_7: return {0x47, 0x67};
    case SDL_SCANCODE_KP_8: return {0x48, 0x68};
    case SDL_SCANCODE_KP_9: return {0x49, 0x69};
    case SDL_SCANCODE_KP_MINUS: return {0x4A, 0x6D};
    case SDL_SCANCODE_KP_4: return {0x4B, 0x64};
    case SDL_SCANCODE_KP_5: return {0x4C, 0x65};
    case SDL_SCANCODE_KP_6: return {0x4D, 0x66};
    case SDL_SCANCODE_KP_PLUS: return {0x4E, 0x6B};
    case SDL_SCANCODE_KP_1: return {0x4F, 0x61};
    case SDL_SCANCODE_KP_2: return {0x50, 0x62};
    case SDL_SCANCODE_KP_3: return {0x51, 0x63};
    case SDL_SCANCODE_KP_0: return {0x52, 0x60};
    case SDL_SCANCODE_KP_PERIOD: return {0x53, 0x6E};
    case SDL_SCANCODE_SYSREQ: return {0x54, 0x2C};
    case SDL_SCANCODE_NONUSBACKSLASH: return {0x56, 0xE2};
    case SDL_SCANCODE_F11: return {0x57, 0x7A};
    case SDL_SCANCODE_F12: return {0x58, 0x7B};
    case SDL_SCANCODE_KP_EQUALS: return {0x59, 0x92};
    case SDL_SCANCODE_F13: return {0x64, 0x7C};
    case SDL_SCANCODE_F14: return {0x65, 0x7D};
    case SDL_SCANCODE_F15: return {0x66, 0x7E};
    case SDL_SCANCODE_F16: return {0x67, 0x7F};
    case SDL_SCANCODE_F17: return {0x68, 0x80};
    case SDL_SCANCODE_F18: return {0x69, 0x81};
    case SDL_SCANCODE_F19: return {0x6A, 0x82};
    case SDL_SCANCODE_F20: return {0x6B, 0x83};
    case SDL_SCANCODE_F21: return {0x6C, 0x84};
    case SDL_SCANCODE_F22: return {0x6D, 0x85};
    case SDL_SCANCODE_F23: return {0x6E, 0x86};
    case SDL_SCANCODE_F24: return {0x76, 0x87};
    case SDL_SCANCODE_INTERNATIONAL2: return {0x70, 0x15};
    case SDL_SCANCODE_INTERNATIONAL1: return {0x73, 0xC1};
    case SDL_SCANCODE_INTERNATIONAL4: return {0x79, 0x1C};
    case SDL_SCANCODE_INTERNATIONAL5: return {0x7B, 0x1D};
    case SDL_SCANCODE_INTERNATIONAL3: return {0x7D, 0xDC};
    case SDL_SCANCODE_KP_COMMA: return {0x7E, 0x6C};
    case SDL_SCANCODE_LANG1: return {0x72, 0x15};
    case SDL_SCANCODE_LANG2: return {0x71, 0x19};
    case SDL_SCANCODE_PAUSE: return {0x45, 0x13};
    // Keys behind the E0 prefix.
    case SDL_SCANCODE_AUDIOPREV: return {0x10 | E, 0xB1};
    case SDL_SCANCODE_AUDIONEXT: return {0x19 | E, 0xB0};
    case SDL_SCANCODE_KP_ENTER: return {0x1C | E, 0x0D};
    case SDL_SCANCODE_RCTRL: return {0x1D | E, 0x11};
    case SDL_SCANCODE_MUTE: return {0x20 | E, 0xAD};
    case SDL_SCANCODE_AUDIOMUTE: return {0x20 | E, 0xAD};
    case SDL_SCANCODE_CALCULATOR: return {0x21 | E, 0xB7};
    case SDL_SCANCODE_AUDIOPLAY: return {0x22 | E, 0xB3};
    case SDL_SCANCODE_AUDIOSTOP: return {0x24 | E, 0xB2};
    case SDL_SCANCODE_VOLUMEDOWN: return {0x2E | E, 0xAE};
    case SDL_SCANCODE_VOLUMEUP: return {0x30 | E, 0xAF};
    case SDL_SCANCODE_AC_HOME: return {0x32 | E, 0xAC};
    case SDL_SCANCODE_KP_DIVIDE: return {0x35 | E, 0x6F};
    case SDL_SCANCODE_PRINTSCREEN: return {0x37 | E, 0x2C};
    case SDL_SCANCODE_RALT: return {0x38 | E, 0x12};
    case SDL_SCANCODE_HOME: return {0x47 | E, 0x24};
    case SDL_SCANCODE_UP: return {0x48 | E, 0x26};
    case SDL_SCANCODE_PAGEUP: return {0x49 | E, 0x21};
    case SDL_SCANCODE_LEFT: return {0x4B | E, 0x25};
    case SDL_SCANCODE_RIGHT: return {0x4D | E, 0x27};
    case SDL_SCANCODE_END: return {0x4F | E, 0x23};
    case SDL_SCANCODE_DOWN: return {0x50 | E, 0x28};
    case SDL_SCANCODE_PAGEDOWN: return {0x51 | E, 0x22};
    case SDL_SCANCODE_INSERT: return {0x52 | E, 0x2D};
    case SDL_SCANCODE_DELETE: return {0x53 | E, 0x2E};
    case SDL_SCANCODE_LGUI: return {0x5B | E, 0x5B};
    case SDL_SCANCODE_RGUI: return {0x5C | E, 0x5C};
    case SDL_SCANCODE_APPLICATION: return {0x5D | E, 0x5D};
    case SDL_SCANCODE_MENU: return {0x5D | E, 0x5D};
    case SDL_SCANCODE_POWER: return {0x5E | E, 0};
    case SDL_SCANCODE_SLEEP: return {0x5F | E, 0x5F};
    case SDL_SCANCODE_AC_SEARCH: return {0x65 | E, 0xAA};
    case SDL_SCANCODE_AC_BOOKMARKS: return {0x66 | E, 0xAB};
    case SDL_SCANCODE_AC_REFRESH: return {0x67 | E, 0xA8};
    case SDL_SCANCODE_AC_STOP: return {0x68 | E, 0xA9};
    case SDL_SCANCODE_AC_FORWARD: return {0x69 | E, 0xA7};
    case SDL_SCANCODE_AC_BACK: return {0x6A | E, 0xA6};
    case SDL_SCANCODE_COMPUTER: return {0x6B | E, 0xB6};
    case SDL_SCANCODE_MAIL: return {0x6C | E, 0xB4};
    case SDL_SCANCODE_MEDIASELECT: return {0x6D | E, 0xB5};
    default: return {0, 0};
  }
}
}  // namespace

uint32_t plkeySet1FromScancode(int sdlScancode) {
  if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
  return lookup(sdlScancode).set1;
}

uint32_t plkeyVirtualKeyFromScancode(int sdlScancode) {
  if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
  return lookup(sdlScancode).vk;
}

int plkeyScancodeCount() { return SDL_NUM_SCANCODES; }

int plwinUtf8ToCp1251(const char* utf8, char* out, int outSize) {
  // Windows-1251 bytes 0x80..0xBF that are not letters of the 0xC0.. block.
  static const uint16_t kHigh[64] = {
      0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
      0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
      0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
      0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
      0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
  int n = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p && n < outSize - 1) {
    uint32_t cp;
    int len;
    if (p[0] < 0x80) {
      cp = p[0];
      len = 1;
    } else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
      cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
      len = 2;
    } else if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      len = 3;
    } else {
      // Four-byte sequences and broken bytes have no Windows-1251 code: skip one byte.
      ++p;
      continue;
    }
    p += len;
    int byte = -1;
    if (cp < 0x80) byte = static_cast<int>(cp);
    else if (cp >= 0x0410 && cp <= 0x044F) byte = static_cast<int>(cp - 0x0410 + 0xC0);
    else {
      for (int i = 0; i < 64; ++i) {
        if (kHigh[i] == cp) {
          byte = 0x80 + i;
          break;
        }
      }
    }
    if (byte >= 0) out[n++] = static_cast<char>(byte);
  }
  if (outSize > 0) out[n] = 0;
  return n;
}
