// The engine's window procedure on a started engine (recording device, offscreen window): which
// messages it consumes and with what result, which reach the hooks and the application's
// procedure, which post the quit message, and Alt+Enter by the "Windowed" setting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/qvcore/qvwin.h"
#include "engine/qvddoo/qvdev.h"
#include "platform/gfx/plgfx.h"
#include "platform/regfile/plreg.h"
#include "platform/window/plwin.h"
#include "settings/store/regstore.h"

namespace {
namespace fs = std::filesystem;

std::vector<uint32_t> g_appMessages, g_keyHook, g_mouseHook, g_activateHook;

intptr_t appProc(PLHWND, uint32_t message, uintptr_t, intptr_t) {
  g_appMessages.push_back(message);
  return 77;  // the application's own answer, told apart from the engine's
}
int keyHook(uint32_t message, uintptr_t, intptr_t) {
  g_keyHook.push_back(message);
  return 1;
}
int mouseHook(uint32_t message, uintptr_t, intptr_t) {
  g_mouseHook.push_back(message);
  return 1;
}
int activateHook(uint32_t message, uintptr_t, intptr_t) {
  g_activateHook.push_back(message);
  return 1;
}

// Whether a quit message waits in the queue; the queue is emptied.
bool quitPosted() {
  bool quit = false;
  PLMSG msg{};
  while (plwinPeekMessage(&msg, 1)) quit = quit || msg.message == WM_QUIT;
  return quit;
}

class WndProc : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    base = testing::TempDir() + "qvwndproc_" + std::to_string(getpid());
    fs::remove_all(base);
    fs::create_directories(base + "/data");
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
      setenv(v, (base + "/" + v).c_str(), 1);
    setenv("QENAPPDATA", (base + "/data").c_str(), 1);
    regResetForTests();
    ASSERT_TRUE(regOpenAppKey("Torvane"));
    plgfxSetBackend(PLGFX_BACKEND_REC);
    ASSERT_EQ(qvQuendaInit(nullptr, ""), 1);
    qvSetAppWndProc(&appProc);
    qvSetKeyMsgHook(&keyHook);
    qvSetMouseMsgHook(&mouseHook);
    qvSetActivateMsgHook(&activateHook);
  }
  static void TearDownTestSuite() {
    qvQuendaExit();
    fs::remove_all(base);
  }
  void SetUp() override {
    quitPosted();
    g_appMessages.clear();
    g_keyHook.clear();
    g_mouseHook.clear();
    g_activateHook.clear();
  }
  static intptr_t send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    return qvWndProc(qvGetMainWindow(), message, wParam, lParam);
  }
  static std::string base;
};
std::string WndProc::base;

