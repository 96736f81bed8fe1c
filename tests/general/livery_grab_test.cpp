// Each track of the main menu raced by the real program headless, from the race camera's first
// view of the grid and then from the trackside camera that watches it: the four cars wear a
// livery each, so a player tells them apart by colour (before each place had its livery, all four
// were the same red), and the trackside scenery stands in both views, in colours of its own. The
// same race with the track's scenery layer emptied through the per-user overlay is the bare world
// the views are held against.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/game_run.h"

namespace {

// The liveries' colours, told apart from the grass, the mud, the road, the sky and the flag by how
// strongly one channel leads: the paint is far more saturated than any of them.
enum Paint { kRed, kBlue, kYellow, kGreen, kPaints };
const char* const kPaintNames[kPaints] = {"red", "blue", "yellow", "green"};

int paintOf(uint32_t v) {
  const int r = static_cast<int>((v >> 16) & 0xFF), g = static_cast<int>((v >> 8) & 0xFF),
            b = static_cast<int>(v & 0xFF);
  if (r > 110 && r > 3 * g && r > 3 * b) return kRed;
  if (b > 110 && b > 3 * r && 2 * b > 3 * g) return kBlue;
  if (r > 140 && g > 100 && 3 * b < g && r - g < 90) return kYellow;
  if (g > 70 && g > 4 * r && g > 2 * b) return kGreen;
  return -1;
}

struct Track {
  const char* name;   // its folder
  const char* hover;  // the middle of its button on the main menu: hovering picks it
};

// The grid at frame 240 and the trackside camera at 252: the track hovered at frame 12, Race
// clicked at 20, the pre-race menu's start taken with Enter at 170, the trackside view's key (F6)
// at 242, before the lights turn green. `bare` empties the track's scenery layer.
struct Views {
  gamerun::Picture grid, trackside;
  std::string raced;  // the track the options remember as the last one raced
};

Views race(const Track& t, bool bare) {
  const std::string h = gamerun::freshHome((std::string("grabs-") + t.name + (bare ? "-bare" : "")).c_str());
  Views v;
  const std::string data = gamerun::sampleData(h);
  EXPECT_FALSE(data.empty());
  if (bare) {
    const std::string env = h + "/share/torvane/tracks/" + t.name + "/env";
    std::filesystem::create_directories(env);
    std::ofstream(env + "/trees.env") << "; no scenery\n";
  }
  const gamerun::Result r = gamerun::run(
      h, {},
      {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02",
       "TORVANE_QUIT_AFTER=254", "TORVANE_GRAB=240,252",
       std::string("TORVANE_INPUT=12:move") + t.hover + ",20:click128x90,170:key28,242:key64", "QENAPPDATA=" + data});
  EXPECT_EQ(r.status, 0) << gamerun::tail(r.log);
  EXPECT_EQ(r.log.find("Fatal"), std::string::npos) << gamerun::tail(r.log);
  v.grid = gamerun::readGrab(h + "/state/torvane/grab000.bmp");
  v.trackside = gamerun::readGrab(h + "/state/torvane/grab001.bmp");
  // The options' line ends with the last track raced.
  std::ifstream in(h + "/share/torvane/torvane.cfg");
  const std::string cfg((std::istreambuf_iterator<char>(in)), {});
  v.raced = cfg.substr(cfg.find_last_of(' ') + 1);
  while (!v.raced.empty() && (v.raced.back() == '\n' || v.raced.back() == '\r')) v.raced.pop_back();
  if (!testing::Test::HasFailure()) std::filesystem::remove_all(h);
  return v;
}

// How many colours a view shows: the distinct colours at 5 bits a channel that cover at least
// four pixels each (so that the edges' blends do not count).
size_t colours(const gamerun::Picture& p) {
  std::array<int, 1 << 15> count{};
  for (const uint32_t v : p.pixels) ++count[((v >> 9) & 0x7C00) | ((v >> 6) & 0x3E0) | ((v >> 3) & 0x1F)];
  size_t n = 0;
  for (const int c : count) n += c >= 4;
  return n;
}

// The share of a view's pixels that differ plainly from the same view of the bare world.
double changed(const gamerun::Picture& a, const gamerun::Picture& b) {
  int n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    int d = 0;
    for (int s = 0; s < 24; s += 8)
      d += std::abs(static_cast<int>((a.pixels[i] >> s) & 0xFF) - static_cast<int>((b.pixels[i] >> s) & 0xFF));
    n += d > 60;
  }
  return static_cast<double>(n) / static_cast<double>(a.pixels.size());
}

class MenuTrackGrabs : public testing::TestWithParam<Track> {};

TEST_P(MenuTrackGrabs, TheGridsFourCarsWearFourColoursAndTheSceneryStandsInView) {
  const Track& t = GetParam();
  const Views world = race(t, false), bare = race(t, true);
  ASSERT_EQ(world.raced, t.name) << "the menu's hover picked another track";
  ASSERT_EQ(bare.raced, t.name);
  for (const gamerun::Picture* p : {&world.grid, &world.trackside, &bare.grid, &bare.trackside}) {
    ASSERT_EQ(p->width, 640);
    ASSERT_EQ(p->height, 480);
  }
  std::array<int, kPaints> count{};
  for (int y = 0; y < world.grid.height; ++y)
    for (int x = 0; x < world.grid.width; ++x)
      if (const int k = paintOf(world.grid.at(x, y)); k >= 0) ++count[k];
  // The nearest car fills thousands of pixels, the farthest a few hundred.
  for (int k = 0; k < kPaints; ++k)
    EXPECT_GT(count[k], 150) << kPaintNames[k] << " paint on " << t.name << ": red " << count[kRed] << ", blue "
                             << count[kBlue] << ", yellow " << count[kYellow] << ", green " << count[kGreen];
  // The trackside camera sees the grid from elsewhere: its view is not the race camera's.
  EXPECT_GT(changed(world.grid, world.trackside), 0.3);
  // From the grid, looking back along it, the banks and the cars hide most of the scenery, but
  // some of it stands in view on every track. The trackside camera, beside the course, sees the
  // gantry, trees, bushes and rocks cover a good part of its view, in colours that the bare
  // ground, sky and cars do not have.
  EXPECT_GT(changed(world.grid, bare.grid), 0.0005) << "scenery in the grid view of " << t.name;
  EXPECT_GE(colours(world.grid), colours(bare.grid)) << "grid view of " << t.name;
  EXPECT_GT(changed(world.trackside, bare.trackside), 0.02) << "scenery in the trackside view of " << t.name;
  EXPECT_GT(colours(world.trackside), colours(bare.trackside) + 50)
      << "trackside view of " << t.name << ": " << colours(world.trackside) << " colours against "
      << colours(bare.trackside) << " bare";
}

INSTANTIATE_TEST_SUITE_P(MenuTracks, MenuTrackGrabs,
                         testing::Values(Track{"trk1", "295x100"}, Track{"trk5", "378x100"}, Track{"trk8", "462x100"},
                                         Track{"trk9", "545x100"}),
                         [](const testing::TestParamInfo<Track>& i) { return std::string(i.param.name); });

}  // namespace
