// Script fixtures for the parser tests: a private data folder and files written into it.
#include "tests/qvio/par_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

const std::string& parTestDataDir() {
  static std::string dir = [] {
    std::string tmpl = testing::TempDir() + "qvpar_XXXXXX";
    char* made = mkdtemp(tmpl.data());
    std::string d = made ? made : testing::TempDir();
    setenv("QENAPPDATA", d.c_str(), 1);
    return d;
  }();
  return dir;
}

void parTestWrite(const std::string& name, const std::string& bytes) {
  std::filesystem::path path = std::filesystem::path(parTestDataDir()) / name;
  std::filesystem::create_directories(path.parent_path());
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

FSHANDLE parTestOpen(const std::string& name, const std::string& bytes) {
  parTestWrite(name, bytes);
  return qvfsOpen(name.c_str(), QVFS_READ);
}
