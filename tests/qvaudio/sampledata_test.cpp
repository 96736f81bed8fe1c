// The generated sample sound set: every player script loads on the simulating driver, reading
// each of its WAVE files through the file system.
#include <cstdlib>

#include "tests/qvaudio/engine_fixture.h"
#include "tests/support/sample_files.h"

namespace {
class AeSampleSet : public aesim::Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    ASSERT_FALSE(gamerun::openSampleSet(dir + "/set", false).empty());
    aesim::g_readWaves = true;
  }
};

TEST_F(AeSampleSet, PlayersLoadWithTheirSounds) {
  struct Case {
    const char* player;
    int channels;
    int32_t type;
    std::vector<const char*> names;
  };
  const Case cases[] = {
      {"3d", 33, aeTYPE_SAMP3D, {"ENGINE1", "ENGINE2", "ENGINE3", "ENGINE4", "SKID", "CRASH1", "CRASH2", "WIND",
                                  "SPLUTTER1", "SPLUTTER2", "WHINE1"}},
      {"2d", 9, aeTYPE_SAMPLE, {"BEEP", "GUI_MUSIC", "GAME_MUSIC", "GAME_MUSIC2", "GAME_MUSIC3", "GAME_MUSIC4", "START1", "START2"}},
      {"gui", 5, aeTYPE_SAMPLE, {"CLICK", "SELECT", "Click", "select", "click1", "CLICK2", "beep2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player);
    aePlayer* pl = nullptr;
    ASSERT_EQ(aeCreatePlayer(&pl, c.player), 0);
    EXPECT_EQ(pl->channelCount, c.channels);
    for (const char* name : c.names) {
      SSHandle h = 0;
      ASSERT_EQ(aeFindSSByName(pl, name, &h), 0) << name;
      SS* ss = aeGetSS(pl, h);
      // The music has its own drivers: the menu music streamed, the race music the disc's tracks.
      const std::string n = name;
      EXPECT_EQ(ss->type, n == "GUI_MUSIC" ? aeTYPE_STREAM : (n.rfind("GAME_MUSIC", 0) == 0 ? aeTYPE_CD : c.type)) << name;
      uint32_t duration = 0;
      EXPECT_EQ(aeGetSSDuration(pl, h, &duration), 0);
      EXPECT_GT(duration, 20u) << name;
    }
  }
  ASSERT_EQ(aesim::g_waves.size(), 27u);
  // Every sound is 16-bit mono at 22050 Hz but the music: stereo at 44100 Hz (thirty seconds),
  // and the race music, which is the disc's.
  int tracks = 0;
  for (const std::string& w : aesim::g_waves) {
    if (w.find("GUI_MUSIC") != std::string::npos) EXPECT_EQ(w, "audio\\music\\wav\\GUI_MUSIC.wav 44100 16 2 5292000");
    else if (w.size() > 3 && w.compare(w.size() - 3, 3, " cd") == 0) ++tracks;
    else EXPECT_NE(w.find(".wav 22050 16 1 "), std::string::npos) << w;
  }
  EXPECT_EQ(tracks, 4);
  EXPECT_EQ(aesim::g_waves[0], "audio\\cars\\wav\\ENGINE1.wav 22050 16 1 44100");
}

TEST_F(AeSampleSet, AnEngineToneAndACrashPlayOnThe3dPlayer) {
  // The game's creation values and settings.
  const aeEngineCreate create{10.0f, 10.0f, 1024, 15000.0, 1000.0f, 0, nullptr, nullptr};
  ASSERT_EQ(aeCreateEngine(&en, "3d", &create), 0);
  aeEnableSound(en, 1);
  aeSetDopplerFactor(en, 1.0);
  aeSetPanDistance(en, 200);
  aeSetMaxDistance(en, 40000.0f);
  aeSetGlobalRolloff(en, 6100.0f);
  ASSERT_EQ(aeGetPlayer(en, &p), 0);
  emitter* tone = at("ENGINE2", 300, 0, 0);
  emitter* hit = at("CRASH1", 400, 0, 0, 0, 11);
  update();
  update();
  EXPECT_EQ(tone->list, aePLAYING);
  EXPECT_EQ(hit->list, aePLAYING);
  EXPECT_EQ(instOf(tone)->freq, 22051);
  EXPECT_EQ(tone->size, 44100u);
  EXPECT_EQ(tone->duration, 1000);
}
}  // namespace