TEST_F(WndProc, EachRowConsumesPassesOnOrQuitsAsItsTableSays) {
  ASSERT_TRUE(qvIsDeviceEnabled());
  const int fullScreen = qvIsFullScreen();
  struct Row {
    const char* name;
    uint32_t message;
    uintptr_t wParam;
    bool consumed;   // the application's procedure never sees it
    intptr_t result;  // the engine's answer when consumed
    bool quits;
    std::vector<uint32_t>* hook;  // the hook that sees it, if any
  } rows[] = {
      {"system key down", WM_SYSKEYDOWN, 'A', true, 1, false, nullptr},
      {"system key up, not Enter", WM_SYSKEYUP, 'A', false, 0, false, nullptr},
      {"key down", WM_KEYDOWN, 'A', false, 0, false, &g_keyHook},
      {"key up", WM_KEYUP, 'A', false, 0, false, &g_keyHook},
      {"mouse move", WM_MOUSEMOVE, 0, false, 0, false, &g_mouseHook},
      {"wheel", WM_MOUSEWHEEL, 0, false, 0, false, &g_mouseHook},
      {"activation", WM_ACTIVATE, 1, false, 0, false, &g_activateHook},
      {"focus", WM_SETFOCUS, 0, false, 0, false, &g_activateHook},
      {"close of the main window", WM_CLOSE, 0, false, 0, true, nullptr},
      {"system close", WM_SYSCOMMAND, SC_CLOSE, true, 0, true, nullptr},
      {"other system command", WM_SYSCOMMAND, SC_MINIMIZE, false, 0, false, nullptr},
      {"CD notification", MM_MCINOTIFY, 1, true, 1, false, nullptr},
      {"user message 100", WM_USER + 100, 0, true, 1, false, nullptr},
      {"compressed-music event", WM_USER + 200, 0, true, 1, false, nullptr},
      {"user message 101", WM_USER + 101, 0, false, 0, false, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    const intptr_t got = send(r.message, r.wParam);
    if (r.consumed) {
      EXPECT_EQ(got, r.result);
      EXPECT_TRUE(g_appMessages.empty());
    } else {
      EXPECT_EQ(got, 77);
      EXPECT_EQ(g_appMessages, std::vector<uint32_t>{r.message});
    }
    EXPECT_EQ(quitPosted(), r.quits);
    for (std::vector<uint32_t>* h : {&g_keyHook, &g_mouseHook, &g_activateHook}) {
      if (h == r.hook) EXPECT_EQ(*h, std::vector<uint32_t>{r.message});
      else EXPECT_TRUE(h->empty());
    }
  }
  // A close sent to some other window leaves the game running.
  SetUp();
  PLHWND other = plwinCreateWindow(0, "Nimbra", "other", WS_CAPTION, 64, 64);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(qvWndProc(other, WM_CLOSE, 0, 0), 77);
  EXPECT_FALSE(quitPosted());
  plwinDestroyWindow(other);
  EXPECT_EQ(qvIsFullScreen(), fullScreen);
}

TEST_F(WndProc, TheCursorIsTheEnginesOnlyInFullScreen) {
  qvToggleWindowed(0);
  ASSERT_FALSE(qvIsFullScreen());
  g_appMessages.clear();  // a mode change resizes the window, which the application hears of
  EXPECT_EQ(send(WM_SETCURSOR), 77);
  EXPECT_EQ(g_appMessages, std::vector<uint32_t>{WM_SETCURSOR});
  g_appMessages.clear();
  qvToggleWindowed(1);
  ASSERT_TRUE(qvIsFullScreen());
  g_appMessages.clear();
  EXPECT_EQ(send(WM_SETCURSOR), 1);
  EXPECT_TRUE(g_appMessages.empty());
  qvToggleWindowed(0);
}

TEST_F(WndProc, AToggleWithoutAMatchingModeTakesThePreferredOne) {
  qvToggleWindowed(0);
  VIDMODE* before = nullptr;
  ASSERT_EQ(qvdevGetMode(&before), 0);
  // The stored preferences, and a current mode that the device does not list full screen.
  const uint32_t width = 800, height = 600, bpp = 32, fullScreen = 0;
  ASSERT_TRUE(regWriteNumber("Preferred Width", &width) && regWriteNumber("Preferred Height", &height) &&
              regWriteNumber("Preferred BPP", &bpp) && regWriteNumber("Windowed", &fullScreen));
  VIDMODE odd = *before;
  odd.width = 720;
  odd.height = 400;
  odd.windowed = 1;
  qvdevMakeCurrent(&odd);
  EXPECT_EQ(qvToggleWindowed(1), 1);
  VIDMODE* now = nullptr;
  ASSERT_EQ(qvdevGetMode(&now), 0);
  ASSERT_NE(now, &odd);
  EXPECT_EQ(now->width, 800u);
  EXPECT_EQ(now->height, 600u);
  EXPECT_EQ(now->windowed, 0);
  EXPECT_TRUE(qvIsFullScreen());
  qvToggleWindowed(0);
  ASSERT_EQ(qvdevSetMode(before), 0);
  for (const char* name : {"Preferred Width", "Preferred Height", "Preferred BPP", "Windowed"})
    EXPECT_EQ(plregDeleteValue("SOFTWARE\\Pelmora\\Torvane", name), PLREG_OK) << name;
}

TEST_F(WndProc, AltEnterTogglesOnlyWhenWindowedPlayIsAllowed) {
  qvToggleWindowed(0);
  // No "Windowed" value, then one that is not 1: the key is consumed and nothing changes.
  EXPECT_EQ(send(WM_SYSKEYUP, VK_RETURN), 0);
  EXPECT_FALSE(qvIsFullScreen());
  const uint32_t two = 2, one = 1;
  ASSERT_TRUE(regWriteNumber("Windowed", &two));
  EXPECT_EQ(send(WM_SYSKEYUP, VK_RETURN), 0);
  EXPECT_FALSE(qvIsFullScreen());
  ASSERT_TRUE(regWriteNumber("Windowed", &one));
  EXPECT_EQ(send(WM_SYSKEYUP, VK_RETURN), 0);
  EXPECT_TRUE(qvIsFullScreen());
  EXPECT_EQ(send(WM_SYSKEYUP, VK_RETURN), 0);
  EXPECT_FALSE(qvIsFullScreen());
  // The toggles resize the window, which the application hears of; the key itself it never sees.
  EXPECT_EQ(std::count(g_appMessages.begin(), g_appMessages.end(), WM_SYSKEYUP), 0);
  EXPECT_FALSE(quitPosted());
}

}  // namespace
