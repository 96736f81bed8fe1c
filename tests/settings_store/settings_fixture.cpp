// A private settings folder per test and a switch that makes the file's rename fail.
#include "tests/settings_store/settings_fixture.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/regfile/plreg.h"
#include "settings/store/regstore.h"

bool g_failRename;

// Stands in for the C library's rename in this test program, so that the atomic rewrite of the
// settings file can be made to fail at its last step.
extern "C" int rename(const char* from, const char* to) noexcept {
  if (g_failRename) {
    errno = EIO;
    return -1;
  }
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

void SettingsTest::SetUp() {
  std::string tmpl = testing::TempDir() + "settings_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  dir = tmpl;
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  plregFlushCache();
  regResetForTests();
  g_failRename = false;
}

void SettingsTest::TearDown() {
  g_failRename = false;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

std::string SettingsTest::filePath() const { return dir + "/pelmora/settings.reg"; }

std::string SettingsTest::readFile() const {
  std::ifstream in(filePath(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void SettingsTest::writeFile(const std::string& text) const {
  std::filesystem::create_directories(dir + "/pelmora");
  std::ofstream(filePath(), std::ios::binary) << text;
  plregFlushCache();
}
