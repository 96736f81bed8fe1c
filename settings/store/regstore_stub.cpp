// Placeholder store until the settings file exists: every key opens, every value is missing.
#include <cstdio>

#include "settings/store/regstore.h"

// Keeps no state and fails reads, writes and deletes without touching the caller's outputs, except
// that regReadKeyString empties its buffer; only the path join does real work.
int regOpenAppKey(const char*) { return 1; }
int regOpenDefaultKey() { return 1; }
int regReadNumber(const char*, uint32_t*) { return 0; }
int regWriteNumber(const char*, const uint32_t*) { return 0; }
int regReadString(const char*, char*, uint32_t*) { return 0; }
int regWriteString(const char*, const char*) { return 0; }
int regReadBinary(const char*, void*, uint32_t*) { return 0; }
int regWriteBinary(const char*, const void*, uint32_t) { return 0; }
int regDeleteKey(const char*) { return 0; }
int regJoinPath(char* destination, uint32_t destSize, const char* first, const char* second) {
  int n = snprintf(destination, destSize, "%s%s", first, second);
  // snprintf's count leaves out the terminating zero, so with a destSize of 8 seven characters fit
  // and eight do not.
  return n >= 0 && static_cast<uint32_t>(n) < destSize;
}
int regReadKeyString(const char*, const char*, char* buffer, uint32_t size) {
  // A size of 0 has no room even for the terminator, so nothing is written then.
  if (size) buffer[0] = 0;
  return 0;
}
