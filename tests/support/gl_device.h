// The engine's device opened on the OpenGL back end over a hidden 640 by 480 window of its own,
// as the pixel tests of the drawing modules use it. Headless with SDL_VIDEODRIVER=offscreen.
#pragma once

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"

namespace gltest {

inline intptr_t windowProc(PLHWND h, uint32_t m, uintptr_t w, intptr_t l) { return plwinDefWindowProc(h, m, w, l); }

inline void closeDevice(PLHWND window, const char* className) {
  qvdevResetForTest();
  if (window) plwinDestroyWindow(window);
  plwinUnregisterClass(className);
  plwinShutdown();
}

// The window with the device open on it, or null when either could not be made. beforeOpen runs
// between the driver's choice and the open (the material system installs its device hooks there).
inline PLHWND openDevice(const char* className, void (*beforeOpen)() = nullptr) {
  if (!plwinInit()) return nullptr;
  plgfxSetBackend(PLGFX_BACKEND_GL);
  plwinRegisterClass(className, &windowProc, 0);
  PLHWND window = plwinCreateWindow(0, className, className, WS_CAPTION, 640, 480);
  if (!window) {
    closeDevice(nullptr, className);
    return nullptr;
  }
  d3dUseDriver();
  qvdevResetForTest();
  if (beforeOpen) beforeOpen();
  if (qvdevOpen(window) != 0) {
    closeDevice(window, className);
    return nullptr;
  }
  return window;
}

}  // namespace gltest
