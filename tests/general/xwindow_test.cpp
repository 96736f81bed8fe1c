// The real program in a real window on a private X display (Xvfb with openbox): Alt+Enter between
// windowed and full screen where the settings allow it; the name field typing the display's
// keyboard layout; the captive mouse following a pointer moved through XTEST; a second copy's
// fatal box. Skipped where no X server or window manager can be started.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/game_proc.h"

namespace {

using gameproc::Game;
using gameproc::XSession;
using gamerun::tail;

// Deadlines far beyond what a loaded two-core machine takes under the sanitizers.
constexpr int kStart = 900, kEnd = 300;

// The settings store below home as the settings tool writes it for windowed play.
void allowWindowed(const std::string& home) {
  std::filesystem::create_directories(home + "/config/pelmora");
  std::ofstream(home + "/config/pelmora/settings.reg", std::ios::binary)
      << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Pelmora\\Torvane]\n\"Windowed\"=dword:00000001\n";
}

std::vector<std::string> windowEnv(const XSession& x, const std::string& data, std::vector<std::string> more) {
  for (const char* e : {"ALSOFT_DRIVERS=null", "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.02", "LP_NUM_THREADS=0",
                        "SDL_VIDEODRIVER=x11"})
    more.push_back(e);
  more.push_back("QENAPPDATA=" + data);
  more.push_back("DISPLAY=" + x.display);
  return more;
}

// Distinct colours of a picture's rectangle: a textured scene has hundreds, a flat fill a few.
size_t colours(const gamerun::Picture& p, int x0, int y0, int x1, int y1) {
  std::set<uint32_t> seen;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) seen.insert(p.at(x, y));
  return seen.size();
}

// The mean difference of the colour channels of two pictures over a rectangle.
double meanDifference(const gamerun::Picture& a, const gamerun::Picture& b, int x0, int y0, int x1, int y1) {
  long sum = 0, n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int shift : {0, 8, 16}) {
        sum += std::abs(static_cast<int>((a.at(x, y) >> shift) & 0xFF) - static_cast<int>((b.at(x, y) >> shift) & 0xFF));
        ++n;
      }
  return n ? static_cast<double>(sum) / static_cast<double>(n) : 0.0;
}

// Alt+Enter, held as a player holds it, at frame f: Alt (scan code 56) down, a tap of Return (28),
// Alt up.
std::string altEnter(int f) {
  return std::to_string(f) + ":down56," + std::to_string(f + 1) + ":key28," + std::to_string(f + 4) + ":up56";
}

// Each test: a private X display with its window manager, a fresh home with the sample data, and
// the settings for windowed play.
class GameWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!x.available()) GTEST_SKIP() << "no real window here: " << x.why();
    home = gamerun::freshHome(testing::UnitTest::GetInstance()->current_test_info()->name());
    data = gamerun::sampleData(home);
    ASSERT_FALSE(data.empty());
    allowWindowed(home + "/player");
  }
  void TearDown() override {
    if (!home.empty() && !HasFailure()) std::filesystem::remove_all(home);
  }
  XSession x;
  std::string home, data;
};

