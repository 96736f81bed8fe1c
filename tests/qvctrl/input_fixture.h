// Test fixture of the input layer: a window whose procedure passes key, mouse and activation
// messages to the input hooks, and helpers that script SDL events through the window layer.
#pragma once
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/qvctrl/dii.h"
#include "platform/window/plwin.h"
#include "platform/window/plwin_sdl.h"

class InputTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the input layer as the engine does (window mouse unless captive is asked).
  void startInput(bool captive = false);
  // Dispatches every queued message to the test window.
  void pump();
  void key(int sdlScancode, bool down);
  void tap(int sdlScancode) {
    key(sdlScancode, true);
    key(sdlScancode, false);
  }
  void motion(int x, int y, int xrel, int yrel);
  void button(int sdlButton, bool down, int x, int y, uint32_t time);
  void focus(bool gained);
  int32_t value(const char* deviceName);
  uint32_t windowId() const;

  PLHWND hwnd_ = nullptr;
};
