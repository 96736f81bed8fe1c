// The decoder reads our FLAC writer's files and WAVE files back sample for sample to their
// length, rewinds, and refuses bytes that are no sound file without a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/media/plav.h"
#include "platform/media/plmedia.h"
#include "tests/support/mem_file.h"
#include "tools/sampledata/sdmusic.h"

namespace {

using MemFile = testmem::MemFile<std::string, PlMediaIo>;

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

// The file opens, says its format, and gives the same samples before and after a rewind.
void expectDecodes(const std::string& file, const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate) {
  MemFile f;
  f.bytes = file;
  int r = -1;
  PlMedia* m = plmediaOpen(&f.io, &r);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(r, PLMEDIA_OK);
  PlMediaFormat fmt{};
  plmediaFormat(m, &fmt);
  EXPECT_EQ(fmt.rate, rate);
  EXPECT_EQ(fmt.channels, channels);
  EXPECT_EQ(fmt.frames, samples.size() / channels);
  EXPECT_EQ(decodeAll(m, channels), samples);
  EXPECT_EQ(plmediaRewind(m), PLMEDIA_OK);
  EXPECT_EQ(decodeAll(m, channels), samples);
  plmediaClose(m);
}

// A WAVE file of any format tag and sample size, with an optional chunk before the samples and a
// data size that may claim more bytes than follow.
std::string waveOf(const std::string& samples, uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits,
                   const std::string& extra = "", uint32_t fmtBytes = 16, int64_t dataSize = -1) {
  std::string body = "WAVEfmt ";
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) body += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&](uint32_t v) { body += static_cast<char>(v); body += static_cast<char>(v >> 8); };
  u32(fmtBytes);
  u16(tag);
  u16(channels);
  u32(rate);
  u32(rate * channels * bits / 8);
  u16(channels * bits / 8);
  u16(bits);
  body += std::string(fmtBytes - 16, '\0');
  body += extra;
  body += "data";
  u32(dataSize < 0 ? static_cast<uint32_t>(samples.size()) : static_cast<uint32_t>(dataSize));
  body += samples;
  std::string out = "RIFF";
  for (int i = 0; i < 4; ++i) out += static_cast<char>(body.size() >> (8 * i));
  return out + body;
}

std::string le16s(const std::vector<int16_t>& s) {
  std::string out;
  for (int16_t v : s) {
    out += static_cast<char>(static_cast<uint16_t>(v));
    out += static_cast<char>(static_cast<uint16_t>(v) >> 8);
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
    expectDecodes(c.file, c.samples, c.channels, c.rate);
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
               {"the head of a FLAC file", flac.substr(0, 30)},
               {"a FLAC file cut in its middle", flac.substr(0, flac.size() / 2)},
               {"a WAVE head and no samples", waveOf("", 1, 2, 22050, 16)},
               {"a WAVE with no format chunk", std::string("RIFF\x10\0\0\0WAVEdata\x04\0\0\0abcd", 24)},
               {"a WAVE chunk size past the end", waveOf("abcd", 1, 1, 8000, 16, std::string("junk\xff\xff\xff\x7f", 8))}};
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

// The direct reader's cases beside the decoder's: the samples of the other sample sizes, chunks it
// must step over, a file shorter than its header says, and formats it hands on to the decoder.
TEST(PlMedia, ReadsWaveVariantsToTheSamplesTheyHold) {
  const std::vector<int16_t> s16 = {0, 1, -1, 32767, -32768, 1234, -4321, 77};
  const std::string u8bytes = {'\x00', '\x7f', '\x80', '\x81', '\xff'};
  const std::vector<int16_t> u8as16 = {-32768, -256, 0, 256, 32512};
  const std::string list = std::string("LIST\x05\0\0\0abcde", 13) + '\0';  // odd size: one pad byte
  std::string floats;
  for (float v : {0.5f, -0.25f, 0.0f, 1.0f}) floats.append(reinterpret_cast<const char*>(&v), 4);
  const struct {
    const char* what;
    std::string file;
    std::vector<int16_t> samples;
    uint32_t channels, rate;
  } cases[] = {
      {"8-bit mono", waveOf(u8bytes, 1, 1, 8000, 8), u8as16, 1, 8000},
      {"16-bit stereo, an 18-byte format and a list chunk", waveOf(le16s(s16), 1, 2, 22050, 16, list, 18), s16, 2, 22050},
      {"data size past the end of the file", waveOf(le16s(s16), 1, 1, 11025, 16, "", 16, 1000), s16, 1, 11025},
      {"odd byte after the last whole frame", waveOf(le16s(s16) + "x", 1, 2, 11025, 16), s16, 2, 11025},
      {"32-bit float, through the decoder", waveOf(floats, 3, 1, 8000, 32), {16384, -8192, 0, 32767}, 1, 8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectDecodes(c.file, c.samples, c.channels, c.rate);
  }
}

// Stands in for the library's layout copy, which uninitialises its destination first (and so
// frees a custom layout's map): counts the copies into a destination that was not zeroed, whose
// stack bytes would be taken for a layout, and zeroes it before handing on.
decltype(&::av_channel_layout_copy) g_realLayoutCopy = nullptr;
int g_layoutCopies = 0, g_dirtyLayoutCopies = 0;
int checkedLayoutCopy(AVChannelLayout* dst, const AVChannelLayout* src) {
  ++g_layoutCopies;
  const AVChannelLayout zero{};
  if (std::memcmp(dst, &zero, sizeof zero) != 0) ++g_dirtyLayoutCopies;
  *dst = zero;
  return g_realLayoutCopy(dst, src);
}

// A WAVE_FORMAT_EXTENSIBLE file of 16-bit samples with a speaker mask: the decoder hands its
// channel layout over, to be copied.
std::string extensibleWave(const std::vector<int16_t>& s, uint32_t channels, uint32_t rate, uint32_t mask) {
  std::string ext;
  auto put = [&](uint32_t v, int bytes) { for (int i = 0; i < bytes; ++i) ext += static_cast<char>(v >> (8 * i)); };
  put(22, 2);     // extension size
  put(16, 2);     // valid bits
  put(mask, 4);
  put(1, 4);      // the PCM sub-format's GUID
  put(0x00100000, 4);
  put(0xAA000080, 4);
  put(0x719B3800, 4);
  std::string file = waveOf(le16s(s), 0xFFFE, channels, rate, 16, "", 40);
  return file.replace(12 + 8 + 16, 24, ext);
}

TEST(PlMedia, CopiesAFilesChannelLayoutIntoAZeroedLayout) {
  const std::vector<int16_t> s = {0, 1, -1, 32767, -32768, 1234, -4321, 77};
  ASSERT_NE(plav(), nullptr);
  // The table is the loader's own, writable record: the test swaps one entry for the run.
  PlAv* table = const_cast<PlAv*>(plav());
  g_realLayoutCopy = table->av_channel_layout_copy;
  table->av_channel_layout_copy = checkedLayoutCopy;
  expectDecodes(extensibleWave(s, 2, 22050, 0x3), s, 2, 22050);
  table->av_channel_layout_copy = g_realLayoutCopy;
  EXPECT_GE(g_layoutCopies, 1) << "a speaker mask gives the decoder a layout of its own to copy";
  EXPECT_EQ(g_dirtyLayoutCopies, 0);
}

}  // namespace
