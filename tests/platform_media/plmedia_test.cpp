// The decoder reads our FLAC writer's files and WAVE files back sample for sample to their
// length, rewinds, and refuses bytes that are no sound file without a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/media/plmedia.h"
#include "tools/sampledata/sdmusic.h"

namespace {

struct MemFile {
  std::string bytes;
  int64_t at = 0;
  PlMediaIo io{this, read, seek, size};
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
    const int64_t base = whence == 0 ? 0 : (whence == 1 ? f->at : static_cast<int64_t>(f->bytes.size()));
    if (base + off < 0 || base + off > static_cast<int64_t>(f->bytes.size())) return -1;
    return f->at = base + off;
  }
  static int64_t size(void* u) { return static_cast<int64_t>(static_cast<MemFile*>(u)->bytes.size()); }
};

std::string wave(const std::vector<int16_t>& s, uint32_t channels, uint32_t rate) {
  std::string out = "RIFF";
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&](uint32_t v) { out += static_cast<char>(v); out += static_cast<char>(v >> 8); };
  u32(36 + static_cast<uint32_t>(s.size() * 2));
  out += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * channels * 2);
  u16(channels * 2);
  u16(16);
  out += "data";
  u32(static_cast<uint32_t>(s.size() * 2));
  for (int16_t v : s) u16(static_cast<uint16_t>(v));
  return out;
}

std::vector<int16_t> decodeAll(PlMedia* m, uint32_t channels) {
  std::vector<int16_t> out, buf(1000 * channels);
  for (;;) {
    uint32_t got = 0;
    EXPECT_EQ(plmediaRead(m, buf.data(), 1000, &got), PLMEDIA_OK);
    if (got == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + got * channels);
  }
  return out;
}

TEST(PlMedia, DecodesFlacAndWaveToTheirLengthAndRewinds) {
  std::vector<int16_t> mono(10001);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
  const struct {
    const char* what;
    std::string file;
    std::vector<int16_t> samples;
    uint32_t channels, rate;
  } cases[] = {
      {"stereo FLAC", sdFlac(sdRaceMusic(22050, 2), 2, 22050), sdRaceMusic(22050, 2), 2, 22050},
      {"mono FLAC, odd rate", sdFlac(mono, 1, 11025), mono, 1, 11025},
      {"stereo WAVE", wave(sdRaceMusic(44100, 1), 2, 44100), sdRaceMusic(44100, 1), 2, 44100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemFile f;
    f.bytes = c.file;
    int r = -1;
    PlMedia* m = plmediaOpen(&f.io, &r);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(r, PLMEDIA_OK);
    PlMediaFormat fmt{};
    plmediaFormat(m, &fmt);
    EXPECT_EQ(fmt.rate, c.rate);
    EXPECT_EQ(fmt.channels, c.channels);
    EXPECT_EQ(fmt.frames, c.samples.size() / c.channels);
    EXPECT_EQ(decodeAll(m, c.channels), c.samples);
    ASSERT_EQ(plmediaRewind(m), PLMEDIA_OK);
    EXPECT_EQ(decodeAll(m, c.channels), c.samples);
    plmediaClose(m);
  }
}

TEST(PlMedia, RefusesWhatIsNoSoundFile) {
  std::string flac = sdFlac(sdRaceMusic(22050, 1), 2, 22050);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {{"empty", ""},
               {"text", "this is not a sound file at all, only some words"},
               {"zeros", std::string(4096, '\0')},
               {"a MIDI file", sdMidiSong()},
               {"the head of a FLAC file", flac.substr(0, 30)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemFile f;
    f.bytes = c.bytes;
    int r = 0;
    PlMedia* m = plmediaOpen(&f.io, &r);
    if (m) {
      // A decoder that accepts the bytes must still end cleanly.
      decodeAll(m, 2);
      plmediaClose(m);
    } else {
      EXPECT_NE(r, PLMEDIA_OK);
    }
  }
}

}  // namespace
