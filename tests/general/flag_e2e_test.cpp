// The real program on the sample set, headless: the flag ahead of trk2's grid waves red in the
// wind while the player's car stands revving at the start, and once the car is away its exhaust
// lays a smoke trail behind it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/game_run.h"

namespace {

using gamerun::tail;
using gamerun::freshHome;

int red(uint32_t v) { return static_cast<int>((v >> 16) & 0xFF); }
int green(uint32_t v) { return static_cast<int>((v >> 8) & 0xFF); }
int blue(uint32_t v) { return static_cast<int>(v & 0xFF); }

// The flag's lit red cloth: red well above both other channels (the white pole, the sky and the
// grass are not).
bool flagRed(uint32_t v) { return red(v) > 90 && red(v) > 2 * green(v) && red(v) > 2 * blue(v); }

// The flag's pixels in the part of the screen where the pole's top stands, seen from behind the
// car on the grid: above the horizon and right of the start lights.
std::vector<int> flagPixels(const gamerun::Picture& p) {
  std::vector<int> at;
  for (int y = 40; y < 200; ++y)
    for (int x = 380; x < p.width; ++x)
      if (flagRed(p.at(x, y))) at.push_back(y * p.width + x);
  return at;
}

// Rows behind the car (the bottom of the screen, between the wheels' lines) where the smoke lies:
// at least 10 pixels lighter in every channel than in the same race drawn with the smoke made
// clear. The smoke is translucent: what lies under it shows, lightened.
int trailRows(const gamerun::Picture& smoked, const gamerun::Picture& clear) {
  int rows = 0;
  for (int y = 390; y < 480; ++y) {
    int n = 0;
    for (int x = 230; x < 430; ++x) {
      const uint32_t a = smoked.at(x, y), b = clear.at(x, y);
      n += std::min({red(a) - red(b), green(a) - green(b), blue(a) - blue(b)}) >= 8;
    }
    rows += n >= 10;
  }
  return rows;
}

// The sample set's trail scripts with every alpha made 0, for the per-user data overlay, which the
// game reads before the set: the same race, with the smoke drawn clear.
void putClearSmoke(const std::string& home) {
  const std::string to = home + "/share/torvane/fxdata/scripts/";
  std::filesystem::create_directories(to);
  for (const char* name : {"trlsegs.tsg", "trlparts.tpt"}) {
    std::ifstream in(std::string(TORVANE_SOURCE_DIR "/data/fxdata/scripts/") + name);
    std::stringstream text;
    text << in.rdbuf();
    std::ofstream(to + name) << std::regex_replace(text.str(), std::regex("(INITIAL|PEAK)_ALPHA +[0-9.]+"),
                                                   "$1_ALPHA 0");
  }
}

// Enter (scan code 28) at frame 202 starts the time trial; the up arrow (extended 0x48, 328), the
// throttle, is held from frame 212. The car stands revving through the start lights and is let go
// at the green, near frame 545; it pulls away and changes up into second near frame 730 (each
// change may start the exhaust's "SMOKE" trail). Frames 480 and 520: the same view of the grid,
// only the flag has moved. Frame 740: the car is away in second gear, its trail behind it. The
// race is run again with the smoke drawn clear: the effects only draw, so it is the same race.
TEST(FlagEndToEnd, TheFlagWavesRedAndTheExhaustLaysASmokeTrailBehindTheCar) {
  const std::string h = freshHome("e2e-flag");
  const std::string data = gamerun::sampleData(h);
  ASSERT_FALSE(data.empty());
  auto race = [&](const std::string& home) {
    const gamerun::Result r =
        gamerun::run(home, {"-nogui"},
                     {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02",
                      "TORVANE_QUIT_AFTER=760", "TORVANE_GRAB=480,520,740", "TORVANE_INPUT=202:key28,212:down328",
                      "QENAPPDATA=" + data});
    EXPECT_EQ(r.status, 0) << tail(r.log);
    EXPECT_EQ(r.log.find("Fatal"), std::string::npos) << tail(r.log);
    std::vector<gamerun::Picture> grabs;
    for (const char* file : {"grab000.bmp", "grab001.bmp", "grab002.bmp"}) {
      grabs.push_back(gamerun::readGrab(home + "/state/torvane/" + file));
      EXPECT_EQ(grabs.back().width, 640) << file;
      EXPECT_EQ(grabs.back().height, 480) << file;
    }
    return grabs;
  };
  const std::vector<gamerun::Picture> grabs = race(h);
  putClearSmoke(h + "/clear");
  const std::vector<gamerun::Picture> clear = race(h + "/clear");
  ASSERT_FALSE(HasFailure());

  const std::vector<int> before = flagPixels(grabs[0]), after = flagPixels(grabs[1]);
  // A red flag, not a white one, in each grab of the grid.
  EXPECT_GT(before.size(), 300u);
  EXPECT_GT(after.size(), 300u);
  // It waves: from the same view, many of its pixels are not where they were.
  std::vector<int> moved;
  std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(moved));
  EXPECT_GT(moved.size(), 100u);
  // No trail while the car stands (its segments have no length); a ribbon behind it once away.
  EXPECT_LT(trailRows(grabs[1], clear[1]), 5);
  EXPECT_GT(trailRows(grabs[2], clear[2]), 60);
  if (!HasFailure()) std::filesystem::remove_all(h);
}

}  // namespace
