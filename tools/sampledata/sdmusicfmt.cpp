// The music writers of the sample set: FLAC in verbatim frames, Standard MIDI Files, and the
// race music's phrase. Kept apart from the generator so that tests build the same files.
#include <cmath>
#include <numbers>

#include "tools/sampledata/sdmusic.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Bits written most significant first.
struct BitWriter {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  void put(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc = acc << 1 | static_cast<uint32_t>((value >> i) & 1u);
      if (++bits == 8) {
        out += static_cast<char>(acc);
        acc = 0;
        bits = 0;
      }
    }
  }
  void align() {
    while (bits) put(0, 1);
  }
};

uint8_t crc8(const std::string& s, size_t from) {
  uint8_t crc = 0;
  for (size_t i = from; i < s.size(); ++i) {
    crc ^= static_cast<uint8_t>(s[i]);
    for (int b = 0; b < 8; ++b) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

uint16_t crc16(const std::string& s, size_t from) {
  uint16_t crc = 0;
  for (size_t i = from; i < s.size(); ++i) {
    crc ^= static_cast<uint16_t>(static_cast<uint8_t>(s[i]) << 8);
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
  }
  return crc;
}

// The frame number in the variable-length form frame headers use.
void putFrameNumber(BitWriter& w, uint32_t n) {
  if (n < 0x80) {
    w.put(n, 8);
  } else if (n < 0x800) {
    w.put(0xC0 | n >> 6, 8);
    w.put(0x80 | (n & 0x3F), 8);
  } else {
    w.put(0xE0 | n >> 12, 8);
    w.put(0x80 | ((n >> 6) & 0x3F), 8);
    w.put(0x80 | (n & 0x3F), 8);
  }
}

uint32_t rateCode(uint32_t rate) {
  switch (rate) {
    case 8000: return 4;
    case 16000: return 5;
    case 22050: return 6;
    case 24000: return 7;
    case 32000: return 8;
    case 44100: return 9;
    case 48000: return 10;
    default: return 0;  // from the stream information
  }
}

void varLen(std::string& out, uint32_t v) {
  uint8_t bytes[5];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n--) out += static_cast<char>(bytes[n] | (n ? 0x80 : 0));
}

}  // namespace

std::string sdFlac(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate) {
  constexpr uint32_t kBlock = 4096;
  const uint64_t frames = samples.size() / channels;
  BitWriter w;
  w.out = "fLaC";
  w.put(1, 1);  // the last metadata block
  w.put(0, 7);  // stream information
  w.put(34, 24);
  w.put(kBlock, 16);
  w.put(kBlock, 16);
  w.put(0, 24);
  w.put(0, 24);
  w.put(rate, 20);
  w.put(channels - 1, 3);
  w.put(15, 5);
  w.put(frames, 36);
  for (int i = 0; i < 16; ++i) w.put(0, 8);  // no checksum of the samples
  uint32_t number = 0;
  for (uint64_t at = 0; at < frames; at += kBlock, ++number) {
    const uint32_t n = static_cast<uint32_t>(frames - at < kBlock ? frames - at : kBlock);
    const size_t start = w.out.size();
    w.put(0x3FFE, 14);
    w.put(0, 1);
    w.put(0, 1);  // fixed block size
    w.put(7, 4);  // block size - 1 in 16 bits after the header
    w.put(rateCode(rate), 4);
    w.put(channels - 1, 4);  // independent channels
    w.put(4, 3);             // 16 bits per sample
    w.put(0, 1);
    putFrameNumber(w, number);
    w.put(n - 1, 16);
    w.put(crc8(w.out, start), 8);
    for (uint32_t c = 0; c < channels; ++c) {
      w.put(0, 1);
      w.put(1, 6);  // verbatim
      w.put(0, 1);
      for (uint32_t i = 0; i < n; ++i) w.put(static_cast<uint16_t>(samples[(at + i) * channels + c]), 16);
    }
    w.align();
    w.put(crc16(w.out, start), 16);
  }
  return w.out;
}

std::string sdMidiSong() {
  constexpr uint32_t kBeat = 480;
  std::string track;
  auto event = [&](uint32_t delta, std::initializer_list<int> bytes) {
    varLen(track, delta);
    for (int b : bytes) track += static_cast<char>(b);
  };
  event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 120 beats a minute
  event(0, {0xC0, 0});                              // melody: piano
  event(0, {0xC1, 33});                             // bass: fingered bass
  const int melody[] = {60, 64, 67, 72, 67, 64, 62, 65, 69, 74, 69, 65, 60, 64, 67, 60};
  const int bass[] = {36, 36, 38, 38, 41, 41, 43, 43};
  for (int i = 0; i < 16; ++i) {
    // Each beat: a melody note, a bass note on every second beat, the kick or snare and a hat.
    event(0, {0x90, melody[i], 96});
    if (i % 2 == 0) event(0, {0x91, bass[i / 2], 100});
    event(0, {0x99, i % 2 ? 38 : 36, 110});
    event(0, {0x99, 42, 80});
    event(kBeat, {0x80, melody[i], 0});
    if (i % 2 == 1) event(0, {0x81, bass[i / 2], 0});
    event(0, {0x89, i % 2 ? 38 : 36, 0});
    event(0, {0x89, 42, 0});
  }
  event(0, {0xFF, 0x2F, 0x00});
  std::string out = "MThd";
  auto be32 = [&](uint32_t v) { for (int i = 3; i >= 0; --i) out += static_cast<char>(v >> (8 * i)); };
  auto be16 = [&](uint32_t v) { out += static_cast<char>(v >> 8); out += static_cast<char>(v); };
  be32(6);
  be16(0);
  be16(1);
  be16(kBeat);
  out += "MTrk";
  be32(static_cast<uint32_t>(track.size()));
  out += track;
  return out;
}

std::vector<int16_t> sdRaceMusic(uint32_t rate, uint32_t seconds) {
  // A driving arpeggio over a low fifth; each side leads in turn.
  const double notes[] = {330.0, 392.0, 494.0, 587.3};
  const size_t frames = static_cast<size_t>(rate) * seconds;
  std::vector<int16_t> s(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const int step = static_cast<int>(t * 8) % 4;
    const double env = 1.0 - std::fmod(t * 8, 1.0) * 0.7;
    const double lead = 0.25 * env * std::sin(kTwoPi * notes[step] * t);
    const double low = 0.15 * std::sin(kTwoPi * 82.4 * t) + 0.1 * std::sin(kTwoPi * 123.5 * t);
    const double side = step % 2 ? 0.7 : 0.3;
    s[i * 2] = static_cast<int16_t>(std::lround((lead * side + low) * 32000.0));
    s[i * 2 + 1] = static_cast<int16_t>(std::lround((lead * (1 - side) + low) * 32000.0));
  }
  return s;
}
