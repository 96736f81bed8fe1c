// The disc of the sample set: its folder "cd" of tracks, which the game plays where no drive holds
// an audio disc. Tracks 1 to 4 are the race music (the CD sounds "game_music" ... "game_music4" of
// data/audio/sounds.txt take them in that order), each a tune of its own over two minutes, as FLAC
// at 22050 Hz in stereo.
#include <cstdio>

#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdracetunes.h"

namespace {

int makeDisc(const std::string&, const std::string& outDir) {
  constexpr uint32_t kRate = 22050;
  for (int tune = 0; tune < kSdRaceTunes; ++tune) {
    const std::string flac = sdFlacPacked(sdRaceTune(tune, kRate), 2, kRate);
    char name[32];
    std::snprintf(name, sizeof name, "/cd/track%02d.flac", tune + 1);
    if (sdWriteFile(outDir + name, flac.data(), flac.size()) != 0) return 1;
  }
  return 0;
}

SdRegister reg("cdmusic", makeDisc);

}  // namespace
