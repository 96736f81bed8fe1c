// The settings store: per-application values below "SOFTWARE\Pelmora\" in the per-user settings file.
#pragma once
#include <cstdint>

// Opens or creates "SOFTWARE\Pelmora\<name>" and makes it the current key; 1 on success.
int regOpenAppKey(const char* appName);
// Opens "SOFTWARE\Pelmora\Default Config" unless a key is open already; 1 on success.
int regOpenDefaultKey();
// Typed reads and writes of the current key's values; 1 on success, 0 on failure. A read that does
// not fit fails, reports the size needed in *size and leaves the buffer as it was.
int regReadNumber(const char* valueName, uint32_t* out);
int regWriteNumber(const char* valueName, const uint32_t* value);
int regReadString(const char* valueName, char* buffer, uint32_t* size);
int regWriteString(const char* valueName, const char* text);
int regReadBinary(const char* valueName, void* buffer, uint32_t* size);
int regWriteBinary(const char* valueName, const void* data, uint32_t size);
// Deletes the named application's key; 1 on success.
int regDeleteKey(const char* appName);
// Joins two strings into destination (of destSize bytes); 1 when the result fits, else 0 and "".
int regJoinPath(char* destination, uint32_t destSize, const char* first, const char* second);
// Reads a string value of any key below the user's root (the engine key of the file system) into
// buffer (size bytes), terminated; 0 when the key or value is missing, is not a string or does not
// fit.
int regReadKeyString(const char* keyPath, const char* valueName, char* buffer, uint32_t size);
// Forgets the current key, as a new process would start (tests use it between cases).
void regResetForTests();
