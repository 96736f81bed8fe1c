// Test fixture of the input layer: a window whose procedure passes key, mouse and activation
// messages to the input hooks, and helpers that inject input through the window layer.
#pragma once
#include <gtest/gtest.h>

#include "engine/qvctrl/dii.h"
#include "platform/window/plwin.h"

// Set-1 scan codes (extended keys with 0x100) of the keys the tests press.
constexpr uint32_t SC_ESCAPE = 0x01, SC_Q = 0x10, SC_A = 0x1E, SC_LSHIFT = 0x2A, SC_RSHIFT = 0x36,
                   SC_KP8 = 0x48, SC_UP = 0x148;
// Mouse buttons of the window layer's injection.
constexpr int MB_LEFT = 0, MB_RIGHT = 1, MB_MIDDLE = 2;

class InputTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the input layer as the engine does (window mouse unless captive is asked).
  void startInput(bool captive = false);
  // Dispatches every queued message to the test window.
  void pump();
  // A key by its set-1 code, then every queued message dispatched.
  void key(uint32_t set1, bool down);
  void tap(uint32_t set1) {
    key(set1, true);
    key(set1, false);
  }
  void motion(int x, int y, int xrel, int yrel);
  void button(int mouseButton, bool down, int x, int y, uint32_t time);
  void focus(bool gained);
  int32_t value(const char* deviceName);

  PLHWND hwnd_ = nullptr;
};
