// The WAVE reader: the chunk walk, the table of good and broken files, and the file-system entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aewave.h"
#include "engine/qvio/qvfs.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Low byte first, as WAVE files store numbers. Bits above the sixteenth are dropped.
void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first: 44100 is 0xAC44 and comes out as 44 AC 00 00.
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A chunk with its declared size (the body's length unless told otherwise) and its pad byte
// (left out, as some writers do, when pad is false).
Bytes chunk(const char* id, const Bytes& body, int64_t declared = -1, bool pad = true) {
  // The id is read as exactly four characters, so short names need their blanks, as in "fmt ".
  Bytes b(id, id + 4);
  // A negative size means the true one. The parameter has 64 bits so that a false size such as
  // 0xFFFFFFF0 stays positive and isn't taken for the default.
  put32(b, declared < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(declared));
  b.insert(b.end(), body.begin(), body.end());
  // The pad byte follows the real length and isn't counted in the size: a body of 3 bytes declares
  // 3 and takes 8 + 3 + 1 = 12.
  if ((body.size() & 1) && pad) b.push_back(0);
  return b;
}

// The defaults agree with each other: one channel of 16 bits is 2 bytes a sample, and 22050 of
// them make 44100 bytes a second.
struct Fmt {
  uint16_t tag = 1, channels = 1;
  uint32_t rate = 22050, bytesPerSec = 44100;
  uint16_t blockAlign = 2, bits = 16;
  int extra = -1;  // u16 extra-byte count after the 16 bytes (none when -1)
  // Kept apart from the count above, so that a test can declare more extra bytes than it writes.
  uint32_t extraBytes = 0;
};
// Gives 16 bytes, or 18 and the extra bytes when there is a count. The fields must stay in this
// order, which is the order in the file.
Bytes fmtBody(const Fmt& f) {
  Bytes b;
  put16(b, f.tag);
  put16(b, f.channels);
  put32(b, f.rate);
  put32(b, f.bytesPerSec);
  put16(b, f.blockAlign);
  put16(b, f.bits);
  if (f.extra >= 0) {
    put16(b, static_cast<uint32_t>(f.extra));
    b.insert(b.end(), f.extraBytes, 0xEE);
  }
  return b;
}

Bytes riff(const std::vector<Bytes>& chunks, const char* form = "WAVE") {
  Bytes b{'R', 'I', 'F', 'F'};
  // The size after "RIFF" covers the four letters of the form and the chunks as they really are,
  // even when a chunk's own size lies.
  size_t total = 4;
  for (const Bytes& c : chunks) total += c.size();
  put32(b, static_cast<uint32_t>(total));
  b.insert(b.end(), form, form + 4);
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  return b;
}

// An even length, so the data chunk needs no pad byte, and values that all differ, so a shifted
// read shows up.
const Bytes kSamples{1, 2, 3, 4, 5, 6};

// The reader over an exact-size heap copy, so that a read past the end is caught by the sanitizer.
int parse(const Bytes& file, aeWaveInfo* info) {
  // An empty file still gets one byte, because malloc(0) may return null; the size passed on stays
  // 0.
  auto* copy = static_cast<uint8_t*>(malloc(file.size() ? file.size() : 1));
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (!file.empty()) memcpy(copy, file.data(), file.size());
  int r = aeParseWave(copy, static_cast<uint32_t>(file.size()), info);
  // The copy is gone before the caller looks at info, so only values held in info itself may be
  // used afterwards.
  free(copy);
  return r;
}

// 50 bytes: 12 of header, 24 of format chunk, 8 of data header and 6 samples, which start at 44.
Bytes canonical() { return riff({chunk("fmt ", fmtBody({})), chunk("data", kSamples)}); }
}  // namespace

