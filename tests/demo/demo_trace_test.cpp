// The demonstration race of the real program, from the front end's "Demo" button, traced frame by
// frame (TORVANE_TRACE=2): the cars leave the grid, computer drivers complete laps, places and lap
// times are traced, and two runs with one seed and step trace the same race; a drawn run traces
// the frames it shares with an undrawn one alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/game_run.h"

namespace {

// The race's own lines of a run's log, from "race " on (the trace's location prefix dropped).
std::vector<std::string> raceLines(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find(" : race ");
    if (at != std::string::npos) out.push_back(line.substr(at + 3));
  }
  return out;
}

struct Pose {
  float x = 0, y = 0, z = 0;
  int place = 0, lap = 0;
  float lapTime = 0;
};

// The per-frame lines by frame, then car.
std::map<unsigned, std::map<int, Pose>> poses(const std::vector<std::string>& lines) {
  std::map<unsigned, std::map<int, Pose>> out;
  for (const std::string& l : lines) {
    unsigned frame = 0;
    int car = 0;
    Pose p;
    if (sscanf(l.c_str(), "race frame %u car %d at %f %f %f heading %*f speed %*f place %d lap %d laptime %f", &frame,
               &car, &p.x, &p.y, &p.z, &p.place, &p.lap, &p.lapTime) == 8)
      out[frame][car] = p;
  }
  return out;
}

std::string tail(const std::string& log) { return log.substr(log.size() > 3000 ? log.size() - 3000 : 0); }

gamerun::Result demo(const std::string& home, const std::string& data, const std::string& gfx, int frames) {
  std::vector<std::string> env{"QENAPPDATA=" + data, "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02",
                               "TORVANE_INPUT=40:click128x186", "TORVANE_TRACE=2", "TORVANE_GFX=" + gfx,
                               "TORVANE_QUIT_AFTER=" + std::to_string(frames)};
  // On the recording back end the window layer still loads Mesa's EGL and unloads it at exit,
  // which leaves what Mesa keeps in a module the leak report cannot name, so no suppression
  // reaches it: those runs leave leaks to the drawn run, which keeps Mesa loaded to the end.
  if (gfx == "rec") env.push_back("LSAN_OPTIONS=detect_leaks=0");
  return gamerun::run(home, {}, env);
}

TEST(DemoTrace, CarsLeaveTheGridLapAndTwoRunsTraceTheSameRace) {
  const std::string home = std::string(TORVANE_TEST_HOME) + "/demotrace-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  // Long enough for the leader's first whole lap of trk5's 1.9 km (the start at 7 s, then some
  // 66 s from the grid, a trackside camera's slow motion among them; the demonstration restarts at
  // 86 s); the drawn run only into the race's first seconds.
  // The undrawn runs use the recording graphics back end: the same program, nothing rasterised.
  constexpr int kFrames = 4200, kDrawnFrames = 450;
  auto first = std::async(std::launch::async, demo, home + "/first", data, "rec", kFrames);
  auto second = std::async(std::launch::async, demo, home + "/second", data, "rec", kFrames);
  auto drawn = std::async(std::launch::async, demo, home + "/drawn", data, "gl", kDrawnFrames);
  const gamerun::Result a = first.get(), b = second.get(), g = drawn.get();
  for (const gamerun::Result* r : {&a, &b, &g}) {
    ASSERT_EQ(r->status, 0) << tail(r->log);
    EXPECT_EQ(r->log.find("Fatal"), std::string::npos) << tail(r->log);
  }
  const std::vector<std::string> la = raceLines(a.log), lb = raceLines(b.log), lg = raceLines(g.log);
  EXPECT_EQ(la, lb) << "two runs with one seed and step trace the same race";

  // The drawn run's frames are the undrawn run's first frames, line for line.
  ASSERT_GT(lg.size(), 100u) << tail(g.log);
  ASSERT_GE(la.size(), lg.size());
  size_t same = 0;
  while (same < lg.size() && lg[same] == la[same]) ++same;
  EXPECT_GE(same + 4, lg.size()) << "first difference: " << (same < lg.size() ? lg[same] : "") << "\n against: "
                                 << (same < la.size() ? la[same] : "");

  // The cars leave the grid, a computer driver completes a lap, and the trace carries places
  // and lap times.
  const auto p = poses(la);
  ASSERT_FALSE(p.empty()) << tail(a.log);
  const auto& grid = p.begin()->second;
  const auto& last = p.rbegin()->second;
  ASSERT_EQ(grid.size(), 4u);
  ASSERT_EQ(last.size(), 4u);
  for (const auto& [car, start] : grid) {
    // The farthest the car got from its grid place, which a car on its way round the course
    // reaches to the far bend: by the last frame a quick car may be back beside its place.
    float farthest = 0.0f;
    for (const auto& [frame, cars] : p) {
      const auto at = cars.find(car);
      if (at == cars.end()) continue;
      const float dx = at->second.x - start.x, dz = at->second.z - start.z;
      farthest = std::max(farthest, dx * dx + dz * dz);
    }
    EXPECT_GT(farthest, 4000.0f * 4000.0f) << "car " << car << " left the grid";
    const Pose& end = last.at(car);
    EXPECT_GE(end.place, 1);
    EXPECT_LE(end.place, 4);
  }
  bool started = false;
  int laps = 0;
  for (const std::string& l : la) {
    started = started || l.rfind("race start frame ", 0) == 0;
    float time = 0;
    int car = 0, lap = 0;
    if (sscanf(l.c_str(), "race lap frame %*u car %d lap %d time %f", &car, &lap, &time) == 3) {
      ++laps;
      // A lap at racing speeds.
      EXPECT_GT(time, 45.0f) << l;
      EXPECT_LT(time, 120.0f) << l;
    }
  }
  EXPECT_TRUE(started);
  EXPECT_GE(laps, 1) << "a computer driver completes a lap";
  if (!HasFailure()) std::filesystem::remove_all(home);
}

}  // namespace
