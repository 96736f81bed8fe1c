// A clip in the data folder plays to its end, loops, pauses, seeks and stops; the blit
// rectangles follow the percentages; names outside the data folder and cut clips are refused or
// end with a trace, never a crash.
#include "engine/qvfmv/qvfmv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvio/qvfs.h"
#include "engine/qvtexture/bltmgr.h"
#include "platform/sound/plsnd.h"
#include "platform/video/plvideo.h"
#include "tests/support/data_folder.h"
#include "tools/xfsar/xfsar.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 64, kH = 48, kFps = 25, kFrames = 50;

constexpr int kRate = 22050;

// Picture i is a grey of level 20 + 4 i; with sound, a 440 Hz tone as long as the pictures.
std::vector<uint8_t> makeClip(bool withSound = false) {
  std::vector<std::vector<uint8_t>> frames(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    frames[i].assign(static_cast<size_t>(kW) * kH * 4, 255);
    for (size_t p = 0; p < frames[i].size(); p += 4)
      frames[i][p] = frames[i][p + 1] = frames[i][p + 2] = static_cast<uint8_t>(20 + 4 * i);
  }
  std::vector<uint8_t> out;
  if (!withSound) {
    EXPECT_TRUE(plvideoEncode(frames, kW, kH, kFps, &out));
    return out;
  }
  std::vector<int16_t> tone(static_cast<size_t>(kRate) * kFrames / kFps);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(8000.0 * std::sin(6.2831853 * 440.0 * static_cast<double>(i) / kRate));
  EXPECT_TRUE(plvideoEncodeWithSound(frames, kW, kH, kFps, PlVideoSound{tone.data(), tone.size(), kRate}, &out));
  return out;
}

class Fmv : public testing::Test {
 protected:
  std::string base;
  std::vector<uint8_t> clip = makeClip();
  void SetUp() override {
    base = testing::TempDir() + "qvfmv_" + std::to_string(getpid());
    datafolder::open(base);
    write("intro.mpg", clip);
    std::vector<uint8_t> half(clip.begin(), clip.begin() + static_cast<long>(clip.size() / 2));
    write("cut.mpg", half);
    write("tone.mpg", makeClip(true));
  }
  void TearDown() override {
    qvfsShutdown();
    fs::remove_all(base);
  }
  void write(const std::string& name, const std::vector<uint8_t>& b) {
    std::ofstream(base + "/data/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  static FMVDESC desc(const char* name, int loop) {
    FMVDESC d{};
    snprintf(d.fileName, sizeof d.fileName, "%s", name);
    d.loop = loop;
    d.dest[2] = d.dest[3] = d.source[2] = d.source[3] = 100.0f;
    return d;
  }
  static int level(const FMV* f) {
    return static_cast<const uint8_t*>(f->surface->pixels)[(kH / 2 * kW + kW / 2) * 4 + 1];
  }
  static int picture(const FMV* f) { return (level(f) - 20 + 2) / 4; }
};

TEST(IVec3, AddAndScaleByComponentWrappingIn32Bits) {
  struct Case {
    int32_t a[3], b[3], factor, sum[3], scaled[3];
  } cases[] = {
      {{1, -2, 3}, {10, 20, -30}, 3, {11, 18, -27}, {3, -6, 9}},
      {{0, 0, 0}, {0, 0, 0}, -5, {0, 0, 0}, {0, 0, 0}},
      // Angles in turn units run past the ends of the range and come round.
      {{INT32_MAX, INT32_MIN, 65536}, {1, -1, 65536}, 65536, {INT32_MIN, INT32_MAX, 131072}, {-65536, 0, 0}},
  };
  for (const Case& c : cases) {
    int32_t out[3];
    qvIVec3Add(out, c.a, c.b);
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), std::vector<int32_t>(c.sum, c.sum + 3));
    qvIVec3Scale(out, c.a, c.factor);
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), std::vector<int32_t>(c.scaled, c.scaled + 3));
  }
  // The output may be an input.
  int32_t v[3] = {1, 2, 3};
  qvIVec3Add(v, v, v);
  qvIVec3Scale(v, v, 10);
  EXPECT_EQ(std::vector<int32_t>(v, v + 3), (std::vector<int32_t>{20, 40, 60}));
}

TEST_F(Fmv, PlaysToItsEndKeepsTheLastPictureAndPlaysAgainFromTheStart) {
  FMV* f = nullptr;
  const FMVDESC d = desc("intro.mpg", 0);
  ASSERT_EQ(qvfmvOpen(&f, &d), 1);
  EXPECT_EQ(qvfmvUpdate(f), 0);  // not playing yet
  EXPECT_EQ(qvfmvPlay(f), 1);
  EXPECT_EQ(qvfmvPlay(f), 0);  // already playing: nothing changes
  int n = 0, playing = 1;
  while (playing && n < 200) {
    qvfmvUpdate(f);
    qvfmvIsPlaying(f, &playing);
    ++n;
  }
  EXPECT_EQ(n, kFrames + 1);  // the update after the last picture notices the end
  EXPECT_NEAR(picture(f), kFrames - 1, 1);
  EXPECT_EQ(qvfmvPlay(f), 1);
  qvfmvUpdate(f);
  EXPECT_EQ(picture(f), 0);
  qvfmvClose(f);
}

