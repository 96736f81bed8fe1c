// The settings store: one current application key below "SOFTWARE\Pelmora\" in the settings file,
// "Default Config" when none was opened; failures are debugger lines and the result 0.
#include <cstdio>
#include <cstring>

#include "platform/regfile/plreg.h"
#include "platform/sys/plsys.h"
#include "settings/store/regstore.h"

namespace {

constexpr const char* kMakerKey = "SOFTWARE\\Pelmora\\";
constexpr uint32_t kPathSize = 512;

char g_currentKey[kPathSize];
bool g_keyOpen;

// Builds "SOFTWARE\Pelmora\<name>"; 0 when the name is missing or the path does not fit.
int appKeyPath(char* out, const char* name) { return name && *name && regJoinPath(out, kPathSize, kMakerKey, name); }

int openKey(const char* name, const char* failure) {
  char path[kPathSize];
  int created = 0;
  if (!appKeyPath(path, name) || plregCreateKey(path, &created) != PLREG_OK) {
    plsysDebugOutput(failure);
    return 0;
  }
  plsysDebugTrace(created ? "Key was added to the registry.\n" : "Key already existed in the registry.\n");
  snprintf(g_currentKey, sizeof g_currentKey, "%s", path);
  g_keyOpen = true;
  return 1;
}

// Reads a string value into buffer (*size bytes), terminated; on failure *size is the size needed
// and the buffer is left as it was. With stringsOnly a value of another type is refused.
int readString(const char* keyPath, const char* valueName, char* buffer, uint32_t* size, bool stringsOnly) {
  uint32_t need = 0, type = 0;
  if (plregQueryValue(keyPath, valueName, &type, nullptr, &need) != PLREG_OK) return 0;
  if (stringsOnly && type != PLREG_SZ) return 0;
  std::string text(need, '\0');
  uint32_t got = need;
  if (plregQueryValue(keyPath, valueName, nullptr, text.data(), &got) != PLREG_OK) return 0;
  text.resize(got);
  // A stored string without its terminating zero is terminated here.
  size_t length = strnlen(text.data(), text.size());
  auto total = static_cast<uint32_t>(length + 1);
  if (!buffer || *size < total) {
    *size = total;
    return 0;
  }
  memcpy(buffer, text.data(), length);
  buffer[length] = 0;
  *size = total;
  return 1;
}

}  // namespace

int regOpenAppKey(const char* appName) { return openKey(appName, "Couldn't open/create registry key.\n"); }

int regOpenDefaultKey() {
  if (g_keyOpen) return 1;
  return openKey("Default Config", "Couldn't open/create default registry key.\n");
}

int regReadNumber(const char* valueName, uint32_t* out) {
  uint8_t bytes[4];
  uint32_t size = sizeof bytes;
  if (!regOpenDefaultKey() || !out ||
      plregQueryValue(g_currentKey, valueName ? valueName : "", nullptr, bytes, &size) != PLREG_OK || size != 4) {
    plsysDebugTrace("Failed to query numeric value.\n");
    return 0;
  }
  *out = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  return 1;
}

int regWriteNumber(const char* valueName, const uint32_t* value) {
  if (!regOpenDefaultKey() || !value) {
    plsysDebugOutput("Failed to set numeric value.\n");
    return 0;
  }
  uint8_t bytes[4] = {static_cast<uint8_t>(*value), static_cast<uint8_t>(*value >> 8),
                      static_cast<uint8_t>(*value >> 16), static_cast<uint8_t>(*value >> 24)};
  if (plregSetValue(g_currentKey, valueName ? valueName : "", PLREG_DWORD, bytes, 4) != PLREG_OK) {
    plsysDebugOutput("Failed to set numeric value.\n");
    return 0;
  }
  return 1;
}

int regReadString(const char* valueName, char* buffer, uint32_t* size) {
  if (!regOpenDefaultKey() || !size || !readString(g_currentKey, valueName ? valueName : "", buffer, size, false)) {
    plsysDebugTrace("Failed to query string value.\n");
    return 0;
  }
  return 1;
}

int regWriteString(const char* valueName, const char* text) {
  if (!regOpenDefaultKey() || !text ||
      plregSetValue(g_currentKey, valueName ? valueName : "", PLREG_SZ, text,
                    static_cast<uint32_t>(strlen(text) + 1)) != PLREG_OK) {
    plsysDebugOutput("Failed to set string value.\n");
    return 0;
  }
  return 1;
}

int regReadBinary(const char* valueName, void* buffer, uint32_t* size) {
  int rc = PLREG_BAD_NAME;
  if (regOpenDefaultKey() && size && buffer) {
    rc = plregQueryValue(g_currentKey, valueName ? valueName : "", nullptr, buffer, size);
  }
  if (rc != PLREG_OK) {
    char line[96];
    // The line ends after the status and size, not before them.
    snprintf(line, sizeof line, "Failed to query binary value. %d %d\n", rc, size ? static_cast<int>(*size) : 0);
    plsysDebugTrace(line);
    return 0;
  }
  return 1;
}

int regWriteBinary(const char* valueName, const void* data, uint32_t size) {
  if (!regOpenDefaultKey() || plregSetValue(g_currentKey, valueName ? valueName : "", PLREG_BINARY, data, size) != PLREG_OK) {
    plsysDebugOutput("Failed to set binary value.\n");
    return 0;
  }
  return 1;
}

int regDeleteKey(const char* appName) {
  char path[kPathSize];
  if (!appKeyPath(path, appName) || plregDeleteKey(path) != PLREG_OK) {
    plsysDebugOutput("Failed to delete registry key.\n");
    return 0;
  }
  return 1;
}

int regJoinPath(char* destination, uint32_t destSize, const char* first, const char* second) {
  if (!destination || destSize == 0) return 0;
  int n = snprintf(destination, destSize, "%s%s", first ? first : "", second ? second : "");
  if (n < 0 || static_cast<uint32_t>(n) >= destSize) {
    destination[0] = 0;
    return 0;
  }
  return 1;
}

int regReadKeyString(const char* keyPath, const char* valueName, char* buffer, uint32_t size) {
  uint32_t inOut = size;
  // The engine key's values are paths and switches written as strings: a number stored under one
  // of those names is no string, and reads as none.
  return keyPath && buffer && size && readString(keyPath, valueName ? valueName : "", buffer, &inOut, true);
}

void regResetForTests() {
  g_keyOpen = false;
  g_currentKey[0] = 0;
}
