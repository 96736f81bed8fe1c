// The real program on the sample set, headless, driven by the harness's scripted keys: the pre-race
// menu shows over the dimmed race with the sun in view of the circling camera, then the player
// starts the time trial and holds the throttle until the wheels throw dust.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/game_run.h"

namespace {

using gamerun::tail;
using gamerun::freshHome;

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "TORVANE_SEED=7",
                                            "TORVANE_FIXED_STEP=0.02"};

std::vector<std::string> with(std::vector<std::string> more, const std::string& data) {
  more.insert(more.end(), kHeadless.begin(), kHeadless.end());
  more.push_back("QENAPPDATA=" + data);
  return more;
}

// One run of 800 frames. Frame 200: the pre-race menu over the dimmed race, the camera circling
// the car towards the sample track's low sun, which stands on the column through the screen's
// centre. Then Enter (scan code 28) confirms "START TIMETRIAL" and the up arrow (extended 0x48,
// 328), the throttle, is held from then on: the car waits for the green, then drives off; without
// the hold nothing drives it.
TEST(RaceEndToEnd, PreRaceMenuFacesTheSunThenHeldThrottleDrivesThePlayersCarAway) {
  const std::string h = freshHome("e2e-race");
  const std::string data = gamerun::sampleData(h);
  ASSERT_FALSE(data.empty());
  const gamerun::Result r = gamerun::run(
      h, {"-nogui"},
      with({"TORVANE_QUIT_AFTER=800", "TORVANE_GRAB=200", "TORVANE_TRACE=2", "TORVANE_INPUT=202:key28,212:down328"}, data));
  ASSERT_EQ(r.status, 0) << tail(r.log);
  EXPECT_EQ(r.log.find("Fatal"), std::string::npos) << tail(r.log);
  // The held throttle takes the player's car away up the road (the grid stands on the road, whose
  // rolling throws no dust): some frame's trace has it past 10 m/s.
  bool underWay = false;
  for (size_t at = r.log.find("race frame "); at != std::string::npos && !underWay; at = r.log.find("race frame ", at + 1)) {
    int car = -1;
    float speed = 0.0f;
    if (sscanf(r.log.c_str() + at, "race frame %*u car %d at %*f %*f %*f heading %*f speed %f", &car, &speed) == 2)
      underWay = car == 0 && speed > 10.0f;
  }
  EXPECT_TRUE(underWay) << tail(r.log);

  const gamerun::Picture p = gamerun::readGrab(h + "/state/torvane/grab000.bmp");
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  auto level = [&](int x, int y) {
    const uint32_t v = p.at(x, y);
    return static_cast<int>(((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF)) / 3;
  };
  auto brightest = [&](int x0, int y0, int x1, int y1) {
    int most = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) most = std::max(most, level(x, y));
    return most;
  };
  // The menu's title and items: bright text on the dimmed picture, in the middle of the screen.
  int text = 0;
  for (int y = 165; y < 295; ++y)
    for (int x = 230; x < 410; ++x) text += level(x, y) > 200;
  EXPECT_GT(text, 300);
  // The sun's disc above the title, low over the far ground on the column through the screen's
  // centre, shines through the dimming, brighter than the sky at the screen's sides.
  const int sun = brightest(240, 0, 400, 120);
  EXPECT_GT(sun, brightest(0, 0, 80, 120) + 8);
  EXPECT_GT(sun, brightest(560, 0, 640, 120) + 8);
  // Between the sky and the menu the dimmed road is dark.
  EXPECT_LT(brightest(0, 130, 80, 160), 100);
  EXPECT_LT(brightest(560, 130, 640, 160), 100);
  if (!HasFailure()) std::filesystem::remove_all(h);
}

}  // namespace
