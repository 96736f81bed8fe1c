// The CD driver over a folder of track files and over a drive (CUE/BIN images stand for one):
// tracks in load order, the end of a track freeing its channel through the notification, discs
// that do not open or hold no audio (the folder then stands for the disc), tracks beyond the disc,
// a drive that vanishes while it plays, and the "CD" line of the mixer.
#include "engine/qvaudio/aecd.h"
#include "engine/qvaudio/aemixer.h"
#include "engine/qvaudio/aeplayer.h"
#include "engine/qvcore/qvmem.h"
#include "platform/cd/plcd.h"
#include "platform/sound/plsndenum.h"
#include "tests/qvaudio_music/music_fixture.h"
#include "tests/support/cd_image.h"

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
    aeMixerSetSource([](std::vector<aeMixerLine>*) {}, [](const char*, uint32_t, uint32_t) { return 1; });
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

// A track file of the folder that holds no audio is fatal, and the report names it.
TEST_F(AeCD, AnEmptyTrackFileIsNamedInTheReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  disc(3);
  std::ofstream(dir + "/cd/track02.wav", std::ios::binary | std::ios::trunc);
  EXPECT_EXIT(cdPlayer(1), testing::ExitedWithCode(255), "Can't get cd tracks info .*track02\\.wav");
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

// The chosen line's volume, read at start, goes back at exit: a system control the player picked
// (the platform's fake mixer stands for the system's) is the desktop's again once the game ends;
// with nothing stored the game's own line is taken and no system control is touched. Each case runs
// in a child, whose exit functions run as the program's do at its end.
TEST_F(AeCD, TheChosenLinesVolumeIsKeptAndPutBackAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [this](const char* stored) {
    std::vector<PLSNDFAKELINE> mixer = {{"Master", 50000, 40000}, {"PCM", 30000, 30000}};
    plsndTestUseFakeMixer(&mixer);
    aeMixerSetSource(nullptr, nullptr);
    if (stored) regWriteString("CD Audio Input Mixer", stored);
    disc(2);
    if (cdPlayer(2) != 0) std::_Exit(3);
    int32_t v = -1000;
    d->SetVolume(sound(set, 1), 0, &v, 127);
    std::fprintf(stderr, "line %s, during %u %u;", aeMixerChosenLine(), mixer[0].left, mixer[0].right);
    qvCallExitFunctions();
    std::fprintf(stderr, " after %u %u %u\n", mixer[0].left, mixer[0].right, mixer[1].left);
    std::_Exit(0);
  };
  EXPECT_EXIT(run("Master"), testing::ExitedWithCode(0), "line Master, during 32508 32508; after 50000 40000 30000");
  EXPECT_EXIT(run(nullptr), testing::ExitedWithCode(0), "line CD, during 50000 40000; after 50000 40000 30000");
}

// ---- the drive: a disc image named by its path ----

struct AeCDDrive : AeCD {
  void SetUp() override {
    AeCD::SetUp();
    if (!plcdSupported()) GTEST_SKIP() << "built without libcdio";
  }
  // An image of three audio tracks of one second at the levels 3000, 9000 and 15000 (or the
  // tracks given), chosen as the drive.
  std::string image(std::vector<cdimage::Track> tracks = {{true, 75, 3000}, {true, 75, 9000}, {true, 75, 15000}}) {
    const std::string cue = cdimage::write(dir, "disc", tracks);
    EXPECT_EQ(regWriteString("Preferred CD Device", cue.c_str()), 1);
    return cue;
  }
  static double level(int16_t v) { return v / 32768.0; }
};

TEST_F(AeCDDrive, TheImagesTrackTableAndTrackTwoPlayingToItsEnd) {
  const std::string cue = image({{true, 75 * 3 + 10, 3000}, {true, 75, 9000}, {true, 75 * 61, 15000}});
  disc(2);  // a folder too: the drive comes first
  ASSERT_EQ(cdPlayer(3), 0);
  EXPECT_EQ(aeCDSource(), aeCD_SOURCE_DRIVE);
  EXPECT_EQ(std::string(aeCDDrivePath()), cue);
  ASSERT_EQ(aeCDTrackCount(), 3u);
  // Lengths and starts in MSF (minutes low, then seconds, then frames); the disc's positions count
  // its two seconds of lead-in.
  EXPECT_EQ(aeCDTrackLength(1), 3u << 8 | 10u << 16);
  EXPECT_EQ(aeCDTrackLength(3), 1u | 1u << 8);
  EXPECT_EQ(aeCDTrackStart(1), 2u << 8);
  EXPECT_EQ(aeCDTrackStart(2), 5u << 8 | 10u << 16);
  uint32_t seconds = 0;
  ASSERT_EQ(d->GetDuration(sound(set, 3), &seconds), 0);
  EXPECT_EQ(seconds, 61u);
  // The second sound is track 2: its level is heard, then its end frees the channel.
  SS* s = sound(set, 2);
  aeChannel ch{};
  ch.source = s;
  ch.state = 3;
  s->busyCount = 1;
  s->busyMask = 1;
  ASSERT_EQ(d->Play(nullptr, s, 0, &ch), 0);
  int32_t st = -1;
  ASSERT_EQ(d->GetStatus(s, 0, &st), 0);
  EXPECT_EQ(st, 3);
  EXPECT_NEAR(renderLevel(kRate / 4), level(9000), 0.01);
  const auto posted = renderUntilPosted(kRate * 4);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, aeMM_MCINOTIFY);
  EXPECT_EQ(posted[0].wParam, aeMCI_NOTIFY_SUCCESSFUL);
  aeMciNotify(posted[0].wParam, posted[0].lParam);
  EXPECT_EQ(ch.source, nullptr);
  EXPECT_EQ(s->busyCount, 0);
  ASSERT_EQ(d->GetStatus(s, 0, &st), 0);
  EXPECT_EQ(st, 0);
}

