// The real game program as a running process that a test watches and acts on while it runs (a
// signal, the window manager's close, a focus change), and a private X display with a window
// manager for the tests that need a real window. Every wait is on the program's own progress
// (lines of its log, frames of its frame log), bounded by a deadline far beyond what a loaded
// machine needs, so that a program that hangs fails the test instead of hanging it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/game_run.h"

namespace gameproc {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Polls until the predicate holds (true) or the deadline passes (false).
inline bool waitUntil(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// Waits up to the deadline for the child to end; then kills it. Its exit status, or -1 when it
// did not exit by itself.
inline int reap(pid_t pid, int seconds) {
  int status = 0;
  const bool ended = waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One running copy of the game with its per-user folders below home.
class Game {
 public:
  std::string home;
  pid_t pid = -1;
  int status = -2;  // the exit status once finished (-1: killed at the deadline or by a signal)

  Game() = default;
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;
  ~Game() {
    if (pid > 0 && status == -2) reap(pid, 0);
  }

  // Starts TORVANE_BIN; the frame log is home/frames.log, the text log home/text.log.
  bool start(const std::string& homeFolder, const std::vector<std::string>& args, std::vector<std::string> env) {
    home = homeFolder;
    env.push_back("TORVANE_FRAME_LOG=" + home + "/frames.log");
    env.push_back("TORVANE_TEXT_LOG=" + home + "/text.log");
    const std::string out = home + "/out.log";
    pid = testproc::spawn(TORVANE_BIN, args, gamerun::gameEnvironment(home, std::move(env)), out, out);
    return pid > 0;
  }
  std::string log() const { return readFile(home + "/out.log"); }
  bool running() {
    if (status != -2) return false;
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) != pid) return true;
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return false;
  }
  // Frames presented so far.
  int frames() const {
    const std::string f = readFile(home + "/frames.log");
    int n = 0;
    for (char c : f) n += c == '\n';
    return n;
  }
  // The monotonic time (microseconds) at which a frame was presented; -1 when not (yet) logged.
  long long frameTime(int frame) const {
    std::ifstream in(home + "/frames.log");
    int f = 0;
    long long t = 0;
    while (in >> f >> t)
      if (f == frame) return t;
    return -1;
  }
  long long lastFrameTime() const {
    std::ifstream in(home + "/frames.log");
    int f = 0;
    long long t = 0, last = -1;
    while (in >> f >> t) last = t;
    return last;
  }
  // The first presented frame that drew a text holding the words; -1 when none did.
  int firstFrameShowing(const std::string& words) const {
    std::ifstream in(home + "/text.log");
    std::string line;
    while (std::getline(in, line)) {
      int frame = -1;
      if (line.find(words) != std::string::npos && sscanf(line.c_str(), "text %d", &frame) == 1) return frame;
    }
    return -1;
  }
  // Waits while the program runs until its log holds the text.
  bool waitForLog(const std::string& text, int seconds) {
    return waitUntil([&] { return log().find(text) != std::string::npos || !running(); }, seconds) &&
           log().find(text) != std::string::npos;
  }
  // Waits while the program runs until it has presented that many frames in all.
  bool waitForFrames(int count, int seconds) {
    return waitUntil([&] { return frames() >= count || !running(); }, seconds) && frames() >= count;
  }
  // Waits for the program to end; its exit status (-1: killed at the deadline).
  int finish(int seconds) {
    if (status == -2) status = reap(pid, seconds);
    return status;
  }
  bool fatalReported() const { return std::filesystem::exists(home + "/state/torvane/nimbra.log"); }
};

// A private X server (Xvfb, on a display number it picks itself) with a window manager (openbox),
// for tests of the game in a real window. available() is false where either cannot be started.
class XSession {
 public:
  std::string display;  // ":N"

  XSession() {
    if (!onPath("Xvfb") || !onPath("openbox") || !onPath("wmctrl") || !onPath("xdotool") || !onPath("xprop")) {
      why_ = "Xvfb, openbox, wmctrl, xdotool or xprop is not installed";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&xvfb_, "Xvfb", &fa, nullptr, argv.data(), environ) != 0) xvfb_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    // Xvfb writes the display's number once it accepts clients.
    std::string number;
    char c = 0;
    while (xvfb_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (xvfb_ <= 0 || number.empty()) {
      why_ = "Xvfb did not start";
      return;
    }
    display = ":" + number;
    wm_ = testproc::spawn("openbox", {}, {"DISPLAY=" + display}, "/dev/null", "/dev/null");
    // The window manager is up once it answers for the display.
    if (wm_ <= 0 || !waitUntil([&] { return run("wmctrl -m >/dev/null 2>&1") == 0; }, 60)) {
      why_ = "the window manager did not start";
      return;
    }
    ok_ = true;
  }
  ~XSession() {
    for (pid_t p : {wm_, xvfb_}) {
      if (p <= 0) continue;
      kill(p, SIGTERM);
      reap(p, 10);
    }
  }
  bool available() const { return ok_; }
  const std::string& why() const { return why_; }

  // A shell command run with this display.
  int run(const std::string& command) const { return std::system(("DISPLAY=" + display + " " + command).c_str()); }
  std::string output(const std::string& command) const {
    std::string out;
    FILE* p = popen(("DISPLAY=" + display + " " + command).c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }
  // The managed top-level window of a process ("0x..."), or empty while it has none.
  std::string windowOf(pid_t pid) const {
    const std::string list = output("wmctrl -l -p 2>/dev/null");
    size_t at = 0;
    while (at < list.size()) {
      const size_t end = list.find('\n', at);
      const std::string line = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
      char id[32] = {};
      int desktop = 0, owner = 0;
      if (sscanf(line.c_str(), "%31s %d %d", id, &desktop, &owner) == 3 && owner == pid) return id;
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return {};
  }
  // Asks the window manager to close the window, as its close button does.
  bool closeWindow(const std::string& id) const { return run("wmctrl -i -c " + id) == 0; }

 private:
  static bool onPath(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
  }
  pid_t xvfb_ = -1, wm_ = -1;
  bool ok_ = false;
  std::string why_;
};

}  // namespace gameproc