TEST(AeRiffWalk, StepsOverPadBytesAndNeverPastTheEnd) {
  Bytes b = chunk("LIST", {9, 9, 9});
  // Two bytes that claim to be 1000. There is no RIFF header here, since the walk starts wherever
  // pos says.
  Bytes d = chunk("data", {7, 7}, 1000);
  b.insert(b.end(), d.begin(), d.end());
  uint32_t pos = 0;
  aeRiffChunk c;
  ASSERT_EQ(aeRiffNextChunk(b.data(), static_cast<uint32_t>(b.size()), &pos, &c), 1);
  EXPECT_EQ(std::string(c.id, 4), "LIST");
  EXPECT_EQ(c.size, 3u);
  EXPECT_EQ(pos, 12u);  // 8 + 3 + the pad byte
  ASSERT_EQ(aeRiffNextChunk(b.data(), static_cast<uint32_t>(b.size()), &pos, &c), 1);
  EXPECT_EQ(std::string(c.id, 4), "data");
  // The offset is that of the body: the chunk starts at 12 and its header takes 8.
  EXPECT_EQ(c.offset, 20u);
  // Of the 22 bytes in the buffer, 2 are left after offset 20, so the size is cut to 2 while
  // declaredSize keeps what the file said.
  EXPECT_EQ(c.size, 2u);
  EXPECT_EQ(c.declaredSize, 1000u);
  EXPECT_TRUE(c.truncated);
  // The walk stops at the end of the buffer and not at 20 + 1000, which is why the next call finds
  // nothing.
  EXPECT_EQ(pos, b.size());
  EXPECT_EQ(aeRiffNextChunk(b.data(), static_cast<uint32_t>(b.size()), &pos, &c), 0);
}

