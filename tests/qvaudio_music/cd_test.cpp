// The CD driver over a folder of track files: tracks in load order, the end of a track freeing
// its channel through the notification, discs that do not open, tracks beyond the disc, and the
// "CD" line of the mixer.
#include "engine/qvaudio/aecd.h"
#include "engine/qvaudio/aemixer.h"
#include "engine/qvaudio/aeplayer.h"
#include "tests/qvaudio_music/music_fixture.h"

namespace {
using dstest::kRate;
using dstest::wave;
using musictest::MusicTest;
using musictest::takePosted;

// A track of a constant level, so that the one playing is known by its level.
std::string track(int level, uint32_t frames) { return wave(std::vector<int16_t>(frames, static_cast<int16_t>(level)), 1, kRate); }

struct AeCD : MusicTest {
  bankset* set = nullptr;
  aeDriver* d = nullptr;
  void SetUp() override {
    MusicTest::SetUp();
    aeCDResetForTests();
    aeResetDeviceCallbacks();
    aeMixerSetSource([](std::vector<aeMixerLine>*) {}, [](const char*, uint32_t) { return 1; });
  }
  void TearDown() override {
    aeCDResetForTests();
    aeResetDeviceCallbacks();
    aeMixerSetSource(nullptr, nullptr);
    MusicTest::TearDown();
  }
  void disc(int tracks, uint32_t frames = kRate / 2) {
    for (int i = 1; i <= tracks; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/cd/track%02d.wav", i);
      std::filesystem::create_directories(dir + "/cd");
      std::ofstream(dir + name, std::ios::binary) << track(4000 * i, frames);
    }
  }
  int cdPlayer(int sounds) {
    std::vector<Sound> list;
    for (int i = 1; i <= sounds; ++i) list.push_back({"t" + std::to_string(i), aeTYPE_CD, 1, ""});
    player("p", list);
    d = aeGetDriver(aeTYPE_CD);
    return load("p", &set);
  }
};

TEST_F(AeCD, TheThirdSoundPlaysTrackThreeAndItsEndFreesTheChannel) {
  disc(3);
  ASSERT_EQ(cdPlayer(3), 0);
  EXPECT_EQ(aeCDTrackCount(), 3u);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(aeCDInstanceTrack(sound(set, i), 0), static_cast<uint32_t>(i));
  // Half a second: 37 frames of 1/75 s.
  EXPECT_EQ(aeCDTrackLength(3), 37u << 16);
  SS* s = sound(set, 3);
  aeChannel ch{};
  ch.source = s;
  ch.state = 3;
  s->busyCount = 1;
  s->busyMask = 1;
  ASSERT_EQ(d->Play(nullptr, s, 0, &ch), 0);
  int32_t st = -1;
  ASSERT_EQ(d->GetStatus(s, 0, &st), 0);
  EXPECT_EQ(st, 3);
  EXPECT_NEAR(renderLevel(kRate / 4), 12000.0 / 32768.0, 0.01);
  const auto posted = renderUntilPosted(kRate * 2);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, aeMM_MCINOTIFY);
  // Anything but a successful completion changes nothing.
  aeMciNotify(4, static_cast<intptr_t>(posted[0].lParam));
  aeMciNotify(posted[0].wParam, 7);
  EXPECT_EQ(ch.source, s);
  aeMciNotify(posted[0].wParam, posted[0].lParam);
  EXPECT_EQ(ch.source, nullptr);
  EXPECT_EQ(ch.state, 0);
  EXPECT_EQ(s->busyCount, 0);
  EXPECT_EQ(s->busyMask, 0u);
  ASSERT_EQ(d->GetStatus(s, 0, &st), 0);
  EXPECT_EQ(st, 0);
  // A second notification finds no play.
  aeMciNotify(posted[0].wParam, posted[0].lParam);
  EXPECT_EQ(s->busyCount, 0);
}

TEST_F(AeCD, DiscsWithoutTwoTracksDoNotOpenAndSilenceTheirPlayer) {
  const struct {
    int tracks;
    int load;
  } cases[] = {{0, 400}, {1, 400}, {2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tracks);
    aeCDResetForTests();
    aeResetDeviceCallbacks();
    std::filesystem::remove_all(dir + "/cd");
    disc(c.tracks);
    EXPECT_EQ(cdPlayer(1), c.load);
    EXPECT_EQ(d->HWIsAvailable(nullptr), c.load ? 801 : 0);
    if (set) aeFreeBankset(set);
    set = nullptr;
  }
}

TEST_F(AeCD, ATrackBeyondTheDiscAnswers801AndLastsNothing) {
  disc(2);
  ASSERT_EQ(cdPlayer(3), 0);
  SS* s = sound(set, 3);
  EXPECT_EQ(aeCDInstanceTrack(s, 0), 3u);
  EXPECT_EQ(d->Play(nullptr, s, 0, nullptr), 801);
  uint32_t seconds = 9;
  ASSERT_EQ(d->GetDuration(s, &seconds), 0);
  EXPECT_EQ(seconds, 0u);
  // Stop with nothing playing does nothing.
  EXPECT_EQ(d->Stop(s, 0), 0);
  EXPECT_EQ(takePosted().size(), 0u);
}

TEST_F(AeCD, StopEndsThePlayWithoutANotificationAndVolumeGoesToTheCdLine) {
  disc(2, kRate * 3);
  ASSERT_EQ(cdPlayer(2), 0);
  EXPECT_STREQ(aeMixerChosenLine(), "CD");
  SS* s = sound(set, 1);
  const struct {
    int32_t attenuation;
    int32_t gain;
  } cases[] = {{0, 0}, {250, 0}, {-10000, -10000}, {-1000, aeVolumeTable[63]}, {aeVolumeTable[100], aeVolumeTable[100]}};
  for (const auto& c : cases) {
    int32_t v = c.attenuation;
    ASSERT_EQ(d->SetVolume(s, 0, &v, 127), 0);
    EXPECT_EQ(aeCDLineGain(), c.gain) << c.attenuation;
  }
  int32_t full = 0;
  d->SetVolume(s, 0, &full, 127);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  EXPECT_GT(renderLevel(kRate / 4), 0.05);
  ASSERT_EQ(d->Stop(s, 0), 0);
  EXPECT_EQ(renderLevel(kRate / 4), 0.0);
  EXPECT_EQ(takePosted().size(), 0u);
}

}  // namespace
