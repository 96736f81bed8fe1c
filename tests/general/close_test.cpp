// The real program closed from outside while it runs: by SIGTERM, offscreen and in a real window,
// and by the window manager's close (the frame's close button) in a real window on a private X
// display, in the front end, in the middle of a race and in a network race on 127.0.0.1. Each ends
// its frame, leaves its network session, saves, and exits 0 without a fatal report; a network
// peer sees the player leave and races on. The real window cases skip where no X server or window
// manager can be started.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/game_proc.h"
#include "tests/support/free_port.h"

namespace {

using gameproc::Game;
using gameproc::XSession;

enum Where { FRONT_END, RACE, NETWORK_RACE };
enum How { SIGNAL, WINDOW_CLOSE };

struct Case {
  const char* name;
  Where where;
  How how;
  bool realWindow;
};

// Deadlines, far beyond what a loaded two-core machine takes under the sanitizers; a program that
// hangs fails at them.
constexpr int kStart = 900, kEnd = 300;

// The player's options line as it is saved: twelve words, the player's name the eighth.
bool optionsIntact(const std::string& home) {
  const std::string text = gameproc::readFile(home + "/share/torvane/torvane.cfg");
  char set[32], name[32];
  int flags[5], detail = 0, view = 0;
  float sfx = 0, music = 0, steer = 0;
  return sscanf(text.c_str(), "%31s %d %d %d %d %d %f %f %31s %d %d %f", set, &flags[0], &flags[1], &flags[2],
                &flags[3], &flags[4], &sfx, &music, name, &detail, &view, &steer) == 12;
}

// No half-written file is left beside the saved ones.
bool noTemporaryFiles(const std::string& home) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(home + "/share"))
    if (e.path().filename().string().find(".tmp") != std::string::npos) return false;
  return true;
}

class GameClose : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    home_ = gamerun::freshHome((std::string("close-") + GetParam().name).c_str());
    data_ = gamerun::sampleData(home_);
    ASSERT_FALSE(data_.empty());
    if (GetParam().realWindow) {
      x_ = std::make_unique<XSession>();
      if (!x_->available()) GTEST_SKIP() << "no real window here: " << x_->why();
    }
  }
  void TearDown() override {
    games_.clear();
    x_.reset();
    if (!HasFailure()) std::filesystem::remove_all(home_);
  }

  std::vector<std::string> env(std::vector<std::string> more) const {
    more.push_back("QENAPPDATA=" + data_);
    more.push_back("ALSOFT_DRIVERS=null");
    more.push_back("TORVANE_TRACE=1");
    more.push_back("TORVANE_SEED=7");
    more.push_back("TORVANE_FIXED_STEP=0.1");
    // Two programs drawing at once share the machine's cores: one rasteriser thread each.
    more.push_back("LP_NUM_THREADS=0");
    if (x_) {
      more.push_back("SDL_VIDEODRIVER=x11");
      more.push_back("DISPLAY=" + x_->display);
    } else {
      more.push_back("SDL_VIDEODRIVER=offscreen");
    }
    return more;
  }

  Game& start(const std::string& name, const std::vector<std::string>& args, const std::vector<std::string>& more) {
    games_.push_back(std::make_unique<Game>());
    Game& g = *games_.back();
    EXPECT_TRUE(g.start(home_ + "/" + name, args, env(more)));
    return g;
  }

  // Closes the program the case's way.
  void closeIt(Game& g) {
    if (GetParam().how == SIGNAL) {
      ASSERT_EQ(kill(g.pid, SIGTERM), 0);
      return;
    }
    std::string window;
    ASSERT_TRUE(gameproc::waitUntil([&] { return !(window = x_->windowOf(g.pid)).empty(); }, 60))
        << "the game's window is not managed";
    ASSERT_TRUE(x_->closeWindow(window));
  }

  // Ends cleanly: exit 0, no fatal report, the options saved whole.
  void expectCleanEnd(Game& g, const char* who) {
    SCOPED_TRACE(who);
    EXPECT_EQ(g.finish(kEnd), 0) << gamerun::tail(g.log());
    EXPECT_FALSE(g.fatalReported()) << gameproc::readFile(g.home + "/state/torvane/nimbra.log");
    EXPECT_EQ(g.log().find("Fatal Error"), std::string::npos) << gamerun::tail(g.log());
    EXPECT_TRUE(optionsIntact(g.home)) << gameproc::readFile(g.home + "/share/torvane/torvane.cfg");
    EXPECT_TRUE(noTemporaryFiles(g.home));
    if (x_) {
      EXPECT_TRUE(x_->windowOf(g.pid).empty()) << "the window is gone with the program";
    }
  }

  std::string home_, data_;
  std::unique_ptr<XSession> x_;
  std::vector<std::unique_ptr<Game>> games_;
};

