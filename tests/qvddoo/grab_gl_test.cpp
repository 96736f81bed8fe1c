// Screen grabs: the BMP of a block of pixels, the grab of a frame the harness names taken from the
// presented back buffer on the OpenGL device offscreen, and the program writing the grab it is asked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"
#include "tests/support/gl_device.h"
#include "tests/support/game_run.h"
#include "tests/support/gui_data.h"

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// The colour (RGB) of picture pixel (x, y), y counted from the top, in a 24-bit grab.
uint32_t bmpAt(const std::vector<uint8_t>& b, int x, int y) {
  uint32_t w = le32(b, 18), h = le32(b, 22);
  size_t at = 58 + (static_cast<size_t>(h - 1 - static_cast<uint32_t>(y)) * w + static_cast<size_t>(x)) * 3;
  return (b[at + 2] << 16) | (b[at + 1] << 8) | b[at];
}
std::vector<std::string> grabsIn(const std::string& dir) {
  std::vector<std::string> out;
  if (!std::filesystem::exists(dir)) return out;
  // The state folder also holds the game's logs: only the grabs count.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind("grab", 0) == 0) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(GrabEncode, SixteenBitPixelsBecomeABottomUpPictureWithBlackPadding) {
  // 5 by 3 pixels of 5-6-5: the sides round up to 8 by 4.
  const PLGFXPIXELFORMAT f = {16, 0xF800u, 0x07E0u, 0x001Fu, 0};
  uint16_t px[3][5] = {};
  px[0][0] = 0xF800;  // red, top left
  px[0][4] = 0x07E0;  // green, top right
  px[2][0] = 0x001F;  // blue, bottom left
  px[2][4] = 0xFFFF;  // white, bottom right
  px[1][2] = 0x8410;  // the middle grey: 10000 100000 10000
  std::vector<uint8_t> bmp;
  ASSERT_EQ(d3dGrabEncode(reinterpret_cast<const uint8_t*>(px), 10, 5, 3, f, &bmp), 1);
  ASSERT_EQ(bmp.size(), 58u + 8 * 4 * 3);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(le32(bmp, 2), bmp.size());
  EXPECT_EQ(le32(bmp, 10), 58u);
  EXPECT_EQ(le32(bmp, 14), 40u);
  EXPECT_EQ(le32(bmp, 18), 8u);
  EXPECT_EQ(le32(bmp, 22), 4u);
  EXPECT_EQ(bmp[28], 24);
  EXPECT_EQ(le32(bmp, 34), 8u * 4 * 3);
  // The file's first row is the screen's last; the extra row (the picture's top) is black.
  struct Case {
    int x, y;  // in the picture, top row 0; screen row = picture row - 1
    uint32_t want;
  };
  const Case cases[] = {
      {0, 1, 0xF80000}, {4, 1, 0x00FC00}, {0, 3, 0x0000F8}, {4, 3, 0xF8FCF8}, {2, 2, 0x808080},
      {5, 1, 0}, {7, 3, 0}, {0, 0, 0}, {4, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(bmpAt(bmp, c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(GrabEncode, RefusesDepthsItCannotRead) {
  uint8_t px[16] = {};
  std::vector<uint8_t> bmp;
  const PLGFXPIXELFORMAT f24 = {24, 0xFF0000u, 0xFF00u, 0xFFu, 0};
  EXPECT_EQ(d3dGrabEncode(px, 12, 4, 1, f24, &bmp), 0);
  const PLGFXPIXELFORMAT f32 = {32, 0xFF0000u, 0xFF00u, 0xFFu, 0};
  EXPECT_EQ(d3dGrabEncode(px, 16, 0, 1, f32, &bmp), 0);
}

class GlGrab : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The harness reads its switches at the first presented frame of the process.
    state = std::string(TORVANE_TEST_HOME) + "/grab-state-" + std::to_string(getpid());
    std::filesystem::remove_all(state);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    setenv("TORVANE_GRAB", "2", 1);
    window = gltest::openDevice("GrabTest");
    ASSERT_NE(window, nullptr);
  }
  static void TearDownTestSuite() {
    gltest::closeDevice(window, "GrabTest");
    unsetenv("TORVANE_GRAB");
    std::filesystem::remove_all(state);
  }
  static PLHWND window;
  static std::string state;
};
PLHWND GlGrab::window = nullptr;
std::string GlGrab::state;

TEST_F(GlGrab, TheNamedFrameIsGrabbedFromThePresentedImage) {
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  const std::string dir = state + "/torvane";
  TestPixels shown;
  for (int frame = 1; frame <= 3; ++frame) {
    d3dvpSetRenderInfo(screen);
    ASSERT_EQ(d3dBeginScene(), 1);
    d3dClear(2, 2, 0xFF102030u * static_cast<uint32_t>(frame));
    // A rectangle of its own, so that rows and columns cannot be swapped unseen.
    PLGFXVIEWPORT vp = {100, 40, 30, 20, 0.0f, 1.0f};
    plgfxSetViewport(&vp);
    d3dClear(1, 1, 0xFFFF8000u);
    PLGFXVIEWPORT whole = {0, 0, 640, 480, 0.0f, 1.0f};
    plgfxSetViewport(&whole);
    d3dEndScene();
    d3dPresent();
    if (frame == 2) shown = testReadBackBuffer(screen);
    EXPECT_EQ(grabsIn(dir).size(), frame >= 2 ? 1u : 0u) << "after frame " << frame;
  }
  ASSERT_EQ(grabsIn(dir), std::vector<std::string>{"grab000.bmp"});
  std::vector<uint8_t> bmp = readFile(dir + "/grab000.bmp");
  ASSERT_EQ(bmp.size(), 58u + 640 * 480 * 3);
  EXPECT_EQ(le32(bmp, 18), 640u);
  EXPECT_EQ(le32(bmp, 22), 480u);
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) wrong += bmpAt(bmp, x, y) != shown.at(x, y);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(bmpAt(bmp, 100, 40), 0xFF8000u);
  EXPECT_EQ(bmpAt(bmp, 99, 40), (0x102030u * 2) & 0xFFFFFFu);
}

// The window, the back buffer and so the grab take the display mode of the settings store, the
// Parts' 640 by 480 when none is stored.
TEST(ProgramGrab, AGrabOfTheFrameAskedForIsWrittenAtTheDisplayModesSize) {
  const std::string root = std::string(TORVANE_TEST_HOME) + "/grab-run-" + std::to_string(getpid());
  std::filesystem::remove_all(root);
  const std::string data = gamerun::sampleData(root);
  ASSERT_FALSE(data.empty());
  struct Case {
    int width, height;  // stored, or 0 for none
    int grabW, grabH;
  };
  for (const Case c : {Case{0, 0, 640, 480}, Case{800, 600, 800, 600}}) {
    const std::string home = root + "/" + std::to_string(c.width);
    if (c.width) {
      ASSERT_TRUE(gamerun::setDisplayMode(home, c.width, c.height));
    }
    const gamerun::Result r = gamerun::run(
        home, {"-nogui"},
        {"TORVANE_GRAB=5", "TORVANE_QUIT_AFTER=7", "QENAPPDATA=" + data, "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"});
    EXPECT_EQ(r.status, 0) << c.width << "\n" << r.log;
    const std::string dir = home + "/state/torvane";
    EXPECT_EQ(grabsIn(dir), std::vector<std::string>{"grab000.bmp"}) << c.width;
    const std::vector<uint8_t> bmp = readFile(dir + "/grab000.bmp");
    ASSERT_GE(bmp.size(), 58u) << c.width;
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    EXPECT_EQ(bmp.size(), 58u + static_cast<size_t>(le32(bmp, 18)) * le32(bmp, 22) * 3);
    const gamerun::Picture p = gamerun::readGrab(dir + "/grab000.bmp");
    EXPECT_EQ(p.width, c.grabW);
    EXPECT_EQ(p.height, c.grabH);
  }
  std::filesystem::remove_all(root);
}
}  // namespace
