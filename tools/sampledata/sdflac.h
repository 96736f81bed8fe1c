// What the sample set's two FLAC writers share: the bit writer, the checksums, the stream
// information block and the frame header and trailer. The verbatim writer (sdmusicfmt.cpp) and
// the compressing one (sdflacpack.cpp) differ only in how they code a frame's channels.
#pragma once

#include <cstdint>
#include <string>

namespace sdflac {

// Bits written most significant first; up to 64 at a time.
struct Bits {
  std::string out;
  uint64_t acc = 0;
  int bits = 0;
  void put(uint64_t value, int count) {
    if (count > 32) {
      put(value >> 32, count - 32);
      count = 32;
    }
    acc = acc << count | (value & ((uint64_t{1} << count) - 1));
    bits += count;
    while (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  void zeros(uint32_t count) {
    for (; count >= 32; count -= 32) put(0, 32);
    if (count) put(0, static_cast<int>(count));
  }
  void align() {
    if (bits) put(0, 8 - bits);
  }
};

inline uint8_t crc8(const std::string& s, size_t from) {
  uint8_t crc = 0;
  for (size_t i = from; i < s.size(); ++i) {
    crc ^= static_cast<uint8_t>(s[i]);
    for (int b = 0; b < 8; ++b) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

inline uint16_t crc16(const std::string& s, size_t from) {
  uint16_t crc = 0;
  for (size_t i = from; i < s.size(); ++i) {
    crc ^= static_cast<uint16_t>(static_cast<uint8_t>(s[i]) << 8);
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
  }
  return crc;
}

// The sample-rate code of a frame header; 0 takes the rate from the stream information.
inline uint32_t rateCode(uint32_t rate) {
  switch (rate) {
    case 8000: return 4;
    case 16000: return 5;
    case 22050: return 6;
    case 24000: return 7;
    case 32000: return 8;
    case 44100: return 9;
    case 48000: return 10;
    default: return 0;
  }
}

// "fLaC" and the one metadata block, the stream information, for 16-bit samples in blocks of
// `block` frames and no checksum of the samples.
inline void streamHeader(Bits& w, uint32_t block, uint32_t channels, uint32_t rate, uint64_t frames) {
  w.out = "fLaC";
  w.put(1, 1);  // the last metadata block
  w.put(0, 7);  // stream information
  w.put(34, 24);
  w.put(block, 16);
  w.put(block, 16);
  w.put(0, 24);
  w.put(0, 24);
  w.put(rate, 20);
  w.put(channels - 1, 3);
  w.put(15, 5);
  w.put(frames, 36);
  for (int i = 0; i < 16; ++i) w.put(0, 8);
}

// A frame's header, up to its checksum, for `n` frames of 16 bits with the channel assignment
// given; returns where the frame starts, for its trailer.
inline size_t frameHeader(Bits& w, uint32_t number, uint32_t n, uint32_t rate, uint32_t assignment) {
  const size_t start = w.out.size();
  w.put(0x3FFE, 14);
  w.put(0, 1);
  w.put(0, 1);  // fixed block size
  w.put(7, 4);  // block size - 1 in 16 bits after the header
  w.put(rateCode(rate), 4);
  w.put(assignment, 4);
  w.put(4, 3);  // 16 bits per sample
  w.put(0, 1);
  // The frame number in its variable-length form.
  if (number < 0x80) {
    w.put(number, 8);
  } else if (number < 0x800) {
    w.put(0xC0 | number >> 6, 8);
    w.put(0x80 | (number & 0x3F), 8);
  } else {
    w.put(0xE0 | number >> 12, 8);
    w.put(0x80 | ((number >> 6) & 0x3F), 8);
    w.put(0x80 | (number & 0x3F), 8);
  }
  w.put(n - 1, 16);
  w.put(crc8(w.out, start), 8);
  return start;
}

// The padding and checksum that end the frame begun at `start`.
inline void frameEnd(Bits& w, size_t start) {
  w.align();
  w.put(crc16(w.out, start), 16);
}

}  // namespace sdflac
