// Test support of the sound tests that write their own data: a fresh data folder per test with
// its audio folder, the file system reopened over it, and one driver register for every type.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/qvaudio/aedrv.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"

namespace aesim {

class AudioFolder : public testing::Test {
 protected:
  std::string dir;
  // The folder name_<process id> below the temporary folder, emptied, with tracing quiet and
  // registerDriver for every type (the drivers are not registered yet).
  void openFolder(const std::string& name, AEDRIVERREGISTER registerDriver) {
    dir = testing::TempDir() + name + "_" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/audio");
    setenv("QENAPPDATA", dir.c_str(), 1);
    qvfsShutdown();
    qvSetTraceLevel(0);
    for (int t = 0; t < aeTYPE_COUNT; ++t) aeSetDriverRegister(t, registerDriver);
  }
  void closeFolder() {
    for (int t = 0; t < aeTYPE_COUNT; ++t) aeSetDriverRegister(t, nullptr);
    aeClearDrivers();
    qvfsShutdown();
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir + "/audio/" + name).parent_path());
    std::ofstream(dir + "/audio/" + name) << text;
  }
  void player(const std::string& name, const std::string& text) { write(name + "/" + name + ".cfg", text); }
};

}  // namespace aesim
