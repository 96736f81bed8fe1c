// The game's sound glue on the audio core: without sound data, without a device (an inactive
// engine), and on the real sample drivers over the null output device with the generated sample
// set: interface sounds, music, crashes, the listener's balance and the ambient sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aebank.h"
#include "engine/qvaudio/aecd.h"
#include "engine/qvaudio/aedrv.h"
#include "engine/qvaudio/aeds.h"
#include "engine/qvaudio/aeengine.h"
#include "engine/qvcore/qvfatal.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "platform/cd/plcd.h"
#include "platform/regfile/plreg.h"
#include "settings/store/regstore.h"
#include "tests/general/game_fixture.h"
#include "tests/support/cd_image.h"
#include "tests/support/sample_set.h"

namespace {
uint32_t g_now = 1000;
uint32_t fakeClock() { return g_now; }

class GameSound : public testing::Test {
 protected:
  void SetUp() override {
    setenv("ALSOFT_DRIVERS", "null", 0);
    gameTestResetFolders();
    const GameFolders& f = gameTestFolders();
    setenv("XDG_CONFIG_HOME", (f.root + "/config").c_str(), 1);
    plregFlushCache();
    regResetForTests();
    ASSERT_EQ(regOpenAppKey("Torvane"), 1);
    qvSetTraceLevel(0);
    aedsResetForTests();
    aedsResetDriversForTests();
    aeClearDrivers();
    aeCDResetForTests();
    g_now = 1000;
    aeSetTimeSource(fakeClock);
    Options.sfxVolume = 100.0f;
  }
  void TearDown() override {
    ShutdownSound();
    aeDestroyAllPlayers();
    aeBankShutdown();
    aeClearDrivers();
    aeCDResetForTests();
    aedsResetForTests();
    aeSetTimeSource(nullptr);
    SetAmbientSound(nullptr);
    qvfsShutdown();
    plregFlushCache();
    regResetForTests();
  }
  // The sample set the game ships with, generated into the data folder.
  static void sampleSet() {
    ASSERT_EQ(gamerun::sampleData(gameTestFolders().root), gameTestFolders().data);
    qvfsShutdown();
    qvfsInit("Torvane.xfs");
  }
  static aePlayer* player2d() {
    // The 2-D player is the one "2d" names: find it by a sound only it has.
    for (int slot = 0; slot < 16; ++slot) {
      aePlayer* p = aePlayerInSlot(slot);
      SSHandle h = 0;
      if (p && aeFindSSByName(p, "beep", &h) == 0) return p;
    }
    return nullptr;
  }
  static aeChannel& channelOf(aePlayer* p, uint16_t channel) { return p->channels[channel % p->channelCount]; }
  static void frame(uint32_t ms = 16) {
    g_now += ms;
    UpdateGameAudio();
  }
};

// No sound data at all (a bare data folder): no engine, and every call is a no-op.
TEST_F(GameSound, WithoutSoundDataEveryCallIsSilent) {
  qvfsInit("Torvane.xfs");
  InitSound();
  EXPECT_EQ(GetGameAudioEngine(), nullptr);
  EXPECT_EQ(Find2DSample("beep"), 0u);
  EXPECT_EQ(Play2DSound("beep", 127.0f), 0);
  EXPECT_EQ(Loop2DSample("gui_music"), 0);
  EXPECT_EQ(Find3DSample("crash1"), 0u);
  LoadCrashSounds("sfx");
  EXPECT_EQ(GetCrashSoundCount(), 0);
  const DVEC3 at{0, 0, 0};
  PlayCrashSoundAt(&at, 0.0f);
  EXPECT_EQ(GetCrashEmitter(), nullptr);
  emitter* e = reinterpret_cast<emitter*>(1);
  Create3DLoopEmitter(&e, 0, 100, 1.0f, 1, 0, nullptr);
  EXPECT_EQ(e, nullptr);
  frame();
  PauseGameAudio();
  ResumeGameAudio();
  StopGameSounds();
}

// The sound data is there but the settings choose no device: the players answer 400, so the
// engine exists, inactive, and the game runs silent through it.
TEST_F(GameSound, NoDeviceLeavesAnInactiveSilentEngine) {
  sampleSet();
  ASSERT_EQ(regWriteString("Preferred Audio Device Name", "None"), 1);
  InitSound();
  ASSERT_NE(GetGameAudioEngine(), nullptr);
  EXPECT_FALSE(aeIsEngineActive(GetGameAudioEngine()));
  EXPECT_EQ(player2d(), nullptr);
  EXPECT_EQ(Find3DSample("engine1"), 0u);
  EXPECT_EQ(Play2DSound("beep", 127.0f), 0);
  LoadCrashSounds("sfx");
  EXPECT_EQ(GetCrashSoundCount(), 2);  // the slots count though nothing is found
  EXPECT_EQ(GetCrashSound(0), 0u);
  const DVEC3 at{0, 0, 0};
  PlayCrashSoundAt(&at, 0.0f);
  EXPECT_EQ(GetCrashEmitter(), nullptr);
  for (int i = 0; i < 3; ++i) frame();
  StopGameSounds();
}

class GameSoundNull : public GameSound {
 protected:
  void SetUp() override {
    GameSound::SetUp();
    sampleSet();
    InitSound();
    ASSERT_NE(GetGameAudioEngine(), nullptr);
    ASSERT_TRUE(aeIsEngineActive(GetGameAudioEngine()));
    ASSERT_NE(player2d(), nullptr);
  }
  static aePlayer* player3d() {
    aePlayer* p = nullptr;
    EXPECT_EQ(aeGetPlayer(GetGameAudioEngine(), &p), 0);
    return p;
  }
};

TEST_F(GameSoundNull, InterfaceSoundsAndMusicGetChannels) {
  aePlayer* p = player2d();
  EXPECT_EQ(player3d()->masterVolume, 100);  // the sound-effect volume
  const struct {
    const char* name;
    float volume;
    bool plays;
    int32_t channelVolume;
  } cases[] = {
      {"beep", 127.0f, true, 0},  // -0.008 rounds to 0
      {"beep", 100.0f, true, -850},
      {"BEEP", 1.0f, true, -3969},
      {"beep", 0.0f, false, 0},
      {"nothing", 127.0f, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.volume));
    const uint16_t ch = Play2DSound(c.name, c.volume);
    EXPECT_EQ(ch != 0, c.plays);
    if (!ch) continue;
    EXPECT_EQ(GetLast2DChannel(), ch);
    EXPECT_EQ(channelOf(p, ch).volume, c.channelVolume);
    EXPECT_EQ(channelOf(p, ch).state, 3);
  }
  // The stereo 44100 Hz music loops from volume 0 and takes the volume it is given.
  const uint16_t music = Loop2DSample("gui_music");
  ASSERT_NE(music, 0);
  EXPECT_EQ(channelOf(p, music).volume, 0);
  Set2DSoundVolume(music, -1500);
  EXPECT_EQ(channelOf(p, music).volume, -1500);
  uint32_t hz = 0;
  ASSERT_EQ(aeGetSSRecordedFreq(p, Find2DSample("gui_music"), &hz), 0);
  EXPECT_EQ(hz, 44100u);
  EXPECT_EQ(Loop2DSample(SSHandle{0}), 0);
  Stop2DSound(music);
  EXPECT_EQ(channelOf(p, music).state, 0);
}

