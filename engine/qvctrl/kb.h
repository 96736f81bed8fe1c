// The keyboard: 256 key devices fed by the window's key messages, the typed-key ring, key-handler
// sets and the Windows-1251 layout tables.
#pragma once
#include <cstdint>

struct IPDEV;
using KBHANDLER = void (*)();
struct KEYHANDLER {
  KBHANDLER down;
  KBHANDLER up;
  uint32_t spare;
};
// One function pair per key code; one set is active at a time.
struct KEYHANDLERSET {
  KEYHANDLER keys[256];
};

// Key codes the engine's callers name.
constexpr int KB_ESCAPE = 1, KB_BACKSPACE = 14, KB_TAB = 15, KB_RETURN = 28, KB_LSHIFT = 42, KB_RSHIFT = 54,
              KB_SPACE = 57, KB_DELETE = 112, KB_DOWN = 113, KB_END = 114, KB_HOME = 115, KB_INSERT = 116,
              KB_LEFT = 117, KB_PAGEDOWN = 118, KB_PAGEUP = 119, KB_RIGHT = 120, KB_UP = 121;

// Installs the key-message hook and registers "PCKB_%d_KEY" and "PCKB_SHIFT_KEYS"; 1 on success.
int kbInit();
// The key-message hook: 1 for WM_KEYDOWN and WM_KEYUP (handled), else 0.
int kbMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
// The key code of a key message's lParam: the scan code, or the extended table's code.
int kbKeyCodeOf(intptr_t lParam);
// Releases every key, empties the ring and forgets the last pressed key.
void kbReset();
// The typed-key ring of key codes.
void kbResetChars();
void kbPutChar(int code);
// The oldest typed key code, 0 when none.
int kbGetChar();
// The same as kbGetChar, under the GUI's name.
int kbReadTypedKey();

KEYHANDLERSET* kbCreateHandlerSet();
void kbClearHandlerSet(KEYHANDLERSET* set);
// Frees a set; the active set is deselected first.
void kbDestroyHandlerSet(KEYHANDLERSET* set);
void kbSelectHandlerSet(KEYHANDLERSET* set);
KEYHANDLERSET* kbGetHandlerSet();
// Sets the functions of a key in the active set (nothing without one).
void kbSetKeyHandler(int code, KBHANDLER down, KBHANDLER up);

// 1 while the key is down; 0 when a set is given that is not the active one.
int kbKeyDown(int code, const KEYHANDLERSET* set);
// The key code of the last key message.
int kbGetLastScanCode();
// The key code of the last key-down not yet taken (0 when none); taking it clears it.
int kbTakeLastPressed();
// The Windows-1251 character of a key, 0 when none.
int kbScanToChar(int code, int shifted);
// The same as kbScanToChar, under the GUI's name.
int kbKeyToChar(int code, int shifted);
// Stores the characters text entry refuses (at most 255 are kept).
void kbSetExcludedChars(const char* chars, int count);
// The same, with the GUI's argument order.
void kbSetExcludedChars(int count, const char* chars);
// 0 when the character is excluded, else 1.
int kbIsCharAllowed(int character);
// The key device of a code and the shift device.
IPDEV* kbKeyDevice(int code);
IPDEV* kbShiftDevice();