TEST_F(Fmv, LoopsPausesSeeksAndStops) {
  FMV* f = nullptr;
  const FMVDESC d = desc("intro.mpg", 1);
  ASSERT_EQ(qvfmvOpen(&f, &d), 1);
  EXPECT_EQ(qvfmvPause(f, 1), 0);  // not playing
  qvfmvPlay(f);
  for (int i = 0; i < kFrames + 5; ++i) qvfmvUpdate(f);
  int playing = 0;
  qvfmvIsPlaying(f, &playing);
  EXPECT_EQ(playing, 1);
  EXPECT_NEAR(picture(f), 4, 1);  // looped round
  EXPECT_EQ(qvfmvPause(f, 1), 1);
  const int held = level(f);
  for (int i = 0; i < 5; ++i) qvfmvUpdate(f);
  EXPECT_EQ(level(f), held);
  qvfmvIsPlaying(f, &playing);
  EXPECT_EQ(playing, 1);  // paused still counts as playing
  qvfmvPause(f, 0);
  EXPECT_EQ(qvfmvSeek(f, 1), 1);
  qvfmvUpdate(f);
  EXPECT_NEAR(picture(f), kFps, 1);
  EXPECT_EQ(qvfmvStop(f), 1);
  EXPECT_EQ(qvfmvStop(f), 0);
  EXPECT_EQ(qvfmvUpdate(f), 0);
  qvfmvClose(f);
  EXPECT_EQ(qvfmvClose(nullptr), 1);
}

// The sample archive keeps clips packed where that is smaller; a packed member cannot be streamed,
// so it plays from memory, a stored one through the stream, both to their end.
TEST_F(Fmv, ClipsInAnArchivePlayPackedOrStored) {
  std::string error;
  std::vector<XfsarMember> members(2);
  members[0] = {"video\\intro.mpg", clip, XFSAR_COMPRESS, false};
  members[1] = {"video\\stored.mpg", clip, XFSAR_STORE, false};
  ASSERT_EQ(xfsarPack(base + "/data/clips.xfs", members, {}, &error), 1) << error;
  qvfsShutdown();
  qvfsInit("clips.xfs");
  for (const char* name : {"video\\intro.mpg", "video/stored.mpg"}) {
    FMV* f = nullptr;
    const FMVDESC d = desc(name, 0);
    ASSERT_EQ(qvfmvOpen(&f, &d), 1) << name;
    qvfmvPlay(f);
    int n = 0, playing = 1;
    while (playing && n < 200) {
      qvfmvUpdate(f);
      qvfmvIsPlaying(f, &playing);
      ++n;
    }
    EXPECT_EQ(n, kFrames + 1) << name;
    EXPECT_NEAR(picture(f), kFrames - 1, 1) << name;
    EXPECT_EQ(qvfmvSeek(f, 1), 1);
    qvfmvPlay(f);
    qvfmvUpdate(f);
    EXPECT_NEAR(picture(f), kFps, 1) << name;
    qvfmvClose(f);
  }
}

TEST_F(Fmv, RectanglesFollowThePercentages) {
  struct Case {
    float dest[4], source[4];
    int32_t d[4], s[4];
  } cases[] = {
      {{0, 0, 100, 100}, {0, 0, 100, 100}, {10, 20, 810, 620}, {0, 0, 64, 48}},
      {{25, 25, 50, 50}, {25, 25, 50, 50}, {210, 170, 610, 470}, {16, 12, 48, 36}},
      {{0, 50, 33.3f, 10}, {0, 0, 10, 10}, {10, 320, 276, 380}, {0, 0, 6, 5}},
  };
  for (const Case& c : cases) {
    FMVDESC d = desc("x", 0);
    for (int i = 0; i < 4; ++i) d.dest[i] = c.dest[i], d.source[i] = c.source[i];
    int32_t dr[4], sr[4];
    qvfmvRects(&d, 10, 20, 800, 600, kW, kH, dr, sr);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(dr[i], c.d[i]) << c.dest[0] << " " << i;
      EXPECT_EQ(sr[i], c.s[i]) << c.source[0] << " " << i;
    }
  }
}

TEST_F(Fmv, RefusedNamesAndCutClips) {
  FMV* f = reinterpret_cast<FMV*>(1);
  for (const char* name : {"missing.mpg", "../outside.mpg", "/etc/passwd"}) {
    const FMVDESC d = desc(name, 0);
    EXPECT_EQ(qvfmvOpen(&f, &d), 0) << name;
    EXPECT_EQ(f, nullptr) << name;
  }
  // An unterminated name is cut, not read past its end.
  FMVDESC longName = desc("", 0);
  memset(longName.fileName, 'a', sizeof longName.fileName);
  EXPECT_EQ(qvfmvOpen(&f, &longName), 0);

  const FMVDESC d = desc("cut.mpg", 1);
  ASSERT_EQ(qvfmvOpen(&f, &d), 1);
  qvfmvPlay(f);
  int playing = 1, n = 0;
  while (playing && n < 200) {
    qvfmvUpdate(f);
    qvfmvIsPlaying(f, &playing);
    ++n;
  }
  EXPECT_LT(n, kFrames);  // a looping clip that is cut short stops instead of looping on bad data
  EXPECT_EQ(qvfmvPlay(f), 0);
  qvfmvClose(f);
}

