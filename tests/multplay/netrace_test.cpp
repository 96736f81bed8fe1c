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
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include "game/multplay/net.h"
#include "platform/net/plnet.h"
#include "tests/support/game_run.h"
#include "tests/support/free_port.h"
#include "tests/support/text_match.h"
#include "tests/support/unfilled_hooks.h"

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
  std::vector<std::string> m;
  if (textmatch::search(log, "car states sent ([0-9]+), applied ([0-9]+)", &m)) {
    x.sent = std::stol(m[1]);
    x.applied = std::stol(m[2]);
  }
  if (textmatch::search(log, "netlink: car of player [0-9]+: [0-9]+ states, .* moved ([0-9.]+)", &m))
    x.moved = std::stod(m[1]);
  return x;
}

// How long the two programs may take at most, the sample set made: a bound for a session that
// never forms or a race that hangs, not a measure (a thread-checked program starts and draws
// several times slower, and a loaded machine slows both).
// Five of these runs side by side on eight loaded cores take about 270 s each under the address
// checker; the bound stays below the test's own time-out of 600 s.
constexpr int kLimit = 540;

std::string tail(const std::string& s) { return s.substr(s.size() > 3000 ? s.size() - 3000 : 0); }

constexpr const char* kRoles[2] = {"host", "join"};

