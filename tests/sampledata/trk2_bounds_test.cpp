// The -nogui track keeps a car on its world: the ground banks up between the course and the
// world's edges, so a player who holds the throttle and leaves the course climbs the bank and
// rolls back instead of driving off the edge and falling for ever. Each run is a headless time
// trial on the sample set, in a child process (the engine runs once per process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/car/car.h"
#include "game/general/gamemain.h"
#include "game/general/racesim.h"

namespace {

constexpr float kHalfWorld = 8192.0f;  // trk2: 4 x 4 tiles of 4096 round the origin

struct Track {
  float lowest = 1e9f, farthest = 0.0f, bestZ = -1e9f;
};

void drive(int, float, RSINPUT* in, void*) {
  *in = RSINPUT{};
  in->drive = -1.0f;  // the throttle held from the grid on, the wheel straight
}

void watch(int, void* user) {
  Track& t = *static_cast<Track*>(user);
  const CAR* car = GetPlayerCAR();
  if (!car) return;
  t.lowest = std::min(t.lowest, car->position.y);
  t.farthest = std::max({t.farthest, std::fabs(car->position.x), std::fabs(car->position.z)});
  t.bestZ = std::max(t.bestZ, car->position.z);
}

class Trk2Bounds : public testing::Test {
 protected:
  std::string home;
  void SetUp() override {
    home = TORVANE_TEST_HOME "/trk2-bounds-" + std::to_string(getpid());
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home + "/run");
    const std::string made = std::string(TORVANE_SAMPLEDATA_TOOL) + " " + TORVANE_SOURCE_DIR "/data " + home + "/data >/dev/null";
    ASSERT_EQ(system(made.c_str()), 0) << made;
    for (const char* v : {"XDG_RUNTIME_DIR=/run", "XDG_STATE_HOME=/state", "XDG_DATA_HOME=/share", "XDG_CONFIG_HOME=/config"}) {
      const std::string s(v);
      const size_t eq = s.find('=');
      setenv(s.substr(0, eq).c_str(), (home + s.substr(eq + 1)).c_str(), 1);
    }
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(home);
  }
};

TEST_F(Trk2Bounds, AHeldThrottleFromTheGridKeepsTheCarOnTheWorld) {
  // Straight on from the grid runs up the start straight, past the first bend onto open ground
  // and into the north bank by 14 s; the edge there lay 8192 units north, reached by 19 s before
  // the banks were made. The banks then turn the car east and south round the course; the run
  // ends as it nears the quarter of the low sun, which is left open so that the grid still sees
  // the sun over the hills.
  const std::string data = home + "/data";
  // The child ends without the leak check: the drivers keep what they loaded until the process
  // ends, as in the headless race tool's runs.
  auto race = [&] {
    RSCONFIG config{data.c_str(), 7, 0.02f, 34.0f, GM_TIMETRIAL, "trk2", &drive, nullptr};
    Track t;
    RSRESULT result{};
    if (rsRunRace(&config, &result, &watch, &t) != 1 || t.lowest > 1e8f) {
      fprintf(stderr, "the race did not run\n");
      _exit(2);
    }
    fprintf(stderr, "lowest %.0f farthest %.0f north %.0f\n", t.lowest, t.farthest, t.bestZ);
    // Off the edge the car falls without end; on the world it never sinks below the valley floor.
    const bool ok = t.bestZ > 6000.0f && t.farthest < kHalfWorld - 100.0f && t.lowest > -500.0f;
    _exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(race(), testing::ExitedWithCode(0), "lowest -?[0-9]+ farthest");
}

}  // namespace
