// The sample set's demonstration window on the OpenGL device, headless: after its entry slide the
// panel and the GUI's cursor are on the screen where the script and the mouse put them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace
