// The decoder plays our own clips to their end with the colours they were made of, seeks to a
// picture by time, and ends a truncated or foreign clip with an error, never a crash.
#include "platform/video/plvideo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/media/plmedia.h"
#include "tests/support/mem_file.h"

namespace {

using MemFile = testmem::MemFile<std::vector<uint8_t>, PlVideoIo>;

constexpr int kW = 64, kH = 48, kFps = 25, kFrames = 50;

constexpr int kRate = 22050;

// A 440 Hz tone as long as the pictures.
std::vector<int16_t> tone() {
  std::vector<int16_t> s(static_cast<size_t>(kRate) * kFrames / kFps);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(8000.0 * std::sin(6.2831853 * 440.0 * static_cast<double>(i) / kRate));
  return s;
}

// Picture i is a flat grey of level 20 + 4 i: its time can be read back from any pixel. With
// sound, the pictures and a tone share one program stream.
std::vector<uint8_t> makeClip(bool withSound = false) {
  std::vector<std::vector<uint8_t>> frames(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    frames[i].assign(static_cast<size_t>(kW) * kH * 4, 255);
    for (size_t p = 0; p < frames[i].size(); p += 4)
      frames[i][p] = frames[i][p + 1] = frames[i][p + 2] = static_cast<uint8_t>(20 + 4 * i);
  }
  std::vector<uint8_t> out;
  if (withSound) {
    const std::vector<int16_t> samples = tone();
    EXPECT_TRUE(
        plvideoEncodeWithSound(frames, kW, kH, kFps, PlVideoSound{samples.data(), samples.size(), kRate}, &out));
  } else {
    EXPECT_TRUE(plvideoEncode(frames, kW, kH, kFps, &out));
  }
  return out;
}

int levelOf(const std::vector<uint8_t>& px) { return px[(kH / 2 * kW + kW / 2) * 4 + 1]; }

TEST(PlVideo, PlaysToItsEndWithTheColoursAndTimesItWasMadeOf) {
  for (bool withSound : {false, true}) {
    SCOPED_TRACE(withSound);
    MemFile f;
    f.bytes = makeClip(withSound);
    int result = -1;
    PlVideo* v = plvideoOpen(&f.io, &result);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(result, PLVIDEO_OK);
    EXPECT_EQ(plvideoWidth(v), kW);
    EXPECT_EQ(plvideoHeight(v), kH);
    std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
    int n = 0;
    double t = -1;
    while (plvideoNext(v, px.data(), &t) == PLVIDEO_OK) {
      EXPECT_NEAR(t, n / static_cast<double>(kFps), 1e-6) << n;
      EXPECT_NEAR(levelOf(px), 20 + 4 * n, 6) << n;
      EXPECT_EQ(px[3], 255);
      ++n;
    }
    EXPECT_EQ(n, kFrames);
    EXPECT_EQ(plvideoNext(v, px.data(), &t), PLVIDEO_END);
    EXPECT_DOUBLE_EQ(plvideoRate(v), kFps);
    plvideoClose(v);
  }
}

// The sound track comes out of the sound decoder whole, from the same stream the pictures play
// from; a clip of pictures only has no sound to open.
TEST(PlVideo, TheSoundTrackDecodesBesideThePictures) {
  const std::vector<int16_t> samples = tone();
  for (bool withSound : {true, false}) {
    SCOPED_TRACE(withSound);
    MemFile f;
    f.bytes = makeClip(withSound);
    PlMediaIo io{&f, MemFile::read, MemFile::seek, MemFile::size};
    int result = -1;
    PlMedia* m = plmediaOpen(&io, &result);
    if (!withSound) {
      EXPECT_EQ(m, nullptr);
      EXPECT_EQ(result, PLMEDIA_ERR_FORMAT);
      continue;
    }
    ASSERT_NE(m, nullptr);
    PlMediaFormat fmt{};
    plmediaFormat(m, &fmt);
    EXPECT_EQ(fmt.rate, static_cast<uint32_t>(kRate));
    EXPECT_EQ(fmt.channels, 1u);
    std::vector<int16_t> got(samples.size() * 2);
    uint32_t n = 0;
    ASSERT_EQ(plmediaRead(m, got.data(), static_cast<uint32_t>(got.size()), &n), PLMEDIA_OK);
    // Whole frames of 1152 samples, the last padded, and the codec's own delay at the start.
    EXPECT_GE(n, samples.size());
    EXPECT_LE(n, samples.size() + 3 * 1152);
    double energy = 0;
    for (uint32_t i = 2000; i < 4000; ++i) energy += static_cast<double>(got[i]) * got[i];
    EXPECT_GT(std::sqrt(energy / 2000), 3000.0);  // the tone's RMS is about 5,700
    plmediaClose(m);
  }
}

TEST(PlVideo, SeeksToThePictureAtATime) {
  MemFile f;
  f.bytes = makeClip();
  PlVideo* v = plvideoOpen(&f.io, nullptr);
  ASSERT_NE(v, nullptr);
  std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
  struct Case {
    double seconds;
    int picture;
  } cases[] = {{1.0, 25}, {0.0, 0}, {0.4, 10}, {1.96, 49}};
  for (const Case& c : cases) {
    ASSERT_EQ(plvideoSeek(v, c.seconds), PLVIDEO_OK) << c.seconds;
    double t = -1;
    ASSERT_EQ(plvideoNext(v, px.data(), &t), PLVIDEO_OK) << c.seconds;
    EXPECT_NEAR(t, c.picture / static_cast<double>(kFps), 1e-6) << c.seconds;
    EXPECT_NEAR(levelOf(px), 20 + 4 * c.picture, 6) << c.seconds;
  }
  // Past the end: nothing more to show.
  ASSERT_EQ(plvideoSeek(v, 60.0), PLVIDEO_OK);
  EXPECT_EQ(plvideoNext(v, px.data(), nullptr), PLVIDEO_END);
  plvideoClose(v);
}

TEST(PlVideo, TruncatedOrForeignDataEndsWithoutACrash) {
  for (bool withSound : {false, true}) {
    SCOPED_TRACE(withSound);
    const std::vector<uint8_t> clip = makeClip(withSound);
    ASSERT_GT(clip.size(), 64u);
    // Just before the sequence end code the pictures are surely cut, wherever the program stream
    // put its sound.
    size_t endCode = 0;
    for (size_t i = 0; i + 4 <= clip.size(); ++i)
      if (clip[i] == 0 && clip[i + 1] == 0 && clip[i + 2] == 1 && clip[i + 3] == 0xB7) endCode = i;
    ASSERT_GT(endCode, 0u);
    struct Case {
      const char* what;
      size_t keep;
      bool garbage;
    } cases[] = {{"no bytes", 0, false},
                 {"a header only", 16, false},
                 {"before its end code", endCode, false},
                 {"half", withSound ? endCode : clip.size() / 2, false},
                 {"noise", 4096, true}};
    for (const Case& c : cases) {
      MemFile f;
      f.bytes.assign(clip.begin(), clip.begin() + static_cast<long>(c.keep));
      if (c.garbage) {
        f.bytes.resize(c.keep);
        uint32_t s = 12345;
        for (uint8_t& b : f.bytes) b = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 24);
      }
      int result = -1;
      PlVideo* v = plvideoOpen(&f.io, &result);
      if (!v) {
        EXPECT_NE(result, PLVIDEO_OK) << c.what;
        continue;
      }
      std::vector<uint8_t> px(static_cast<size_t>(plvideoWidth(v)) * plvideoHeight(v) * 4);
      int n = 0, r;
      while ((r = plvideoNext(v, px.data(), nullptr)) == PLVIDEO_OK) ++n;
      EXPECT_LE(n, kFrames) << c.what;
      EXPECT_NE(r, PLVIDEO_OK) << c.what;
      if (!c.garbage && c.keep > 16) {
        EXPECT_EQ(r, PLVIDEO_ERR_DECODE) << c.what;  // cut, not ended
      }
      plvideoClose(v);
    }
  }
}

}  // namespace
