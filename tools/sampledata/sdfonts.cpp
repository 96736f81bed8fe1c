// The race display's digit face: the game asks for "Digital Readout Thick Upright" and finds it as
// "digital readout thick upright.ttf" in the data folder. It is the upright bold segment face
// of Debian's fonts-dseg (SIL Open Font License 1.1, which lets it ship with a program as long as
// its copyright notice and licence go with it): copied as installed, with that notice and licence
// beside it in "digital readout thick upright.txt".
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/sampledata/sampledata.h"

namespace {

const char kFace[] = "/usr/share/fonts/truetype/dseg/DSEG14Classic-Bold.ttf";
const char kLicence[] = "/usr/share/doc/fonts-dseg/copyright";

bool readWhole(const char* path, std::vector<char>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), {});
  return !out->empty();
}

int makeFonts(const std::string&, const std::string& outDir) {
  std::vector<char> face, licence;
  if (!readWhole(kFace, &face) || !readWhole(kLicence, &licence)) {
    fprintf(stderr, "torvane-sampledata: %s or %s is missing: install fonts-dseg (scripts/install-deps)\n", kFace,
            kLicence);
    return 1;
  }
  const std::string note =
      "\"digital readout thick upright.ttf\" is DSEG14 Classic Bold from Debian's fonts-dseg, unchanged.\n"
      "Its copyright notice and licence follow.\n\n";
  std::vector<char> text(note.begin(), note.end());
  text.insert(text.end(), licence.begin(), licence.end());
  if (sdWriteFile(outDir + "/digital readout thick upright.ttf", face.data(), face.size()) != 0) return 1;
  return sdWriteFile(outDir + "/digital readout thick upright.txt", text.data(), text.size());
}

SdRegister reg("fonts", makeFonts);

}  // namespace
