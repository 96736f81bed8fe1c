// Fuzz target: arbitrary bytes as a WAVE file, read through the reader's non-fatal entry that the
// file loader uses too; every chunk is walked, and the samples of an accepted file are read, so
// that a data chunk reaching past the bytes shows up as an overflow.
#include <cstdint>
#include <cstdlib>

#include "engine/qvaudio/aewave.h"
#include "engine/qvcore/qvfatal.h"
#include "platform/sys/plsys.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  plsysSetDebugOutputQuiet(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  auto n = static_cast<uint32_t>(size);
  uint32_t pos = n < 12 ? n : 12;
  aeRiffChunk chunk;
  while (aeRiffNextChunk(data, n, &pos, &chunk)) {
    if (chunk.offset + chunk.size > n) abort();
  }
  if (pos > n) abort();
  aeWaveInfo info;
  if (aeParseWave(data, n, &info) == aeWAVE_OK) {
    if (info.format.channels == 0 || info.format.blockAlign == 0) abort();
    volatile uint32_t sum = 0;
    for (uint32_t i = 0; i < info.dataSize; ++i) sum = sum + data[info.dataOffset + i];
  }
  return 0;
}
