// The audio engine's records and calls: creation with and without a player, emitters and their
// parameters, sound on and off, and the environments.
#include "tests/qvaudio/engine_fixture.h"

#include "engine/qvgrph/qvdebug.h"

namespace {
using aesim::header;
using aesim::ssBlock;

// These tests drive the audio engine through its public calls and then read back the engine and
// emitter records, plus the device and driver logs of a simulated sound system. A test builds an
// engine, places emitters, runs updates and checks which list an emitter is on. The engine keeps
// the address of an emitter's variable, so variables must stay in place while their emitters live.
// Several tests switch sound off midway, which stops playback and makes the setters ignore their
// values. Fatal errors are checked in a child process, so they leave the test's own engine
// unchanged.
class AeEngine : public aesim::Engine {};

TEST_F(AeEngine, WithoutAPlayerTheEngineIsInactiveAndSilent) {
  aesim::g_loadResult = 5;  // no device: the "3d" banks cannot load
  player("3d", header(8) + "[BeginBank]\nbank_name fx\n" + ssBlock("eng", 0, 1) + "[EndBank]\n");
  // A failed bank load is not a failed creation: the call still gives 0 and a record, and the
  // absence of a player shows only in aeIsEngineActive and aeGetPlayer.
  ASSERT_EQ(aeCreateEngine(&en, "3d", nullptr), 0);
  ASSERT_NE(en, nullptr);
  EXPECT_FALSE(aeIsEngineActive(en));
  aeEnableSound(en, 1);  // only the flag: there is no player to walk
  EXPECT_TRUE(aeIsSoundEnabled(en));
  // Off and on again runs the branch that would stop channels, here with no player to stop them
  // on.
  aeEnableSound(en, 0);
  aeEnableSound(en, 1);
  emitter* e = nullptr;
  EXPECT_EQ(aeCreateEmitter(en, &e), nullptr);
  aeUpdate(en, &listener);
  aePauseAll(en);
  aeSetEnvironment(en, 3);
  EXPECT_EQ(aeGetPlayer(en, &p), 1);
  EXPECT_EQ(aesim::g_log, std::vector<std::string>{});
  EXPECT_EQ(aeDestroyEngine(en), 1);  // and the record is freed all the same
  // The record is gone, so the pointer must not stay behind for later use.
  en = nullptr;
}

TEST_F(AeEngine, CreationValuesAndTheEnvironments) {
  aeEngineCreate create{10.0f, 10.0f, 1024, 15000.0, 1000.0f, 0, nullptr, nullptr};
  make(32, &create);
  // Distances are kept squared: 10 gives 100 here, and the cull distance of 15000 gives
  // 225,000,000 below.
  EXPECT_EQ(en->squaredDistanceFactor, 100.0f);
  EXPECT_EQ(en->cullDistanceSq, 15000.0 * 15000.0);
  EXPECT_EQ(en->lists.capacity, 1024);
  EXPECT_EQ(en->listenerBlock.size, 64u);
  EXPECT_FLOAT_EQ(en->delayFactor, 1.0f / 31000.0f);
  EXPECT_EQ(en->doppler, 4.0);
  EXPECT_EQ(en->panDistanceSq, 10);
  EXPECT_EQ(en->baseEnvironment, 15);
  // The script's 32 channels ask for 33 voices because channel 0 is counted too. The vector also
  // fixes the order: voices, parameters, then the environment.
  EXPECT_EQ(aesim::g_device, (std::vector<std::string>{"voices 33", "params 10.000000", "env 15"}));

  struct Name {
    const char* name;
    int32_t number;
  };
  // Matching is case-sensitive, so "FOREST" gives 15 and "forest" gives -2. The value -1 belongs
  // to the name "NULL", which keeps it apart from a name that is not known.
  const Name names[] = {{"NULL", -1}, {"GENERIC", 0}, {"FOREST", 15}, {"PSYCHOTIC", 25}, {"forest", -2}, {"", -2}};
  for (const Name& n : names) EXPECT_EQ(aeEnvironmentNumber(n.name), n.number) << n.name;
  EXPECT_STREQ(aeEnvironmentName(15), "FOREST");
  EXPECT_STREQ(aeEnvironmentName(-1), "NULL");

  // The creation calls are dropped from the log so that the list below holds only environment
  // changes.
  aesim::g_device.clear();
  aeSetEnvironment(en, 3);
  aeSetEnvironment(en, 3);  // the same again changes nothing
  aeEnvOverride cave{7, "CAVE"};
  aeSetEnvironmentOverride(en, &cave);
  aeSetEnvironment(en, 4);  // ignored while the override holds
  aeEnvOverride none{7, "NULL"};
  aeSetEnvironmentOverride(en, &none);  // names no environment: clears the override
  aeEnvOverride unknown{7, "cave"};
  aeSetEnvironmentOverride(en, &cave);
  aeSetEnvironmentOverride(en, &unknown);
  aeSetEnvironmentOverride(en, nullptr);
  aeResetEnvironment(en);
  aeResetEnvironment(en);
  // The third entry is 3 and not 4, which shows that the environment set during the override was
  // dropped and not kept for later. Two resets leave a single "env 15", since the second finds
  // nothing to change.
  EXPECT_EQ(aesim::g_device,
            (std::vector<std::string>{"env 3", "env 8", "env 3", "env 8", "env 3", "env 3", "env 15"}));
  EXPECT_EQ(en->overrideEnvironment, -1);
  // A name that fills its field without an end still reads only the field.
  aeEnvOverride full{7, {}};
  // With no terminator in the field, a compare that trusted one would run past the end of the
  // record.
  memset(full.name, 'A', sizeof full.name);
  aeSetEnvironmentOverride(en, &full);
  EXPECT_EQ(en->overrideEnvironment, -1);
}

TEST_F(AeEngine, EmittersAndTheirVariables) {
  make(8);
  emitter* a = nullptr;
  emitter* b = nullptr;
  // The macro takes its arguments by reference, so a is read after the call has filled it and not
  // as the null it held before.
  ASSERT_EQ(aeCreateEmitter(en, &a), a);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->list, aeACTIVE);
  // The engine keeps the variable's address, which is how destroying an emitter can set the
  // caller's pointer to null.
  EXPECT_EQ(a->owner, &a);
  EXPECT_EQ(a->baseFrequency, 22050);
  EXPECT_EQ(a->rolloff, 1.0f);
  EXPECT_EQ(a->applyMode, 1);
  EXPECT_EQ(a->params.size, 64u);
  EXPECT_EQ(a->params.maxDistance, 100.0f);
  EXPECT_EQ(en->emitterCount, 1);
  // A variable that still holds an emitter may not be filled again, as the first emitter would be
  // lost. The exit happens in a child process, so the count here stays 1.
  EXPECT_EXIT(aeCreateEmitter(en, &a), testing::ExitedWithCode(255), "Possible emitter leak");
  aeCreateEmitter(en, &b);
  EXPECT_EQ(aeEmitterIsPlaying(en, a), 0);
  aeSetEmitterSound(en, a, sound("ENG"));
  aeSetEmitterParam(en, a, 0, 1);
  aePlayEmitter(en, a);
  EXPECT_EQ(a->list, aePLAY);
  EXPECT_EQ(aeEmitterIsPlaying(en, a), 1);
  EXPECT_EQ(a->baseFrequency, 22051);  // the recorded rate + 1
  EXPECT_EQ(a->duration, 1000);
  // Stopping moves the emitter back to aeACTIVE but does not free it; it can be played again and
  // still counts.
  aeStopEmitter(en, a);
  EXPECT_EQ(a->list, aeACTIVE);
  aeDestroyEmitter(en, &a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(en->emitterCount, 1);
  aeDestroyEmitter(en, &a);  // a cleared variable is harmless
  // b is cleared although it is not passed in: the engine reaches it through the owner address.
  aeDestroyAllEmitters(en);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(en->emitterCount, 0);
}

// The third argument is a plain number or a pointer depending on the parameter number, so a wrong
// pairing is not caught by the compiler.
TEST_F(AeEngine, Parameters) {
  make(8);
  emitter* e = nullptr;
  aeCreateEmitter(en, &e);
  const float offset[4] = {1, 2, 3, 0};
  const float dir[4] = {0, 0, -1, 0};
  const DVEC3 world{5, 6, 7};
  aeFrame frame{nullptr, {}};
  aeSetEmitterParam(en, e, 1, offset);
  aeSetEmitterParam(en, e, 3, static_cast<intptr_t>(0xFF38));  // -200 as 16 bits
  EXPECT_EQ(e->volume, -200);
  // A rolloff of 0 given as parameter 4 leaves 1.0, while aeSetEmitterRolloff below does store 0.
  aeSetEmitterParam(en, e, 4, 0);
  EXPECT_EQ(e->rolloff, 1.0f);
  aeSetEmitterParam(en, e, 4, 3);
  EXPECT_EQ(e->rolloff, 3.0f);
  aeSetEmitterRolloff(en, e, 0.0f);
  EXPECT_EQ(e->rolloff, 0.0f);
  aeSetEmitterParam(en, e, 6, 11025);
  EXPECT_EQ(e->baseFrequency, 11025);
  aeSetEmitterParam(en, e, 7, dir);
  EXPECT_EQ(e->hasDirection, 1);
  EXPECT_EQ(e->direction[2], -1.0f);
  aeSetEmitterParam(en, e, 8, 3);
  EXPECT_EQ(e->directivity, 3);
  aeSetEmitterParam(en, e, 13, &frame);
  EXPECT_EQ(e->flags, aeEF_FRAME);
  // Parameter 9 sets the low bits and leaves the frame flag that parameter 13 put there.
  aeSetEmitterParam(en, e, 9, 1 | 32);
  EXPECT_EQ(e->flags, aeEF_FRAME | 1u | 32u);
  // Parameter 14 works inversely on bit 32: 1 clears it and 0 sets it.
  aeSetEmitterParam(en, e, 14, 1);
  EXPECT_EQ(e->flags, aeEF_FRAME | 1u);
  aeSetEmitterParam(en, e, 14, 0);
  EXPECT_EQ(e->flags, aeEF_FRAME | 1u | 32u);
  // A world position replaces the frame, so aeEF_FRAME goes as aeEF_WORLD comes. Parameter 11 also
  // takes a position but adds aeEF_AUTOFREE.
  aeSetEmitterParam(en, e, 12, &world);
  EXPECT_EQ(e->flags, aeEF_WORLD | 1u | 32u);
  aeSetEmitterParam(en, e, 11, &world);
  EXPECT_EQ(e->flags, aeEF_WORLD | aeEF_AUTOFREE | 1u | 32u);
  EXPECT_EQ(e->worldPosition.z, 7.0);
  aeSetEmitterParam(en, e, 15, 0);
  EXPECT_EQ(e->applyMode, 0);
  // The frequency keeps its shift when the base moves.
  e->frequency = 11000;
  // The shift is 11000 - 11025 = -25. The new base is 22050 + 1 = 22051, so the frequency becomes
  // 22026.
  aeSetEmitterFreq(en, e, 22050);
  EXPECT_EQ(e->baseFrequency, 22051);
  EXPECT_EQ(e->frequency, 11000 - 11025 + 22051);
  for (int32_t bad : {2, 16, 99, -1})
    EXPECT_EXIT(aeSetEmitterParam(en, e, bad, 0), testing::ExitedWithCode(255), "Invalid Emitter Parameter") << bad;
  EXPECT_EXIT(aeSetEmitterParam(en, e, 10, 0), testing::ExitedWithCode(255), "AE_OBJECT obsolete");
  EXPECT_EXIT(aeSetMaxDistance(en, 0.0f), testing::ExitedWithCode(255), "max dist == 0.0f");
  EXPECT_EXIT(aeSetGlobalRolloff(en, 0.0f), testing::ExitedWithCode(255), "global rolloff == 0.0f");
  // A zero Doppler factor is ignored and 4.0 stays, unlike the zero distance and rolloff above,
  // which end the program.
  aeSetDopplerFactor(en, 0.0);
  EXPECT_EQ(en->doppler, 4.0);
  aeSetPanDistance(en, 200);
  EXPECT_EQ(en->panDistanceSq, 40000);

  // While sound is off the setters keep nothing.
  aeEnableSound(en, 0);
  aeSetEmitterParam(en, e, 3, 5);
  aeSetEmitterParam(en, e, 10, 0);  // not even the fatal ones run
  aeSetPanDistance(en, 3);
  aeSetEnvironment(en, 2);
  EXPECT_EQ(e->volume, -200);
  EXPECT_EQ(en->panDistanceSq, 40000);
  EXPECT_EQ(en->baseEnvironment, 15);
}

// Sound numbers run on across banks: x is number 1 in bank 0 and y is number 2 in bank 1.
TEST_F(AeEngine, SoundOfTheSameNumberInAnotherBankChangesNothing) {
  player("3d", header(8) + "[BeginBank]\nbank_name a\n" + ssBlock("x", 0, 1) + "[EndBank]\n[BeginBank]\nbank_name b\n" +
                   ssBlock("y", 0, 1) + "[EndBank]\n");
  ASSERT_EQ(aeCreateEngine(&en, "3d", nullptr), 0);
  aeEnableSound(en, 1);
  aeGetPlayer(en, &p);
  emitter* e = nullptr;
  aeCreateEmitter(en, &e);
  aeSetEmitterSound(en, e, aeMakeSSHandle(0, 1));
  EXPECT_EQ(e->sound, aeMakeSSHandle(0, 1));
  EXPECT_EQ(e->size, 44100u);
  // Bank b's record 1 is no sound at all: the numbers alone are compared, so it is never read.
  aeSetEmitterSound(en, e, aeMakeSSHandle(1, 1));
  EXPECT_EQ(e->sound, aeMakeSSHandle(0, 1));
  aeSetEmitterSound(en, e, aeMakeSSHandle(1, 2));
  EXPECT_EQ(e->sound, aeMakeSSHandle(1, 2));
}

TEST_F(AeEngine, SwitchingSoundOffSilencesEveryChannel) {
  make(4);
  emitter* a = at("ENG", 100, 0, 0);
  emitter* b = at("ENG", 200, 0, 0);
  update();
  update();
  ASSERT_EQ(a->list, aePLAYING);
  ASSERT_EQ(b->list, aePLAYING);
  aeEnableSound(en, 0);
  // The emitter falls back to aePLAY, not aeACTIVE, so it still asks to be heard and the update
  // after sound returns starts it without another play call.
  EXPECT_EQ(a->list, aePLAY);
  EXPECT_EQ(a->channel, 0);
  // Usable channels begin at 1; channel 0 means "none", as the emitter's own channel field shows.
  for (int i = 1; i < p->channelCount; ++i) EXPECT_EQ(p->channels[i].state, 0) << i;
  EXPECT_EQ(aesim::inst(ssOf("ENG"), 0)->status, 0);
  EXPECT_EQ(aesim::inst(ssOf("ENG"), 1)->status, 0);
  update();  // nothing while off
  EXPECT_EQ(a->list, aePLAY);
  aeEnableSound(en, 1);
  update();
  EXPECT_EQ(a->list, aePLAYING);
}

// Sound off leaves no channel with an owner: an emitter destroyed meanwhile, whose record the next
// emitter takes, is not mistaken for that emitter when a channel is handed out again.
TEST_F(AeEngine, SwitchingSoundOffForgetsTheChannelsOwners) {
  // With a single channel, the next sound must get the very channel the destroyed emitter had.
  make(1);
  at("ENG", 100, 0, 0);
  update();
  update();
  ASSERT_EQ(vars[0]->list, aePLAYING);
  aeEnableSound(en, 0);
  for (int i = 1; i < p->channelCount; ++i) EXPECT_EQ(p->channels[i].owner, nullptr) << i;
  aeDestroyEmitter(en, &vars[0]);
  // A reference is needed because the engine stores the variable's address; it must be the lasting
  // slot in vars and not a local copy.
  emitter*& idle = vars[used++];
  ASSERT_NE(aeCreateEmitter(en, &idle), nullptr);
  aeEnableSound(en, 1);
  // The idle emitter gets the same sound but is not played, so only a leftover owner could make it
  // look as if it were playing.
  aeSetEmitterSound(en, idle, sound("ENG"));
  emitter* b = at("ENG", 200, 0, 0);
  update();
  EXPECT_EQ(b->list, aePLAYING);
  EXPECT_EQ(idle->list, aeACTIVE);
  EXPECT_EQ(aeEmitterIsPlaying(en, idle), 0);
}
}  // namespace

