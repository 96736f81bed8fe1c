// Fuzz target: the first 4 bytes place a rectangle (x, y, width, height, each a signed byte's worth
// around the picture), the rest is an ILBM file in a block of exactly its size. Size, palette and
// the rectangle's pixels are read; a damaged file is fatal by design: the hook throws and the next
// input goes on.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvtexture/readiff.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  qvSetFatalHook(fuzzThrowOnFatal);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  std::vector<uint8_t> file(data + 4, data + size);
  try {
    uint16_t w = 0, h = 0;
    if (!iffParseSize(file.data(), file.size(), &w, &h)) return 0;
    uint32_t palette[256];
    iffParsePalette(file.data(), file.size(), palette);
  } catch (const FuzzFatal&) {
    qvFatalRecover();
  }
  try {
    int x = static_cast<int8_t>(data[0]), y = static_cast<int8_t>(data[1]);
    int width = data[2], height = data[3];
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) + 1);
    iffDecode(file.data(), file.size(), "fuzz.lbm", x, y, width, height, pixels.data());
  } catch (const FuzzFatal&) {
    qvFatalRecover();
  }
  return 0;
}
