// The recording audio double under the game's sound glue: it answers as an active engine, logs
// each call without addresses, ends one-shot sounds in time, and can answer as without a device.
#include <gtest/gtest.h>

#include <string>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aeengine.h"
#include "engine/qvaudio/rec/aerec.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "tests/general/game_fixture.h"

namespace {
uint32_t g_now = 1000;
uint32_t fakeClock() { return g_now; }

class AudioRec : public testing::Test {
 protected:
  void SetUp() override {
    gameTestResetFolders();
    aerecReset();
    g_now = 1000;
    aeSetTimeSource(fakeClock);
    Options.sfxVolume = 100.0f;
    gameTestWrite(gameTestFolders().data + "/audio/bank.cfg", "");
    gameTestWrite(gameTestFolders().data + "/scripts/sfx.txt", "CARCRASHFX crash1\nCARCRASHFX crash2\n");
    qvfsInit("Torvane.xfs");
  }
  void TearDown() override {
    ShutdownSound();
    aerecReset();
    qvfsShutdown();
  }
  static aePlayer* player(const char* name) {
    for (int slot = 0; slot < 16; ++slot)
      if (aePlayer* p = aePlayerInSlot(slot); p && std::string(aerecPlayerName(p)) == name) return p;
    return nullptr;
  }
};

// The interface volume is in hundredths of a decibel: 127 is full, 100 is 8.5 dB down; 0 plays nothing.
TEST_F(AudioRec, TwoDimensionalVolumesInHundredthsOfADecibel) {
  InitSound();
  aePlayer* p2d = player("2d");
  ASSERT_NE(p2d, nullptr);
  const struct {
    float volume;
    int32_t channelVolume;
  } cases[] = {{127.0f, 0}, {100.0f, -850}, {1.0f, -3969}};
  for (const auto& c : cases) {
    const uint16_t ch = Play2DSound("beep", c.volume);
    ASSERT_NE(ch, 0) << c.volume;
    const AERECCHANNEL* rc = aerecChannel(p2d, ch);
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->volume, c.channelVolume) << c.volume;
    EXPECT_EQ(rc->playing, 1);
    EXPECT_EQ(rc->trigger, 0);
  }
  const int before = aerecCount("aePlayChannel");
  EXPECT_EQ(Play2DSound("beep", 0.0f), 0);
  EXPECT_EQ(aerecCount("aePlayChannel"), before);
}

// A crash is a self-freeing one-shot at the place of the crash: it ends, and is freed, at the
// first update after its sound's length; the game's variable is cleared with it.
TEST_F(AudioRec, OneShotEndsAndFreesItselfInTime) {
  aerecDeclareSound("crash1", 11025, 300);
  aerecDeclareSound("crash2", 11025, 300);
  aerecOnlyDeclaredSounds(1);
  InitSound();
  LoadCrashSounds("sfx");
  ASSERT_EQ(GetCrashSoundCount(), 2);
  const DVEC3 at{1, 2, 3};
  PlayCrashSoundAt(&at, 5.0f);
  emitter* e = GetCrashEmitter();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->volume, 0);  // level 0 at speed 5 and above
  EXPECT_TRUE(aeEmitterIsPlaying(GetGameAudioEngine(), e));
  EXPECT_EQ(aerecLiveEmitters(), 1);
  g_now += 299;
  UpdateGameAudio();
  EXPECT_NE(GetCrashEmitter(), nullptr);
  g_now += 1;
  UpdateGameAudio();
  EXPECT_EQ(GetCrashEmitter(), nullptr);
  EXPECT_EQ(aerecLiveEmitters(), 0);
  // The place went to the log as values, not as an address.
  bool placed = false;
  for (const AERECCALL& c : aerecCallsOf("aeSetEmitterParam")) placed |= c.args.find(" 11 1 2 3") != std::string::npos;
  EXPECT_TRUE(placed) << aerecLogText();
}

// Only declared sounds are found when the test says so; the others are not, and make nothing.
TEST_F(AudioRec, UndeclaredSoundsAreNotFoundWhenOnlyDeclaredCount) {
  aerecDeclareSound("engine1", 22050, 1000);
  aerecOnlyDeclaredSounds(1);
  InitSound();
  EXPECT_NE(Find3DSample("ENGINE1"), 0u);  // names are found without regard to case
  EXPECT_EQ(Find3DSample("whine1"), 0u);
  emitter* e = nullptr;
  Create3DLoopEmitter(&e, Find3DSample("whine1"), 100, 1.0f, 1, 0, nullptr);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(aerecCount("aeCreateEmitter"), 0);
}

// Without a device the players answer as the engine's do, so the game runs silent through an
// inactive engine; and the same calls give the same log, run after run.
TEST_F(AudioRec, UnavailablePlayersAndARepeatableLog) {
  aerecSetPlayersAvailable(0);
  InitSound();
  ASSERT_NE(GetGameAudioEngine(), nullptr);
  EXPECT_FALSE(aeIsEngineActive(GetGameAudioEngine()));
  EXPECT_EQ(Play2DSound("beep", 127.0f), 0);
  EXPECT_EQ(aerecOpenPlayers(), 0);
  ShutdownSound();

  uint64_t hashes[2] = {};
  std::string logs[2];
  // The double's own frame clock: the 40 ms crash ends at the third update of 16 ms, run after run.
  for (int run = 0; run < 2; ++run) {
    aerecReset();
    aerecSetFrameClock(16);
    aerecDeclareSound("crash1", 22050, 40);
    aerecDeclareSound("crash2", 22050, 40);
    InitSound();
    LoadCrashSounds("sfx");
    const DVEC3 at{4, 5, 6};
    PlayCrashSoundAt(&at, 1.0f);
    for (int f = 0; f < 5; ++f) {
      UpdateGameAudio();
      EXPECT_EQ(GetCrashEmitter() != nullptr, f < 2) << f;
    }
    ShutdownSound();
    hashes[run] = aerecLogHash();
    logs[run] = aerecLogText();
  }
  EXPECT_EQ(hashes[0], hashes[1]);
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_EQ(aerecLogTotal(), aerecCalls().size());
}

}  // namespace
