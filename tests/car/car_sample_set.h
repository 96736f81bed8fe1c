// The sample set made once for a car test suite, in a folder of its own below the test folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/sample_set.h"

// The folder of the suite's set; removed with the suite.
inline std::string CarSampleFolder(const char* suite) {
  return testing::TempDir() + suite + "_set_" + std::to_string(getpid());
}

// Makes the set below a fresh folder named after the suite; the set's data folder, or "" when the
// builder failed.
inline std::string MakeCarSampleSet(const char* suite) {
  std::filesystem::remove_all(CarSampleFolder(suite));
  return gamerun::sampleData(CarSampleFolder(suite));
}
