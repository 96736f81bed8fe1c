// Fuzz target: arbitrary bytes as a bitmap file, in a block of exactly their size; an accepted file
// has every byte of its padded rows read, so a pixel area reaching past the file shows at once.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/qvtexture/texbmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  TEXBMPINFO info{};
  if (texbmpParse(file.data(), file.size(), &info) != QVBMP_OK) return 0;
  if (info.width <= 0 || info.height <= 0 || info.stride < static_cast<uint32_t>(info.width) * info.bits / 8) abort();
  volatile uint32_t sum = 0;
  for (int32_t r = 0; r < info.height; ++r)
    for (uint32_t b = 0; b < info.stride; ++b) sum = sum + info.pixels[static_cast<size_t>(r) * info.stride + b];
  return 0;
}
