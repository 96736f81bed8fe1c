// Fuzz target: arbitrary bytes as a DDS file, in a block of exactly their size; an accepted file
// has the first and last byte of every used level read, and its level count checked.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/qvtexture/texdds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  TEXDDSINFO info{};
  if (!texddsParse(file.data(), file.size(), &info)) return 0;
  if (info.levels < 1 || info.levels > TEXDDS_MAXLEVELS || info.levels > info.fileLevels) abort();
  volatile uint32_t sum = 0;
  for (uint32_t i = 0; i < info.levels; ++i) {
    if (info.size[i] == 0) abort();
    sum = sum + file[info.offset[i]] + file[info.offset[i] + info.size[i] - 1];
  }
  return 0;
}
