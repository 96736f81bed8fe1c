// The four cars of a race's grid as the real program draws them headless, on each track of the
// main menu: the race camera's first view of the grid shows every car in a livery of its own, so
// a player tells them apart by colour. Before each place had its livery, all four were the same red.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "tests/support/game_run.h"

namespace {

// The liveries' colours, told apart from the grass, the mud, the road, the sky and the flag by how
// strongly one channel leads: the paint is far more saturated than any of them.
enum Paint { kRed, kBlue, kYellow, kGreen, kPaints };
const char* const kPaintNames[kPaints] = {"red", "blue", "yellow", "green"};

int paintOf(uint32_t v) {
  const int r = static_cast<int>((v >> 16) & 0xFF), g = static_cast<int>((v >> 8) & 0xFF), b = static_cast<int>(v & 0xFF);
  if (r > 110 && r > 3 * g && r > 3 * b) return kRed;
  if (b > 110 && b > 3 * r && 2 * b > 3 * g) return kBlue;
  if (r > 140 && g > 100 && 3 * b < g && r - g < 90) return kYellow;
  if (g > 70 && g > 4 * r && g > 2 * b) return kGreen;
  return -1;
}

struct Track {
  const char* name;
  const char* hover;  // where the main menu's button of the track lies: hovering picks it
};

class LiveryGrab : public testing::TestWithParam<Track> {};

// Frame 240: the track hovered at frame 12, Race clicked at 20, the pre-race menu's start taken
// with Enter at 170; the race camera looks back along the grid before the lights turn green.
TEST_P(LiveryGrab, TheFourGridCarsWearFourColours) {
  const Track& t = GetParam();
  const std::string h = gamerun::freshHome((std::string("livery-") + t.name).c_str());
  const std::string data = gamerun::sampleData(h);
  ASSERT_FALSE(data.empty());
  const gamerun::Result r = gamerun::run(
      h, {}, {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02",
              "TORVANE_QUIT_AFTER=242", "TORVANE_GRAB=240",
              std::string("TORVANE_INPUT=12:move") + t.hover + ",20:click128x90,170:key28", "QENAPPDATA=" + data});
  ASSERT_EQ(r.status, 0) << gamerun::tail(r.log);
  EXPECT_EQ(r.log.find("Fatal"), std::string::npos) << gamerun::tail(r.log);
  const gamerun::Picture p = gamerun::readGrab(h + "/state/torvane/grab000.bmp");
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  std::array<int, kPaints> count{};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (const int k = paintOf(p.at(x, y)); k >= 0) ++count[k];
  // The nearest car fills thousands of pixels, the farthest a few hundred.
  for (int k = 0; k < kPaints; ++k)
    EXPECT_GT(count[k], 150) << kPaintNames[k] << " paint on " << t.name << ": red " << count[kRed] << ", blue "
                             << count[kBlue] << ", yellow " << count[kYellow] << ", green " << count[kGreen];
  if (!HasFailure()) std::filesystem::remove_all(h);
}

INSTANTIATE_TEST_SUITE_P(MenuTracks, LiveryGrab,
                         testing::Values(Track{"first", "308x90"}, Track{"second", "420x90"}, Track{"third", "532x90"},
                                         Track{"fourth", "420x130"}),
                         [](const testing::TestParamInfo<Track>& i) { return std::string(i.param.name); });

}  // namespace
