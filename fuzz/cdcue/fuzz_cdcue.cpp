// Fuzz target: arbitrary bytes as a CUE sheet beside a BIN of 40 sectors ("disc.bin"); a sheet the
// CD layer opens gives a track table inside the disc, and a few sectors of each track are read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "platform/cd/plcd.h"

namespace {
constexpr uint32_t kSectors = 40;

const std::string& folder() {
  static const std::string dir = [] {
    const std::string d = fuzzMakeDataDir("fuzz_cdcue");
    std::vector<uint8_t> bin(static_cast<size_t>(kSectors) * PLCD_SECTOR_BYTES);
    for (size_t i = 0; i < bin.size(); ++i) bin[i] = static_cast<uint8_t>(i * 7);
    if (!fuzzWriteFile(d + "/disc.bin", bin.data(), bin.size())) abort();
    return d;
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string cue = folder() + "/disc.cue";
  if (!fuzzWriteFile(cue, data, size)) return 0;
  int r = 0;
  PlCd* cd = plcdOpen(cue.c_str(), &r);
  if (!cd) return 0;
  std::vector<PlCdTrack> tracks;
  if (plcdTracks(cd, &tracks) == PLCD_OK) {
    if (tracks.size() > 99) abort();
    std::vector<uint8_t> sectors(4 * PLCD_SECTOR_BYTES);
    for (const PlCdTrack& t : tracks) {
      const uint32_t n = t.sectors < 4 ? t.sectors : 4;
      if (t.audio && n) plcdReadAudio(cd, t.firstSector, n, sectors.data());
    }
    // Past the end of the disc nothing is read.
    if (!tracks.empty()) {
      const PlCdTrack& last = tracks.back();
      if (plcdReadAudio(cd, last.firstSector + last.sectors, 1, sectors.data()) == PLCD_OK) abort();
    }
  }
  plcdClose(cd);
  return 0;
}
