// The sample-data builder's driver: copy data/ (names lower-cased), check its window scripts, run
// every generator, then pack the archive.
#include "tools/sampledata/sampledata.h"

#include "tools/sampledata/sdcache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {
// The map lives inside the function so that it is built on first use. SdRegister objects are set
// up during static initialisation, whose order across source files is not fixed, and a
// namespace-level map might not exist yet. Being a std::map, it also gives the name order in which
// buildSet runs the generators.
std::map<std::string, SDGENERATOR>& generators() {
  static std::map<std::string, SDGENERATOR> g;
  return g;
}

std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

// Assignment means that a second generator under the same name replaces the first.
SdRegister::SdRegister(const char* name, SDGENERATOR fn) { generators()[name] = fn; }

namespace {
// Where the builder's time goes: with TORVANE_SAMPLEDATA_TIMES naming a file, each step's wall
// time in seconds is written there as "step seconds" lines (the copy, every generator, the pack).
struct StepClock {
  FILE* out = nullptr;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  StepClock() {
    const char* name = getenv("TORVANE_SAMPLEDATA_TIMES");
    if (name && *name) out = fopen(name, "w");
  }
  ~StepClock() {
    if (out) fclose(out);
  }
  // A copy would share the FILE pointer and close it a second time.
  StepClock(const StepClock&) = delete;
  StepClock& operator=(const StepClock&) = delete;
  // Measures from the previous lap, or from construction for the first, so each step's time stands
  // alone and the steps must be reported in the order they ran.
  void lap(const char* step) {
    const auto now = std::chrono::steady_clock::now();
    if (out) fprintf(out, "%s %.6f\n", step, std::chrono::duration<double>(now - start).count());
    start = now;
  }
};
}  // namespace

int sdWriteFile(const std::string& path, const void* data, size_t size) {
  std::error_code ec;
  // The error is not looked at here: if the folder is missing, opening the file below fails and is
  // reported.
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return 1;
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return out ? 0 : 1;
}

static int buildSet(const std::string& src, const std::string& out);

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: torvane-sampledata SOURCE-DIR OUT-DIR\n");
    return 2;
  }
  const std::string src = argv[1], out = argv[2];
  // buildSet runs only when sdCachedBuild finds no stored set it can copy.
  return sdCachedBuild(src, out, [&] { return buildSet(src, out); });
}

static int buildSet(const std::string& src, const std::string& out) {
  StepClock clock;
  std::error_code ec;
  fs::create_directories(out, ec);
  // A source that is not a folder only skips the copy; the later steps still run.
  if (fs::is_directory(src)) {
    for (const auto& e : fs::recursive_directory_iterator(src)) {
      if (!e.is_regular_file()) continue;
      std::string rel = lower(fs::relative(e.path(), src).generic_string());
      // Compared after lower-casing, so "README.md" matches too, but only at the top of the
      // source: "audio/readme.md" would be copied.
      if (rel == "readme.md") continue;
      fs::path dst = fs::path(out) / rel;
      fs::create_directories(dst.parent_path(), ec);
      fs::copy_file(e.path(), dst, fs::copy_options::overwrite_existing, ec);
      // copy_file has overwritten the result of create_directories, so this one test also catches
      // a folder that could not be made.
      if (ec) {
        fprintf(stderr, "torvane-sampledata: cannot copy %s: %s\n", e.path().c_str(), ec.message().c_str());
        return 1;
      }
    }
  }
  clock.lap("copy");
  if (sdCheckWindowScripts(out) != 0) {
    fprintf(stderr, "torvane-sampledata: the window scripts break the rules\n");
    return 1;
  }
  clock.lap("wndcheck");
  for (const auto& [name, fn] : generators()) {
    if (fn(src, out) != 0) {
      fprintf(stderr, "torvane-sampledata: generator %s failed\n", name.c_str());
      return 1;
    }
    clock.lap(name.c_str());
  }
  const int packed = sdPackArchive(out);
  clock.lap("pack");
  return packed;
}
