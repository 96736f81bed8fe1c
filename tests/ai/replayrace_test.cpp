// A replay watched in the headless race on the sample set: twenty seconds into the race the
// replay is watched, and the computer cars are then seen where they were at the replay's time,
// not where their physics left them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/car/car.h"
#include "game/general/gamemain.h"
#include "game/general/racesim.h"
#include "game/general/replay.h"
#include "tests/support/sample_set.h"

namespace {
constexpr int kWatchAt = 1000;  // frames of 0.02 s: the green light at 7 s, then 13 s of racing
// A computer car that drives off at the green: the player's car, slot 0, stands on the grid, and
// slot 1, on the line right behind it, waits a while before it goes round.
constexpr int kSlot = 2;

struct Trace {
  std::vector<float> time;  // the replay time each pose was recorded at
  std::vector<VEC3> pose;
  int played = 0;
  double worst = 0.0;
  int lastFrame = -1;
};

VEC3 recordedAt(const Trace& t, float time) {
  size_t i = 0;
  while (i + 1 < t.time.size() && t.time[i + 1] <= time) ++i;
  if (i + 1 >= t.time.size()) return t.pose[i];
  const float u = (time - t.time[i]) / (t.time[i + 1] - t.time[i]);
  const VEC3& a = t.pose[i];
  const VEC3& b = t.pose[i + 1];
  return VEC3{a.x + u * (b.x - a.x), a.y + u * (b.y - a.y), a.z + u * (b.z - a.z)};
}

void perFrame(int frame, void* user) {
  Trace& t = *static_cast<Trace*>(user);
  const CAR* car = GetCARByIndex(kSlot);
  if (!car) return;
  if (frame < kWatchAt) {
    // Recorded after the cars moved, at the replay time before this frame's step was added.
    t.time.push_back(GetReplayTime() - Game.dt);
    t.pose.push_back(car->position);
    if (frame == kWatchAt - 1) WatchReplay();
    return;
  }
  if (GetReplayState() != REPLAY_PLAYING) return;
  const VEC3 want = recordedAt(t, GetReplayTime() - Game.dt);
  const double d = std::hypot(car->position.x - want.x, car->position.z - want.z);
  if (d > t.worst) t.worst = d;
  t.lastFrame = GetReplayFrame();
  ++t.played;
}

TEST(ReplayRace, AWatchedReplayShowsTheCarsWhereTheyWere) {
  const std::string home = gamerun::ownRaceHome("replayrace");
  ASSERT_FALSE(gamerun::sampleData(home).empty());
  const std::string data = home + "/data";
  // The race runs in a child that ends without the leak check: the graphics and sound drivers
  // keep what they loaded until the process ends, as in the headless race tool's runs.
  auto race = [&data] {
    RSCONFIG config{data.c_str(), 7, 0.02f, 23.0f, GM_RACE, "trk2"};
    RSRESULT result{};
    Trace trace;
    if (rsRunRace(&config, &result, &perFrame, &trace) != 1 || trace.pose.empty()) {
      fprintf(stderr, "the race did not run\n");
      _exit(2);
    }
    // The car had driven well away from where the replay starts.
    const VEC3 start = recordedAt(trace, trace.time[0] + 15 * 0.15f), end = trace.pose.back();
    const double away = std::hypot(end.x - start.x, end.z - start.z);
    // Within one physics step of the played pose and the straight line between samples.
    const bool ok = away > 1000.0 && trace.played > 100 && trace.lastFrame > 20 && trace.worst < 150.0;
    fprintf(stderr, "away %.0f played %d last frame %d worst %.1f\n", away, trace.played, trace.lastFrame,
            trace.worst);
    _exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(race(), testing::ExitedWithCode(0), "away [0-9]+ played");
  if (!HasFailure()) std::filesystem::remove_all(home);
}
}  // namespace
