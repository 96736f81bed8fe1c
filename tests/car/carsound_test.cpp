// A car's engine sounds on the recording audio double: the idle and exterior pitch rules either
// side of 2500 revs, one splutter per coasting spell, and the whine only for a car that has one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aeengine.h"
#include "engine/qvaudio/rec/aerec.h"
#include "engine/qvcore/qvfatal.h"
#include "game/car/car.h"
#include "game/car/cardesc.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "tests/general/game_fixture.h"

namespace {
uint32_t g_now = 1000;
uint32_t fakeClock() { return g_now; }
const aeFrame kWorld{nullptr, MAT34{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};

const char* kCars =
    "CAR LOUD\n ENG_IDLFX engine1 1000 2 100\n ENG_EXTFX engine2 2000 4 110\n ENG_INTFX engine3 3000 4 120\n"
    " ENG_SPLUTTERFX crash1\n ENG_SPLUTTERFX crash2\n ENG_SPLUTTERFX crash1\n ENG_SPLUTTERFX crash2\n"
    " ENG_SPLUTTERFX crash1\n ENG_WHINEFX engine4 5000 0 90\nENDCAR\n"
    "CAR QUIET\n ENG_IDLFX engine1 1000 2 100\n ENG_EXTFX engine2 2000 4 110\nENDCAR\n";

class CarSound : public testing::Test {
 protected:
  void SetUp() override {
    gameTestResetFolders();
    const GameFolders& f = gameTestFolders();
    aerecReset();
    aeSetTimeSource(fakeClock);
    Options.sfxVolume = 100.0f;
    Game = GAMESTATE{};
    // The sound glue starts only where the data has sound: the double needs nothing but the file.
    gameTestWrite(f.data + "/audio/bank.cfg", "");
    for (const char* name : {"engine1", "engine2", "engine3", "engine4"}) aerecDeclareSound(name, 22050, 1000);
    for (const char* name : {"crash1", "crash2"}) aerecDeclareSound(name, 22050, 400);
    aerecOnlyDeclaredSounds(1);
    gameTestWrite(f.data + "/scripts/soundcars.txt", kCars);
    qvfsInit("Torvane.xfs");
    InitSound();
    ASSERT_TRUE(aeIsEngineActive(GetGameAudioEngine()));
    SetCarDescSoundFinder(Find3DSample);
    LoadVehicleDesc("soundcars");
    SetCarSystem(nullptr);
    InitCARs();
  }
  void TearDown() override {
    // The engine clears the cars' emitter fields as it frees them: sound goes before the records.
    ShutdownSound();
    InitCARs();
    SetCarDescSoundFinder(nullptr);
    aerecReset();
    qvfsShutdown();
  }
  // A car of the description with its three engine loops made and started, as the car set-up does.
  CAR* car(const char* desc) {
    CARDESC* d = FindCarDescByName(desc);
    EXPECT_NE(d, nullptr);
    CAR* c = AllocCAR(d);
    c->soundFrame.parent = &kWorld;
    const CARENGSOUND* loops[3] = {&d->idlFx, &d->extFx, &d->intFx};
    for (int i = 0; i < 3; ++i) {
      if (!loops[i]->sound) continue;
      Create3DLoopEmitter(&c->engineFx[i], loops[i]->sound, loops[i]->volume, 100.0f, 1, 0, nullptr);
      aeSetEmitterParam(GetGameAudioEngine(), c->engineFx[i], 13, static_cast<const void*>(&c->soundFrame));
      aePlayEmitter(GetGameAudioEngine(), c->engineFx[i]);
    }
    return c;
  }
  static bool playing(const emitter* e) { return e && aeEmitterIsPlaying(GetGameAudioEngine(), e); }
};

TEST_F(CarSound, IdleStopsAt2500RevsAndTheInteriorDrops) {
  CAR* c = car("LOUD");
  c->controller = 0;
  c->revs = 2499;
  UpdateEngineSounds(c);
  EXPECT_TRUE(playing(c->engineFx[CAR_IDLE_FX]));
  // The audio engine keeps the base frequency one above what it is given.
  EXPECT_EQ(c->engineFx[CAR_IDLE_FX]->baseFrequency, 1000 + 4 * 2499 + 1);
  EXPECT_EQ(c->engineFx[CAR_EXT_FX]->baseFrequency, 2000 + 4 * 2499 + 1);
  EXPECT_EQ(c->engineFx[CAR_INT_FX]->baseFrequency, 3000 + 4 * 2499 + 1);
  c->revs = 2500;
  UpdateEngineSounds(c);
  EXPECT_FALSE(playing(c->engineFx[CAR_IDLE_FX]));
  EXPECT_EQ(c->engineFx[CAR_EXT_FX]->baseFrequency, 2000 + 4 * 2500 + 1);
  EXPECT_EQ(c->engineFx[CAR_INT_FX]->baseFrequency, 3000 + 4 * 2500 - 4000 + 1);
  // Slow motion lowers every pitch, down to half.
  Game.slowMotionScale = 0.2f;
  c->revs = 3000;
  UpdateEngineSounds(c);
  EXPECT_EQ(c->engineFx[CAR_EXT_FX]->baseFrequency, 2000 + 4 * 1500 + 1);
}

TEST_F(CarSound, OneSplutterPerCoastingSpell) {
  CAR* c = car("LOUD");
  c->revs = 3000;
  c->drive = 0.0f;
  c->localVelocity.z = -2.0f;  // rolling back without throttle
  UpdateEngineSounds(c);
  emitter* first = c->engineFx[CAR_SPLUTTER_FX];
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 20; ++i) {
    UpdateEngineSounds(c);
    EXPECT_EQ(c->engineFx[CAR_SPLUTTER_FX], first);
  }
  c->drive = -1.0f;  // throttle: the spell ends
  c->localVelocity.z = 3.0f;
  UpdateEngineSounds(c);
  EXPECT_EQ(c->engineFx[CAR_SPLUTTER_FX], nullptr);
  c->drive = 0.0f;
  UpdateEngineSounds(c);
  EXPECT_NE(c->engineFx[CAR_SPLUTTER_FX], nullptr);
  // A car whose description has no splutter never splutters.
  CAR* quiet = car("QUIET");
  quiet->localVelocity.z = -2.0f;
  for (int i = 0; i < 10; ++i) UpdateEngineSounds(quiet);
  EXPECT_EQ(quiet->engineFx[CAR_SPLUTTER_FX], nullptr);
}

TEST_F(CarSound, WhineOnlyWithASoundAndAboveWalkingPace) {
  CAR* loud = car("LOUD");
  CAR* quiet = car("QUIET");
  for (CAR* c : {loud, quiet}) {
    c->drive = -1.0f;
    c->localVelocity.z = 5.0f;
    UpdateEngineSounds(c);
  }
  EXPECT_EQ(quiet->engineFx[CAR_WHINE_FX], nullptr);
  ASSERT_NE(loud->engineFx[CAR_WHINE_FX], nullptr);
  EXPECT_EQ(loud->engineFx[CAR_WHINE_FX]->baseFrequency, 5000 + 1000 + 1);
  EXPECT_EQ(loud->engineFx[CAR_WHINE_FX]->volume, 90);
  loud->localVelocity.z = -0.5f;
  UpdateEngineSounds(loud);
  EXPECT_EQ(loud->engineFx[CAR_WHINE_FX], nullptr);
}

}  // namespace
