// The cars in a whole race of the program on the sample set: every hook installed, the race runs
// its frames and ends cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the program with the settings added to the inherited environment; its standard error goes
// to the file. Returns the exit code (-1 when it did not exit).
int runGame(const std::vector<std::string>& args, const std::vector<std::string>& settings, const std::string& errFile) {
  std::vector<std::string> all = {TORVANE_BIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envs = settings;
  for (char** e = environ; *e; ++e) {
    const std::string item = *e;
    const std::string name = item.substr(0, item.find('=') + 1);
    bool replaced = name == "LSAN_OPTIONS=";
    for (const auto& s : settings) replaced = replaced || s.rfind(name, 0) == 0;
    if (!replaced) envs.push_back(item);
  }
  // The program is a sanitizer build too: its drivers' leaks are not the cars'.
  envs.push_back("LSAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, TORVANE_BIN, &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(CarRace, NoGuiRaceOnTheSampleSetRunsWithEveryCarHookInstalled) {
  const std::string home = TORVANE_TEST_HOME "/carrace-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home + "/run");
  const std::string data = home + "/data";
  const std::string made = std::string(TORVANE_SAMPLEDATA_TOOL) + " " + TORVANE_SOURCE_DIR "/data " + data + " >/dev/null";
  ASSERT_EQ(system(made.c_str()), 0) << made;
  const std::string err = home + "/err";
  const int rc = runGame({"-nogui"},
                         {"QENAPPDATA=" + data, "XDG_RUNTIME_DIR=" + home + "/run", "XDG_STATE_HOME=" + home + "/state",
                          "XDG_DATA_HOME=" + home + "/share", "XDG_CONFIG_HOME=" + home + "/config",
                          "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "TORVANE_QUIT_AFTER=400", "TORVANE_SEED=7",
                          "TORVANE_FIXED_STEP=0.02", "TORVANE_TRACE=2"},
                         err);
  const std::string log = readFile(err);
  EXPECT_EQ(rc, 0) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  EXPECT_EQ(log.find("Fatal"), std::string::npos) << log;
  if (!HasFailure()) std::filesystem::remove_all(home);
}
