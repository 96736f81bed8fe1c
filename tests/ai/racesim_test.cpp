// The headless race on the sample set: four computer drivers lap the sample track, and two runs
// with one seed and step print the same lap table and state hash.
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

TEST(RaceSim, DriversLapTheSampleTrackAndTwoRunsAgree) {
  const std::string home = TORVANE_TEST_HOME "/racesim-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home + "/run");
  ASSERT_FALSE(gamerun::sampleData(home).empty());
  const std::string env = "XDG_RUNTIME_DIR=" + home + "/run XDG_STATE_HOME=" + home + "/state XDG_DATA_HOME=" + home +
                          "/share XDG_CONFIG_HOME=" + home + "/config LSAN_OPTIONS=detect_leaks=0 ";
  // 200 s: the start takes 8 s and a lap of the slowest driver about 62 s (trk2's 2 km), and the
  // throttle cuts that keep the field together spread the slowest car's progress by a tenth of a
  // lap from one race to the next; two whole laps in 140 s were left to chance.
  const std::string command = env + TORVANE_RACESIM + std::string(" ") + home + "/data 7 0.02 200 1 2>" + home + "/err";
  const std::string first = commandOutput(command);
  const std::string second = commandOutput(command);
  EXPECT_EQ(first, second);
  // Every car has run whole laps.
  std::istringstream in(first);
  std::string line;
  std::getline(in, line);
  ASSERT_EQ(line.rfind("car", 0), 0u) << first;
  int cars = 0;
  while (std::getline(in, line) && line.rfind("frames", 0) != 0) {
    int car = -1, laps = -1;
    ASSERT_EQ(sscanf(line.c_str(), "%d %d", &car, &laps), 2) << line;
    EXPECT_GE(laps, 2) << line;
    // Every lap at the cars' racing speeds: 45 to 120 s for trk2's 2 km.
    float last = 0.0f;
    ASSERT_EQ(sscanf(line.c_str(), "%*d %*d %f", &last), 1) << line;
    EXPECT_GE(last, 45.0f) << line;
    EXPECT_LE(last, 120.0f) << line;
    ++cars;
  }
  EXPECT_EQ(cars, 4) << first;
  EXPECT_EQ(line.rfind("frames 10000 hash ", 0), 0u) << first;
  if (!HasFailure()) std::filesystem::remove_all(home);
}
