// Test support of the front-end tests: the generated sample set, the recording device, the input
// layer through the window layer, the GUI and the front end started as the game starts them, and
// a fatal hook that throws.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/qvtex.h"
#include "game/frontend/frontend.h"
#include "game/general/gamemain.h"
#include "game/general/options.h"
#include "gamelibs/applib/vport.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/qvgui/gui.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/support/gl_device.h"
#include "tests/support/sample_set.h"
#include "tests/support/scripted_input.h"

namespace fetest {
namespace fs = std::filesystem;

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
inline void throwingHook(const char* text) { throw FatalError(text); }

// The steps of a scripted run of the modal loop, by frame.
inline std::function<void(int)> g_script;
inline void runScript(int frame) {
  if (g_script) g_script(frame);
}

class FrontEndTest : public testing::Test {
 protected:
  SCENE* scene_ = nullptr;
  static std::string root() { return testing::TempDir() + "frontend_" + std::to_string(getpid()); }
  static std::string data() { return root() + "/data"; }
  static std::string overlay() { return root() + "/share/torvane"; }

  static void SetUpTestSuite() {
    fs::remove_all(root());
    ASSERT_FALSE(gamerun::sampleData(root()).empty());
  }
  static void TearDownTestSuite() { fs::remove_all(root()); }

  void SetUp() override {
    fs::remove_all(root() + "/share");
    fs::create_directories(overlay());
    setenv("QENAPPDATA", data().c_str(), 1);
    setenv("XDG_DATA_HOME", (root() + "/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (root() + "/state").c_str(), 1);
    qvSetFatalHook(throwingHook);
    qvSetTraceLevel(-1);
    qvfsShutdown();
    qvfsInit("Torvane.xfs");
    ASSERT_TRUE(gltest::openMaterials(400));
    qvScreenWidth = 800;
    qvScreenHeight = 600;
    jsResetForTest();
    mouseResetForTest();
    ctrlUseWindowsMouse(1);
    ASSERT_NE(scriptedinput::window(800, 600), nullptr);
    ASSERT_NE(ctrlInit(), 0);
    guiInit(200);
    // The scene the game gives the GUI, in which the main menu's car boxes turn their models.
    scene_ = qvscnCreate();
    guiSetScene(scene_);
    Game = GAMESTATE{};
    Options = OPTIONS{};
    Options.sfxVolume = 100.0f;
    InitFrontEnd();
    feSetFrameHook(&runScript);
    g_script = nullptr;
    scriptedinput::moveTo(799, 599);
    scriptedinput::pump();
  }
  void TearDown() override {
    g_script = nullptr;
    feSetFrameHook(nullptr);
    feSetResultsReader(nullptr);
    if (qvvpGetCurrent()) qvvpEnd();
    guiShutdown();
    guiSetScene(nullptr);
    if (scene_) qvscnDestroy(scene_);
    scene_ = nullptr;
    vportSetCurrent(nullptr);
    jsResetForTest();
    mouseResetForTest();
    kbSelectHandlerSet(nullptr);
    gltest::closeMaterials();
    qvfsShutdown();
    qvfontResetForTest();
    qvSetFatalHook(nullptr);
  }

  // A file of the per-user overlay, which the file system reads before the data.
  static void putOverlay(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(overlay() + "/" + rel).parent_path());
    std::ofstream(overlay() + "/" + rel, std::ios::binary) << text;
  }

  // One GUI frame of a window outside the modal loop, after the input pass.
  static void frame(gadget* window, int ticks = 1) {
    scriptedinput::inputPass();
    qvvpBeginScene(nullptr);
    guiRunFrame(window, ticks);
    qvvpEndScene();
    guiDestroyPending();
  }
  static void hover(gadget* window, int x, int y) {
    scriptedinput::moveTo(x, y);
    frame(window);
    frame(window);
  }
  static void click(gadget* window, int x, int y) {
    scriptedinput::moveTo(x, y);
    frame(window);
    scriptedinput::leftButton(true, x, y);
    frame(window);
    scriptedinput::leftButton(false, x, y);
    frame(window);
  }
  // The centre of a gadget of the window, in screen pixels (the screen is the virtual one).
  static void centre(gadget* window, const char* name, int* x, int* y) {
    gadget* g = guiFindGadget(window, name);
    ASSERT_NE(g, nullptr) << name;
    GUIRECT r;
    guiGetGadgetScreenRect(g, &r);
    *x = (r.left + r.right) / 2;
    *y = (r.top + r.bottom) / 2;
  }
  static std::string captionOf(gadget* window, const char* name) {
    gadget* g = guiFindGadget(window, name);
    return g ? g->caption : std::string("<missing>");
  }
  static int click1() {
    int a = 0;
    feGetClickCounts(&a, nullptr);
    return a;
  }
  static int click2() {
    int b = 0;
    feGetClickCounts(nullptr, &b);
    return b;
  }
};

}  // namespace fetest