// Runs the host and the joiner on the sample set, both driving, until each ends; whether the
// watchdog had to end them. With inFirst given, the joiner starts only once it holds (or the
// watchdog has fired): a third player who must be in before the host can see all its players.
bool runPair(const std::string& home, const std::string& data, const std::string& discovery, int players,
             gamerun::Result results[2], const std::function<bool()>& inFirst = {}) {
  constexpr int kUp = 0x148;  // the arrow key that drives forward
  // Each program ends its race by the race's own progress: once its car has driven 400, it has
  // seen every other car drive 400, and the others have seen as much. How many frames of 0.2 s
  // that takes depends on how fast each machine runs: the frame count is only a backstop.
  constexpr int kFrames = 20000;
  Watchdog watchdog{std::chrono::seconds(kLimit)};
  std::thread machines[2];
  for (int i = 0; i < 2; ++i) {
    machines[i] = std::thread([&, i] {
      results[i] = gamerun::run(home + "/" + kRoles[i], {"-net"},
                                {"QENAPPDATA=" + data, discovery, std::string("TORVANE_NET_AUTO=") + kRoles[i],
                                 "TORVANE_NET_PLAYERS=" + std::to_string(players), "SDL_VIDEODRIVER=offscreen",
                                 "ALSOFT_DRIVERS=null", "TORVANE_FIXED_STEP=0.2",
                                 "TORVANE_QUIT_AFTER=" + std::to_string(kFrames), "TORVANE_NET_QUIT_MOVED=400",
                                 "TORVANE_INPUT=1:down" + std::to_string(kUp),
                                 // One rasteriser thread: two programs drawing share the machine's cores.
                                 "LP_NUM_THREADS=0",
                                 // The system's libraries' own races stay out of a thread-checked run.
                                 "TSAN_OPTIONS=suppressions=" TORVANE_SOURCE_DIR "/tests/tsan.supp"});
    });
    // The host answers probes before the other looks.
    if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (i == 0 && inFirst)
      while (!inFirst() && !watchdog.fired()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (std::thread& t : machines) t.join();
  return watchdog.fired();
}

// A discovery port of this run's own on the loopback: no probe leaves the machine, and runs side
// by side do not meet.
uint16_t discoveryPort() { return testnet::freeUdpPort(); }

// A home of the test's own, emptied, with the sample data built into it ("" when that failed),
// and the discovery setting of a port of its own.
struct RaceHome {
  std::string home, data, discovery;
};
RaceHome raceHome(const char* name) {
  RaceHome r;
  r.home = std::string(TORVANE_TEST_HOME) + "/" + name + "-" + std::to_string(getpid());
  std::filesystem::remove_all(r.home);
  r.data = gamerun::sampleData(r.home);
  r.discovery = "TORVANE_NET_DISCOVERY=127.0.0.1:" + std::to_string(discoveryPort());
  return r;
}

TEST(NetRace, TwoProgramsRaceTheNetworkTrackAndFollowEachOthersCar) {
  const RaceHome r = raceHome("netrace");
  const std::string &home = r.home, &data = r.data, &discovery = r.discovery;
  ASSERT_FALSE(data.empty());
  gamerun::Result results[2];
  EXPECT_FALSE(runPair(home, data, discovery, 2, results)) << "the race did not end in time";
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(kRoles[i]);
    const std::string& log = results[i].log;
    EXPECT_EQ(results[i].status, 0) << tail(log);
    EXPECT_FALSE(std::filesystem::exists(home + "/" + kRoles[i] + "/state/torvane/nimbra.log")) << "a fatal report";
    const Exchange x = exchangeOf(log);
    // The network console shows the race's notices in its band at the top of the screen.
    EXPECT_NE(log.find("StartNetworkConsole - 2 rows"), std::string::npos) << tail(log);
    EXPECT_GT(x.sent, 0) << tail(log);
    EXPECT_GT(x.applied, 0) << tail(log);
    // Standing on the grid a car only settles by a few units; driven, it covers hundreds.
    EXPECT_GT(x.moved, 300.0) << "the other machine's car moves here: " << tail(log);
    EXPECT_NE(log.find("every player covered 400; the race ends here"), std::string::npos) << tail(log);
    // The network race reached every hook it uses filled.
    for (const std::string& entry : unfilledhooks::unexpected(log)) ADD_FAILURE() << "hook not filled: " << entry;
  }
  std::filesystem::remove_all(home);
}

// A third player of the race, played by this test: it joins, gets ready, and once the race runs
// sends its car's states, then one whose position is not a number, then nothing more.
class HostilePeer {
public:
  explicit HostilePeer(uint16_t discovery) {
    PLNETCONFIG cfg;
    cfg.discoveryAddr = 0x7F000001u;
    cfg.discoveryPort = discovery;
    // A host slowed by a sanitizer on a loaded machine can take longer than a player would wait
    // to answer a join; this player waits as long as a session's start may take.
    cfg.joinTimeoutMs = 30000;
    net_ = plnetCreate(kAppId, &cfg);
    thread_ = std::thread([this] { play(); });
  }
  ~HostilePeer() {
    stop_ = true;
    thread_.join();
    plnetDestroy(net_);
  }
  // Joined and waiting to race: the host, which waits for three such players, cannot start
  // without it.
  bool in() const { return in_; }
  uint32_t id() const { return in_ ? id_ : 0; }
  bool sentBadState() const { return sentBad_; }
  // Where its last good state put its car.
  static constexpr float kLastX = -100.0f, kLastY = 100.0f, kLastZ = 600.0f;

private:
  static constexpr uint8_t kAppId[16] = {0xC5, 0xA5, 0xD4, 0xDA, 0x95, 0xD9, 0xD3, 0x11,
                                         0x8C, 0x3A, 0x00, 0xA0, 0xC9, 0xB6, 0x36, 0x26};
  void setState(int state) {
    NETPLAYERDATA d = {};
    d.flags = static_cast<uint32_t>(state) << 4;
    uint8_t b[NETPLAYERDATA_SIZE];
    netEncodePlayerData(&d, b);
    plnetSetPlayerData(net_, b, sizeof b);
  }
  void sendState(uint32_t tick, float x, float y, float z) {
    NETCARSTATE s = {};
    s.type = NETMSG_CARSTATE;
    s.tick = tick;
    s.position[0] = x;
    s.position[1] = y;
    s.position[2] = z;
    s.flags = 2;  // paused: placed at once, where it says
    uint8_t b[NETCARSTATE_SIZE];
    netEncodeCarState(&s, b);
    // Guaranteed: a loaded machine may drop or pass over any state sent without, and the test
    // needs every other machine to hold its last good one, then the bad one, in that order.
    plnetSend(net_, PLNET_ALLPLAYERS, b, sizeof b, 1);
  }
  void nap(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void play() {
    if (!net_) return;
    PLNETSESSIONINFO info;
    for (;;) {
      if (stop_) return;
      plnetEnumSessions(net_);
      nap(100);
      if (plnetGetSessions(net_, &info, 1) == 1 && plnetJoin(net_, info.instance, "MALLORY", &id_) == PLNET_OK) break;
    }
    setState(NETSTATE_WAITING);
    in_ = true;
    bool started = false;
    while (!stop_ && !started) {
      uint8_t buf[PLNET_MAXMESSAGE];
      uint32_t from = 0;
      int size = sizeof buf;
      if (plnetReceive(net_, &from, buf, &size) != PLNET_OK) {
        nap(5);
        continue;
      }
      const uint32_t type = size >= 4 ? (buf[0] | buf[1] << 8 | buf[2] << 16 | static_cast<uint32_t>(buf[3]) << 24) : 0;
      if (from == PLNET_SYSTEM && type == PLNET_SYS_ADDPLAYERTOGROUP && size >= 12 &&
          (buf[8] | buf[9] << 8 | buf[10] << 16 | static_cast<uint32_t>(buf[11]) << 24) == id_)
        setState(NETSTATE_READY);
      if (from != PLNET_SYSTEM && type == NETMSG_RACESTART) started = true;
    }
    if (stop_) return;
    setState(NETSTATE_RACING);
    // Twenty states a second along a line above the track, out of the others' way.
    uint32_t tick = 1000;
    for (int k = 0; k <= 60 && !stop_; ++k, nap(50)) sendState(tick++, kLastX, kLastY, kLastZ - 10.0f * (60 - k));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    nap(200);
    sendState(tick++, nan, kLastY, kLastZ);
    sentBad_ = true;
    nap(500);
    setState(NETSTATE_FINISHED);
    while (!stop_) {
      uint8_t buf[PLNET_MAXMESSAGE];
      uint32_t from = 0;
      int size = sizeof buf;
      if (plnetReceive(net_, &from, buf, &size) != PLNET_OK) nap(10);
    }
  }
  PLNET* net_ = nullptr;
  uint32_t id_ = 0;
  std::atomic<bool> stop_{false}, sentBad_{false}, in_{false};
  std::thread thread_;
};

// One car state that is not a number, mid-race: no machine hangs on it, the host drops and counts
// it without passing it on, the sender's car stays where its last good state put it, and both
// programs end by themselves.
TEST(NetRace, ACarStateThatIsNotANumberMidRaceIsDroppedAndTheRaceGoesOn) {
  const std::string home = std::string(TORVANE_TEST_HOME) + "/netnan-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  const uint16_t port = discoveryPort();
  gamerun::Result results[2];
  uint32_t peer = 0;
  {
    HostilePeer mallory(port);
    const std::string discovery = "TORVANE_NET_DISCOVERY=127.0.0.1:" + std::to_string(port);
    // A third player slowed by a sanitizer could join after the two programs had found each
    // other: it is in before the joiner starts.
    EXPECT_FALSE(runPair(home, data, discovery, 3, results, [&] { return mallory.in(); }))
        << "the race did not end in time";
    EXPECT_TRUE(mallory.in()) << "the third player never joined";
    EXPECT_TRUE(mallory.sentBadState());
    peer = mallory.id();
  }
  ASSERT_NE(peer, 0u) << "host: " << tail(results[0].log) << "\njoin: " << tail(results[1].log);
  char last[96];
  std::snprintf(last, sizeof last, "netlink: car of player %u: ", peer);
  char where[64];
  std::snprintf(where, sizeof where, "to (%.1f, %.1f, %.1f)", HostilePeer::kLastX, HostilePeer::kLastY,
                HostilePeer::kLastZ);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(kRoles[i]);
    const std::string& log = results[i].log;
    EXPECT_EQ(results[i].status, 0) << tail(log);
    EXPECT_FALSE(std::filesystem::exists(home + "/" + kRoles[i] + "/state/torvane/nimbra.log")) << "a fatal report";
    const size_t at = log.find(last);
    ASSERT_NE(at, std::string::npos) << tail(log);
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find(where), std::string::npos) << line;
    // Dropped and counted at the host; never passed on to the other player. The session layer's
    // own counts close the race's summary: the host's check refused it there.
    EXPECT_NE(log.find(i == 0 ? "non-finite 1" : "non-finite 0"), std::string::npos) << tail(log);
    EXPECT_NE(log.find(i == 0 ? "refused by the host's check 1," : "refused by the host's check 0,"), std::string::npos)
        << tail(log);
    EXPECT_NE(log.find("every player covered 400; the race ends here"), std::string::npos) << tail(log);
  }
  std::filesystem::remove_all(home);
}

