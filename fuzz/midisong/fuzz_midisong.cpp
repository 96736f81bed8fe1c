// Fuzz target: arbitrary bytes as a MIDI song file, read through the file system as the music
// driver reads it and started on the synthesiser (the system's General MIDI sound font, opened
// once), once and looping by turns; a bounded stretch of it is rendered, then it is stopped.
// What the synthesiser refuses as a song is passed over.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/sound/plsndmidi.h"

namespace {
std::string g_dir;
constexpr uint32_t kRate = 44100;
// A quarter of a second in the stream engine's blocks.
constexpr uint32_t kFrames = 1024, kBlocks = 11;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_midisong");
  mkdir((g_dir + "/mid").c_str(), 0700);
  qvfsInit("");
  if (plsndMidiOpen(nullptr, kRate) != PLSND_MIDI_OK) {
    fprintf(stderr, "fuzz_midisong: no synthesiser with the sound font %s\n", plsndMidiDefaultFont());
    abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteFile(g_dir + "/mid/x.mid", data, size)) return 0;
  const int bytes = qvfsFileSize("mid\\x.mid");
  if (bytes <= 0) return 0;
  void* song = qvfsLoad("mid\\x.mid", 0);
  if (!song) abort();
  const int loop = static_cast<int>(size & 1);
  if (plsndMidiPlay(song, static_cast<uint32_t>(bytes), loop) == PLSND_MIDI_OK) {
    std::vector<int16_t> out(kFrames * 2);
    for (uint32_t i = 0; i < kBlocks; ++i) plsndMidiRender(out.data(), kFrames);
    plsndMidiPlaying();
  }
  plsndMidiStop();
  qvfsUnloadAddr(song);
  return 0;
}
