// The compressed-music driver: a file (content probed, whatever its name says) plays to its end,
// the end's event releases the instance and a later Play builds it again; Stop stops; SetVolume
// writes back and applies; GetStatus writes nothing.
#include "engine/qvaudio/aecomp.h"
#include "tests/qvaudio_music/music_fixture.h"
#include "tools/sampledata/sdmusic.h"

namespace {
using dstest::kRate;
using musictest::MusicTest;
using musictest::takePosted;

struct AeComp : MusicTest {
  bankset* set = nullptr;
  aeDriver* d = nullptr;
  SS* s = nullptr;
  void SetUp() override {
    MusicTest::SetUp();
    aeCompResetForTests();
  }
  void TearDown() override {
    if (set) aeFreeBankset(set);
    MusicTest::TearDown();
  }
  void compPlayer(const std::string& file) {
    player("p", {{"song", aeTYPE_WMEDIA, 1, ""}});
    write("p/wma/song.wma", file);
    ASSERT_EQ(load("p", &set), 0);
    s = sound(set, 1);
    d = aeGetDriver(aeTYPE_WMEDIA);
  }
};

TEST_F(AeComp, TheEndReleasesTheInstanceAndALaterPlayRebuildsIt) {
  compPlayer(sdFlac(sdRaceMusic(kRate, 1), 2, kRate));
  ASSERT_EQ(aeCompHasDecoder(s, 0), 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
    EXPECT_EQ(aeCompHasDecoder(s, 0), 1);
    EXPECT_GT(renderLevel(kRate / 2), 0.02);
    const auto posted = renderUntilPosted(kRate * 3);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, 0x4C8u);
    EventHandler(posted[0].wParam, posted[0].lParam);
    EXPECT_EQ(aeCompHasDecoder(s, 0), 0);
    // An event for an instance already released is no completion.
    EventHandler(posted[0].wParam, posted[0].lParam);
  }
}

TEST_F(AeComp, StopStopsAndVolumeIsAppliedAndWrittenBack) {
  compPlayer(sdFlac(sdRaceMusic(kRate, 4), 2, kRate));
  ASSERT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  const double full = renderLevel(kRate / 2);
  EXPECT_GT(full, 0.02);
  int32_t v = -2000;
  ASSERT_EQ(d->SetVolume(s, 0, &v, 127), 0);
  EXPECT_EQ(v, -2000);
  renderLevel(kRate / 4);
  EXPECT_NEAR(renderLevel(kRate / 2) / full, 0.1, 0.03);
  v = -9500;
  ASSERT_EQ(d->SetVolume(s, 0, &v, 0), 0);
  EXPECT_EQ(v, -10000);
  int32_t st = 77;
  ASSERT_EQ(d->GetStatus(s, 0, &st), 0);
  EXPECT_EQ(st, 77);
  ASSERT_EQ(d->Stop(s, 0), 0);
  EXPECT_EQ(aeCompPlaying(s, 0), 0);
  EXPECT_EQ(renderLevel(kRate / 4), 0.0);
  EXPECT_EQ(takePosted().size(), 0u);
}

TEST_F(AeComp, AFileThatIsNoSoundBlocksPlay) {
  compPlayer("not a sound at all");
  EXPECT_EQ(aeCompHasDecoder(s, 0), 0);
  EXPECT_EQ(d->Play(nullptr, s, 0, nullptr), 0);
  EXPECT_EQ(aeCompPlaying(s, 0), 0);
}

}  // namespace