// Three programs in the waiting room; the host leaves it before anyone started (as closing its
// window would). The player with the lowest id takes the session and the track the host had
// named, each waiting room says who is the host now, and the new host's START races both
// remaining programs on that track.
TEST(NetRace, AHostThatLeavesTheWaitingRoomLeavesARaceOnItsTrack) {
  const RaceHome r = raceHome("nethandover");
  const std::string &home = r.home, &data = r.data, &discovery = r.discovery;
  ASSERT_FALSE(data.empty());
  const char* const roles[3] = {"host", "join", "join"};
  gamerun::Result results[3];
  {
    Watchdog watchdog{std::chrono::seconds(kLimit)};
    std::thread machines[3];
    for (int i = 0; i < 3; ++i) {
      machines[i] = std::thread([&, i] {
        std::vector<std::string> env{"QENAPPDATA=" + data, discovery, std::string("TORVANE_NET_AUTO=") + roles[i],
                                     "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "TORVANE_TRACE=1",
                                     "LP_NUM_THREADS=0", "TORVANE_FIXED_STEP=0.02",
                                     "TSAN_OPTIONS=suppressions=" TORVANE_SOURCE_DIR "/tests/tsan.supp"};
        // The host waits for more players than will come, and leaves once all three wait; the
        // one who takes over starts with the two left, and each quits a few frames into the race.
        if (i == 0) env.insert(env.end(), {"TORVANE_NET_PLAYERS=8", "TORVANE_NET_LEAVE_WAITING=3"});
        else env.insert(env.end(), {"TORVANE_NET_PLAYERS=2", "TORVANE_QUIT_AFTER=60"});
        results[i] = gamerun::run(home + "/" + std::to_string(i), {"-net"}, env);
      });
      if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (std::thread& t : machines) t.join();
    EXPECT_FALSE(watchdog.fired()) << "the programs did not end in time";
  }
  EXPECT_EQ(results[0].status, 0) << tail(results[0].log);
  EXPECT_EQ(results[0].log.find("runNetworkRoad - the network race"), std::string::npos) << "the host left before";
  int newHosts = 0;
  std::string told;
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string& log = results[i].log;
    EXPECT_EQ(results[i].status, 0) << tail(log);
    EXPECT_FALSE(std::filesystem::exists(home + "/" + std::to_string(i) + "/state/torvane/nimbra.log"))
        << "a fatal report";
    EXPECT_NE(log.find("runNetworkRoad - the network race is on trk3"), std::string::npos) << tail(log);
    EXPECT_NE(log.find("LoadRace - race loaded"), std::string::npos) << tail(log);
    EXPECT_EQ(log.find("no race"), std::string::npos) << tail(log);
    EXPECT_NE(log.find("netlink: session frames dropped: malformed "), std::string::npos)
        << tail(log);
    // Told in the waiting room, before the race: the new host of itself, the other player who.
    const size_t loaded = log.find("runNetworkRoad - the network race");
    // In the game's default language: "YOU ARE NOW THE HOST" and "... IS NOW THE HOST".
    const size_t you = log.find("net notice: \xd2\xc5\xcf\xc5\xd0\xdc \xc2\xdb \xc2\xc5\xc4\xd3\xd9\xc8\xc9");
    std::vector<std::string> m;
    if (you != std::string::npos && you < loaded) {
      ++newHosts;
    } else if (textmatch::search(log.substr(0, loaded),
                                 "net notice: ([A-Z0-9]+) \xd2\xc5\xcf\xc5\xd0\xdc \xc2\xc5\xc4\xd3\xd9\xc8\xc9", &m)) {
      told = m[1];
    }
  }
  EXPECT_EQ(newHosts, 1);
  EXPECT_FALSE(told.empty()) << "the other player was not told who is the host";
  std::filesystem::remove_all(home);
}

}  // namespace
