// The sample world as the real program draws it headless, in the chase view behind the player's
// car during the countdown: the course fades into the grass beside it instead of meeting it on a
// hard edge, the race display's rev counter is a dial whose ticks stand where the needle points
// for each thousand revs, and the dusk track (the Quarry) is darker and warmer than a day track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/game_run.h"

namespace {

using gamerun::Picture;
using gamerun::tail;

int red(uint32_t v) { return static_cast<int>(v >> 16 & 0xFF); }
int green(uint32_t v) { return static_cast<int>(v >> 8 & 0xFF); }
int blue(uint32_t v) { return static_cast<int>(v & 0xFF); }
int level(uint32_t v) { return (red(v) + green(v) + blue(v)) / 3; }

// A time trial's chase view at frame 560 of `-nogui` (trk2), or of the front end's Trial on the
// track under the pointer's first click.
Picture chaseView(const std::string& home, const std::string& data, const std::string& trackClick) {
  const bool frontEnd = !trackClick.empty();
  const std::string input = frontEnd ? "TORVANE_INPUT=20:" + trackClick + ",30:click504x340,40:click128x138,200:key28"
                                     : "TORVANE_INPUT=302:key28";
  const gamerun::Result r = gamerun::run(home, frontEnd ? std::vector<std::string>{} : std::vector<std::string>{"-nogui"},
                                         {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "TORVANE_SEED=7",
                                          "TORVANE_FIXED_STEP=0.02", "TORVANE_QUIT_AFTER=" + std::string(frontEnd ? "420" : "570"),
                                          "TORVANE_GRAB=" + std::string(frontEnd ? "410" : "560"), input, "QENAPPDATA=" + data});
  EXPECT_EQ(r.status, 0) << tail(r.log);
  EXPECT_EQ(r.log.find("Fatal"), std::string::npos) << tail(r.log);
  return gamerun::readGrab(home + "/state/torvane/grab000.bmp");
}

class SampleLook : public testing::Test {
 protected:
  static std::string home, data;
  static Picture trial;  // trk2's time trial
  static void SetUpTestSuite() { home = gamerun::freshHome("sample-look"); }
  static void TearDownTestSuite() {
    if (!testing::UnitTest::GetInstance()->Failed()) std::filesystem::remove_all(home);
  }
  // The set and trk2's grab are made once, by the first test that runs (a failure while the
  // suite is set up would only skip the tests).
  void SetUp() override {
    if (data.empty()) data = gamerun::sampleData(home);
    ASSERT_FALSE(data.empty());
    if (trial.width == 0) trial = chaseView(home + "/trial", data, "");
    ASSERT_EQ(trial.width, 640);
    ASSERT_EQ(trial.height, 480);
  }
};
std::string SampleLook::home, SampleLook::data;
Picture SampleLook::trial;

// Left of the car, the rows just below the horizon cross from the grass beyond the course's left
// edge onto the road. How green a pixel is (green less red, over three columns) falls from the
// grass's to the road's; across a hard edge it does so between two neighbouring pixels, across
// the fade over many. Each row counts the pixels that lie well between the two.
TEST_F(SampleLook, TheCourseFadesIntoTheGrassOverManyPixels) {
  auto greenness = [&](int x, int y) {
    int sum = 0;
    for (int k = -1; k <= 1; ++k) sum += green(trial.at(x + k, y)) - red(trial.at(x + k, y));
    return sum / 3;
  };
  std::vector<int> between;
  for (int y = 240; y <= 262; ++y) {
    std::vector<int> grass, road;
    for (int x = 1; x < 25; ++x) grass.push_back(greenness(x, y));
    for (int x = 200; x < 236; ++x) road.push_back(greenness(x, y));
    std::nth_element(grass.begin(), grass.begin() + grass.size() / 2, grass.end());
    std::nth_element(road.begin(), road.begin() + road.size() / 2, road.end());
    const int g = grass[grass.size() / 2], r = road[road.size() / 2], span = g - r;
    if (span < 20) continue;  // a row whose left end is not grass
    int n = 0;
    for (int x = 1; x < 236; ++x) {
      const int v = greenness(x, y);
      if (v > r + span / 4 && v < g - span / 4) ++n;
    }
    between.push_back(n);
  }
  ASSERT_GE(between.size(), 12u) << "rows that run from the grass onto the road";
  std::sort(between.begin(), between.end());
  EXPECT_GE(between[between.size() / 2], 12) << "pixels between road and grass in the middle row of " << between.size();
}

// The dial, centred at (560, 400) of the 640 by 480 grab (700, 500 on the display's 800 by 600),
// 76 pixels in radius: the needle turns 35.16 degrees a thousand revs from 102 degrees at none,
// clockwise from the right. At each thousand from 0 to 5 a light tick stands out from the face
// a quarter of the way to the next; at 7 the tick is red.
TEST_F(SampleLook, TheRevCounterDialHasTicksWhereTheNeedleReadsEachThousand) {
  auto at = [&](float degrees, float radius) {
    const float a = degrees * 3.14159265f / 180.0f;
    uint32_t best = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const uint32_t v = trial.at(560 + static_cast<int>(std::lround(radius * std::cos(a))) + dx,
                                    400 + static_cast<int>(std::lround(radius * std::sin(a))) + dy);
        if (level(v) > level(best)) best = v;
      }
    return best;
  };
  constexpr float kTick = 61.0f;  // pixels from the middle: the long ticks' middle
  for (int k = 0; k <= 5; ++k) {
    const float a = 102.0f + 35.16f * static_cast<float>(k);
    EXPECT_GT(level(at(a, kTick)), level(at(a + 8.79f, kTick)) + 25) << k << " thousand";
  }
  const uint32_t seven = at(102.0f + 35.16f * 7.0f, kTick);
  EXPECT_GT(red(seven), green(seven) + 40) << std::hex << seven;
  // The rim: light all round, except where the text of the speed and gear lies over it.
  int rim = 0;
  for (int d = 0; d < 360; d += 10) rim += level(at(static_cast<float>(d), 73.0f)) > 110;
  EXPECT_GE(rim, 30);
}

// The Quarry at dusk against trk2's afternoon, both in the chase view during the countdown: the
// scene (the rows below the race panel and the start lights, left of the dial) is darker and its
// red stands higher against its blue.
TEST_F(SampleLook, TheDuskTrackIsDarkerAndWarmerThanADayTrack) {
  const Picture dusk = chaseView(home + "/dusk", data, "click545x100");
  ASSERT_EQ(dusk.width, 640);
  auto mean = [](const Picture& p, double out[3]) {
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (int y = 190; y < 480; ++y)
      for (int x = 0; x < 470; ++x) {
        const uint32_t v = p.at(x, y);
        sum[0] += red(v), sum[1] += green(v), sum[2] += blue(v);
        ++n;
      }
    for (int k = 0; k < 3; ++k) out[k] = sum[k] / n;
  };
  double day[3], evening[3];
  mean(trial, day);
  mean(dusk, evening);
  const double dayLevel = (day[0] + day[1] + day[2]) / 3, duskLevel = (evening[0] + evening[1] + evening[2]) / 3;
  EXPECT_LT(duskLevel, 0.85 * dayLevel) << "dusk " << duskLevel << " against day " << dayLevel;
  EXPECT_GT(evening[0] / evening[2], 1.25 * day[0] / day[2])
      << "red to blue: dusk " << evening[0] / evening[2] << " against day " << day[0] / day[2];
}

}  // namespace