// With "Windowed" set, Alt+Enter twice in the main menu and twice at a race's pre-race menu: the
// window goes full screen and back each time, and every texture stays: the menu's buttons look as
// they did before, and the race's grabs after the toggles and after its start show the textured
// course and cars as before them.
TEST_F(GameWindow, AltEnterTwiceInTheMenuAndInARaceKeepsEveryTexture) {
  // The race button at (128, 90) after the menu's toggles; the pre-race menu shows about 15 frames
  // after the click; Return at 700 starts the race.
  const std::string input =
      altEnter(40) + "," + altEnter(240) + ",300:click128x90," + altEnter(400) + "," + altEnter(600) + ",700:key28";
  Game g;
  ASSERT_TRUE(g.start(home + "/player", {},
                      windowEnv(x, data,
                                {"TORVANE_INPUT=" + input, "TORVANE_GRAB=30,290,380,690,900", "TORVANE_QUIT_AFTER=950"})));
  // The window's state through the run, sampled against the frames presented.
  std::vector<std::pair<int, bool>> states;
  std::string window;
  // A fatal report waits in its box for a click that never comes: its text in the log ends the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStart);
  bool fatal = false;
  while (g.running() && std::chrono::steady_clock::now() < deadline &&
         !(fatal = g.log().find("Fatal Error") != std::string::npos)) {
    if (window.empty()) window = x.windowOf(g.pid);
    if (!window.empty()) {
      const int frame = g.frames();
      const std::string state = x.output("xprop -id " + window + " _NET_WM_STATE 2>/dev/null");
      if (!state.empty()) states.emplace_back(frame, state.find("_NET_WM_STATE_FULLSCREEN") != std::string::npos);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  ASSERT_EQ(g.finish(fatal ? 0 : kEnd), 0) << tail(g.log());
  EXPECT_FALSE(g.fatalReported()) << gameproc::readFile(g.home + "/state/torvane/nimbra.log");

  auto seen = [&](int from, int to, bool fullScreen) {
    for (const auto& [frame, fs] : states)
      if (frame > from && frame < to && fs == fullScreen) return true;
    return false;
  };
  EXPECT_TRUE(seen(50, 240, true)) << "full screen after the menu's first Alt+Enter";
  EXPECT_TRUE(seen(250, 400, false)) << "windowed after its second";
  EXPECT_TRUE(seen(410, 600, true)) << "full screen after the race's first Alt+Enter";
  EXPECT_TRUE(seen(610, 950, false)) << "windowed after its second";

  const std::string grabs = g.home + "/state/torvane/grab";
  const gamerun::Picture menuBefore = gamerun::readGrab(grabs + "000.bmp"), menuAfter = gamerun::readGrab(grabs + "001.bmp");
  const gamerun::Picture raceBefore = gamerun::readGrab(grabs + "002.bmp"), raceAfter = gamerun::readGrab(grabs + "003.bmp");
  const gamerun::Picture racing = gamerun::readGrab(grabs + "004.bmp");
  for (const gamerun::Picture* p : {&menuBefore, &menuAfter, &raceBefore, &raceAfter, &racing}) {
    ASSERT_EQ(p->width, 640);
    ASSERT_EQ(p->height, 480);
  }
  // The column of the menu's buttons and the player's name, as before the toggles.
  EXPECT_LT(meanDifference(menuBefore, menuAfter, 40, 60, 220, 380), 6.0);
  EXPECT_GT(colours(menuAfter, 40, 60, 220, 380), colours(menuBefore, 40, 60, 220, 380) / 2);
  // The course below the horizon, textured as before.
  const size_t before = colours(raceBefore, 0, 300, 640, 480);
  EXPECT_GT(before, 300u);
  EXPECT_GT(colours(raceAfter, 0, 300, 640, 480), before / 2);
  EXPECT_GT(colours(racing, 0, 300, 640, 480), before / 2);
}

// The main menu's name field types what the display's keyboard layout gives each key: the same
// keys (Shift+A N N A, scan codes 30 49 49 30) on a US layout write "Anna", not the built-in
// Russian keyboard's letters; on a Russian layout the keys of those letters write "Анна".
TEST_F(GameWindow, TheNameFieldTypesTheKeyboardLayoutOfTheDisplay) {
  const struct {
    const char* layout;
    int keys[4];  // the scan codes; the first is typed with Shift held
    const char* name;
  } cases[] = {{"us", {30, 49, 49, 30}, "Anna"},
               // Cyrillic A (the F key, 33) and EN (the Y key, 21), in Windows-1251.
               {"ru", {33, 21, 21, 33}, "\xC0\xED\xED\xE0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    if (x.run(std::string("setxkbmap ") + c.layout + " 2>/dev/null") != 0) GTEST_SKIP() << "setxkbmap failed";
    const std::string player = home + "/" + c.layout;
    allowWindowed(player);
    // A click in the field (at 60..260, 430..462 of the 800x600 script), Backspace over the name
    // it shows, then the new name.
    std::string input = "40:click128x357";
    for (int i = 0; i < 16; ++i) input += "," + std::to_string(50 + 2 * i) + ":key14";
    input += ",90:down42,92:key" + std::to_string(c.keys[0]) + ",95:up42";
    for (int i = 1; i < 4; ++i) input += "," + std::to_string(95 + 3 * i) + ":key" + std::to_string(c.keys[i]);
    Game g;
    ASSERT_TRUE(g.start(player, {}, windowEnv(x, data, {"TORVANE_INPUT=" + input, "TORVANE_QUIT_AFTER=140"})));
    ASSERT_EQ(g.finish(kStart), 0) << tail(g.log());
    EXPECT_GE(g.firstFrameShowing(std::string("|") + c.name + "|"), 100) << tail(gameproc::readFile(player + "/text.log"));
  }
}

// In the default, captive mouse mode the game's pointer follows the display's pointer moved
// through XTEST (as a remote desktop moves it), which gives no raw device motion: pushed into the
// corner, then onto the main menu's Quit, it rests there showing its help, and a click quits.
TEST_F(GameWindow, TheCaptiveMouseFollowsAPointerMovedWithoutRawMotion) {
  constexpr int kQuitAfter = 20000;
  Game g;
  ASSERT_TRUE(g.start(home + "/player", {}, windowEnv(x, data, {"TORVANE_QUIT_AFTER=" + std::to_string(kQuitAfter)})));
  ASSERT_TRUE(g.waitForFrames(40, kStart)) << tail(g.log());
  // Each move is from where the pointer rests between moves, the window's middle once the game
  // holds it; absolute moves, as a remote desktop makes them.
  auto pointer = [&](int* px, int* py) {
    const std::string at = x.output("xdotool getmouselocation --shell");
    return sscanf(at.c_str(), "X=%d\nY=%d", px, py) == 2;
  };
  auto moveBy = [&](int dx, int dy) {
    int px = 0, py = 0;
    ASSERT_TRUE(pointer(&px, &py));
    x.run("xdotool mousemove " + std::to_string(px + dx) + " " + std::to_string(py + dy));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  };
  for (int i = 0; i < 4; ++i) moveBy(-200, -200);
  // Quit's middle, (128, 281) of the 640 by 480 window, in steps that stay inside it.
  moveBy(64, 140);
  moveBy(64, 141);
  // "Leave the game" in the sample's Russian, Quit's hover help.
  const std::string help = "\xc2\xfb\xe9\xf2\xe8 \xe8\xe7 \xe8\xe3\xf0\xfb";
  EXPECT_TRUE(gameproc::waitUntil([&] { return g.firstFrameShowing(help) > 0 || !g.running(); }, kEnd) &&
              g.firstFrameShowing(help) > 0)
      << "Quit's help under the pointer";
  x.run("xdotool click 1");
  ASSERT_EQ(g.finish(kEnd), 0) << tail(g.log());
  EXPECT_LT(g.frames(), kQuitAfter) << "the click quit the game";
}

// A second copy of the game, started while the first runs, shows its fatal box on the display
// (saying, as its report does, that the game is already running) before it shows anything else;
// closing the box ends it with 255, and the first copy goes on to its end.
TEST_F(GameWindow, ASecondCopyShowsThatTheGameIsAlreadyRunning) {
  Game first;
  ASSERT_TRUE(first.start(home + "/player", {}, windowEnv(x, data, {"TORVANE_QUIT_AFTER=600"})));
  ASSERT_TRUE(first.waitForFrames(20, kStart)) << tail(first.log());
  // The same folders as the first: the same single-instance lock.
  const std::string secondLog = home + "/second.log";
  const pid_t second = testproc::spawn(TORVANE_BIN, {}, gamerun::gameEnvironment(home + "/player", windowEnv(x, data, {})),
                                       secondLog, secondLog);
  ASSERT_GT(second, 0);
  int status = -2;
  auto ended = [&] {
    int st = 0;
    if (status == -2 && waitpid(second, &st, WNOHANG) == second) status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return status != -2;
  };
  std::string box;
  gameproc::waitUntil(
      [&] {
        const std::string list = x.output("wmctrl -l 2>/dev/null");
        const size_t at = list.find("Fatal error in Nimbra");
        if (at != std::string::npos) box = list.substr(list.rfind('\n', at) + 1, 10);
        return !box.empty() || ended();
      },
      kEnd);
  ASSERT_FALSE(box.empty()) << "no fatal box on the display: " << gameproc::readFile(secondLog);
  EXPECT_NE(gameproc::readFile(secondLog).find(" : Fatal Error : Torvane is already running"), std::string::npos)
      << gameproc::readFile(secondLog);
  // The box closed as its close button closes it, asked again until the copy ends.
  for (int tries = 0; tries < 60 && !ended(); ++tries) {
    x.closeWindow(box);
    gameproc::waitUntil(ended, 2);
  }
  if (!ended()) status = gameproc::reap(second, 0);
  EXPECT_EQ(status, 255);
  EXPECT_EQ(first.finish(kStart), 0) << tail(first.log());
}

}  // namespace
