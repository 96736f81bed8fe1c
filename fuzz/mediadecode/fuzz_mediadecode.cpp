// Fuzz target: arbitrary bytes given to the decoder as a music file; what it accepts is decoded
// to its end (at most a bounded number of frames), rewound and read again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/media/plmedia.h"

namespace {
struct Mem {
  const uint8_t* data;
  int64_t size;
  int64_t at;
};
int readFn(void* u, uint8_t* out, int n) {
  Mem* m = static_cast<Mem*>(u);
  const int64_t left = m->size - m->at;
  const int got = static_cast<int>(left < n ? left : n);
  if (got <= 0) return 0;
  std::memcpy(out, m->data + m->at, static_cast<size_t>(got));
  m->at += got;
  return got;
}
int64_t seekFn(void* u, int64_t off, int whence) {
  Mem* m = static_cast<Mem*>(u);
  const int64_t base = whence == 0 ? 0 : (whence == 1 ? m->at : m->size);
  if (base + off < 0 || base + off > m->size) return -1;
  return m->at = base + off;
}
int64_t sizeFn(void* u) { return static_cast<Mem*>(u)->size; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem mem{data, static_cast<int64_t>(size), 0};
  const PlMediaIo io{&mem, readFn, seekFn, sizeFn};
  int r = 0;
  PlMedia* m = plmediaOpen(&io, &r);
  if (!m) return 0;
  PlMediaFormat f{};
  plmediaFormat(m, &f);
  if (f.channels < 1 || f.channels > 2 || f.rate == 0) abort();
  std::vector<int16_t> buf(512 * 2);
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 2000; ++i) {
      uint32_t got = 0;
      if (plmediaRead(m, buf.data(), 512, &got) != PLMEDIA_OK || got == 0) break;
      if (got > 512) abort();
    }
    if (plmediaRewind(m) != PLMEDIA_OK) break;
  }
  plmediaClose(m);
  return 0;
}