TEST_P(GameClose, EndsCleanly) {
  const Case& c = GetParam();
  if (c.where == FRONT_END) {
    Game& g = start("player", {}, {});
    ASSERT_TRUE(g.waitForFrames(30, kStart)) << gamerun::tail(g.log());
    closeIt(g);
    expectCleanEnd(g, "front end");
    return;
  }
  if (c.where == RACE) {
    // The main menu's Race; the pre-race menu (shown from frame 33) takes Return: the race starts, the
    // throttle held.
    Game& g = start("player", {}, {"TORVANE_INPUT=20:click128x90,40:key28,45:down328"});
    ASSERT_TRUE(g.waitForLog("race start frame", kStart)) << gamerun::tail(g.log());
    const int started = g.frames();
    ASSERT_TRUE(g.waitForFrames(started + 20, kStart)) << gamerun::tail(g.log());
    closeIt(g);
    expectCleanEnd(g, "race");
    return;
  }
  // A network race of two: the joiner leaves mid-race; the host sees it go and races on.
  const std::string discovery = "TORVANE_NET_DISCOVERY=127.0.0.1:" + std::to_string(testnet::freeUdpPort());
  Game& host = start("host", {"-net"}, {discovery, "TORVANE_NET_AUTO=host", "TORVANE_INPUT=1:down328"});
  // The host's connection screen hosts at once; the other looks for sessions once it is drawn.
  ASSERT_TRUE(host.waitForFrames(5, kStart)) << gamerun::tail(host.log());
  Game& join = start("join", {"-net"}, {discovery, "TORVANE_NET_AUTO=join", "TORVANE_INPUT=1:down328"});
  ASSERT_TRUE(host.waitForLog("race start frame", kStart)) << gamerun::tail(host.log());
  ASSERT_TRUE(join.waitForLog("race start frame", kStart)) << gamerun::tail(join.log());
  ASSERT_TRUE(join.waitForFrames(join.frames() + 20, kStart));
  closeIt(join);
  expectCleanEnd(join, "the player who left");
  // "LEAVES THE GAME" in the game's default language.
  const std::string leaves = "\xcf\xce\xca\xc8\xc4\xc0\xc5\xd2 \xc8\xc3\xd0\xd3";
  ASSERT_TRUE(host.waitForLog(leaves, kEnd)) << gamerun::tail(host.log());
  const int hostFrames = host.frames();
  EXPECT_TRUE(host.waitForFrames(hostFrames + 10, kStart)) << "the host races on";
  // How long the host took to show it, on the clock both programs' frame logs share.
  const int shown = host.firstFrameShowing(leaves);
  EXPECT_GT(shown, 0) << "the notice is drawn on the host's screen";
  if (shown > 0)
    std::printf("the host showed the leave %.2f s after the player's last frame\n",
                static_cast<double>(host.frameTime(shown) - join.lastFrameTime()) / 1e6);
  closeIt(host);
  expectCleanEnd(host, "the host");
}

// Race frames simulated so far ("race frame F car 0" lines of trace level 2).
int raceFrames(const std::string& log) {
  int n = 0;
  for (size_t at = log.find("race frame "); at != std::string::npos; at = log.find("race frame ", at + 1)) {
    int car = -1;
    n += sscanf(log.c_str() + at, "race frame %*u car %d", &car) == 1 && car == 0;
  }
  return n;
}

