// Fuzz target: arbitrary bytes as a streamed WAVE file, opened through the file system's streams;
// an accepted file has its data read in small pieces twice (the second time after a rewind, as a
// looping stream does), and no read may pass the data chunk or the file.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvaudio/aestream.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/sys/plsys.h"

namespace {
std::string g_dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  plsysSetDebugOutputQuiet(1);
  g_dir = fuzzMakeDataDir("fuzz_wavestream");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(g_dir + "/s.wav", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  qvfsShutdown();
  aeWaveFile f;
  if (aeWaveOpen("s.wav", &f) != 0) return 0;
  std::vector<uint8_t> piece(777);
  for (int pass = 0; pass < 2; ++pass) {
    if (aeWaveFindData(&f) != 0) break;
    if (uint64_t{f.dataStart} + f.dataSize > size) abort();
    uint64_t total = 0;
    for (;;) {
      uint32_t got = 0;
      if (aeWaveRead(&f, static_cast<uint32_t>(piece.size()), piece.data(), &got) != 0 || got == 0) break;
      if (got > piece.size()) abort();
      total += got;
    }
    if (total > f.dataSize) abort();
  }
  aeWaveClose(&f);
  return 0;
}
