// Sample music: the test player with a MIDI tune and two CD tracks (of the disc that
// sdcdmusic.cpp writes).
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdmusic.h"

namespace {

int makeMusic(const std::string&, const std::string& outDir) {
  const std::string song = sdMidiSong();
  if (sdWriteFile(outDir + "/audio/tunes/mid/tune.mid", song.data(), song.size()) != 0) return 1;
  // A player the game never makes: a failed MIDI or CD Load would silence every sound of it.
  const std::string script =
      "[BeginPlayer]\nCHANNELS 4\n[EndPlayer]\n[BeginBank]\nbank_name tunes\nfastlookup\n"
      "[BeginSS]\ntype 1\nname tune\npri 50\ninst 1\n[EndSS]\n"
      "[BeginSS]\ntype 4\nname track1\npri 50\ninst 1\n[EndSS]\n"
      "[BeginSS]\ntype 4\nname track2\npri 50\ninst 1\n[EndSS]\n[EndBank]\n";
  return sdWriteFile(outDir + "/audio/musictest/musictest.cfg", script.data(), script.size());
}

SdRegister reg("music", makeMusic);

}  // namespace
