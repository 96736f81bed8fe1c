// Bytes as a clip: opened through the reading functions, every picture decoded, one seek.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/video/plvideo.h"
#include "tests/support/mem_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testmem::MemFile<std::span<const uint8_t>, PlVideoIo> m{{data, size}};
  PlVideo* v = plvideoOpen(&m.io, nullptr);
  if (!v) return 0;
  std::vector<uint8_t> px(static_cast<size_t>(plvideoWidth(v)) * plvideoHeight(v) * 4);
  for (int i = 0; i < 64 && plvideoNext(v, px.data(), nullptr) == PLVIDEO_OK; ++i) {
  }
  plvideoSeek(v, 0.5);
  plvideoNext(v, px.data(), nullptr);
  plvideoClose(v);
  return 0;
}
