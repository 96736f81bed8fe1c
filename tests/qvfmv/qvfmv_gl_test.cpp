// On the OpenGL device offscreen, a clip blitted into the middle half of a viewport covers exactly
// the pixels the percentages give and leaves the rest of the screen alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvfmv/qvfmv.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvtexture/bltmgr.h"
#include "platform/gfx/plgfx.h"
#include "platform/video/plvideo.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"
#include "tests/support/data_folder.h"
#include "tests/support/gl_device.h"

namespace fs = std::filesystem;

namespace {
TEST(FmvGl, BlitIntoHalfTheViewportCoversTheExpectedPixels) {
  const std::string base = testing::TempDir() + "qvfmvgl_" + std::to_string(getpid());
  datafolder::open(base);
  // A bright, flat picture: every covered pixel is far from the black around it.
  std::vector<std::vector<uint8_t>> frames(5, std::vector<uint8_t>(64 * 48 * 4, 200));
  std::vector<uint8_t> clip;
  ASSERT_TRUE(plvideoEncode(frames, 64, 48, 25, &clip));
  std::ofstream(base + "/data/box.mpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(clip.data()), static_cast<std::streamsize>(clip.size()));

  PLHWND window = gltest::openDevice("FmvGlTest", &d3dbltInstallHooks);
  ASSERT_NE(window, nullptr);

  FMVDESC d{};
  snprintf(d.fileName, sizeof d.fileName, "box.mpg");
  d.dest[0] = d.dest[1] = 25.0f;
  d.dest[2] = d.dest[3] = 50.0f;
  d.source[2] = d.source[3] = 100.0f;
  FMV* f = nullptr;
  ASSERT_EQ(qvfmvOpen(&f, &d), 1);
  qvfmvPlay(f);
  qvfmvUpdate(f);

  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  d3dvpSetRenderInfo(screen);
  ASSERT_EQ(d3dBeginScene(), 1);
  d3dClear(2, 3, 0xFF000000u);
  d3dEndScene();
  // A viewport at (100, 80) of 400 by 300: its middle half is (200, 155) to (400, 305).
  VIEWPORT vp{};
  vp.devX = 100, vp.devY = 80, vp.devWidth = 400, vp.devHeight = 300;
  EXPECT_EQ(qvfmvBlit(f, &vp), 1);
  const TestPixels px = testReadBackBuffer(screen);
  int wrong = 0, covered = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool inside = x >= 200 && x < 400 && y >= 155 && y < 305;
      const int green = static_cast<int>((px.at(x, y) >> 8) & 0xFF);
      covered += green > 100;
      wrong += inside != (green > 100);
    }
  EXPECT_EQ(covered, 200 * 150);
  EXPECT_EQ(wrong, 0);

  qvfmvClose(f);
  gltest::closeDevice(window, "FmvGlTest");
  qvfsShutdown();
  fs::remove_all(base);
}

}  // namespace