namespace {
TEST_F(AeEngine, TheEnginesPageJoinsTheDebugOverlayAndLeavesWithIt) {
  make(4);
  auto none = [](int, uintptr_t) {};
  const int next = qvDebugAddCallback(none, 0);
  EXPECT_EQ(next, en->debugPage + 1);  // the engine's page came first
  // The test's own callback goes first, so the only slot freed later is the engine's.
  qvDebugRemoveCallback(next);
  // The number is copied out because the engine record no longer exists when it is compared.
  const int page = en->debugPage;
  aeDestroyEngine(en);
  en = nullptr;
  EXPECT_EQ(qvDebugAddCallback(none, 0), page);  // its slot is free again
  qvDebugRemoveCallback(page);
}

TEST_F(AeEngine, DebugPageListsChannelsAndEmitters) {
  make(4);
  emitter* e = at("ENG", 100, 0, 0);
  update();
  update();
  ASSERT_EQ(e->list, aePLAYING);
  testing::internal::CaptureStderr();
  aeEngineDebugPage(en, 0.016);
  const std::string page = testing::internal::GetCapturedStderr();
  // Read against the header, the channel row says rate 22051, position 0, pan 5000, volume -10,
  // use 1 and status 3. The rate is the recorded 22050 plus 1.
  for (const char* line : {"ch filename freq  position pan volume use status", "01      ENG 22051        0 5000 -10  1 3",
                           "EAX FOREST", "MAX  128  CURRENT    1", "aePLAYING 1", "aeWAITING 0"})
    EXPECT_NE(page.find(line), std::string::npos) << line << "\n" << page;
  EXPECT_EQ(en->frameCount, 0);
}
}  // namespace
