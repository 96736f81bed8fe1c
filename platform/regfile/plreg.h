// The settings file: keys and typed values of the current user, kept in one per-user text file in
// the .reg export syntax ($XDG_CONFIG_HOME/pelmora/settings.reg), rewritten atomically on change.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Value types, numbered as the registry numbers them.
enum { PLREG_SZ = 1, PLREG_BINARY = 3, PLREG_DWORD = 4 };

// Results, numbered as the system's error codes.
enum {
  PLREG_OK = 0,
  PLREG_NOT_FOUND = 2,      // no such key or value
  PLREG_ACCESS = 5,         // the key has subkeys, or the file cannot be read
  PLREG_WRITE_FAULT = 29,   // the file could not be rewritten
  PLREG_BAD_NAME = 161,     // an empty, malformed or unprintable key or value name
  PLREG_MORE_DATA = 234,    // the caller's buffer is too small (the size needed is reported)
};

// Key paths are relative to the current user's root, components separated by '\', matched without
// regard to ASCII case. An empty value name is the key's default value.

// Key and value names compare without regard to ASCII case.
bool plregSameName(std::string_view a, std::string_view b);
// True when path names a key below parent.
bool plregIsSubPath(std::string_view path, std::string_view parent);

// The settings file's path.
std::string plregFilePath();
// Opens a key, creating it (and writing the file) when missing; *created (optional) tells which.
int plregCreateKey(const char* keyPath, int* created);
// PLREG_OK when the key exists (named in the file, or as the parent of a key that is).
int plregOpenKey(const char* keyPath);
// Reads a value: *size is the buffer's size in, the value's size out (also on PLREG_MORE_DATA,
// when nothing is copied). data may be null to ask for the size. type (optional) receives its type.
int plregQueryValue(const char* keyPath, const char* valueName, uint32_t* type, void* data, uint32_t* size);
// Writes a value of an existing key.
int plregSetValue(const char* keyPath, const char* valueName, uint32_t type, const void* data, uint32_t size);
// Deletes a value of an existing key.
int plregDeleteValue(const char* keyPath, const char* valueName);
// Deletes a key that has no subkeys.
int plregDeleteKey(const char* keyPath);
// The names of the key's direct subkeys, each once, in file order; PLREG_NOT_FOUND when the key
// does not exist.
int plregEnumSubKeys(const char* keyPath, std::vector<std::string>* names);
// Drops what was read of the file, so that the next call reads it again.
void plregFlushCache();

// The file's contents as records, in file order. Paths hold the root ("HKEY_CURRENT_USER\...").
struct PLREGVALUE {
  std::string name;
  uint32_t type;
  std::vector<uint8_t> data;
};
struct PLREGKEY {
  std::string path;
  std::vector<PLREGVALUE> values;
};
struct PLREGFILE {
  std::vector<PLREGKEY> keys;
};

// Reads .reg text as far as it is valid; every line that is not is traced and skipped.
// Returns the number of lines skipped.
int plregParseText(std::string_view text, PLREGFILE* out);
// Writes the records as .reg text.
std::string plregFormatText(const PLREGFILE& file);
