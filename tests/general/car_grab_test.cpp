// The player's car on the grid of the sample time trial, as the real program draws it headless:
// the grab under the pre-race menu shows the painted body, the dark tyres standing clear of its
// sides and the car's shadow on the mud; the trace shows the car resting on its struts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/game_run.h"

namespace {

using gamerun::tail;
using gamerun::freshHome;

struct Traced {
  unsigned frame;
  float x, y, z, speed;
};

// The player's car (pool index 0) in every traced frame: "race frame F car 0 at X Y Z heading H speed S".
std::vector<Traced> playerTrace(const std::string& log) {
  std::vector<Traced> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("race frame ");
    if (at == std::string::npos) continue;
    Traced t{};
    int car = -1;
    float heading = 0;
    if (sscanf(line.c_str() + at, "race frame %u car %d at %f %f %f heading %f speed %f", &t.frame, &car, &t.x, &t.y,
               &t.z, &heading, &t.speed) == 7 &&
        car == 0)
      out.push_back(t);
  }
  return out;
}

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

// Frame 300 of the time trial on trk2: the pre-race menu over the dimmed race, the camera circling
// the car from behind its left side. Enter (scan code 28) after the grab starts the countdown, so
// the car's rest is traced over the frames the simulation runs before the quit at 400.
TEST(CarGrab, TheGridCarShowsBodyWheelsAndShadowAndRestsOnItsStruts) {
  const std::string h = freshHome("car-grab");
  const std::string data = gamerun::sampleData(h);
  ASSERT_FALSE(data.empty());
  const gamerun::Result r =
      gamerun::run(h, {"-nogui"},
                   {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02",
                    "TORVANE_QUIT_AFTER=400", "TORVANE_GRAB=300", "TORVANE_TRACE=2", "TORVANE_INPUT=302:key28",
                    "QENAPPDATA=" + data});
  ASSERT_EQ(r.status, 0) << tail(r.log);
  EXPECT_EQ(r.log.find("Fatal"), std::string::npos) << tail(r.log);

  // The car drops from the grid place (-150, 40, 0), 40 above trk2's flat ground, onto its struts
  // while the race loads, and stays there: no hover, no sinking, no creep, no bounce.
  const std::vector<Traced> trace = playerTrace(r.log);
  ASSERT_GT(trace.size(), 50u) << tail(r.log);
  float low = trace[0].y, high = trace[0].y;
  for (const Traced& t : trace) {
    low = std::min(low, t.y);
    high = std::max(high, t.y);
    EXPECT_NEAR(t.x, -150.0f, 0.5f) << "frame " << t.frame;
    EXPECT_NEAR(t.z, trace[0].z, 0.5f) << "frame " << t.frame;
    EXPECT_LT(std::fabs(t.speed), 0.05f) << "frame " << t.frame;
  }
  EXPECT_GT(low, -3.0f);
  EXPECT_LT(high, 3.0f);
  EXPECT_LT(high - low, 0.05f);

  const gamerun::Picture p = gamerun::readGrab(h + "/state/torvane/grab000.bmp");
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  auto red = [&](int x, int y) { return static_cast<int>((p.at(x, y) >> 16) & 0xFF); };
  auto green = [&](int x, int y) { return static_cast<int>((p.at(x, y) >> 8) & 0xFF); };
  auto level = [&](int x, int y) {
    const uint32_t v = p.at(x, y);
    return static_cast<int>(((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF)) / 3;
  };
  // Even dimmed and on its shaded sides, the red paint keeps more than twice as much red as green;
  // the menu's text is grey or cyan and the brown mud's red is well under twice its green. The
  // tyres are the darkest thing on screen.
  auto paint = [&](int x, int y) { return red(x, y) > 45 && red(x, y) > 2 * green(x, y); };
  auto text = [&](int x, int y) { return level(x, y) > 70 && !paint(x, y); };
  auto tyre = [&](int x, int y) { return red(x, y) < 14; };

  Box body;
  int painted = 0;
  for (int y = 120; y < 360; ++y)
    for (int x = 160; x < 480; ++x)
      if (paint(x, y)) {
        ++painted;
        body = Box{std::min(body.x0, x), std::min(body.y0, y), std::max(body.x1, x), std::max(body.y1, y)};
      }
  // The paint shows on the boot, roof and sides; the windows, bumpers and the shaded tail are dark.
  ASSERT_GT(painted, 500) << "no car body where the player's car stands";
  // The body stands in the middle of the picture, wider than a wheel and not the whole screen.
  EXPECT_GT(body.x1 - body.x0, 60);
  EXPECT_LT(body.x1 - body.x0, 250);
  EXPECT_GT(body.y1 - body.y0, 40);

  // Both wheels of the near side stand out of the body's side: tyre pixels in the 50 columns left
  // of it, in the upper (front) and the lower (rear) half of its height.
  const int middle = (body.y0 + body.y1) / 2;
  int front = 0, rear = 0;
  for (int y = body.y0; y <= body.y1; ++y)
    for (int x = std::max(0, body.x0 - 50); x < body.x0; ++x)
      if (tyre(x, y)) ++(y < middle ? front : rear);
  EXPECT_GT(front, 120);
  EXPECT_GT(rear, 120);

  // The ground well away from the car, and the band just below the body: the shadow darkens the
  // mud there to well under the ground's red; tyres and text are left out of both.
  auto meanRed = [&](int x0, int y0, int x1, int y1, int* count) {
    long sum = 0;
    *count = 0;
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x)
        if (!text(x, y) && !tyre(x, y) && !paint(x, y)) {
          sum += red(x, y);
          ++*count;
        }
    return *count ? static_cast<double>(sum) / *count : 0.0;
  };
  int groundCount = 0, bandCount = 0;
  const double ground = meanRed(body.x0 - 60, body.y1 + 30, body.x1 + 60, body.y1 + 60, &groundCount);
  ASSERT_GT(groundCount, 2000);
  EXPECT_GT(ground, 30.0) << "the mud around the car is lit";
  meanRed(body.x0, body.y1 + 1, body.x1, body.y1 + 13, &bandCount);
  int shaded = 0;
  for (int y = body.y1 + 1; y < body.y1 + 13; ++y)
    for (int x = body.x0; x < body.x1; ++x)
      if (!text(x, y) && !tyre(x, y) && red(x, y) < 0.7 * ground) ++shaded;
  ASSERT_GT(bandCount, 0);
  EXPECT_GT(shaded, bandCount / 2) << shaded << " of " << bandCount << " pixels below the car are in shadow; ground red "
                                   << ground;
  if (!HasFailure()) std::filesystem::remove_all(h);
}

}  // namespace
