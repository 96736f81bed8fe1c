// The loose crate that the tracks' DYNAMIC layers place. (Every track's terrain is made with its
// course, sdtracks.cpp.)
#include <string>

#include "tools/sampledata/sampledata.h"

namespace {

int makeWorld(const std::string&, const std::string& outDir) {
  const std::string crate =
      "ComponentShape crate_shape crate.bmf\n[BeginObject]\nIdentifier crate\nComponentShape crate\n"
      "Translation 0 0 0\nInitialAngPos 0 0 0\n[EndObject]\n";
  return sdWriteFile(outDir + "/hmf/crate.hmf", crate.data(), crate.size());
}

SdRegister g_register("world", &makeWorld);

}  // namespace
