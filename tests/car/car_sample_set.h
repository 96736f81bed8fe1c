// The sample set made once for a car test suite, in a folder of its own below the test folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

// Makes the set into a fresh folder named after the suite; the folder, or "" when the builder failed.
inline std::string MakeCarSampleSet(const char* suite) {
  const std::string set = testing::TempDir() + suite + "_set_" + std::to_string(getpid());
  const std::string cmd = std::string(TORVANE_SAMPLEDATA_TOOL) + " " + TORVANE_DATA_SOURCE + " " + set + " >/dev/null";
  return std::system(cmd.c_str()) == 0 ? set : std::string();
}
