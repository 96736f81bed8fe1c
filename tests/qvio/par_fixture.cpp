// Script fixtures for the parser tests: a private data folder and files written into it.
#include "tests/qvio/par_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {
std::string g_madeDir;
pid_t g_madeBy = 0;

// Removes the folder at exit, only in the process that made it: death tests fork copies that
// must not delete it under the parent.
void removeMadeDir() {
  if (g_madeBy != getpid() || g_madeDir.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(g_madeDir, ec);
}
}  // namespace

const std::string& parTestDataDir() {
  static std::string dir = [] {
    std::string tmpl = testing::TempDir() + "qvpar_XXXXXX";
    char* made = mkdtemp(tmpl.data());
    std::string d = made ? made : testing::TempDir();
    if (made) {
      g_madeDir = d;
      g_madeBy = getpid();
      atexit(removeMadeDir);
    }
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
