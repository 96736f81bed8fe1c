// What the settings-file fuzz targets share: a settings folder of their own (XDG_CONFIG_HOME, with
// the store's "pelmora" folder in it), and the test of whether bytes are text the file reader
// takes at all.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "platform/sys/plsys.h"

// The folder, removed when the process ends. A memory-backed one where there is one: every
// rewrite of the file is flushed to the disk.
inline std::string fuzzMakeSettingsHome(const char* prefix) {
  const char* tmp = getenv("TMPDIR");
  const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp ? tmp : "/tmp");
  const std::string dir = fuzzMakeDir(base, prefix, "XDG_CONFIG_HOME");
  plsysMakeDirs(dir + "/pelmora");
  return dir;
}

// False for bytes the reader refuses as a whole before parsing: a NUL in them, or a UTF-16 mark
// at their start.
inline bool fuzzSettingsText(const uint8_t* data, size_t size) {
  return (size == 0 || memchr(data, 0, size) == nullptr) &&
         !(size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff)));
}
