// Bytes as a clip: opened through the reading functions, every picture decoded, one seek.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/video/plvideo.h"

namespace {
struct Mem {
  const uint8_t* data;
  int64_t size, at;
};
int rd(void* u, uint8_t* out, int n) {
  Mem* m = static_cast<Mem*>(u);
  const int64_t left = m->size - m->at;
  const int got = static_cast<int>(left < n ? left : n);
  if (got <= 0) return 0;
  std::memcpy(out, m->data + m->at, static_cast<size_t>(got));
  m->at += got;
  return got;
}
int64_t sk(void* u, int64_t off, int whence) {
  Mem* m = static_cast<Mem*>(u);
  const int64_t base = whence == 0 ? 0 : (whence == 1 ? m->at : m->size);
  if (base + off < 0 || base + off > m->size) return -1;
  return m->at = base + off;
}
int64_t sz(void* u) { return static_cast<Mem*>(u)->size; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem m{data, static_cast<int64_t>(size), 0};
  PlVideoIo io{&m, rd, sk, sz};
  PlVideo* v = plvideoOpen(&io, nullptr);
  if (!v) return 0;
  std::vector<uint8_t> px(static_cast<size_t>(plvideoWidth(v)) * plvideoHeight(v) * 4);
  for (int i = 0; i < 64 && plvideoNext(v, px.data(), nullptr) == PLVIDEO_OK; ++i) {
  }
  plvideoSeek(v, 0.5);
  plvideoNext(v, px.data(), nullptr);
  plvideoClose(v);
  return 0;
}
