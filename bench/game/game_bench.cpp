// Runs the real program on the sample set, offscreen, and reads its frame log (TORVANE_FRAME_LOG:
// frame number and monotonic microseconds per presented frame) and its load trace. Figures:
//   start_ms        start of the process to the front end's first presented frame;
//   load_ms         the demonstration race's load, as the game traces it (LoadRace);
//   fps_median, fps_p10  of the drawn demonstration, over its frames from one second after the
//                   load, from the frame-to-frame times;
//   peak_rss_MB     the process's peak resident memory over the drawn run.
// The display mode is set in the settings store as the settings tool writes it: BENCH_GAME_SIZE
// (default 800x600). The demonstration starts from the front end by a click on "Demo", at the
// button's place scaled to that size. BENCH_GAME_FRAMES (default 3000) sets how many frames the
// drawn run lasts.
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
#include <iterator>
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

struct Size {
  int w = 800, h = 600;
};

Size displaySize() {
  Size s;
  const char* v = getenv("BENCH_GAME_SIZE");
  int w = 0, h = 0;
  if (v && sscanf(v, "%dx%d", &w, &h) == 2 && w >= 320 && h >= 240 && w <= 8192 && h <= 8192) s = {w, h};
  return s;
}

// The mode the device opens, as the settings tool stores it.
void writeSettings(const std::string& config, Size s) {
  std::filesystem::create_directories(config + "/pelmora");
  std::ofstream out(config + "/pelmora/settings.reg", std::ios::binary | std::ios::trunc);
  char text[256];
  snprintf(text, sizeof text,
           "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Pelmora\\Torvane]\n\"Preferred Width\"=dword:%08x\n"
           "\"Preferred Height\"=dword:%08x\n",
           static_cast<unsigned>(s.w), static_cast<unsigned>(s.h));
  out << text;
}

// The front end's "Demo" button, at (128, 186) of a 640 by 480 screen, clicked after frame 40.
std::string demoClick(Size s) { return "40:click" + std::to_string(128 * s.w / 640) + "x" + std::to_string(186 * s.h / 480); }

struct Run {
  bool ok = false;
  long long startUs = 0;
  std::vector<long long> frameUs;
  long peakRssKb = 0;
  double loadMs = -1;        // from the load trace, or -1
  long long readyUs = -1;    // when the load ended, on the frame log's clock
};

Run runGame(bool demo, int frames) {
  Run r;
  const std::string& f = workFolder();
  const std::string log = f + "/frames.log";
  const std::string err = f + "/stderr.log";
  std::filesystem::remove(log);
  std::filesystem::remove_all(f + "/share");
  std::filesystem::remove_all(f + "/config");
  const Size size = displaySize();
  writeSettings(f + "/config", size);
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
    setenv("TORVANE_TRACE", "1", 1);
    setenv("TORVANE_QUIT_AFTER", std::to_string(frames).c_str(), 1);
    unsetenv("TORVANE_FIXED_STEP");
    unsetenv("TORVANE_GRAB");
    if (demo) setenv("TORVANE_INPUT", demoClick(size).c_str(), 1);
    else unsetenv("TORVANE_INPUT");
    if (!freopen("/dev/null", "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    execl(TORVANE_BIN, TORVANE_BIN, static_cast<char*>(nullptr));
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
  std::ifstream trace(err);
  const std::string text((std::istreambuf_iterator<char>(trace)), {});
  const std::string mark = "race loaded in ";
  if (const size_t at = text.find(mark); at != std::string::npos) {
    double ms = 0, ready = 0;
    if (sscanf(text.c_str() + at + mark.size(), "%lf ms, ready at %lf s", &ms, &ready) == 2) {
      r.loadMs = ms;
      r.readyUs = static_cast<long long>(ready * 1e6);
    }
  }
  return r;
}

int envInt(const char* name, int fallback) {
  const char* v = getenv(name);
  const int n = v ? atoi(v) : 0;
  return n > 0 ? n : fallback;
}

void BM_StartToFrontEnd(benchmark::State& state) {
  for (auto _ : state) {
    const Run r = runGame(false, 1);
    if (!r.ok || r.frameUs.empty()) {
      state.SkipWithError("the game did not present a frame and exit 0");
      return;
    }
    state.SetIterationTime(static_cast<double>(r.frameUs[0] - r.startUs) / 1e6);
    state.counters["start_ms"] = static_cast<double>(r.frameUs[0] - r.startUs) / 1000.0;
  }
}
BENCHMARK(BM_StartToFrontEnd)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RaceLoad(benchmark::State& state) {
  for (auto _ : state) {
    const Run r = runGame(true, 80);
    if (!r.ok || r.loadMs < 0) {
      state.SkipWithError("the demonstration race was not loaded, or the game did not exit 0");
      return;
    }
    state.SetIterationTime(r.loadMs / 1000.0);
    state.counters["load_ms"] = r.loadMs;
  }
}
BENCHMARK(BM_RaceLoad)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DrawnDemonstration(benchmark::State& state) {
  const int frames = envInt("BENCH_GAME_FRAMES", 3000);
  const Size size = displaySize();
  for (auto _ : state) {
    const Run r = runGame(true, frames);
    if (!r.ok || r.readyUs < 0) {
      state.SkipWithError("the demonstration did not run its frames and exit 0");
      return;
    }
    // Frame times from a second after the load, so that the load and the start do not count.
    std::vector<double> fps;
    long long first = -1, last = -1;
    for (size_t i = 1; i < r.frameUs.size(); ++i) {
      if (r.frameUs[i - 1] < r.readyUs + 1000000) continue;
      const long long dt = r.frameUs[i] - r.frameUs[i - 1];
      if (first < 0) first = r.frameUs[i - 1];
      last = r.frameUs[i];
      if (dt > 0) fps.push_back(1e6 / static_cast<double>(dt));
    }
    if (fps.size() < 10) {
      state.SkipWithError("the race lasted less than a second after its load");
      return;
    }
    std::sort(fps.begin(), fps.end());
    state.SetIterationTime(static_cast<double>(last - first) / 1e6);
    state.counters["width"] = size.w;
    state.counters["height"] = size.h;
    state.counters["race_frames"] = static_cast<double>(fps.size());
    state.counters["race_s"] = static_cast<double>(last - first) / 1e6;
    state.counters["fps_median"] = fps[fps.size() / 2];
    state.counters["fps_p10"] = fps[fps.size() / 10];
    state.counters["load_ms"] = r.loadMs;
    state.counters["peak_rss_MB"] = static_cast<double>(r.peakRssKb) / 1024.0;
  }
}
BENCHMARK(BM_DrawnDemonstration)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