TEST_F(AeCDDrive, StopSilencesTheDriveWithoutANotification) {
  image({{true, 75 * 4, 3000}, {true, 75 * 4, 9000}});
  ASSERT_EQ(cdPlayer(2), 0);
  SS* s = sound(set, 1);
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  EXPECT_NEAR(renderLevel(kRate / 4), level(3000), 0.01);
  ASSERT_EQ(d->Stop(s, 0), 0);
  EXPECT_EQ(renderLevel(kRate / 4), 0.0);
  int32_t st = -1;
  ASSERT_EQ(d->GetStatus(s, 0, &st), 0);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(takePosted().size(), 0u);
  // Stopping again, with nothing playing, does nothing.
  EXPECT_EQ(d->Stop(s, 0), 0);
}

// A disc without audio, one track only, or no drive at the path: the folder stands for the disc,
// and without a folder the driver is unusable. A data track of a mixed disc has nothing to play.
TEST_F(AeCDDrive, DiscsWithoutAudioFallBackToTheFolder) {
  const struct {
    const char* what;
    std::vector<cdimage::Track> tracks;
    bool folder;
    int load;
    int source;
  } cases[] = {
      {"data only", {{false, 75, 0}, {false, 75, 0}}, true, 0, aeCD_SOURCE_FOLDER},
      {"data only, no folder", {{false, 75, 0}, {false, 75, 0}}, false, 400, aeCD_SOURCE_NONE},
      {"one audio track", {{true, 75, 3000}}, true, 0, aeCD_SOURCE_FOLDER},
      {"no image", {}, true, 0, aeCD_SOURCE_FOLDER},
      {"mixed", {{false, 75, 0}, {true, 75, 9000}}, false, 0, aeCD_SOURCE_DRIVE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    aeCDResetForTests();
    aeResetDeviceCallbacks();
    std::filesystem::remove_all(dir + "/cd");
    std::filesystem::remove(dir + "/disc.cue");
    if (c.tracks.empty()) {
      ASSERT_EQ(regWriteString("Preferred CD Device", (dir + "/disc.cue").c_str()), 1);
    } else {
      image(c.tracks);
    }
    if (c.folder) disc(2);
    EXPECT_EQ(cdPlayer(2), c.load);
    EXPECT_EQ(aeCDSource(), c.source);
    if (c.source == aeCD_SOURCE_DRIVE) {
      EXPECT_EQ(d->Play(nullptr, sound(set, 1), 0, nullptr), 801);
      ASSERT_EQ(d->Play(nullptr, sound(set, 2), 0, nullptr), 0);
      EXPECT_NEAR(renderLevel(kRate / 8), level(9000), 0.01);
      d->Stop(sound(set, 2), 0);
    }
    if (set) aeFreeBankset(set);
    set = nullptr;
  }
}

// The image deleted while its track plays: the sound ends, the end that comes is a failure (which
// frees nothing), and a later Play finds nothing to read and says so the same way.
TEST_F(AeCDDrive, ADriveThatVanishesWhilePlayingEndsWithAFailure) {
  image({{true, 75 * 20, 9000}, {true, 75 * 20, 15000}});
  ASSERT_EQ(cdPlayer(2), 0);
  SS* s = sound(set, 1);
  aeChannel ch{};
  ch.source = s;
  ch.state = 3;
  s->busyCount = 1;
  ASSERT_EQ(d->Play(nullptr, s, 0, &ch), 0);
  EXPECT_NEAR(renderLevel(kRate / 4), level(9000), 0.01);
  std::filesystem::remove(dir + "/disc.cue");
  std::filesystem::remove(dir + "/disc.bin");
  auto posted = renderUntilPosted(kRate * 4);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].wParam, aeMCI_NOTIFY_FAILURE);
  aeMciNotify(posted[0].wParam, posted[0].lParam);
  EXPECT_EQ(ch.source, s);
  EXPECT_EQ(s->busyCount, 1);
  EXPECT_EQ(renderLevel(kRate / 4), 0.0);
  int32_t st = -1;
  ASSERT_EQ(d->GetStatus(s, 0, &st), 0);
  EXPECT_EQ(st, 0);
  ASSERT_EQ(d->Play(nullptr, sound(set, 2), 0, nullptr), 0);
  posted = renderUntilPosted(kRate);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].wParam, aeMCI_NOTIFY_FAILURE);
  EXPECT_EQ(d->Stop(s, 0), 0);
}

}  // namespace
