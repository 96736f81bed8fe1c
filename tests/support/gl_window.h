// A hidden window of its own on the OpenGL back end, as the tests that draw real pixels use it
// (headless with SDL_VIDEODRIVER=offscreen), and the graphics layer opened over it for the layer's
// own tests, which draw on it without the engine's device.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"

namespace gltest {

inline intptr_t windowProc(PLHWND h, uint32_t m, uintptr_t w, intptr_t l) { return plwinDefWindowProc(h, m, w, l); }

inline void closeWindow(PLHWND window, const char* className) {
  if (window) plwinDestroyWindow(window);
  plwinUnregisterClass(className);
  plwinShutdown();
}

// The window layer started, the OpenGL back end chosen and a window of that size made, of a class
// of that name; null (with the window layer shut again) when it could not be made.
inline PLHWND openWindow(const char* className, int width, int height) {
  if (!plwinInit()) return nullptr;
  plgfxSetBackend(PLGFX_BACKEND_GL);
  plwinRegisterClass(className, &windowProc, 0);
  PLHWND window = plwinCreateWindow(0, className, className, WS_CAPTION, width, height);
  if (!window) closeWindow(nullptr, className);
  return window;
}

// The graphics layer open over a new square window of that side: a back buffer of its size, a
// 24-bit z-buffer where asked for, and the device with every state at its default. A step that
// fails fails the caller (ASSERT_NO_FATAL_FAILURE).
inline void openLayer(const char* className, int side, bool zbuffer, PLHWND* window) {
  *window = openWindow(className, side, side);
  ASSERT_NE(*window, nullptr);
  ASSERT_EQ(plgfxOpen(0, *window), PLGFX_OK);
  ASSERT_EQ(plgfxSetCooperativeLevel(0), PLGFX_OK);
  ASSERT_EQ(plgfxCreateSurfaces(side, side, 32, 1, PLGFX_MEM_VIDEO), PLGFX_OK);
  if (zbuffer) {
    ASSERT_EQ(plgfxCreateZBuffer(24, PLGFX_MEM_VIDEO), PLGFX_OK);
  }
  ASSERT_EQ(plgfxCreateDevice(PLGFX_DEVICE_TNLHAL), PLGFX_OK);
}
inline void closeLayer(PLHWND window, const char* className) {
  plgfxClose();
  closeWindow(window, className);
}

// The layer's back buffer pixel at (x, y), as 0xRRGGBB.
inline uint32_t backPixel(int x, int y) {
  PLGFXLOCK lock{};
  EXPECT_EQ(plgfxLockBackBuffer(&lock), PLGFX_OK);
  uint32_t v = 0;
  memcpy(&v, static_cast<const uint8_t*>(lock.pixels) + y * lock.pitch + x * 4, 4);
  plgfxUnlockBackBuffer();
  return v & 0xFFFFFFu;
}

}  // namespace gltest
