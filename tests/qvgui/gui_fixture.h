// Test support of the GUI tests: a data folder of their own with GUI materials, the recording
// device, the material system, the GUI started on an 800 by 600 screen, and a fatal hook that throws.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/ctrl.h"
#include "engine/qvctrl/jstick.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvctrl/mouse.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmats/matfile.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/qvtex.h"
#include "gamelibs/applib/hotzone.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/qvgui/gui.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/support/gl_device.h"

namespace guitest {
namespace fs = std::filesystem;

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
inline void throwingHook(const char* text) { throw FatalError(text); }

// The fatal report's message, without the location in front of it.
inline std::string messageOf(const std::string& report) {
  const std::string mark = "Fatal Error : ";
  size_t at = report.find(mark);
  std::string m = at == std::string::npos ? report : report.substr(at + mark.size());
  while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
  return m;
}

// A gadget type a script can open, standing for the controls: BUTTON with no keywords of its own.
inline gadget* makeButton(gadget* parent) { return guiAllocGadget(parent, GUI_BUTTON); }
inline gadget* makeText(gadget* parent) { return guiAllocGadget(parent, GUI_TEXT); }

class GuiTest : public testing::Test {
 protected:
  std::string base, data;
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    base = testing::TempDir() + "qvgui_" + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(getpid());
    fs::remove_all(base);
    data = base + "/data";
    fs::create_directories(data + "/gui/mats");
    setenv("QENAPPDATA", data.c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
    qvSetFatalHook(throwingHook);
    qvSetTraceLevel(-1);
    qvfsShutdown();
    qvfsInit("");
    qvfsSetDataDir((data + "/").c_str(), "");
    ASSERT_TRUE(gltest::openMaterials(160, [] {
      qvmatInstallDeviceHooks();
      d3dFogResetForTest();
    }));
    for (const char* m : {"panel", "cursor", "button"}) material(m, 0);
    material("fade", QVMAT_TYPE_SEMITRANS);
    material("fade2", QVMAT_TYPE_SEMITRANS);
    start(800, 600);
    plgfxRecClear();
  }
  // Starts the input layer and the GUI on a screen of that size.
  void start(int width, int height) {
    qvScreenWidth = width;
    qvScreenHeight = height;
    jsResetForTest();
    mouseResetForTest();
    ctrlUseWindowsMouse(1);
    ASSERT_NE(ctrlInit(), 0);
    guiInit(200);
    // The core's tests see two stand-in controls and no others (the control tests install the
    // real ones).
    for (uint32_t t = GUI_SLIDER; t < GUI_TYPE_COUNT; ++t) guiSetTypeTable(t, "", nullptr, nullptr);
    guiSetTypeTable(GUI_BUTTON, "BUTTON", nullptr, &makeButton);
    guiSetTypeTable(GUI_TEXT, "TEXT", nullptr, &makeText);
  }
  void TearDown() override {
    if (qvvpGetCurrent()) qvvpEnd();
    guiShutdown();
    guiSetTypeTable(GUI_BUTTON, "BUTTON", nullptr, nullptr);
    guiSetTypeTable(GUI_TEXT, "TEXT", nullptr, nullptr);
    vportSetCurrent(nullptr);
    jsResetForTest();
    mouseResetForTest();
    kbSelectHandlerSet(nullptr);
    gltest::closeMaterials();
    plgfxRecSetMachine(nullptr, 0);
    qvfsShutdown();
    qvfontResetForTest();
    qvSetFatalHook(nullptr);
    fs::remove_all(base);
  }
  // A material file without stages below "gui\mats".
  void material(const char* name, uint32_t type) {
    MATFILEDATA d{};
    d.version = MATFILE_CURRENT_VERSION;
    d.type = type;
    d.info.diffuse[3] = 1.0f;
    d.info.opacity = 1.0f;
    std::vector<uint8_t> bytes = matfileWrite(&d);
    put(std::string("gui/mats/") + name, std::string(bytes.begin(), bytes.end()));
  }
  void put(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(data + "/" + rel).parent_path());
    std::ofstream out(data + "/" + rel, std::ios::binary);
    out << text;
  }
  // Writes "gui\<name>.wnd" and opens it.
  gadget* open(const std::string& text, const char* name = "t") {
    put(std::string("gui/") + name + ".wnd", text);
    return guiOpenWnd(name);
  }
  // The fatal text of opening a script, "" when it opens.
  std::string openFatal(const std::string& text) {
    try {
      gadget* w = open(text);
      guiDestroyGadgets(w);
    } catch (const FatalError& e) {
      qvFatalRecover();
      return messageOf(e.what());
    }
    return "";
  }
  // One GUI frame inside a scene.
  void frame(gadget* list, int ticks = 1) {
    qvvpBeginScene(nullptr);
    guiRunFrame(list, ticks);
    qvvpEndScene();
  }
};

}  // namespace guitest