TEST(AeWaveReader, TableOfFiles) {
  // A format body of 16 + 2 + 2 = 20 bytes puts the samples at 12 + 28 + 8 = 48.
  Fmt adpcm;
  adpcm.tag = 2;
  adpcm.extra = 2;
  adpcm.extraBytes = 2;
  // A body of 19 bytes: with its pad byte the samples are at 48, without it at 47.
  Fmt oddExtra = adpcm;
  oddExtra.extra = 1;
  oddExtra.extraBytes = 1;
  Fmt pcm18;
  pcm18.extra = 0;
  // Claims 65535 extra bytes where the body holds 2.
  Fmt lyingExtra = adpcm;
  lyingExtra.extra = 0xFFFF;
  Fmt noAlign, noChannels, noRate, noBytes;
  noAlign.blockAlign = 0;
  noChannels.channels = 0;
  noRate.rate = 0;
  noBytes.bytesPerSec = 0;
  Bytes shortFmt = fmtBody({});
  shortFmt.resize(14);
  Bytes cutInData = canonical();
  cutInData.resize(cutInData.size() - 2);
  Bytes cutInFmt = canonical();
  // Leaves the headers, 12 + 8 bytes, and the first 10 of the 16 format bytes.
  cutInFmt.resize(30);

  // The offset and size count only for files that are accepted; refused ones carry zeros. To work
  // out an offset, add up the chunks before the samples: for "two odd chunks, one padded" that is
  // 12 + 24 + 10 + 11 + 8 = 65. A lying LIST swallows the chunks behind it, so the data after it
  // is not found.
  struct Case {
    const char* name;
    Bytes file;
    int result;
    uint32_t dataOffset, dataSize;
  } cases[] = {
      {"canonical", canonical(), aeWAVE_OK, 44, 6},
      {"extra fmt bytes", riff({chunk("fmt ", fmtBody(adpcm)), chunk("data", kSamples)}), aeWAVE_OK, 48, 6},
      {"odd extra bytes padded", riff({chunk("fmt ", fmtBody(oddExtra)), chunk("data", kSamples)}), aeWAVE_OK, 48, 6},
      {"pcm with a zero extra count", riff({chunk("fmt ", fmtBody(pcm18)), chunk("data", kSamples)}), aeWAVE_OK, 46, 6},
      {"LIST before data", riff({chunk("fmt ", fmtBody({})), chunk("LIST", {1, 2, 3}), chunk("data", kSamples)}), aeWAVE_OK, 56, 6},
      // Odd chunks written without their pad byte are read as well as padded ones.
      {"odd LIST without its pad byte", riff({chunk("fmt ", fmtBody({})), chunk("LIST", {1, 2, 3}, -1, false), chunk("data", kSamples)}), aeWAVE_OK, 55, 6},
      {"odd extra bytes without a pad byte", riff({chunk("fmt ", fmtBody(oddExtra), -1, false), chunk("data", kSamples)}), aeWAVE_OK, 47, 6},
      {"two odd chunks, one padded", riff({chunk("fmt ", fmtBody({})), chunk("LIST", {1}), chunk("junk", {2, 3, 4}, -1, false), chunk("data", kSamples)}), aeWAVE_OK, 65, 6},
      {"fact before fmt", riff({chunk("fact", {0, 0, 0, 0}), chunk("fmt ", fmtBody({})), chunk("data", kSamples)}), aeWAVE_OK, 56, 6},
      {"data cut by the end of the file", cutInData, aeWAVE_OK, 44, 4},
      {"data size lies", riff({chunk("fmt ", fmtBody({})), chunk("data", kSamples, 0x7FFFFFFF)}), aeWAVE_OK, 44, 6},
      {"empty data", riff({chunk("fmt ", fmtBody({})), chunk("data", {})}), aeWAVE_OK, 44, 0},
      {"no data", riff({chunk("fmt ", fmtBody({})), chunk("LIST", {1, 2})}), aeWAVE_NO_DATA, 0, 0},
      {"data only before fmt", riff({chunk("data", kSamples), chunk("fmt ", fmtBody({}))}), aeWAVE_NO_DATA, 0, 0},
      {"LIST size lies", riff({chunk("fmt ", fmtBody({})), chunk("LIST", {1, 2}, 0xFFFFFFF0u), chunk("data", kSamples)}), aeWAVE_NO_DATA, 0, 0},
      {"cut in the format", cutInFmt, aeWAVE_BAD_FILE, 0, 0},
      {"fmt size lies", riff({chunk("fmt ", fmtBody({}), 0xFFFFFFF0u), chunk("data", kSamples)}), aeWAVE_BAD_FILE, 0, 0},
      {"extra count lies", riff({chunk("fmt ", fmtBody(lyingExtra)), chunk("data", kSamples)}), aeWAVE_BAD_FILE, 0, 0},
      {"fmt under 16 bytes", riff({chunk("fmt ", shortFmt), chunk("data", kSamples)}), aeWAVE_BAD_FILE, 0, 0},
      {"zero block align", riff({chunk("fmt ", fmtBody(noAlign)), chunk("data", kSamples)}), aeWAVE_BAD_FILE, 0, 0},
      {"zero channels", riff({chunk("fmt ", fmtBody(noChannels)), chunk("data", kSamples)}), aeWAVE_BAD_FILE, 0, 0},
      {"zero rate", riff({chunk("fmt ", fmtBody(noRate)), chunk("data", kSamples)}), aeWAVE_BAD_FILE, 0, 0},
      {"zero bytes per second", riff({chunk("fmt ", fmtBody(noBytes)), chunk("data", kSamples)}), aeWAVE_BAD_FILE, 0, 0},
      {"no fmt", riff({chunk("data", kSamples)}), aeWAVE_BAD_FILE, 0, 0},
      {"another form", riff({chunk("fmt ", fmtBody({})), chunk("data", kSamples)}, "AVI "), aeWAVE_BAD_FILE, 0, 0},
      {"header only", riff({}), aeWAVE_BAD_FILE, 0, 0},
      {"under 12 bytes", Bytes{'R', 'I', 'F', 'F', 0, 0}, aeWAVE_BAD_FILE, 0, 0},
      {"empty", Bytes{}, aeWAVE_BAD_FILE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    aeWaveInfo info;
    ASSERT_EQ(parse(c.file, &info), c.result);
    if (c.result != aeWAVE_OK) continue;
    EXPECT_EQ(info.dataOffset, c.dataOffset);
    EXPECT_EQ(info.dataSize, c.dataSize);
    // Widened before adding, so that a huge offset and size can't wrap round 32 bits and pass.
    EXPECT_LE(static_cast<size_t>(info.dataOffset) + info.dataSize, c.file.size());
    EXPECT_EQ(memcmp(info.riff, c.file.data(), 12), 0);
  }
}

TEST(AeWaveReader, FormatFieldsAndEveryPrefixOfAFile) {
  Fmt f;
  f.tag = 2;
  f.channels = 2;
  f.rate = 44100;
  f.bytesPerSec = 176400;
  f.blockAlign = 4;
  f.bits = 16;
  f.extra = 4;
  f.extraBytes = 4;
  // 68 bytes: the header's 12, then chunks of 30, 12 and 14. The odd LIST brings a pad byte into
  // the cuts below.
  Bytes file = riff({chunk("fmt ", fmtBody(f)), chunk("LIST", {1, 2, 3}), chunk("data", kSamples)});
  aeWaveInfo info;
  ASSERT_EQ(parse(file, &info), aeWAVE_OK);
  EXPECT_EQ(info.format.formatTag, 2);
  EXPECT_EQ(info.format.channels, 2);
  EXPECT_EQ(info.format.samplesPerSec, 44100u);
  EXPECT_EQ(info.format.avgBytesPerSec, 176400u);
  EXPECT_EQ(info.format.blockAlign, 4);
  EXPECT_EQ(info.format.bitsPerSample, 16);
  // The position right behind the format body, extra bytes included: 42.
  EXPECT_EQ(info.afterFormat, 12u + 8u + 22u);
  // Every cut of the file is read within its bytes, and the data never reaches past the cut.
  for (size_t n = 0; n < file.size(); ++n) {
    Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    // A cut may be refused or accepted; only an accepted one is held to its n bytes.
    int r = parse(cut, &info);
    if (r == aeWAVE_OK) {
      EXPECT_LE(static_cast<size_t>(info.dataOffset) + info.dataSize, n);
    }
  }
}

namespace {
// A fresh data folder per test holding the files the test writes.
class AeWaveFile : public testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps two runs at the same time out of each other's folder.
    dir = testing::TempDir() + "aewave_" + info->name() + "_" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/audio");
    // The variable is set before the test's first file call, and the file system is shut down
    // after it, so that the test starts afresh with its own folder.
    setenv("QENAPPDATA", dir.c_str(), 1);
    qvfsShutdown();
  }
  void TearDown() override {
    // Shut down first, while the files it may have in use still exist.
    qvfsShutdown();
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& name, const Bytes& b) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the test reads it. Binary mode keeps the bytes unchanged.
    std::ofstream(dir + "/audio/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
};
}  // namespace

