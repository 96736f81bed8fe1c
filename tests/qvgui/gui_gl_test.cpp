// The sample set's demonstration window on the OpenGL device, headless: after its entry slide the
// panel and the GUI's cursor are on the screen where the script and the mouse put them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/ctrl.h"
#include "engine/qvctrl/mouse.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "gamelibs/qvgui/gui.h"
#include "platform/gfx/plgfx.h"
#include "tests/qvgui/gui_screen.h"
#include "tests/support/backbuffer.h"
#include "tests/support/scripted_input.h"

namespace {
int channel(uint32_t px, int shift) { return static_cast<int>((px >> shift) & 0xFF); }

TEST(gui_core_Gl, TheTestWindowAndCursorShowOnTheScreen) {
  const std::string out = testing::TempDir() + "qvgui_gl_" + std::to_string(getpid());
  ASSERT_TRUE(guiscreen::open(out, 64));
  qvScreenWidth = 800;
  qvScreenHeight = 600;
  mouseResetForTest();
  ctrlUseWindowsMouse(1);
  ASSERT_NE(ctrlInit(), 0);
  guiInit(200);
  guiOpenCursors("cursors");
  gadget* w = guiOpenWnd("test");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->cursor, guiFindCursor("default"));
  scriptedinput::moveTo(300, 250);  // over the panel: its zone sets the default cursor
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  TestPixels px;
  for (int i = 0; i < 30; ++i) {
    guiscreen::frame(w);
    if (i == 29) px = testReadBackBuffer(screen);
  }
  EXPECT_EQ(guiGetCursor(), guiFindCursor("default"));
  const uint32_t panel = px.at(400, 400);  // inside the panel, below the cursor
  EXPECT_GT(channel(panel, 0), channel(panel, 16)) << std::hex << panel;  // blue over red
  EXPECT_GT(channel(panel, 0), 40) << std::hex << panel;
  const uint32_t cursor = px.at(304, 262);  // in the arrow's white body, below its tip at the mouse
  EXPECT_GT(channel(cursor, 16), 200) << std::hex << cursor;
  EXPECT_GT(channel(cursor, 8), 200) << std::hex << cursor;
  EXPECT_EQ(px.at(700, 60), 0u);  // outside the window: the clear
  EXPECT_EQ(px.at(150, 300), 0u);
  guiDestroyGadgets(w);
  guiShutdown();
  guiscreen::close(out);
}

// A picture crossing the screen's right and bottom edges is cut there, not refused whole: the part
// on the screen, a quarter of its width, shows the matching part of the picture (red), not the
// whole picture squeezed (red and blue).
TEST(gui_core_Gl, APictureCrossingTheScreenEdgesShowsItsPartOnTheScreen) {
  const std::string out = testing::TempDir() + "qvgui_gl_edge_" + std::to_string(getpid());
  ASSERT_TRUE(guiscreen::open(out, 64));
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  ASSERT_NE(screen, nullptr);
  qvScreenWidth = screen->width;
  qvScreenHeight = screen->height;
  // 2 by 2 pixels, bottom row first: the left column red, the right one blue.
  std::string bmp(54 + 16, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  bmp[0] = 'B', bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(10, 54), put32(14, 40), put32(18, 2), put32(22, 2);
  bmp[26] = 1, bmp[28] = 24;
  for (size_t row : {54u, 62u}) bmp[row + 2] = '\xFF', bmp[row + 3] = '\xFF';
  const std::string data = std::string(getenv("QENAPPDATA")) + "/";  // the set's data folder
  std::filesystem::create_directories(data + "gui");
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"edge.bmp", bmp},
                                   {"gui/edge.wnd", "WINDOW edge\n AT 750 500\n SIZE 200 200\n BITMAT edge 0 0 1 1\nENDWINDOW\n"}}) {
    FILE* f = fopen((data + name).c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  mouseResetForTest();
  ctrlUseWindowsMouse(1);
  ASSERT_NE(ctrlInit(), 0);
  guiInit(200);
  gadget* w = guiOpenWnd("edge");
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->slots[0].surface, nullptr);
  scriptedinput::moveTo(100, 100);
  guiscreen::frame(w);
  const TestPixels px = testReadBackBuffer(screen);
  auto at = [&](int x, int y) { return px.at(x * qvScreenWidth / 800, y * qvScreenHeight / 600); };
  for (int x : {755, 775, 795}) {
    const uint32_t p = at(x, 580);
    EXPECT_GT(channel(p, 16), 200) << x << " " << std::hex << p;
    EXPECT_LT(channel(p, 0), 50) << x << " " << std::hex << p;
  }
  EXPECT_EQ(at(745, 580), 0u);
  EXPECT_EQ(at(775, 490), 0u);
  guiDestroyGadgets(w);
  guiShutdown();
  guiscreen::close(out);
}

}  // namespace
