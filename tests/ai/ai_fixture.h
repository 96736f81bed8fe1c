// Test support of the race tests: a fresh data folder, overlay and state folder per test.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/qvio/qvfs.h"

namespace aitest {
namespace fs = std::filesystem;

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DataTest : public testing::Test {
 protected:
  std::string base, data, overlay;
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    base = std::string(TORVANE_TEST_HOME) + "/ai_" + info->name() + "_" + std::to_string(getpid());
    fs::remove_all(base);
    data = base + "/data";
    overlay = base + "/share/torvane";
    fs::create_directories(data);
    setenv("QENAPPDATA", data.c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (base + "/state").c_str(), 1);
    qvfsShutdown();
  }
  void TearDown() override {
    qvfsShutdown();
    fs::remove_all(base);
  }
  // Writes a file below the data folder ("/" separated name).
  void putData(const std::string& name, const std::string& text) {
    fs::path p = fs::path(data) / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
};
}  // namespace aitest
