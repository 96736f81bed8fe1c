// Fixtures of the game's unit tests: a data folder, an overlay and a state folder of this process,
// emptied before each case and removed at exit.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/qvio/qvfs.h"

struct GameFolders {
  std::string root, data, overlay, state;
};

inline const GameFolders& gameTestFolders() {
  static GameFolders f = [] {
    GameFolders g;
    g.root = TORVANE_TEST_HOME "/general-" + std::to_string(getpid());
    g.data = g.root + "/data";
    g.overlay = g.root + "/share";
    g.state = g.root + "/state";
    static pid_t owner = getpid();
    static std::string made = g.root;
    atexit([] {
      // Only the process that made it: death tests fork copies that must not delete it.
      if (getpid() == owner) std::filesystem::remove_all(made);
    });
    return g;
  }();
  return f;
}

// Empties the folders, points the game at them and makes the file system read them afresh.
inline void gameTestResetFolders() {
  const GameFolders& f = gameTestFolders();
  std::filesystem::remove_all(f.root);
  for (const std::string& d : {f.data, f.overlay, f.state}) std::filesystem::create_directories(d);
  setenv("QENAPPDATA", f.data.c_str(), 1);
  setenv("XDG_DATA_HOME", f.overlay.c_str(), 1);
  setenv("XDG_STATE_HOME", f.state.c_str(), 1);
  qvfsShutdown();
}

inline void gameTestWrite(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string gameTestRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
