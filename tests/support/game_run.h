// Starts the real game program on the sample set, with its per-user folders in a folder of the
// test's own, and waits for it. For tests that drive the whole program end to end.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/sample_set.h"
#include "tests/support/spawn_program.h"

namespace gamerun {

// A test's own home for a run, emptied: below the test folder, named and made unique per process.
inline std::string freshHome(const char* name) {
  const std::string h = TORVANE_TEST_HOME "/" + std::string(name) + "-" + std::to_string(getpid());
  std::filesystem::remove_all(h);
  return h;
}

// The end of a run's log, for a failure's message.
inline std::string tail(const std::string& log) { return log.substr(log.size() > 4000 ? log.size() - 4000 : 0); }

struct Result {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string log;  // what it printed on both streams
};

// The environment of a run of the game below home: the entries given (NAME=VALUE), which replace
// the test's own, then its per-user folders below home (run/ is made when missing) and the leak
// suppressions of the game's own run, which forgive leaks only in the system's libraries.
inline std::vector<std::string> gameEnvironment(const std::string& home, std::vector<std::string> env) {
  std::filesystem::create_directories(home + "/run");
  for (const char* folder : {"XDG_RUNTIME_DIR=/run", "XDG_STATE_HOME=/state", "XDG_DATA_HOME=/share", "XDG_CONFIG_HOME=/config"}) {
    const std::string f = folder;
    const size_t eq = f.find('=');
    env.push_back(f.substr(0, eq + 1) + home + f.substr(eq + 1));
  }
  env.push_back("LSAN_OPTIONS=suppressions=" TORVANE_SOURCE_DIR "/tests/lsan-game.supp");
  return env;
}

// Runs TORVANE_BIN with args in the environment above and waits for it; both its streams go to
// home/out.log.
inline Result run(const std::string& home, const std::vector<std::string>& args, std::vector<std::string> env) {
  const std::string logFile = home + "/out.log";
  Result r;
  const pid_t pid = testproc::spawn(TORVANE_BIN, args, gameEnvironment(home, std::move(env)), logFile, logFile);
  if (pid <= 0) return r;
  r.status = testproc::waitExit(pid);
  std::ifstream in(logFile, std::ios::binary);
  r.log.assign(std::istreambuf_iterator<char>(in), {});
  return r;
}

// The display mode the device opens, written into the settings store below home as the settings
// tool writes it.
inline bool setDisplayMode(const std::string& home, int width, int height) {
  std::filesystem::create_directories(home + "/config/pelmora");
  std::ofstream out(home + "/config/pelmora/settings.reg", std::ios::binary | std::ios::trunc);
  char text[256];
  snprintf(text, sizeof text,
           "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Pelmora\\Torvane]\n\"Preferred Width\"=dword:%08x\n"
           "\"Preferred Height\"=dword:%08x\n",
           static_cast<unsigned>(width), static_cast<unsigned>(height));
  out << text;
  return static_cast<bool>(out.flush());
}

// A 24-bit bottom-up BMP as the engine's grab writes it: width, height and 0xRRGGBB pixels, top
// row first; empty when the file is not one.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Picture readGrab(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  Picture p;
  auto le32 = [&](size_t o) { return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | static_cast<uint32_t>(b[o + 3]) << 24; };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return p;
  const uint32_t offset = le32(10), w = le32(18), h = le32(22);
  const size_t row = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
  if (w == 0 || h == 0 || w > 8192 || h > 8192 || offset + row * h > b.size()) return p;
  p.width = static_cast<int>(w);
  p.height = static_cast<int>(h);
  p.pixels.resize(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = &b[offset + row * (h - 1 - y)];
    for (uint32_t x = 0; x < w; ++x) p.pixels[y * w + x] = src[x * 3] | src[x * 3 + 1] << 8 | static_cast<uint32_t>(src[x * 3 + 2]) << 16;
  }
  return p;
}

}  // namespace gamerun
