// The engine's device opened for the drawing modules' tests: on the OpenGL back end over a hidden
// window of its own, as the pixel tests use it (headless with SDL_VIDEODRIVER=offscreen), or on
// the recording back end, as the tests that read the calls a drawing makes use it.
#pragma once

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/qvtex.h"
#include "platform/gfx/plgfx.h"
#include "tests/support/gl_window.h"

namespace gltest {

inline void closeDevice(PLHWND window, const char* className) {
  qvdevResetForTest();
  closeWindow(window, className);
}

// The device opened over the window (null for none, on the recording back end) on the back end
// chosen last. beforeOpen runs between the driver's choice and the open (the material system and
// the blit manager install their device hooks there). False when it did not open.
inline bool openDeviceOn(PLHWND window, void (*beforeOpen)() = nullptr) {
  d3dUseDriver();
  qvdevResetForTest();
  if (beforeOpen) beforeOpen();
  return qvdevOpen(window) == 0;
}

// A window of its own (of the size given) with the device open on it on the OpenGL back end, or
// null when either could not be made; beforeOpen as for openDeviceOn.
inline PLHWND openDevice(const char* className, void (*beforeOpen)() = nullptr, int width = 640, int height = 480) {
  PLHWND window = openWindow(className, width, height);
  if (window && !openDeviceOn(window, beforeOpen)) {
    closeDevice(window, className);
    return nullptr;
  }
  return window;
}

// The device open on the recording back end, without a window; false when it did not open.
inline bool openRecordingDevice(void (*beforeOpen)() = nullptr) {
  plgfxSetBackend(PLGFX_BACKEND_REC);
  return openDeviceOn(nullptr, beforeOpen);
}

// The recording device open with the material system's hooks, the texture stubs emptied and the
// material system started with room for that many materials; closeMaterials ends both. False when
// the device did not open or the material system did not start.
inline bool openMaterials(int materials, void (*beforeOpen)() = &qvmatInstallDeviceHooks) {
  if (!openRecordingDevice(beforeOpen)) return false;
  qvtexStubReset();
  return qvmatInit(materials) == 1;
}
inline void closeMaterials() {
  qvmatShutdown();
  qvdevResetForTest();
}

}  // namespace gltest
