// The mouse: one block of devices fed by window messages or by the captive mouse.
#pragma once
#include <cstdint>

#include "engine/qvctrl/dii.h"

// The mouse block, in slot order.
enum : int {
  MOUSE_XPOS = 0,
  MOUSE_YPOS,
  MOUSE_ZPOS,
  MOUSE_XREL,
  MOUSE_YREL,
  MOUSE_ZREL,
  MOUSE_LBUTTON,
  MOUSE_MBUTTON,
  MOUSE_RBUTTON,
  MOUSE_LDBLCLK,
  MOUSE_MDBLCLK,
  MOUSE_RDBLCLK,
  MOUSE_SLOTS
};
struct MOUSEBLOCK {
  IPDEV dev[MOUSE_SLOTS];
};

// Installs the mouse-message hook and registers the ten devices; non-zero on success.
int winMouseInit();
// The mouse-message hook: 1 for WM_MOUSEMOVE to WM_MBUTTONDBLCLK, else 0.
int winMouseMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
// Sets up the captive mouse on the block; 1 when it is ready.
int diMousePresent(MOUSEBLOCK* block);
// Reads the captive mouse's buffered events (each input pass).
void diMousePoll(MOUSEBLOCK* block);
// Exit function: gives the captive mouse back.
void diMouseRelease();
// Releases the three buttons and the three double clicks.
void mouseResetButtons();
// Called by each input pass before it reads the devices: a button pressed and released since the
// last pass stays down for this pass and is let go at the next.
void mousePassSeen();
// 1 when either source is set up.
int mousePresent();
// 1 while the captive mouse is the source.
int mouseIsCaptive();
// The mouse block both sources feed.
MOUSEBLOCK* mouseBlock();
// The captive mouse's system values: multiplier, double-click time (ms), box half sizes, swap.
void mouseGetSystemValues(int* multiplier, uint32_t* doubleClickTime, int* halfWidth, int* halfHeight, int* swapped);
// Forgets the set-up, so that a test can start the mouse again.
void mouseResetForTest();
