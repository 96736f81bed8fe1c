// The sample tracks' terrain and trk2's loose crate: the tiles of trk2 and trk3 from their
// heightfields and tile descriptions through the track writer, and the crate hierarchy trk2's
// DYNAMIC layer places.
#include <fstream>
#include <sstream>

#include "tools/sampledata/sampledata.h"
#include "tools/trackgen/trackgen.h"

namespace {

bool readAll(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}

int makeTrack(const std::string& sourceDir, const std::string& outDir, const char* track) {
  const std::string src = sourceDir + "/tracks/" + track + "/" + track;
  std::string descText, heightText;
  if (!readAll(src + ".tgd", &descText) || !readAll(src + ".hgt", &heightText)) return 1;
  TGDESC d;
  std::string err = tgParseDesc(descText, &d);
  if (err.empty()) err = tgParseHeights(heightText, &d);
  std::vector<TGFILE> files;
  if (err.empty()) err = tgBuild(d, &files);
  if (!err.empty()) {
    fprintf(stderr, "torvane-sampledata: %s: %s\n", track, err.c_str());
    return 1;
  }
  for (const TGFILE& f : files)
    if (sdWriteFile(outDir + "/tracks/" + track + "/" + f.path, f.bytes.data(), f.bytes.size()) != 0) return 1;
  return 0;
}

int makeWorld(const std::string& sourceDir, const std::string& outDir) {
  for (const char* track : {"trk2", "trk3"})
    if (makeTrack(sourceDir, outDir, track) != 0) return 1;
  const std::string crate =
      "ComponentShape crate_shape crate.bmf\n[BeginObject]\nIdentifier crate\nComponentShape crate\n"
      "Translation 0 0 0\nInitialAngPos 0 0 0\n[EndObject]\n";
  return sdWriteFile(outDir + "/hmf/crate.hmf", crate.data(), crate.size());
}

SdRegister g_register("world", &makeWorld);

}  // namespace
