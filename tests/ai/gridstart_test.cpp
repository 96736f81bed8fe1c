// Before the start of a race on every sample track: each car stands on its grid place, none is
// counted over the start line and none is put back onto the racing line by the progress check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/command_output.h"
#include "tests/support/sample_set.h"

namespace {

struct Pose {
  float x = 0, z = 0;
  int lap = 0;
};

TEST(GridStart, CarsWaitOnTheirGridPlacesBehindTheStartLine) {
  const std::string home = TORVANE_TEST_HOME "/gridstart-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home + "/run");
  ASSERT_FALSE(gamerun::sampleData(home).empty());
  const std::string env = "XDG_RUNTIME_DIR=" + home + "/run XDG_STATE_HOME=" + home + "/state XDG_DATA_HOME=" + home +
                          "/share XDG_CONFIG_HOME=" + home + "/config LSAN_OPTIONS=detect_leaks=0 TORVANE_TRACE=2 ";
  // Every grid is two abreast at x = -150 and 150 from z = 0 back, a row every `gap` units. On
  // flat ground a car lands where it was placed; on the climbing and ridged tracks it tilts onto
  // the slope as it lands, which moves it by a few units.
  const struct {
    const char* track;
    int cars;
    float gap, near;
  } kTracks[] = {{"trk2", 4, 400.0f, 1.0f}, {"trk1", 4, 400.0f, 8.0f}, {"trk5", 4, 400.0f, 1.0f},
                 {"trk8", 4, 400.0f, 1.0f}, {"trk9", 4, 400.0f, 8.0f}, {"trk3", 8, 300.0f, 1.0f}};
  for (const auto& t : kTracks) {
    SCOPED_TRACE(t.track);
    // The race starts 7 s after the load, past the 6 s of the drivers' first progress check.
    const std::string err = home + "/err-" + t.track;
    const std::string out =
        commandOutput(env + TORVANE_RACESIM + std::string(" ") + home + "/data 7 0.02 8 1 " + t.track + " 2>" + err);
    ASSERT_EQ(out.find("(exit"), std::string::npos) << out;
    std::ifstream in(err);
    std::string line;
    std::map<int, Pose> grid, before;
    int frames = 0;
    bool started = false;
    while (std::getline(in, line)) {
      const size_t at = line.find(" : race ");
      if (at == std::string::npos) continue;
      const std::string l = line.substr(at + 3);
      if (l.rfind("race start frame ", 0) == 0) started = true;
      unsigned frame = 0;
      int car = 0;
      Pose p;
      if (started || sscanf(l.c_str(), "race frame %u car %d at %f %*f %f heading %*f speed %*f place %*d lap %d", &frame,
                            &car, &p.x, &p.z, &p.lap) != 5)
        continue;
      if (frame == 0) grid[car] = p;
      if (before.count(car)) {
        const Pose& q = before[car];
        EXPECT_LT(std::hypot(p.x - q.x, p.z - q.z), 50.0f) << "car " << car << " moved before the start: " << l;
      }
      EXPECT_EQ(p.lap, -1) << "car " << car << " counted over the start line before the start: " << l;
      before[car] = p;
      ++frames;
    }
    EXPECT_TRUE(started);
    EXPECT_GT(frames, 300 * t.cars);
    ASSERT_EQ(static_cast<int>(grid.size()), t.cars);
    for (const auto& [car, p] : grid) {
      EXPECT_NEAR(p.x, car % 2 ? 150.0f : -150.0f, t.near) << "car " << car;
      EXPECT_NEAR(p.z, -t.gap * static_cast<float>(car), t.near) << "car " << car;
    }
  }
  if (!HasFailure()) std::filesystem::remove_all(home);
}

}  // namespace
