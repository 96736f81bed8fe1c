// Fuzz target: arbitrary bytes as the settings file on disk, then the store's open, reads, writes
// and deletes over it. A write that reports success must read back, the rewritten file must read
// clean, and a file that did not read clean must be kept whole as settings.reg.bad.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/support/settings_fuzz.h"
#include "platform/regfile/plreg.h"
#include "platform/sys/plsys.h"
#include "settings/store/regstore.h"

namespace {

std::string g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plsysSetDebugOutputQuiet(1);
  fuzzMakeSettingsHome("fuzz_regstore");
  g_file = plregFilePath();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteFile(g_file, data, size)) abort();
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
  const bool clean = plregParseText(std::string_view(reinterpret_cast<const char*>(data), size), &before) == 0 &&
                     fuzzSettingsText(data, size);
  uint32_t width = 1024;
  if (regWriteNumber("Preferred Width", &width)) {
    if (!regReadNumber("Preferred Width", &number) || number != 1024) abort();
    std::string bad = fuzzReadFile(g_file + ".bad");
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
  if (plregParseText(fuzzReadFile(g_file), &after) != 0) abort();
  return 0;
}