// The race music is the disc's: "game_music" ... "game_music4" are its tracks 1 to 4 in that
// order, each over two minutes, from the data set's folder (no drive here), and the race's looping
// start plays them.
TEST_F(GameSoundNull, RaceMusicIsTheDiscsFourLongTracks) {
  aePlayer* p = player2d();
  EXPECT_EQ(aeCDSource(), aeCD_SOURCE_FOLDER);
  ASSERT_EQ(aeCDTrackCount(), 4u);
  const char* const names[] = {"game_music", "game_music2", "game_music3", "game_music4"};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    const SSHandle h = Find2DSample(names[i]);
    ASSERT_NE(h, 0u);
    SS* ss = aeGetSS(p, h);
    EXPECT_EQ(ss->type, aeTYPE_CD);
    EXPECT_EQ(aeCDInstanceTrack(ss, 0), i + 1);
    uint32_t seconds = 0;
    ASSERT_EQ(aeGetSSDuration(p, h, &seconds), 0);
    EXPECT_GT(seconds, 120u);
  }
  const uint16_t music = Loop2DSample("game_music3");
  ASSERT_NE(music, 0);
  EXPECT_EQ(channelOf(p, music).state, 3);
  Stop2DSound(music);
}

// With a disc image chosen as the drive, the same sounds play the image's tracks.
TEST_F(GameSound, RaceMusicPlaysFromTheChosenDrive) {
  if (!plcdSupported()) GTEST_SKIP() << "built without libcdio";
  sampleSet();
  const std::string cue = cdimage::write(gameTestFolders().data, "disc",
                                         {{true, 75, 1000}, {true, 75, 2000}, {true, 75, 3000}, {true, 75, 4000}});
  ASSERT_EQ(regWriteString("Preferred CD Device", cue.c_str()), 1);
  InitSound();
  ASSERT_NE(player2d(), nullptr);
  EXPECT_EQ(aeCDSource(), aeCD_SOURCE_DRIVE);
  EXPECT_EQ(std::string(aeCDDrivePath()), cue);
  EXPECT_EQ(aeCDTrackCount(), 4u);
  const uint16_t music = Loop2DSample("game_music2");
  ASSERT_NE(music, 0);
  EXPECT_EQ(channelOf(player2d(), music).state, 3);
  Stop2DSound(music);
}

