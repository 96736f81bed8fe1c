// Fuzz target: arbitrary bytes as a settings file. What is read must write back and read again to
// the same records. Then the bytes stand for another program's rewrite of the file after this one
// read it: a write must read the file again under the lock, so that the other program's values
// all survive beside the new one and the file left on disk reads clean.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/support/settings_fuzz.h"
#include "platform/regfile/plreg.h"
#include "platform/sys/plsys.h"

namespace {

constexpr const char* kRoot = "HKEY_CURRENT_USER\\";
constexpr const char* kKey = "SOFTWARE\\Pelmora\\Torvane";
// Replaces the file as another program would: a new file renamed over it.
void replaceFile(const std::string& path, const uint8_t* data, size_t size) {
  const std::string tmp = path + ".other";
  if (!fuzzWriteFile(tmp, data, size) || rename(tmp.c_str(), path.c_str()) != 0) abort();
}

bool sameBytes(const char* key, const PLREGVALUE& v) {
  uint32_t type = 0, size = 0;
  if (plregQueryValue(key, v.name.c_str(), &type, nullptr, &size) != PLREG_OK) return false;
  std::string got(size, '\0');
  if (size && plregQueryValue(key, v.name.c_str(), &type, got.data(), &size) != PLREG_OK) return false;
  return type == v.type && got == std::string(v.data.begin(), v.data.end());
}

// A broken promise ends the run, saying which one.
void check(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "fuzz_regfile: %s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plsysSetDebugOutputQuiet(1);
  fuzzMakeSettingsHome("fuzz_regfile");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  PLREGFILE first;
  plregParseText(input, &first);
  std::string text = plregFormatText(first);
  PLREGFILE second;
  check(plregParseText(text, &second) == 0, "the written text does not read clean");
  check(plregFormatText(second) == text, "the written text does not write back the same");

  // This program reads the file, then another one rewrites it with the input.
  const std::string path = plregFilePath();
  unlink(path.c_str());
  unlink((path + ".bad").c_str());
  plregFlushCache();
  check(plregCreateKey(kKey, nullptr) == PLREG_OK, "the key cannot be made");
  uint32_t mine = 7;
  check(plregSetValue(kKey, "Tool Value", PLREG_DWORD, &mine, 4) == PLREG_OK, "the first value cannot be written");
  replaceFile(path, data, size);
  const bool readable = fuzzSettingsText(data, size);
  PLREGFILE theirs;
  if (readable) plregParseText(input, &theirs);
  bool keyThere = false;
  std::string full = std::string(kRoot) + kKey;
  for (const PLREGKEY& k : theirs.keys) keyThere = keyThere || plregSameName(k.path, full) || plregIsSubPath(k.path, full);

  const uint32_t value = 0x5EEDu;
  int rc = plregSetValue(kKey, "Fuzz Value", PLREG_DWORD, &value, 4);
  // The key the other program kept is written to; one it removed is not brought back.
  check((rc == PLREG_OK) == keyThere, "the write did not follow the other program's keys");
  if (rc == PLREG_OK) {
    uint32_t got = 0, n = 4;
    check(plregQueryValue(kKey, "Fuzz Value", nullptr, &got, &n) == PLREG_OK && got == value, "the write does not read back");
  }
  // Every value of the other program's file survives, but the one just written.
  for (const PLREGKEY& k : theirs.keys) {
    if (k.path.size() <= strlen(kRoot) || !plregSameName(std::string_view(k.path).substr(0, strlen(kRoot)), kRoot))
      continue;
    std::string key = k.path.substr(strlen(kRoot));
    // A name the file holds but no call may ask for (an empty part, say) is out of reach.
    if (plregOpenKey(key.c_str()) == PLREG_BAD_NAME) continue;
    for (const PLREGVALUE& v : k.values) {
      if (plregSameName(key, kKey) && plregSameName(v.name, "Fuzz Value")) continue;
      check(sameBytes(key.c_str(), v), "a value of the other program's file was lost");
    }
  }
  // A rewritten file reads clean; one nobody wrote to stays as the other program left it.
  PLREGFILE after;
  if (rc == PLREG_OK) check(plregParseText(fuzzReadFile(path), &after) == 0, "the rewritten file does not read clean");
  return 0;
}
