// Two copies of the real program race each other on 127.0.0.1: one hosts, the other joins, both
// drive the network track of the sample set and follow each other's car.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/game_run.h"

namespace {

// Ends this test's own children that outlive the deadline, so that a session that never forms
// fails the test in bounded time instead of hanging it.
class Watchdog {
public:
  explicit Watchdog(std::chrono::seconds limit) : thread_([this, limit] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (cv_.wait_for(lock, limit, [this] { return done_; })) return;
    fired_ = true;
    killChildren();
  }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  bool fired() const { return fired_; }

private:
  static void killChildren() {
    DIR* proc = opendir("/proc");
    if (!proc) return;
    while (dirent* e = readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(e->d_name, &end, 10);
      if (pid <= 0 || *end) continue;
      char path[64];
      std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
      FILE* f = std::fopen(path, "r");
      if (!f) continue;
      char stat[512] = {};
      const size_t n = std::fread(stat, 1, sizeof stat - 1, f);
      std::fclose(f);
      stat[n] = 0;
      // The parent id is the second field after the command's closing parenthesis.
      const char* close = std::strrchr(stat, ')');
      long parent = 0;
      if (close && std::sscanf(close + 1, " %*c %ld", &parent) == 1 && parent == getpid())
        kill(static_cast<pid_t>(pid), SIGKILL);
    }
    closedir(proc);
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

struct Exchange {
  long sent = -1, applied = -1;
  double moved = -1;  // how far the other machine's car went between its first and last state here
};

Exchange exchangeOf(const std::string& log) {
  Exchange x;
  std::smatch m;
  if (std::regex_search(log, m, std::regex("car states sent (\\d+), applied (\\d+)"))) {
    x.sent = std::stol(m[1]);
    x.applied = std::stol(m[2]);
  }
  if (std::regex_search(log, m, std::regex("netlink: car of player \\d+: \\d+ states, .* moved ([0-9.]+)")))
    x.moved = std::stod(m[1]);
  return x;
}

// How long the two programs may take at most, the sample set made: a bound for a session that
// never forms, not a measure (a thread-checked program starts and draws several times slower, and
// a loaded machine slows both).
#if defined(__SANITIZE_THREAD__)
constexpr int kLimit = 480;
#else
constexpr int kLimit = 300;
#endif

std::string tail(const std::string& s) { return s.substr(s.size() > 3000 ? s.size() - 3000 : 0); }

TEST(NetRace, TwoProgramsRaceTheNetworkTrackAndFollowEachOthersCar) {
  const std::string home = std::string(TORVANE_TEST_HOME) + "/netrace-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  // A discovery port of this run's own on the loopback: no probe leaves the machine, and runs
  // side by side do not meet.
  const std::string discovery = "TORVANE_NET_DISCOVERY=127.0.0.1:" + std::to_string(21000 + getpid() % 20000);
  constexpr int kUp = 0x148;  // the arrow key that drives forward
  // Each program ends its race by the race's own progress: once its car has driven 400, it has
  // seen the other's car drive 400, and the other has seen as much. How many frames of 0.2 s that
  // takes depends on how fast each machine runs: the frame count is only a backstop.
  constexpr int kFrames = 20000;
  gamerun::Result results[2];
  const char* roles[2] = {"host", "join"};
  {
    Watchdog watchdog{std::chrono::seconds(kLimit)};
    std::thread machines[2];
    for (int i = 0; i < 2; ++i) {
      machines[i] = std::thread([&, i] {
        results[i] = gamerun::run(home + "/" + roles[i], {"-net"},
                                  {"QENAPPDATA=" + data, discovery, std::string("TORVANE_NET_AUTO=") + roles[i],
                                   "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "TORVANE_FIXED_STEP=0.2",
                                   "TORVANE_QUIT_AFTER=" + std::to_string(kFrames), "TORVANE_NET_QUIT_MOVED=400",
                                   "TORVANE_INPUT=1:down" + std::to_string(kUp),
                                   // One rasteriser thread: two programs drawing share the machine's cores.
                                   "LP_NUM_THREADS=0",
                                   // The system's libraries' own races stay out of a thread-checked run.
                                   "TSAN_OPTIONS=suppressions=" TORVANE_SOURCE_DIR "/tests/tsan.supp"});
      });
      // The host answers probes before the other looks.
      if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (std::thread& t : machines) t.join();
    EXPECT_FALSE(watchdog.fired()) << "the race did not end in time";
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(roles[i]);
    const std::string& log = results[i].log;
    EXPECT_EQ(results[i].status, 0) << tail(log);
    EXPECT_FALSE(std::filesystem::exists(home + "/" + roles[i] + "/state/torvane/nimbra.log")) << "a fatal report";
    const Exchange x = exchangeOf(log);
    // The network console shows the race's notices in its band at the top of the screen.
    EXPECT_NE(log.find("StartNetworkConsole - 2 rows"), std::string::npos) << tail(log);
    EXPECT_GT(x.sent, 0) << tail(log);
    EXPECT_GT(x.applied, 0) << tail(log);
    // Standing on the grid a car only settles by a few units; driven, it covers hundreds.
    EXPECT_GT(x.moved, 300.0) << "the other machine's car moves here: " << tail(log);
    EXPECT_NE(log.find("every player covered 400; the race ends here"), std::string::npos) << tail(log);
  }
  std::filesystem::remove_all(home);
}

}  // namespace
