// Helpers the fuzz targets share: a private folder (the data folder for the file system), whole
// files written and read, and the parser's line rule.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzsupport {

inline std::string& madeDir() {
  static std::string dir;
  return dir;
}
inline pid_t& madeBy() {
  static pid_t pid = 0;
  return pid;
}

// Removes the folder at exit, only in the process that made it.
inline void removeMadeDir() {
  if (madeBy() != getpid() || madeDir().empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(madeDir(), ec);
}

}  // namespace fuzzsupport

// What a fatal report throws in the targets that install fuzzThrowOnFatal as the fatal hook: the
// reader under test refused the input, and the target passes it over.
struct FuzzFatal {};
inline void fuzzThrowOnFatal(const char*) { throw FuzzFatal{}; }

// Makes a fresh folder "<base>/<prefix>_XXXXXX", points the environment variable at it and removes
// it when the process ends; aborts when no folder can be made (the target would test nothing).
inline std::string fuzzMakeDir(const std::string& base, const char* prefix, const char* variable) {
  std::string tmpl = base + "/" + prefix + "_XXXXXX";
  if (!mkdtemp(tmpl.data())) abort();
  fuzzsupport::madeDir() = tmpl;
  fuzzsupport::madeBy() = getpid();
  atexit(fuzzsupport::removeMadeDir);
  setenv(variable, tmpl.c_str(), 1);
  return tmpl;
}

// The same in /tmp, as the data folder (QENAPPDATA).
inline std::string fuzzMakeDataDir(const char* prefix) { return fuzzMakeDir("/tmp", prefix, "QENAPPDATA"); }

// Characters the parser would store for the longest line of the input: every byte but '\r'
// between line ends (a line feed, 0 or 0x1A, which the character maps turn into 0). A line past
// the parser's limit is a fatal report by design, so targets skip such inputs.
inline size_t fuzzLongestScriptLine(const uint8_t* data, size_t size) {
  size_t run = 0, longest = 0;
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = data[i];
    if (c == '\n' || c == 0 || c == 0x1A) {
      run = 0;
    } else if (c != '\r' && ++run > longest) {
      longest = run;
    }
  }
  return longest;
}

// Writes a whole file; false when it could not be written, so that the target skips the input.
inline bool fuzzWriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}
inline bool fuzzWriteText(const std::string& path, const char* text) { return fuzzWriteFile(path, text, strlen(text)); }

// A whole file's bytes; empty when it cannot be read.
inline std::string fuzzReadFile(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  fclose(f);
  return out;
}
