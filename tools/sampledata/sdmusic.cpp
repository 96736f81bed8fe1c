// Sample music: the test player with a MIDI tune and two CD tracks, and the "cd" folder that
// stands for the disc.
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdmusic.h"

namespace {

int makeMusic(const std::string&, const std::string& outDir) {
  const std::string song = sdMidiSong();
  if (sdWriteFile(outDir + "/audio/tunes/mid/tune.mid", song.data(), song.size()) != 0) return 1;
  // The disc: a WAVE track and a FLAC track, five and three seconds.
  const uint32_t rate = 22050;
  std::vector<int16_t> one = sdRaceMusic(rate, 5), two = sdRaceMusic(rate, 3);
  std::string wave = "RIFF";
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wave += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&](uint32_t v) { wave += static_cast<char>(v); wave += static_cast<char>(v >> 8); };
  u32(36 + static_cast<uint32_t>(one.size() * 2));
  wave += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(2);
  u32(rate);
  u32(rate * 4);
  u16(4);
  u16(16);
  wave += "data";
  u32(static_cast<uint32_t>(one.size() * 2));
  for (int16_t s : one) u16(static_cast<uint16_t>(s));
  if (sdWriteFile(outDir + "/cd/track01.wav", wave.data(), wave.size()) != 0) return 1;
  const std::string flac = sdFlac(two, 2, rate);
  if (sdWriteFile(outDir + "/cd/track02.flac", flac.data(), flac.size()) != 0) return 1;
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
