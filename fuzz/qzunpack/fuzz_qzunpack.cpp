// Fuzz target: decodes a QZ stream whose header names an unpacked size of up to 1 MB, from memory
// and through a reader of short refills, which must agree.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qzunpack.h"

namespace {
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos;
  size_t most;  // bytes handed out per read after the header
};

int readSome(void* context, uint8_t* buffer, int count) {
  auto* r = static_cast<Reader*>(context);
  size_t n = r->size - r->pos;
  if (n > static_cast<size_t>(count)) n = static_cast<size_t>(count);
  if (r->pos > 0 && n > r->most) n = r->most;
  if (n) memcpy(buffer, r->data + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  uint32_t want = data[4] | data[5] << 8 | data[6] << 16 | static_cast<uint32_t>(data[7]) << 24;
  // Sizes beyond 1 MB are cut down, which the header check then refuses: both paths are fuzzed.
  uint32_t outSize = want > (1u << 20) ? (want & 0xFFFFFu) : want;
  std::vector<uint8_t> whole(outSize ? outSize : 1), streamed(outSize ? outSize : 1);
  int fromMemory = qzUnpackBuffer(whole.data(), outSize, data, size);
  // Header byte 8 is not read by the decoder: it picks the reads' size, down to one byte.
  Reader r{data, size, 0, data[8] % 4 == 0 ? 512u : 1u + data[8] % 13u};
  int fromReader = qzUnpackFrom(streamed.data(), outSize, &readSome, &r);
  if (fromMemory != fromReader || (fromMemory && memcmp(whole.data(), streamed.data(), outSize) != 0)) __builtin_trap();
  return 0;
}
