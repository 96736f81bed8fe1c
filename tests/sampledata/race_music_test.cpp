// The sample set's race music: four tunes of their own, each over two minutes and never one short
// pattern over again, and the compressing FLAC writer that keeps them, whose files the game's
// decoder reads back sample for sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/plmedia.h"
#include "tools/sampledata/sdracetunes.h"

namespace {

constexpr uint32_t kRate = 22050;

struct Mem {
  const std::string* bytes;
  int64_t at;
};
int memRead(void* u, uint8_t* out, int n) {
  Mem* m = static_cast<Mem*>(u);
  const int64_t left = static_cast<int64_t>(m->bytes->size()) - m->at;
  const int got = static_cast<int>(left < n ? left : n);
  if (got <= 0) return 0;
  std::memcpy(out, m->bytes->data() + m->at, static_cast<size_t>(got));
  m->at += got;
  return got;
}
int64_t memSeek(void* u, int64_t off, int whence) {
  Mem* m = static_cast<Mem*>(u);
  const int64_t base = whence == 0 ? 0 : (whence == 1 ? m->at : static_cast<int64_t>(m->bytes->size()));
  if (base + off < 0 || base + off > static_cast<int64_t>(m->bytes->size())) return -1;
  return m->at = base + off;
}
int64_t memSize(void* u) { return static_cast<int64_t>(static_cast<Mem*>(u)->bytes->size()); }

// The file decoded to its end, with its format.
std::vector<int16_t> decode(const std::string& file, PlMediaFormat* format) {
  Mem mem{&file, 0};
  const PlMediaIo io{&mem, memRead, memSeek, memSize};
  int r = 0;
  PlMedia* m = plmediaOpen(&io, &r);
  if (!m) return {};
  plmediaFormat(m, format);
  std::vector<int16_t> out, buf(4096 * 2);
  for (;;) {
    uint32_t got = 0;
    if (plmediaRead(m, buf.data(), 4096, &got) != PLMEDIA_OK || got == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + got * format->channels);
  }
  plmediaClose(m);
  return out;
}

// The loudness of a stretch of interleaved stereo, in 0..1.
double rms(const std::vector<int16_t>& s, double from, double to) {
  double sum = 0;
  const size_t a = static_cast<size_t>(from * kRate) * 2, b = static_cast<size_t>(to * kRate) * 2;
  for (size_t i = a; i < b && i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(b - a)) / 32768.0;
}

TEST(RaceMusic, FourTunesOverTwoMinutesThatNeverRepeatAShortPattern) {
  std::vector<std::vector<int16_t>> tunes;
  for (int t = 0; t < kSdRaceTunes; ++t) {
    SCOPED_TRACE(t);
    tunes.push_back(sdRaceTune(t, kRate));
    const std::vector<int16_t>& s = tunes.back();
    const double seconds = static_cast<double>(s.size()) / 2 / kRate;
    EXPECT_GT(seconds, 120.0);
    EXPECT_LT(seconds, 180.0);
    // Heard all through: no stretch of ten seconds is near silence but the fade at the end.
    for (double at = 0; at + 10 < seconds - 3; at += 10) EXPECT_GT(rms(s, at, at + 10), 0.02) << at;
    EXPECT_LT(rms(s, seconds - 0.05, seconds), 0.01);
    // Not one pattern over again: twenty seconds never come back sample for sample.
    const size_t span = 20 * kRate * 2;
    for (size_t at = span; at + span <= s.size(); at += span)
      EXPECT_NE(std::memcmp(s.data(), s.data() + at, span * sizeof(int16_t)), 0) << at;
    // The two sides differ (the voices are spread).
    double side = 0;
    for (size_t i = 0; i < s.size(); i += 2) side += std::abs(s[i] - s[i + 1]);
    EXPECT_GT(side / (s.size() / 2), 50.0);
  }
  for (int a = 0; a < kSdRaceTunes; ++a)
    for (int b = a + 1; b < kSdRaceTunes; ++b) EXPECT_NE(tunes[a], tunes[b]) << a << " " << b;
  EXPECT_EQ(sdRaceTune(1, kRate), tunes[1]);
}

// Stereo coded as left and right or as mid and side, silent blocks, samples with low bits clear,
// a short last block, mono and noise: the decoder gives back every sample.
TEST(RaceMusic, ThePackedFlacFilesDecodeToTheSameSamples) {
  uint32_t noise = 1;
  auto next = [&] {
    noise = noise * 1664525u + 1013904223u;
    return static_cast<int16_t>(noise >> 16);
  };
  struct Case {
    const char* what;
    uint32_t channels;
    std::vector<int16_t> samples;
  };
  std::vector<Case> cases;
  {
    std::vector<int16_t> s(4096 * 3 * 2 + 2 * 777);
    for (size_t i = 0; i < s.size() / 2; ++i) {
      s[2 * i] = static_cast<int16_t>(12000 * std::sin(i * 0.05));
      s[2 * i + 1] = static_cast<int16_t>(11000 * std::sin(i * 0.05 + 0.1));
    }
    cases.push_back({"close sides", 2, s});
    for (size_t i = 0; i < s.size() / 2; ++i) s[2 * i + 1] = next();
    cases.push_back({"one side noise", 2, s});
    std::vector<int16_t> quiet(4096 * 2 * 2, 0);
    for (size_t i = 4096 * 2; i < quiet.size(); ++i) quiet[i] = static_cast<int16_t>((i % 64 - 32) * 16);
    cases.push_back({"silent block, low bits clear", 2, quiet});
    std::vector<int16_t> mono(5000);
    for (int16_t& v : mono) v = next();
    cases.push_back({"mono noise", 1, mono});
    cases.push_back({"extremes", 1, std::vector<int16_t>{32767, -32768, 32767, -32768, 0, -1, 1}});
  }
  cases.push_back({"a race tune", 2, sdRaceTune(2, kRate)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = sdFlacPacked(c.samples, c.channels, kRate);
    PlMediaFormat f{};
    const std::vector<int16_t> back = decode(file, &f);
    EXPECT_EQ(f.rate, kRate);
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(f.frames, c.samples.size() / c.channels);
    EXPECT_TRUE(back == c.samples);
  }
  // Music takes well under half its raw size.
  const std::string tune = sdFlacPacked(cases.back().samples, 2, kRate);
  EXPECT_LT(tune.size(), cases.back().samples.size() * 2 / 2);
}

}  // namespace
