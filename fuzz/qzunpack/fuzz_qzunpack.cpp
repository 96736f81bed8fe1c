// Fuzz target: decodes a QZ stream whose header names an unpacked size of up to 1 MB.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/qvio/qzunpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  uint32_t want = data[4] | data[5] << 8 | data[6] << 16 | static_cast<uint32_t>(data[7]) << 24;
  // Sizes beyond 1 MB are cut down, which the header check then refuses: both paths are fuzzed.
  uint32_t outSize = want > (1u << 20) ? (want & 0xFFFFFu) : want;
  std::vector<uint8_t> out(outSize ? outSize : 1);
  qzUnpackBuffer(out.data(), outSize, data, size);
  return 0;
}
