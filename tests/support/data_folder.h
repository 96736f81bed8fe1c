// A test's own data folder, opened as the game opens its data: the folder emptied and made anew
// with the sub-folders the test writes into, and the file system opened over it alone, without
// an archive.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "engine/qvio/qvfs.h"

namespace datafolder {

// base emptied, base/data made with the sub-folders named, and the file system reopened over
// base/data with the per-user data folder at base/xdg; base/data.
inline std::string open(const std::string& base, std::initializer_list<const char*> folders = {}) {
  std::filesystem::remove_all(base);
  const std::string data = base + "/data";
  std::filesystem::create_directories(data);
  for (const char* folder : folders) std::filesystem::create_directories(data + "/" + folder);
  setenv("QENAPPDATA", data.c_str(), 1);
  setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
  qvfsShutdown();
  qvfsInit("");
  return data;
}

}  // namespace datafolder
