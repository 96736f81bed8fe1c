// The music writers of the sample set: FLAC in verbatim frames, Standard MIDI Files, and the
// race music's phrase. Kept apart from the generator so that tests build the same files.
#include <cmath>
#include <numbers>

#include "tools/sampledata/sdflac.h"
#include "tools/sampledata/sdmusic.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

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
  sdflac::Bits w;
  sdflac::streamHeader(w, kBlock, channels, rate, frames);
  uint32_t number = 0;
  for (uint64_t at = 0; at < frames; at += kBlock, ++number) {
    const uint32_t n = static_cast<uint32_t>(frames - at < kBlock ? frames - at : kBlock);
    const size_t start = sdflac::frameHeader(w, number, n, rate, channels - 1);  // independent channels
    for (uint32_t c = 0; c < channels; ++c) {
      w.put(0, 1);
      w.put(1, 6);  // verbatim
      w.put(0, 1);
      for (uint32_t i = 0; i < n; ++i) w.put(static_cast<uint16_t>(samples[(at + i) * channels + c]), 16);
    }
    sdflac::frameEnd(w, start);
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
