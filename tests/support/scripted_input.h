// Scripted keys and mouse through the real window layer: one window whose procedure routes key and
// mouse messages to the engine's keyboard and window mouse, and helpers that inject input as the
// system would deliver it (set-1 scan codes, client pixels) and pump the messages into the engine.
#pragma once
#include <gtest/gtest.h>

#include "engine/qvctrl/dii.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvctrl/mouse.h"
#include "platform/window/plwin.h"

namespace scriptedinput {

inline intptr_t route(PLHWND hwnd, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == WM_KEYDOWN || msg == WM_KEYUP) kbMessage(msg, wParam, lParam);
  else if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) winMouseMessage(msg, wParam, lParam);
  return plwinDefWindowProc(hwnd, msg, wParam, lParam);
}

// The one window of the process (made on first use, client size fixed by the first caller).
inline PLHWND window(int width, int height) {
  static PLHWND w = nullptr;
  if (!plwinIsWindow(w)) {
    if (plwinInit() != 1) return nullptr;
    plwinRegisterClass("ScriptedInput", &route, 0x0008 /* double clicks */);
    w = plwinCreateWindow(0, "ScriptedInput", "scripted input", 0, width, height);
    plwinShowWindow(w, 1);
  }
  return w;
}

// Delivers every queued message to the window procedure.
inline void pump() {
  PLMSG m;
  while (plwinPeekMessage(&m, 1)) plwinDispatchMessage(&m);
}

// A key by its set-1 scan code (0x100 for the extended keys).
inline void key(uint32_t set1, bool down) {
  ASSERT_EQ(plwinInjectKey(set1, down ? 1 : 0), 1) << set1;
  pump();
}
inline void tap(uint32_t set1) {
  key(set1, true);
  key(set1, false);
}

inline void moveTo(int x, int y) {
  static int lastX = 0, lastY = 0;
  plwinInjectMouseMotion(x, y, x - lastX, y - lastY);
  lastX = x;
  lastY = y;
  pump();
}

// The left button at a client position.
inline void leftButton(bool down, int x, int y) {
  static uint32_t time = 1000;
  time += 1000;  // far apart: never a double click
  ASSERT_EQ(plwinInjectMouseButton(0, down ? 1 : 0, x, y, time), 1);
  pump();
}

// The engine's input pass of one frame: what the controls read this frame.
inline void inputPass() {
  pump();
  ProcessInput(0.02f);
}

}  // namespace scriptedinput
