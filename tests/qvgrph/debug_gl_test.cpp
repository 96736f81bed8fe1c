// The debug overlay on the OpenGL device, headless: its viewport begins and ends every frame, and
// the selected page's lines appear on the frame only while the overlay is shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/qvcore/qvwin.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvdebug.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/qvtex.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"
#include "tests/support/data_folder.h"
#include "tests/support/gl_device.h"

namespace {
PLHWND g_window = nullptr;
std::string g_base;
IFont* g_font = nullptr;
int g_calls = 0, g_lineHeight = 0;

// A page of two lines, the second far to the right of the first.
void page(int lineHeight, uintptr_t argument) {
  ++g_calls;
  g_lineHeight = lineHeight;
  qvDebugPrintf("PAGE %d", static_cast<int>(argument));
  qvDebugPrintf("%60s", "MMMM");
}

class DebugOverlayGl : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_base = testing::TempDir() + "qvdebuggl_" + std::to_string(getpid());
    datafolder::open(g_base);
    g_window = gltest::openDevice("DebugGlTest", &qvmatInstallDeviceHooks);
    ASSERT_NE(g_window, nullptr);
    ASSERT_EQ(qvmatInit(16), 1);
    qvfontInitQuadIndices();
    qvScreenWidth = 640;
    qvScreenHeight = 480;
    LOGFONT lf{};
    lf.height = 16;
    snprintf(lf.faceName, sizeof lf.faceName, "%s", "Arial");
    g_font = qvfontCreate(&lf);
    ASSERT_NE(g_font, nullptr);
    qvDebugSetFont(g_font);
    qvDebugSetColour(0xFFFFFFFFu);
    qvDebugInit();
  }
  static void TearDownTestSuite() {
    qvDebugShutdown();
    qvDebugSetFont(nullptr);
    qvfontRelease(g_font);
    qvmatShutdown();
    gltest::closeDevice(g_window, "DebugGlTest");
    qvfsShutdown();
    std::filesystem::remove_all(g_base);
  }
  // One frame holding only the overlay over black, read back before it is shown.
  static TestPixels frame() {
    BLTMGRSURFACE* screen = nullptr;
    qvdevGetScreenSurface(&screen);
    d3dvpSetRenderInfo(screen);
    EXPECT_EQ(d3dBeginScene(), 1);
    plgfxClear(PLGFX_CLEAR_TARGET | PLGFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    qvDebugDraw();
    EXPECT_EQ(qvvpGetCurrent(), nullptr);  // the overlay's viewport ended
    d3dEndScene();
    return testReadBackBuffer(screen);
  }
  // Lit pixels inside a rectangle of the frame.
  static int ink(const TestPixels& px, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += (px.at(x, y) & 0xFF) > 96;
    return n;
  }
};

TEST_F(DebugOverlayGl, TheSelectedPageShowsOnlyWhileTheOverlayIsOn) {
  const int first = qvDebugAddCallback(&page, 7);
  // Off: the viewport runs, the page does not.
  TestPixels off = frame();
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(ink(off, 0, 0, 640, 480), 0);
  qvDebugEnable(1);
  qvDebugSelectPage(first);
  TestPixels on = frame();
  EXPECT_EQ(g_calls, 1);
  ASSERT_EQ(g_lineHeight, 16);
  // "PAGE 7" on the first line at the left; the second line's letters far to the right, below it.
  EXPECT_GT(ink(on, 0, 0, 80, 16), 20);
  EXPECT_EQ(ink(on, 0, 16, 80, 32), 0);
  EXPECT_GT(ink(on, 200, 16, 640, 32), 20);
  EXPECT_EQ(ink(on, 0, 32, 640, 480), 0);
  // A page index without a page draws nothing.
  qvDebugSelectPage(first + 1);
  EXPECT_EQ(ink(frame(), 0, 0, 640, 480), 0);
  qvDebugEnable(0);
  qvDebugRemoveCallback(first);
}

TEST(DebugOverlay, TooManyPagesIsFatalAndRemovedPagesFreeTheirSlots) {
  const int a = qvDebugAddCallback(&page, 1);
  const int b = qvDebugAddCallback(&page, 2);
  EXPECT_EQ(b, a + 1);
  qvDebugRemoveCallback(b);
  EXPECT_EQ(qvDebugAddCallback(&page, 3), b);
  qvDebugRemoveCallback(b);
  qvDebugRemoveCallback(a);
  EXPECT_EQ(qvDebugAddCallback(&page, 4), a);
  qvDebugRemoveCallback(a);
  EXPECT_EXIT(
      {
        for (int i = 0; i < 11; ++i) qvDebugAddCallback(&page, 0);
      },
      testing::ExitedWithCode(255), "Too many debug callbacks");
}

}  // namespace
