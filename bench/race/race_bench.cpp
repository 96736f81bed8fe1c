// A headless race of the sample track's four computer-driven cars at a step of 0.02 s: how many
// simulated seconds one wall-clock second runs (x_realtime; the goal is above 500).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/general/racesim.h"

namespace {
std::string makeSampleData() {
  const std::string home = std::filesystem::temp_directory_path().string() + "/torvane-race-bench-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home + "/run");
  setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
  setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  const std::string made = std::string(TORVANE_SAMPLEDATA_TOOL) + " " + TORVANE_SOURCE_DIR "/data " + home + "/data >/dev/null";
  if (system(made.c_str()) != 0) return "";
  return home;
}

// The engine starts once per process, so the race runs once and reports its own figure.
void BM_RaceFourDrivers(benchmark::State& state) {
  const std::string home = makeSampleData();
  if (home.empty()) {
    state.SkipWithError("the sample data could not be made");
    return;
  }
  const std::string data = home + "/data";
  const float seconds = 300.0f;
  for (auto _ : state) {
    RSCONFIG c{data.c_str(), 7, 0.02f, seconds, 1, nullptr};
    RSRESULT r{};
    const int ok = rsRunRace(&c, &r, nullptr, nullptr);
    // The stepping alone: start-up and loading are not part of a race's speed.
    const double wall = r.stepWallSeconds > 0.0 ? r.stepWallSeconds : 1e-9;
    if (!ok) {
      state.SkipWithError("the race did not start");
      break;
    }
    // The race's own digest, so that a faster build can be seen to run the same race.
    fprintf(stderr, "race digest %016" PRIx64 " state %016" PRIx64 " replay %016" PRIx64 "\n", r.hash, r.stateHash,
            r.replayHash);
    state.SetIterationTime(wall);
    state.counters["x_realtime"] = seconds / wall;
    state.counters["cars"] = r.cars;
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_RaceFourDrivers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
