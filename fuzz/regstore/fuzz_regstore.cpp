// Fuzz target: arbitrary bytes as the settings file on disk, then the store's open, reads, writes
// and deletes over it. A write that reports success must read back, the rewritten file must read
// clean, and a file that did not read clean must be kept whole as settings.reg.bad.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/regfile/plreg.h"
#include "platform/sys/plsys.h"
#include "settings/store/regstore.h"

namespace {

std::string g_dir;
std::string g_file;

void removeFolder() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

std::string readAll(const std::string& path) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

void writeAll(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) abort();
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) abort();
    data += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plsysSetDebugOutputQuiet(1);
  // A memory-backed folder where there is one: every rewrite is flushed to the disk.
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
  std::string dir = base + "/fuzz_regstore_XXXXXX";
  if (!mkdtemp(dir.data())) abort();
  g_dir = dir;
  atexit(removeFolder);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  plsysMakeDirs(dir + "/pelmora");
  g_file = plregFilePath();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  writeAll(g_file, data, size);
  unlink((g_file + ".bad").c_str());
  plregFlushCache();
  regResetForTests();

  // What the game reads at start-up.
  uint32_t number = 0;
  char text[512];
  uint8_t device[16];
  uint32_t n = sizeof text;
  regReadString("Preferred Audio Device Name", text, &n);
  n = sizeof device;
  regReadBinary("Preferred Video Device", device, &n);
  regReadNumber("Windowed", &number);
  if (!regOpenAppKey("Torvane")) return 0;
  regReadNumber("Preferred Width", &number);
  n = sizeof text;
  regReadString("Preferred CD Device", text, &n);

  // What the settings tool writes; each write that succeeds must read back.
  PLREGFILE before;
  bool clean = plregParseText(std::string_view(reinterpret_cast<const char*>(data), size), &before) == 0 &&
               memchr(data, 0, size) == nullptr && !(size >= 2 && data[0] == 0xff && data[1] == 0xfe) &&
               !(size >= 2 && data[0] == 0xfe && data[1] == 0xff);
  uint32_t width = 1024;
  if (regWriteNumber("Preferred Width", &width)) {
    if (!regReadNumber("Preferred Width", &number) || number != 1024) abort();
    std::string bad = readAll(g_file + ".bad");
    if (!clean && bad != std::string(reinterpret_cast<const char*>(data), size)) abort();
  }
  const uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  if (regWriteBinary("Preferred Video Device", id, sizeof id)) {
    n = sizeof device;
    if (!regReadBinary("Preferred Video Device", device, &n) || n != 16 || memcmp(device, id, 16) != 0) abort();
  }
  if (regWriteString("Preferred Audio Device Name", "Default \"out\" \\ 1")) {
    n = sizeof text;
    if (!regReadString("Preferred Audio Device Name", text, &n) || strcmp(text, "Default \"out\" \\ 1") != 0) abort();
  }
  regDeleteKey("Default Config");

  // The file as left on disk reads clean.
  PLREGFILE after;
  if (plregParseText(readAll(g_file), &after) != 0) abort();
  return 0;
}
