// torvane-trackgen <description> <heightfield> <track folder>: writes a track's terrain tiles.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/trackgen/trackgen.h"

namespace {
// Binary mode keeps the bytes as they are; `out` is left alone when the file cannot be opened.
bool readAll(const char* path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: torvane-trackgen <description> <heightfield> <track folder>\n");
    // Exit status 2 marks wrong usage, 1 a failure while working.
    return 2;
  }
  std::string descText, heightText;
  if (!readAll(argv[1], &descText) || !readAll(argv[2], &heightText)) {
    fprintf(stderr, "trackgen: cannot read the description or the heightfield\n");
    return 1;
  }
  TGDESC d;
  std::string err = tgParseDesc(descText, &d);
  // The description must come first, because the heights are counted against its tiles. Each step
  // runs only while err is empty, so the first reason is the one reported.
  if (err.empty()) err = tgParseHeights(heightText, &d);
  std::vector<TGFILE> files;
  if (err.empty()) err = tgBuild(d, &files);
  if (!err.empty()) {
    fprintf(stderr, "trackgen: %s\n", err.c_str());
    return 1;
  }
  // Reached only after the whole build succeeded, so a refused description writes nothing.
  for (const TGFILE& f : files) {
    const std::filesystem::path path = std::filesystem::path(argv[3]) / f.path;
    // The tile list has no subfolder; for it this makes the track folder itself.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    if (!out) {
      fprintf(stderr, "trackgen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
