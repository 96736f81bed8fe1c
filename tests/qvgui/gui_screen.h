// Test support of the GUI's tests on the OpenGL device, headless: the sample set opened, the
// device and the materials on the scripted input's 800 by 600 window, and a frame of a window
// drawn on a cleared screen after the input's pass; then all of it closed again.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/qvctrl/mouse.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "gamelibs/qvgui/gui.h"
#include "platform/gfx/plgfx.h"
#include "tests/support/gl_device.h"
#include "tests/support/sample_files.h"
#include "tests/support/scripted_input.h"

namespace guiscreen {

// The sample set made in folder out and opened, and the device on the OpenGL back end over the
// scripted input's window with the material system started with room for that many materials.
inline testing::AssertionResult open(const std::string& out, int materials) {
  std::filesystem::remove_all(out);
  if (gamerun::openSampleSet(out, false).empty()) return testing::AssertionFailure() << "no sample set";
  plgfxSetBackend(PLGFX_BACKEND_GL);
  PLHWND window = scriptedinput::window(800, 600);
  if (!window) return testing::AssertionFailure() << "no window";
  if (!gltest::openDeviceOn(window, &qvmatInstallDeviceHooks)) return testing::AssertionFailure() << "no device";
  if (qvmatInit(materials) != 1) return testing::AssertionFailure() << "no materials";
  return testing::AssertionSuccess();
}

// The input's pass, then the window's frame drawn on the screen cleared to black.
inline void frame(gadget* w) {
  scriptedinput::inputPass();
  qvvpBeginScene(nullptr);
  plgfxClear(PLGFX_CLEAR_TARGET | PLGFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  guiRunFrame(w, 1);
  qvvpEndScene();
}

// The mouse, the materials, the device and the file system closed, and out removed.
inline void close(const std::string& out) {
  mouseResetForTest();
  qvmatShutdown();
  qvdevResetForTest();
  qvfsShutdown();
  std::filesystem::remove_all(out);
}

}  // namespace guiscreen