TEST_F(GameSoundNull, CrashesPlayAtTheirLevelAndFreeThemselves) {
  LoadCrashSounds("sfx");
  ASSERT_EQ(GetCrashSoundCount(), 2);
  EXPECT_EQ(GetCrashSound(0), Find3DSample("crash1"));
  EXPECT_EQ(GetCrashSound(1), Find3DSample("crash2"));
  const struct {
    float speed;
    int32_t level;
  } cases[] = {{0.0f, 250}, {1.0f, 200}, {4.9f, 5}, {5.0f, 0}, {12.0f, 0}};
  const DVEC3 at{100, 0, 50};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    PlayCrashSoundAt(&at, c.speed);
    emitter* e = GetCrashEmitter();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->volume, c.level);
    // The slow-motion scale is 1 in a normal race: 21283..23074 Hz, plus the engine's one.
    EXPECT_GE(e->baseFrequency, 21283 + 1);
    EXPECT_LE(e->baseFrequency, 21283 + 1791 + 1);
  }
  frame();
  frame();
  ASSERT_NE(GetCrashEmitter(), nullptr);
  EXPECT_EQ(GetCrashEmitter()->list, aePLAYING);
  EXPECT_EQ(GetCrashEmitter()->flags & (aeEF_WORLD | aeEF_AUTOFREE), aeEF_WORLD | aeEF_AUTOFREE);
  EXPECT_EQ(GetCrashEmitter()->worldPosition.x, 100.0);
  StopGameSounds();
  EXPECT_EQ(GetCrashEmitter(), nullptr);
}

TEST_F(GameSoundNull, CrashScriptSlotsCountMissingSoundsAndStopAtTheTable) {
  std::string script = "CARCRASHFX crash2\nCARCRASHFX nosuchsound\n";
  for (int i = 0; i < 40; ++i) script += "CARCRASHFX crash1\n";
  gameTestWrite(gameTestFolders().data + "/scripts/many.txt", script);
  gameTestWrite(gameTestFolders().data + "/scripts/one.txt", "CARCRASHFX crash2\n");
  qvfsShutdown();
  qvfsInit("Torvane.xfs");
  LoadCrashSounds("many");
  EXPECT_EQ(GetCrashSoundCount(), 32);
  EXPECT_EQ(GetCrashSound(1), 0u);
  EXPECT_EQ(GetCrashSound(31), Find3DSample("crash1"));
  EXPECT_EQ(GetCrashSound(32), 0u);
  // One sound: every crash plays it.
  LoadCrashSounds("one");
  ASSERT_EQ(GetCrashSoundCount(), 1);
  const DVEC3 at{0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    PlayCrashSoundAt(&at, 0.0f);
    ASSERT_NE(GetCrashEmitter(), nullptr);
    EXPECT_EQ(GetCrashEmitter()->sound, Find3DSample("crash2"));
  }
}

