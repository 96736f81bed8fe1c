// Fuzz target: arbitrary bytes as a bitmap file, in a block of exactly their size; an accepted file
// has every byte of its padded rows and its palette read, so an area reaching past the file shows at once.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/qvtexture/texbmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  // Textures (24 and 32 bits), then pictures (also 4 and 8 bits with their palette).
  for (int picture = 0; picture < 2; ++picture) {
    TEXBMPINFO info{};
    int code = picture ? texbmpParsePicture(file.data(), file.size(), &info) : texbmpParse(file.data(), file.size(), &info);
    if (code != QVBMP_OK) continue;
    if (info.width <= 0 || info.height <= 0 || info.stride < (static_cast<uint32_t>(info.width) * info.bits + 7) / 8) abort();
    volatile uint32_t sum = 0;
    for (int32_t r = 0; r < info.height; ++r)
      for (uint32_t b = 0; b < info.stride; ++b) sum = sum + info.pixels[static_cast<size_t>(r) * info.stride + b];
    for (uint32_t i = 0; i < info.colours * 4; ++i) sum = sum + info.palette[i];
  }
  return 0;
}
