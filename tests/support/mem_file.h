// Bytes in memory as the caller's file of the media and video layers' reading functions: read
// returns the bytes read (0 at the end), seek moves from the start, the current place or the end
// (whence 0, 1, 2) and returns the new place or -1 outside the bytes, size returns their length.
// Io is the layer's table of the three (user, read, seek, size); Bytes holds the file (a string,
// a vector or a span of bytes).
#pragma once

#include <cstdint>
#include <cstring>

namespace testmem {

template <class Bytes, class Io>
struct MemFile {
  Bytes bytes;
  int64_t at = 0;
  Io io{this, read, seek, size};
  static int read(void* u, uint8_t* out, int n) {
    MemFile* f = static_cast<MemFile*>(u);
    const int64_t left = static_cast<int64_t>(f->bytes.size()) - f->at;
    const int got = static_cast<int>(left < n ? left : n);
    if (got <= 0) return 0;
    std::memcpy(out, f->bytes.data() + f->at, static_cast<size_t>(got));
    f->at += got;
    return got;
  }
  static int64_t seek(void* u, int64_t off, int whence) {
    MemFile* f = static_cast<MemFile*>(u);
    const int64_t end = static_cast<int64_t>(f->bytes.size());
    const int64_t base = whence == 0 ? 0 : (whence == 1 ? f->at : end);
    if (base + off < 0 || base + off > end) return -1;
    f->at = base + off;
    return f->at;
  }
  static int64_t size(void* u) { return static_cast<int64_t>(static_cast<MemFile*>(u)->bytes.size()); }
};

}  // namespace testmem
