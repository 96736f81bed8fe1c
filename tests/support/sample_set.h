// The sample set as the game ships it, made by this build's sample builder from data/ for the
// tests that read it. Under CTest the builder takes the set from the build's store of sets
// (TORVANE_SAMPLE_CACHE) once one test has made it from the same sources: a test never needs to
// run the builder itself unless running it is what it tests. The program is built with
// torvane_test(... SAMPLES), which gives it TORVANE_SAMPLEDATA_TOOL and TORVANE_SOURCE_DIR.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace gamerun {

// The sample builder: this build's, unless the run names another build's (TORVANE_SAMPLEDATA_TOOL
// in the environment). The builder runs no threads of its own, and the thread checker slows it to
// minutes: the thread-checked run makes its sets with the optimised build's (scripts/test).
inline std::string sampleTool() {
  const char* other = std::getenv("TORVANE_SAMPLEDATA_TOOL");
  return other && *other ? other : TORVANE_SAMPLEDATA_TOOL;
}

// The set's folder, folder/data, made on the first call for that folder and kept for the calls
// after it (a test program's suites share one folder); empty when the builder failed.
inline std::string sampleData(const std::string& folder) {
  const std::string data = folder + "/data";
  if (!std::filesystem::exists(data + "/torvane.xfs")) {
    const std::string made = "'" + sampleTool() + "' '" + TORVANE_SOURCE_DIR "/data' '" + data + "' >/dev/null";
    if (std::system(made.c_str()) != 0) return {};
  }
  return data;
}

// A fresh home below the test folder for a race run inside the test's own process: its per-user
// folders (run/ made) are set in the process's environment as the game's own run has them.
inline std::string ownRaceHome(const char* name) {
  const std::string home = TORVANE_TEST_HOME "/" + std::string(name) + "-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home + "/run");
  for (const char* v : {"XDG_RUNTIME_DIR=/run", "XDG_STATE_HOME=/state", "XDG_DATA_HOME=/share", "XDG_CONFIG_HOME=/config"}) {
    const std::string s(v);
    const size_t eq = s.find('=');
    setenv(s.substr(0, eq).c_str(), (home + s.substr(eq + 1)).c_str(), 1);
  }
  return home;
}

}  // namespace gamerun