TEST_F(GameSoundNull, LoopEmittersAndTheListenersBalance) {
  emitter *exterior = nullptr, *interior = nullptr, *whine = nullptr, *none = nullptr;
  const float offset[4] = {0, 1, 2, 0};
  Create3DLoopEmitter(&exterior, Find3DSample("engine1"), 300, 1.0f, 1, 0, offset);
  Create3DLoopEmitter(&interior, Find3DSample("engine2"), 300, 1.0f, 1, 0, nullptr);
  Create3DLoopEmitter(&whine, Find3DSample("engine3"), 300, 1.0f, 1, 0, nullptr);
  Create3DLoopEmitter(&none, Find3DSample("nosuch"), 300, 1.0f, 1, 0, nullptr);
  ASSERT_NE(exterior, nullptr);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(exterior->baseFrequency, 22050 + 1);
  EXPECT_EQ(exterior->offset[2], 2.0f);
  EXPECT_EQ(exterior->list, aeACTIVE);  // made, not started
  SetListenerInCar(1, exterior, interior, whine);
  EXPECT_EQ(IsListenerInCar(), 1);
  EXPECT_EQ(exterior->volume, 400);
  EXPECT_EQ(interior->volume, 0);
  EXPECT_EQ(whine->volume, 700);
  SetListenerInCar(0, exterior, interior, nullptr);
  EXPECT_EQ(exterior->volume, 100);
  EXPECT_EQ(interior->volume, 500);
  EXPECT_EQ(whine->volume, 700);
  const DVEC3 where{0, 0, 300};
  aeSetEmitterParam(GetGameAudioEngine(), exterior, 12, &where);
  aePlayEmitter(GetGameAudioEngine(), exterior);
  frame();
  frame();
  EXPECT_EQ(exterior->list, aePLAYING);
  StopGameSounds();
  EXPECT_EQ(exterior, nullptr);
  EXPECT_EQ(interior, nullptr);
  EXPECT_EQ(whine, nullptr);
}

TEST_F(GameSoundNull, AmbientLevelStaysInsideItsRange) {
  const struct {
    const char* what;
    AMBIENTSOUND desc;
    int32_t start, lowest, highest;
  } cases[] = {
      {"spread 0", {"wind", 5, 0, 500}, 1750, 1750, 1750},
      {"spread 2", {"wind", 5, 2, 500}, 1750, 1450, 2050},
      {"clamped to 1000..3000", {"wind", 0, 20, 500}, 2500, 1000, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetAmbientSound(&c.desc);
    StartAmbientSound();
    const AMBIENTSTATE* a = GetAmbientState();
    ASSERT_NE(a->e, nullptr);
    EXPECT_EQ(a->level, c.start);
    EXPECT_EQ(a->lowest, c.lowest);
    EXPECT_EQ(a->highest, c.highest);
    EXPECT_EQ(a->e->volume, c.start);
    frame();
    frame();
    EXPECT_EQ(a->e->list, aePLAYING);
    bool changed = false;
    for (int i = 0; i < 400; ++i) {
      g_now += 250;
      const int32_t before = a->level;
      UpdateAmbientSound();
      EXPECT_GE(a->level, c.lowest);
      EXPECT_LE(a->level, c.highest);
      EXPECT_LE(std::abs(a->level - before), 100);
      EXPECT_EQ(a->e->volume, a->level);
      changed = changed || a->level != c.start;
    }
    EXPECT_EQ(changed, c.lowest != c.highest);
  }
  // No sound in the atmosphere: no emitter.
  SetAmbientSound(nullptr);
  StartAmbientSound();
  EXPECT_EQ(GetAmbientState()->e, nullptr);
}

// The sound-only generator follows the project's formula from its own seed, apart from qvRand.
TEST(GameSoundRand, SecondInstanceOfTheProjectGenerator) {
  SoundSrand(1);
  EXPECT_EQ(SoundRand(), 41);
  EXPECT_EQ(SoundRand(), 18467);
  EXPECT_EQ(SoundRand(), 6334);
}
}  // namespace