// A single-player race in a real window stops while its window is minimised and stays paused,
// under the pause menu, when the player comes back, until the menu's RESUME is chosen.
TEST(GameAway, RaceWaitsUnderThePauseMenuWhileTheWindowIsMinimised) {
  XSession x;
  if (!x.available()) GTEST_SKIP() << "no real window here: " << x.why();
  const std::string home = gamerun::freshHome("away");
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  Game g;
  ASSERT_TRUE(g.start(home + "/player", {},
                      {"QENAPPDATA=" + data, "ALSOFT_DRIVERS=null", "TORVANE_TRACE=2", "TORVANE_SEED=7",
                       "TORVANE_FIXED_STEP=0.1", "LP_NUM_THREADS=0", "SDL_VIDEODRIVER=x11", "DISPLAY=" + x.display,
                       "TORVANE_INPUT=20:click128x90,40:key28,45:down328"}));
  ASSERT_TRUE(g.waitForLog("race start frame", kStart)) << gamerun::tail(g.log());
  ASSERT_TRUE(g.waitForFrames(g.frames() + 10, kStart));
  std::string window;
  ASSERT_TRUE(gameproc::waitUntil([&] { return !(window = x.windowOf(g.pid)).empty(); }, 60));

  ASSERT_EQ(x.run("xdotool windowminimize --sync " + window), 0);
  ASSERT_TRUE(g.waitForLog("race paused: the window is not active", kEnd)) << gamerun::tail(g.log());
  const int away = g.frames(), simulated = raceFrames(g.log());
  // Nothing is simulated or drawn while the player is away, however long that is.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(g.frames(), away);
  EXPECT_EQ(raceFrames(g.log()), simulated);

  // Back in the window: the pause menu is drawn over the race, which waits.
  ASSERT_EQ(x.run("xdotool windowactivate --sync " + window), 0);
  ASSERT_TRUE(g.waitForFrames(away + 20, kStart)) << "the window is drawn again";
  EXPECT_EQ(raceFrames(g.log()), simulated) << "the race stays paused";
  // Return takes the menu's first item, RESUME: the race runs on. The key is held over a few of the
  // game's frames, as a player's finger is.
  ASSERT_EQ(x.run("xdotool keydown Return"), 0);
  g.waitForFrames(g.frames() + 3, kEnd);
  ASSERT_EQ(x.run("xdotool keyup Return"), 0);
  EXPECT_TRUE(gameproc::waitUntil([&] { return raceFrames(g.log()) > simulated + 10 || !g.running(); }, kStart))
      << gamerun::tail(g.log());
  kill(g.pid, SIGTERM);
  EXPECT_EQ(g.finish(kEnd), 0) << gamerun::tail(g.log());
  if (!HasFailure()) std::filesystem::remove_all(home);
}

// The window keeps the display mode's size: its window manager is offered no resize and no
// maximise, and a maximise asked for all the same leaves it at 640 by 480.
TEST(GameWindow, OffersNoResizeAndNoMaximise) {
  XSession x;
  if (!x.available()) GTEST_SKIP() << "no real window here: " << x.why();
  const std::string home = gamerun::freshHome("window");
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
  Game g;
  ASSERT_TRUE(g.start(home + "/player", {},
                      {"QENAPPDATA=" + data, "ALSOFT_DRIVERS=null", "LP_NUM_THREADS=0", "SDL_VIDEODRIVER=x11",
                       "DISPLAY=" + x.display}));
  ASSERT_TRUE(g.waitForFrames(10, kStart)) << gamerun::tail(g.log());
  std::string window;
  ASSERT_TRUE(gameproc::waitUntil([&] { return !(window = x.windowOf(g.pid)).empty(); }, 60));
  const std::string actions = x.output("xprop -id " + window + " _NET_WM_ALLOWED_ACTIONS");
  EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
  EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
  EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
  ASSERT_EQ(x.run("wmctrl -i -r " + window + " -b add,maximized_vert,maximized_horz"), 0);
  const int frames = g.frames();
  ASSERT_TRUE(g.waitForFrames(frames + 10, kStart));
  const std::string geometry = x.output("xwininfo -id " + window);
  EXPECT_NE(geometry.find("Width: 640"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Height: 480"), std::string::npos) << geometry;
  kill(g.pid, SIGTERM);
  EXPECT_EQ(g.finish(kEnd), 0) << gamerun::tail(g.log());
  if (!HasFailure()) std::filesystem::remove_all(home);
}

const Case kCases[] = {
    {"SignalInTheFrontEnd", FRONT_END, SIGNAL, false},
    {"SignalMidRace", RACE, SIGNAL, false},
    {"SignalInANetworkRace", NETWORK_RACE, SIGNAL, false},
    {"WindowCloseInTheFrontEnd", FRONT_END, WINDOW_CLOSE, true},
    {"WindowCloseMidRace", RACE, WINDOW_CLOSE, true},
    {"WindowCloseInANetworkRace", NETWORK_RACE, WINDOW_CLOSE, true},
    {"SignalMidRaceInAWindow", RACE, SIGNAL, true},
};

INSTANTIATE_TEST_SUITE_P(, GameClose, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
