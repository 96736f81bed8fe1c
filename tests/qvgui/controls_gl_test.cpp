// The sample set's "gui\widgets.wnd" on the OpenGL device, headless: every control draws, the car
// body in the 3-D box turns, the clip plays, and the last frame is kept as a bitmap grab.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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
#include "engine/qvscene/qvscene.h"
#include "gamelibs/qvgui/gui.h"
#include "platform/gfx/plgfx.h"
#include "tests/qvgui/gui_screen.h"
#include "tests/support/backbuffer.h"
#include "tests/support/scripted_input.h"

namespace {
int channel(uint32_t px, int shift) { return static_cast<int>((px >> shift) & 0xFF); }

// GUI units to the screen's pixels.
int sx(int x) { return x * qvScreenWidth / 800; }
int sy(int y) { return y * qvScreenHeight / 600; }
uint32_t at(const TestPixels& p, int x, int y) { return p.at(sx(x), sy(y)); }

// Pixels of the rectangle (GUI units) that differ between two grabs.
int changed(const TestPixels& a, const TestPixels& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = sy(y0); y < sy(y1); ++y)
    for (int x = sx(x0); x < sx(x1); ++x) n += a.at(x, y) != b.at(x, y);
  return n;
}

// A 24-bit bitmap of the grab, bottom row first.
void saveGrab(const TestPixels& px, const std::string& path) {
  const int w = px.width, height = static_cast<int>(px.px.size()) / (w > 0 ? w : 1), stride = (w * 3 + 3) & ~3;
  std::string out(54 + static_cast<size_t>(stride) * height, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(height));
  out[26] = 1;
  out[28] = 24;
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = px.at(x, height - 1 - row);
      char* d = &out[54 + static_cast<size_t>(row) * stride + static_cast<size_t>(x) * 3];
      d[0] = static_cast<char>(v), d[1] = static_cast<char>(v >> 8), d[2] = static_cast<char>(v >> 16);
    }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(out.data(), 1, out.size(), f);
  fclose(f);
}

TEST(gui_controls_Gl, TheWidgetsWindowDrawsTurnsAndPlays) {
  const std::string out = testing::TempDir() + "qvgui_controls_gl_" + std::to_string(getpid());
  ASSERT_TRUE(guiscreen::open(out, 128));
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  ASSERT_NE(screen, nullptr);
  // The GUI's 800 by 600 units on the device's screen, whatever its size.
  qvScreenWidth = screen->width;
  qvScreenHeight = screen->height;
  mouseResetForTest();
  ctrlUseWindowsMouse(1);
  ASSERT_NE(ctrlInit(), 0);
  SCENE* scene = qvscnCreate();
  guiSetScene(scene);
  guiInit(200);
  guiOpenCursors("cursors");
  gadget* w = guiOpenWnd("widgets");
  ASSERT_NE(w, nullptr);
  G3DBOX* box = guiCast<G3DBOX>(guiFindGadget(w, "model"));
  GVIDEOBOX* clip = guiCast<GVIDEOBOX>(guiFindGadget(w, "clip"));
  ASSERT_NE(box->model, nullptr);
  ASSERT_NE(clip->video, nullptr);
  GBITLIST* cars = guiCast<GBITLIST>(guiFindGadget(w, "cars"));
  EXPECT_EQ(cars->count, 6);
  EXPECT_EQ(guiCast<GSLIDER>(guiFindGadget(w, "carsbar"))->maximum, 5.0f);
  EXPECT_EQ(guiBitListItemAt(cars, 2)->stringValue, "buggy");
  scriptedinput::moveTo(790, 590);
  TestPixels early, late;
  for (int i = 1; i <= 40; ++i) {
    guiscreen::frame(w);
    if (i == 20) early = testReadBackBuffer(screen);
    if (i == 40) late = testReadBackBuffer(screen);
  }
  saveGrab(late, TORVANE_ARTEFACT_DIR "/gui_widgets.bmp");
  EXPECT_EQ(clip->playing, 1u);  // looping: it never ends
  // The window at (40, 30): the car body turns inside the 3-D box at (460, 80)..(720, 300).
  EXPECT_GT(changed(early, late, 460, 80, 720, 300), 50);
  // The clip covers its box at (460, 330)..(720, 525) and moves on.
  EXPECT_NE(at(late, 590, 430), 0u);
  EXPECT_GT(changed(early, late, 460, 330, 720, 525), 200);
  const uint32_t bar = at(late, 110, 152);  // the bar graph's green bar, 60 of 100
  EXPECT_GT(channel(bar, 8), channel(bar, 16)) << std::hex << bar;
  const uint32_t behind = at(late, 300, 152);  // past the bar: its dark background
  EXPECT_LT(channel(behind, 8), 40) << std::hex << behind;
  const uint32_t knob = at(late, 412, 150);  // the volume knob at 3 of 10: 139..162
  EXPECT_GT(channel(knob, 16), 150) << std::hex << knob;
  guiDestroyGadgets(w);
  guiShutdown();
  guiSetScene(nullptr);
  qvscnDestroy(scene);
  guiscreen::close(out);
}

}  // namespace