// The sound track on the loopback device, which plays exactly as much as the test renders: the
// pictures follow the sound's clock, not the number of updates.
class FmvWithSound : public Fmv {
 protected:
  void SetUp() override {
    Fmv::SetUp();
    ASSERT_EQ(plsndOpenLoopback(1), 0);
  }
  void TearDown() override {
    plsndCloseDevice();
    Fmv::TearDown();
  }
  // Renders seconds of output (in steps of one picture, updating after each) and answers the
  // RMS of the left channel.
  static double play(FMV* f, double seconds) {
    const uint32_t step = kRate / kFps;
    std::vector<float> out(step * 2);
    double sum = 0;
    uint64_t n = 0;
    for (double t = 0; t < seconds - 1e-9; t += 1.0 / kFps) {
      plsndRender(out.data(), step);
      for (uint32_t i = 0; i < step; ++i) sum += static_cast<double>(out[2 * i]) * out[2 * i];
      n += step;
      qvfmvUpdate(f);
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
  }
  // Opens a clip and plays it; null (with a failure) when it does not open.
  static FMV* start(const char* name, int loop) {
    FMV* f = nullptr;
    const FMVDESC d = desc(name, loop);
    EXPECT_EQ(qvfmvOpen(&f, &d), 1) << name;
    if (f) qvfmvPlay(f);
    return f;
  }
  static constexpr double kToneRms = 8000.0 / 32768.0 / 1.41421356;
};

TEST_F(FmvWithSound, ThePicturesFollowTheSoundsClock) {
  FMV* f = start("tone.mpg", 0);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->sound, nullptr);
  qvfmvUpdate(f);
  EXPECT_EQ(picture(f), 0);
  // Updates without sound played show nothing new.
  for (int i = 0; i < 10; ++i) qvfmvUpdate(f);
  EXPECT_EQ(picture(f), 0);
  struct Step {
    double seconds;
    int picture;  // shown after that much more sound
  } steps[] = {{0.4, 10}, {0.6, 25}, {0.04, 26}, {0.6, 41}};
  for (const Step& st : steps) {
    const double rms = play(f, st.seconds);
    EXPECT_NEAR(picture(f), st.picture, 2) << st.seconds;
    EXPECT_NEAR(rms, kToneRms, kToneRms * 0.35) << st.seconds;
  }
  EXPECT_NEAR(qvfmvSoundClock(f), 1.64, 0.05);
  qvfmvClose(f);
}

TEST_F(FmvWithSound, PauseStopSeekAndTheEndMoveTheSoundWithThePictures) {
  FMV* f = start("tone.mpg", 0);
  ASSERT_NE(f, nullptr);
  play(f, 0.4);
  // Paused, then stopped: silence and the picture held; played again, both go on from there.
  for (int how = 0; how < 2; ++how) {
    SCOPED_TRACE(how);
    const int held = picture(f);
    if (how == 0) qvfmvPause(f, 1);
    else qvfmvStop(f);
    EXPECT_LT(play(f, 0.4), 0.01);
    EXPECT_EQ(picture(f), held);
    if (how == 0) qvfmvPause(f, 0);
    else qvfmvPlay(f);
    EXPECT_GT(play(f, 0.2), kToneRms * 0.6);
    EXPECT_NEAR(picture(f), held + 5, 2);
  }
  EXPECT_EQ(qvfmvSeek(f, 1), 1);
  qvfmvUpdate(f);
  EXPECT_NEAR(picture(f), kFps, 1);
  EXPECT_NEAR(qvfmvSoundClock(f), 1.0, 0.02);
  // To the end (the clip is two seconds long): it stops, silent, at its start.
  int playing = 1;
  double played = 0;
  while (playing && played < 3.0) {
    play(f, 0.04);
    played += 0.04;
    qvfmvIsPlaying(f, &playing);
  }
  EXPECT_EQ(playing, 0);
  EXPECT_NEAR(played, 1.0, 0.15);
  EXPECT_LT(play(f, 0.2), 0.01);
  qvfmvClose(f);
}

TEST_F(FmvWithSound, ALoopingClipStartsItsSoundAgainAndASilentClipStillPlays) {
  FMV* f = start("tone.mpg", 1);
  ASSERT_NE(f, nullptr);
  play(f, 2.4);
  EXPECT_NEAR(picture(f), 10, 3);
  EXPECT_GT(play(f, 0.2), kToneRms * 0.6);
  qvfmvClose(f);
  // Pictures only: no sound to follow, one picture an update as without a device.
  f = start("intro.mpg", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->sound, nullptr);
  for (int i = 0; i < 10; ++i) qvfmvUpdate(f);
  EXPECT_NEAR(picture(f), 9, 1);
  qvfmvClose(f);
}

}  // namespace
