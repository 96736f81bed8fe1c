// The sample-data builder as the build and the tests run it: every generator and the archive,
// into a fresh folder each time. Reports the wall time (goal: under 30 s, counter goal_ratio below
// 1) and the three steps that took longest, from the builder's own step clock.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {
namespace fs = std::filesystem;

constexpr double kGoalSeconds = 30.0;

// Set when a run could not time the builder; the program then ends with a failure, so that CTest's
// short run of it (".once") fails too.
bool g_failed = false;

// Runs the builder into out with its step times written to times; its exit status, -1 when it
// did not exit normally. The builder builds: a sample cache named in the environment (CTest names
// one for every test and benchmark) would have it copy a set made before, timing a file copy.
int runBuilder(const std::string& out, const std::string& times) {
  std::vector<std::string> env{"TORVANE_SAMPLEDATA_TIMES=" + times};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("TORVANE_SAMPLEDATA_TIMES=", 0) != 0 && entry.rfind("TORVANE_SAMPLE_CACHE=", 0) != 0)
      env.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string tool = TORVANE_SAMPLEDATA_TOOL, src = TORVANE_SOURCE_DIR "/data", dst = out;
  char* argv[] = {tool.data(), src.data(), dst.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<std::pair<double, std::string>> readSteps(const std::string& times) {
  std::vector<std::pair<double, std::string>> steps;
  std::ifstream in(times);
  std::string name;
  double seconds = 0;
  while (in >> name >> seconds) steps.emplace_back(seconds, name);
  std::sort(steps.rbegin(), steps.rend());
  return steps;
}

void BM_SampleBuilder(benchmark::State& state) {
  const std::string base = fs::temp_directory_path().string() + "/torvane-sampledata-bench-" + std::to_string(getpid());
  const std::string times = base + "/times.txt";
  std::vector<std::pair<double, std::string>> steps;
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    fs::remove_all(base);
    fs::create_directories(base);
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = runBuilder(base + "/data", times);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) {
      g_failed = true;
      state.SkipWithError("the sample builder failed");
      break;
    }
    steps = readSteps(times);
    // A set that was copied rather than made ran none of the builder's steps.
    if (steps.empty()) {
      g_failed = true;
      state.SkipWithError("the builder ran no steps: the set was not made");
      break;
    }
    state.SetIterationTime(wall);
    total += wall;
    ++runs;
  }
  if (!state.error_occurred()) {
    std::error_code ec;
    state.counters["archive_MB"] = static_cast<double>(fs::file_size(base + "/data/torvane.xfs", ec)) / 1e6;
    state.counters["goal_ratio"] = total / runs / kGoalSeconds;
    // The last run's slowest steps, in seconds.
    for (size_t i = 0; i < steps.size() && i < 3; ++i) state.counters["s_" + steps[i].second] = steps[i].first;
  }
  fs::remove_all(base);
}
BENCHMARK(BM_SampleBuilder)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? 1 : 0;
}
