// Runs the real program on the sample set, offscreen, and reads its frame log (TORVANE_FRAME_LOG:
// frame number and monotonic microseconds per presented frame). Figures:
//   first_frame_ms  start of the process to its first presented frame (start-up and race load);
//   fps_median, fps_p10  over the frames after the first second, from the frame-to-frame times;
//   peak_rss_MB     the process's peak resident memory.
// BENCH_GAME_FRAMES (default 600) sets how many frames the drawn run lasts, BENCH_GAME_ARGS the
// switch (default -demo).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

long long nowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000LL + t.tv_nsec / 1000;
}

// Removed when the program ends.
struct Folder {
  std::string path;
  ~Folder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

const std::string& workFolder() {
  static const Folder folder{[] {
    std::string f = std::filesystem::temp_directory_path().string() + "/torvane-bench-game-" + std::to_string(getpid());
    std::filesystem::remove_all(f);
    std::filesystem::create_directories(f + "/run");
    const std::string cmd = std::string("'") + TORVANE_SAMPLEDATA_TOOL + "' '" + TORVANE_DATA_SOURCE + "' '" + f + "/data' >/dev/null";
    if (std::system(cmd.c_str()) != 0) fprintf(stderr, "bench_game: the sample data could not be made\n");
    return f;
  }()};
  return folder.path;
}

struct Run {
  bool ok = false;
  long long startUs = 0;
  std::vector<long long> frameUs;
  long peakRssKb = 0;
};

Run runGame(const char* mode, int frames) {
  Run r;
  const std::string& f = workFolder();
  const std::string log = f + "/frames.log";
  std::filesystem::remove(log);
  std::filesystem::remove_all(f + "/share");
  r.startUs = nowUs();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QENAPPDATA", (f + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (f + "/run").c_str(), 1);
    setenv("XDG_STATE_HOME", (f + "/state").c_str(), 1);
    setenv("XDG_DATA_HOME", (f + "/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (f + "/config").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("TORVANE_FRAME_LOG", log.c_str(), 1);
    setenv("TORVANE_QUIT_AFTER", std::to_string(frames).c_str(), 1);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    execl(TORVANE_BIN, TORVANE_BIN, mode, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage use{};
  if (pid < 0 || wait4(pid, &status, 0, &use) != pid) return r;
  r.peakRssKb = use.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::ifstream in(log);
  int n = 0;
  long long us = 0;
  while (in >> n >> us) r.frameUs.push_back(us);
  return r;
}

int envInt(const char* name, int fallback) {
  const char* v = getenv(name);
  const int n = v ? atoi(v) : 0;
  return n > 0 ? n : fallback;
}

const char* mode() {
  const char* v = getenv("BENCH_GAME_ARGS");
  return v && *v ? v : "-demo";
}

void BM_StartToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    const Run r = runGame(mode(), 1);
    if (!r.ok || r.frameUs.empty()) {
      state.SkipWithError("the game did not present a frame and exit 0");
      return;
    }
    state.SetIterationTime(static_cast<double>(r.frameUs[0] - r.startUs) / 1e6);
    state.counters["first_frame_ms"] = static_cast<double>(r.frameUs[0] - r.startUs) / 1000.0;
  }
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DrawnRace800x600(benchmark::State& state) {
  const int frames = envInt("BENCH_GAME_FRAMES", 600);
  for (auto _ : state) {
    const Run r = runGame(mode(), frames);
    if (!r.ok || r.frameUs.size() < 3) {
      state.SkipWithError("the game did not run its frames and exit 0");
      return;
    }
    // Frame times after the first second of frames, so that start-up work does not count.
    std::vector<double> fps;
    for (size_t i = 1; i < r.frameUs.size(); ++i) {
      if (r.frameUs[i] - r.frameUs[0] < 1000000) continue;
      const long long dt = r.frameUs[i] - r.frameUs[i - 1];
      if (dt > 0) fps.push_back(1e6 / static_cast<double>(dt));
    }
    if (fps.empty()) {
      state.SkipWithError("the run lasted less than a second");
      return;
    }
    std::sort(fps.begin(), fps.end());
    state.SetIterationTime(static_cast<double>(r.frameUs.back() - r.frameUs.front()) / 1e6);
    state.counters["frames"] = static_cast<double>(r.frameUs.size());
    state.counters["fps_median"] = fps[fps.size() / 2];
    state.counters["fps_p10"] = fps[fps.size() / 10];
    state.counters["peak_rss_MB"] = static_cast<double>(r.peakRssKb) / 1024.0;
  }
}
BENCHMARK(BM_DrawnRace800x600)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