TEST_F(AeWaveFile, LoadsTheDataInsideTheBlock) {
  write("tone.wav", riff({chunk("fmt ", fmtBody({})), chunk("LIST", {1}), chunk("data", kSamples)}));
  void* block = nullptr;
  uint32_t fileSize = 0, dataSize = 0, after = 0;
  aeWaveFormat fmt{};
  const uint8_t* data = nullptr;
  // The file was written as audio/tone.wav: the lookup has to take backslashes and other letter
  // case.
  ASSERT_EQ(aeLoadWave("AUDIO\\Tone.wav", &block, &fileSize, &dataSize, nullptr, &fmt, &data), 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(fileSize, 60u);
  EXPECT_EQ(dataSize, 6u);
  // The samples are the last 6 of the 60 bytes and lie inside the block, so data must not be used
  // once the block is unloaded.
  EXPECT_EQ(data, static_cast<const uint8_t*>(block) + 60 - 6);
  EXPECT_EQ(memcmp(data, kSamples.data(), 6), 0);
  EXPECT_EQ(fmt.samplesPerSec, 22050u);
  EXPECT_EQ(qvfsUnloadAddr(block), 1);

  uint8_t header[12];
  ASSERT_EQ(aeReadWaveHeader("audio\\tone.wav", &block, &fileSize, &fmt, header, &after), 0);
  EXPECT_EQ(memcmp(header, "RIFF", 4), 0);
  EXPECT_EQ(memcmp(header + 8, "WAVE", 4), 0);
  // 12 + 8 + 16: the header reader reports where the format ends and leaves the chunks behind it
  // to the caller.
  EXPECT_EQ(after, 36u);
  EXPECT_EQ(qvfsUnloadAddr(block), 1);
}

TEST_F(AeWaveFile, RefusedFilesAreFatalWithTheirPath) {
  write("bad.wav", riff({chunk("fmt ", fmtBody({})), chunk("data", kSamples)}, "AVI "));
  write("nodata.wav", riff({chunk("fmt ", fmtBody({}))}));
  void* block = nullptr;
  const uint8_t* data = nullptr;
  // EXPECT_EXIT runs the call in a child process, so the exit doesn't end the test. The text is a
  // regular expression: four backslashes in the source match one in the path.
  EXPECT_EXIT(aeLoadWave("audio\\missing.wav", &block, nullptr, nullptr, nullptr, nullptr, &data),
              testing::ExitedWithCode(255), "Fatal Error : Error reading audio\\\\missing.wav\n");
  EXPECT_EXIT(aeReadWaveHeader("audio\\bad.wav", &block, nullptr, nullptr, nullptr, nullptr),
              testing::ExitedWithCode(255), "Fatal Error : Error reading audio\\\\bad.wav\n");
  // A file with a good format but no samples has a message of its own, unlike the missing file and
  // the wrong form above.
  EXPECT_EXIT(aeLoadWave("audio\\nodata.wav", &block, nullptr, nullptr, nullptr, nullptr, &data),
              testing::ExitedWithCode(255), "Fatal Error : Can't find data chunk in audio\\\\nodata.wav\n");
}
