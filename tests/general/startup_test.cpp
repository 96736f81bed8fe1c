// The game program as a whole: it starts headless and ends by itself, refuses retired switches,
// and keeps a single copy running.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/general/apiinit.h"
#include "platform/sys/plsys.h"

extern char** environ;

namespace {
pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> all = {TORVANE_BIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The given settings replace inherited ones of the same name. The game needs a data folder
  // (an empty one will do): without one the file system's first open is fatal.
  std::vector<std::string> envs = env;
  if (!getenv("QENAPPDATA")) envs.push_back("QENAPPDATA=" TORVANE_TEST_HOME "/no-data");
  for (char** e = environ; *e; ++e) {
    std::string item = *e;
    std::string name = item.substr(0, item.find('=') + 1);
    bool replaced = name.rfind("LSAN_OPTIONS=", 0) == 0;
    for (const auto& o : env) replaced = replaced || o.rfind(name, 0) == 0;
    if (!replaced) envs.push_back(item);
  }
  // The program under test is a sanitizer build too: its driver leaks are not ours.
  envs.push_back("LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=" TORVANE_SOURCE_DIR "/tests/lsan.supp");
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, TORVANE_BIN, &fa, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int finish(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

TEST(Startup, RunsHeadlessAndQuitsAfterFrames) {
  EXPECT_EQ(finish(start({"-nogui"}, {"TORVANE_QUIT_AFTER=5", "XDG_RUNTIME_DIR=" TORVANE_TEST_HOME "/run-headless"})), 0);
}

TEST(Startup, RetiredSwitchesAreFatal) {
  // A state folder of its own: another copy's start-up deletes the old log in its folder.
  const std::string state = TORVANE_TEST_HOME "/state-retired";
  std::string log = state + "/torvane/nimbra.log";
  for (const char* word : {"fullscreen", "-fullscreen", "-emulation", "systemmemory"}) {
    remove(log.c_str());
    EXPECT_EQ(finish(start({"-nogui", word}, {"TORVANE_QUIT_AFTER=5", "XDG_RUNTIME_DIR=" TORVANE_TEST_HOME "/run-retired", "XDG_STATE_HOME=" + state})),
              255)
        << word;
    std::string name = word[0] == '-' ? word + 1 : word;
    std::string text = readFile(log);
    EXPECT_NE(text.find(" : Fatal Error : cmdline: the '" + name + "' option is no longer supported - see R&D"),
              std::string::npos)
        << text;
  }
}

// True once the process holds a lock of its own (the kernel lists it in /proc/locks).
bool holdsLock(pid_t pid) {
  std::ifstream in("/proc/locks");
  std::string line;
  std::string tag = " " + std::to_string(pid) + " ";
  while (std::getline(in, line)) {
    if (line.find("FLOCK") != std::string::npos && line.find(tag) != std::string::npos) return true;
  }
  return false;
}

TEST(Startup, SecondCopyEndsInFatalReportFirstGoesOn) {
  const std::string run = "XDG_RUNTIME_DIR=" TORVANE_TEST_HOME "/run-second-copy";
  pid_t first = start({"-nogui"}, {"TORVANE_QUIT_AFTER=120", run});
  for (int i = 0; i < 500 && !holdsLock(first); ++i) usleep(10000);
  ASSERT_TRUE(holdsLock(first)) << "the first copy never took the lock";
  EXPECT_EQ(finish(start({"-nogui"}, {"TORVANE_QUIT_AFTER=5", run})), 255);
  EXPECT_EQ(finish(first), 0);
}

TEST(AppMutexDeathTest, HeldLockIsFatal) {
  int token = plsysLockName("TEST_MUTEX");
  ASSERT_GT(token, 0);
  EXPECT_EXIT(CreateAppMutex("TEST_MUTEX", "second copy"), testing::ExitedWithCode(255), "Fatal Error : second copy");
  plsysUnlockName(token);
}
