// A private settings folder per test and a switch that makes the file's rename fail.
#pragma once
#include <gtest/gtest.h>

#include <string>

// While set, rename() fails, as a crash between writing the new file and renaming it would.
extern bool g_failRename;

// Points XDG_CONFIG_HOME at a fresh folder and forgets what was read of the settings file.
struct SettingsTest : testing::Test {
  std::string dir;
  void SetUp() override;
  void TearDown() override;
  std::string filePath() const;
  std::string readFile() const;
  void writeFile(const std::string& text) const;
};
