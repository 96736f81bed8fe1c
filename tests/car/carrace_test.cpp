// The cars in a whole race of the program on the sample set: every hook installed, the race runs
// its frames and ends cleanly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sample_set.h"
#include "tests/support/spawn_program.h"

namespace {
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the program with the settings added to the inherited environment; its standard error goes
// to the file. Returns the exit code (-1 when it did not exit).
int runGame(const std::vector<std::string>& args, std::vector<std::string> settings, const std::string& errFile) {
  // The program is a sanitizer build too: its drivers' leaks are not the cars'.
  settings.push_back("LSAN_OPTIONS=detect_leaks=0");
  return testproc::waitExit(testproc::spawn(TORVANE_BIN, args, settings, "/dev/null", errFile));
}
}  // namespace

TEST(CarRace, NoGuiRaceOnTheSampleSetRunsWithEveryCarHookInstalled) {
  const std::string home = TORVANE_TEST_HOME "/carrace-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home + "/run");
  const std::string data = gamerun::sampleData(home);
  ASSERT_FALSE(data.empty());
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
