// Vehicle physics speed: frames of 1/60 s for one and for ten sample cars driving in circles, with
// the default fourth-order integrator and with Euler ("x_realtime" is simulated time over wall
// time); 32 cars at 120 updates a second with the fourth-order integrator, as the share of one
// core they take ("core_percent", goal under 1); and the cost of the longest step an update runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "gamelibs/gsfmodel/gsfmodel.h"

namespace {
void driveCars(benchmark::State& state) {
  const int cars = static_cast<int>(state.range(0));
  const int integrator = static_cast<int>(state.range(1));
  setenv("QENAPPDATA", TORVANE_SAMPLE_DATA, 1);
  gsInitModels();
  gsSetWorldScale(0.01f);
  std::vector<GSMODEL*> models;
  for (int i = 0; i < cars; ++i) {
    GSMODEL* m = gsCreateModel(i % 2 ? "BRUTE" : "KESTREL");
    gsSetIntegrator(m, integrator);
    VEC3 a{0, 0, 0}, p{static_cast<float>(i) * 1000.0f, 3048.0f + 20.0f, 0};
    gsSetAngles(m, &a);
    gsSetPosition(m, &p);
    gsSetClutch(m, 1.0f);
    gsSetGear(m, 2);
    gsSetThrottle(m, 0.6f, 1);
    gsSetSteering(m, 0.3f, 1);
    models.push_back(m);
  }
  const float dt = 1.0f / static_cast<float>(state.range(2));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    for (GSMODEL* m : models) gsUpdateModel(m, dt);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (GSMODEL* m : models) gsDestroyModel(m);
  const double updates = static_cast<double>(state.iterations()) * cars;
  state.counters["updates_per_s"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
  // Each frame advances every car by dt: simulated time over wall time, and its inverse in per cent,
  // the share of one core the cars keep busy. Plain figures (rate counters would print them per
  // second, or in seconds once inverted).
  const double simulated = static_cast<double>(state.iterations()) * dt;
  state.counters["x_realtime"] = wall > 0 ? simulated / wall : 0.0;
  state.counters["core_percent"] = simulated > 0 ? 100.0 * wall / simulated : 0.0;
}

// One update with a step far too long (1e30 s): cut to the most substeps an update runs, so the
// cost of the worst step a caller can pass is bounded.
void hostileStep(benchmark::State& state) {
  setenv("QENAPPDATA", TORVANE_SAMPLE_DATA, 1);
  gsInitModels();
  gsSetWorldScale(0.01f);
  qvSetTraceLevel(-1);  // each cut step is traced
  GSMODEL* m = gsCreateModel("KESTREL");
  for (auto _ : state) {
    state.PauseTiming();
    VEC3 a{0, 0, 0}, p{0, 3048.0f + 20.0f, 0}, v{0, 0, 0};
    gsSetAngles(m, &a);
    gsSetPosition(m, &p);
    gsSetLocalVelocity(m, &v);
    state.ResumeTiming();
    gsUpdateModel(m, 1e30f);
  }
  gsDestroyModel(m);
}
}  // namespace

BENCHMARK(hostileStep)->Unit(benchmark::kMillisecond);
BENCHMARK(driveCars)
    ->ArgNames({"cars", "integrator", "hz"})
    ->Args({1, 2, 60})
    ->Args({10, 2, 60})
    ->Args({1, 0, 60})
    ->Args({10, 0, 60})
    ->Args({32, 2, 120});

BENCHMARK_MAIN();
