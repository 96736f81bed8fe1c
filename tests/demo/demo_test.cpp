// The demonstration race of the real program, offscreen, on the sample set: its grabs are real
// pictures of a race, not a flat clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "tests/support/game_run.h"

namespace {

struct Band {
  double r = 0, g = 0, b = 0;
  double brightness() const { return (r + g + b) / 3; }
};

// The mean colour of rows [y0, y1).
Band mean(const gamerun::Picture& p, int y0, int y1) {
  Band m;
  double n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.at(x, y);
      m.r += c >> 16 & 0xFF;
      m.g += c >> 8 & 0xFF;
      m.b += c & 0xFF;
      ++n;
    }
  m.r /= n;
  m.g /= n;
  m.b /= n;
  return m;
}

TEST(DemoRace, GrabsAtThreeFramesShowSkyAboveTerrain) {
  const std::string home = std::string(TORVANE_TEST_HOME) + "/demo-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  const gamerun::Result r = gamerun::run(home, {"-demo"},
                                         {"QENAPPDATA=" + data, "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02",
                                          "TORVANE_GRAB=60,150,240", "TORVANE_QUIT_AFTER=240"});
  ASSERT_EQ(r.status, 0) << r.log.substr(r.log.size() > 4000 ? r.log.size() - 4000 : 0);
  for (const char* name : {"grab000.bmp", "grab001.bmp", "grab002.bmp"}) {
    SCOPED_TRACE(name);
    const gamerun::Picture p = gamerun::readGrab(home + "/state/torvane/" + name);
    ASSERT_GT(p.width, 0);
    std::set<uint32_t> colours(p.pixels.begin(), p.pixels.end());
    EXPECT_GE(colours.size(), 256u) << "a lit, textured scene has many colours";
    const Band sky = mean(p, 0, p.height / 10), ground = mean(p, p.height * 6 / 10, p.height);
    EXPECT_GT(sky.brightness(), 40) << "the sky is not black";
    EXPECT_LT(ground.brightness(), 235) << "the terrain is not a white wash";
    EXPECT_GT(sky.b, sky.r) << "the sky is bluish";
  }
  std::filesystem::remove_all(home);
}

}  // namespace
