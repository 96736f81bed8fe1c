// Little-endian byte cursors of the model file layers: a reader that refuses to pass the end of
// its bytes (every read after a refused one fails too) and an appending writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qvmodbytes {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // False once a read went past the end.
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t left() const { return ok_ ? size_ - pos_ : 0; }
  // True when count items of itemSize bytes remain (no overflow for any count).
  bool has(uint64_t count, uint64_t itemSize) const {
    return ok_ && (itemSize == 0 || count <= (size_ - pos_) / itemSize);
  }
  bool seek(size_t at) {
    if (!ok_ || at > size_) return ok_ = false;
    pos_ = at;
    return true;
  }
  bool skip(size_t n) { return seek(n > size_ - pos_ ? size_ + 1 : pos_ + n); }
  uint32_t u32() {
    uint8_t b[4];
    if (!bytes(b, 4)) return 0;
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
  }
  uint16_t u16() {
    uint8_t b[2];
    if (!bytes(b, 2)) return 0;
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint8_t u8() {
    uint8_t b = 0;
    bytes(&b, 1);
    return b;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  float f32() {
    const uint32_t u = u32();
    float f;
    memcpy(&f, &u, 4);
    return f;
  }
  bool bytes(void* out, size_t n) {
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      memset(out, 0, n);
      return false;
    }
    memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class Writer {
 public:
  std::vector<uint8_t> out;
  void u8(uint32_t x) { out.push_back(static_cast<uint8_t>(x)); }
  void u16(uint32_t x) {
    u8(x);
    u8(x >> 8);
  }
  void u32(uint32_t x) {
    for (int i = 0; i < 4; ++i) u8(x >> (8 * i));
  }
  void i32(int32_t x) { u32(static_cast<uint32_t>(x)); }
  void f32(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    u32(u);
  }
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  void zeros(size_t n) { out.insert(out.end(), n, 0); }
  void put32(size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
  }
};

}  // namespace qvmodbytes
