// Every track the menus and the network game reach, generated into the sample set: each loads in
// the headless race and its computer drivers lap it on its racing lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/command_output.h"
#include "tests/support/sample_set.h"

TEST(MenuTracks, EveryTrackLoadsAndEveryDriverLapsIt) {
  const std::string home = TORVANE_TEST_HOME "/menutracks-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home + "/run");
  ASSERT_FALSE(gamerun::sampleData(home).empty());
  const std::string env = "XDG_RUNTIME_DIR=" + home + "/run XDG_STATE_HOME=" + home + "/state XDG_DATA_HOME=" + home +
                          "/share XDG_CONFIG_HOME=" + home + "/config LSAN_OPTIONS=detect_leaks=0 ";
  // The time-trial and race tracks of the track buttons (trk5 is also the demonstration's) and the
  // network track, with the cars each grid holds.
  const struct {
    const char* track;
    int cars;
  } kTracks[] = {{"trk1", 4}, {"trk5", 4}, {"trk8", 4}, {"trk9", 4}, {"trk3", 8}};
  for (const auto& t : kTracks) {
    SCOPED_TRACE(t.track);
    const std::string out = commandOutput(env + TORVANE_RACESIM + std::string(" ") + home + "/data 7 0.02 120 1 " + t.track +
                                " 2>" + home + "/err-" + t.track);
    std::istringstream in(out);
    std::string line;
    std::getline(in, line);
    ASSERT_EQ(line.rfind("car", 0), 0u) << out;
    int cars = 0;
    while (std::getline(in, line) && line.rfind("frames", 0) != 0) {
      int car = -1, laps = -1;
      float last = 0, best = 0;
      ASSERT_EQ(sscanf(line.c_str(), "%d %d %f %f", &car, &laps, &last, &best), 4) << line;
      // A whole lap each, and no lap so short that a car could have cut across the course.
      EXPECT_GE(laps, 1) << line;
      EXPECT_GT(best, 15.0f) << line;
      ++cars;
    }
    EXPECT_EQ(cars, t.cars) << out;
    EXPECT_EQ(line.rfind("frames 6000 hash ", 0), 0u) << out;
  }
  if (!HasFailure()) std::filesystem::remove_all(home);
}
