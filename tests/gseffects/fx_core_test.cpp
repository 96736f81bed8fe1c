// The core: instances fired event by event, stopping, the arena, the registry and effects.sfx.
#include <gmock/gmock.h>

#include <cstring>

#include "engine/qvcore/qvmem.h"
#include "tests/gseffects/fx_fixture.h"

using namespace fxtest;
using testing::HasSubstr;

namespace {

// Three events at 0, 0.5 and 2.0 in rising order. The order matters because firing stops at the
// first event that is not due yet.
const char* kTimed =
    "EFFECT TIMED\n AT 0 REC A\n AT 0.5 REC B\n AT 2.0 REC C\nENDEFFECT\n";

}  // namespace

TEST_F(FxTest, EventsFireAtTheirUpdatesAndTheInstanceEndsOneUpdateAfterItsLastPart) {
  init("");
  loadRec(kTimed);
  // Each REC trigger now reports one running part, which lasts until the test calls its end
  // callback.
  g_rec.startParts = 1;
  g_ends = 0;
  FXCALLBACK end{countEnd, nullptr};
  DVEC3 at{0, 0, 0};
  EFFECTINST* inst = fxStartNamedEffectAtPos(&at, &end, "timed");
  ASSERT_NE(inst, nullptr);
  EXPECT_TRUE(g_rec.fired.empty()) << "nothing fires at the start";
  std::vector<size_t> firedAfter;
  for (int u = 1; u <= 7; ++u) {
    fxUpdateEffects(0.3f);
    firedAfter.push_back(g_rec.fired.size());
  }
  // With steps of 0.3 the clock reads 0.3 after update 1 (A is due), 0.6 after update 2 (B), 1.8
  // after update 6 and 2.1 after update 7 (C).
  EXPECT_EQ(firedAfter, (std::vector<size_t>{1, 2, 2, 2, 2, 2, 3}));
  EXPECT_EQ(g_rec.fired, (std::vector<std::string>{"A", "B", "C"}));
  // Parts still running keep the instance; once the last ends it goes in the next update.
  ASSERT_EQ(g_rec.ends.size(), 3u);
  // Ending the last part only lowers the count of running parts. The instance and its own end
  // callback wait for the next update, so a part may end at any moment without the instance
  // vanishing under it.
  for (auto& e : g_rec.ends) e.fn(e.arg);
  EXPECT_EQ(fxFirstEffectInst(), inst);
  EXPECT_EQ(g_ends, 0);
  fxUpdateEffects(0.3f);
  EXPECT_EQ(fxFirstEffectInst(), nullptr);
  EXPECT_EQ(g_ends, 1);
  EXPECT_EQ(g_rec.stops, 0) << "ended parts are not stopped again";
}

TEST_F(FxTest, OneLongStepFiresEveryDueEventAndAnIdleInstanceEndsAtOnce) {
  init("");
  loadRec(kTimed);
  g_ends = 0;
  FXCALLBACK end{countEnd, nullptr};
  DVEC3 at{1, 2, 3};
  ASSERT_NE(fxStartNamedEffectAtPos(&at, &end, "TIMED"), nullptr);
  // 5.0 is past all three times, so one update has to go on firing until the list is done. No
  // parts are started here, and nothing keeps the instance alive afterwards.
  fxUpdateEffects(5.0f);
  EXPECT_EQ(g_rec.fired, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(fxFirstEffectInst(), nullptr) << "triggers that start nothing end it in the firing update";
  EXPECT_EQ(g_ends, 1);
}

TEST_F(FxTest, AnEventNotYetDueStopsTheFiringLoop) {
  init("");
  // The events stand in the wrong order on purpose. At 0.5 LATE is not due and blocks EARLY behind
  // it; at 1.0 LATE is due, since an event fires at exactly its time, and both go in the order of
  // the script.
  loadRec("EFFECT E\n AT 1 REC LATE\n AT 0 REC EARLY\nENDEFFECT\n");
  DVEC3 at{0, 0, 0};
  ASSERT_NE(fxStartNamedEffectAtPos(&at, nullptr, "E"), nullptr);
  fxUpdateEffects(0.5f);
  EXPECT_TRUE(g_rec.fired.empty());
  fxUpdateEffects(0.5f);
  EXPECT_EQ(g_rec.fired, (std::vector<std::string>{"LATE", "EARLY"}));
}

namespace {
EFFECTINST* g_self = nullptr;
// Stops the instance from inside its own end callback. It counts first, so a stop that called the
// callback again would show as more than one end.
void stopSelf(void*) {
  ++g_ends;
  fxStopEffect(g_self);
}
}  // namespace

TEST_F(FxTest, StoppingTwiceOrFromItsOwnEndCallbackIsHarmless) {
  init("");
  loadRec(kTimed);
  g_rec.startParts = 1;
  g_ends = 0;
  FXCALLBACK end{stopSelf, nullptr};
  DVEC3 at{0, 0, 0};
  g_self = fxStartNamedEffectAtPos(&at, &end, "TIMED");
  ASSERT_NE(g_self, nullptr);
  // At 1.0 A and B have fired and C at 2.0 has not, which makes two parts to stop.
  fxUpdateEffects(1.0f);  // two parts running
  fxStopEffect(g_self);
  EXPECT_EQ(g_ends, 1);
  EXPECT_EQ(g_rec.stops, 2) << "running parts are stopped, last first";
  // The pointer is stale by now. fxStopEffect has to look for it among the live instances before
  // reading anything through it.
  fxStopEffect(g_self);  // no longer live: nothing happens (ASan checks no freed memory is read)
  EXPECT_EQ(g_ends, 1);
  EXPECT_EQ(fxFirstEffectInst(), nullptr);
}

namespace {
EFFECTINST* g_other = nullptr;
// Removes another instance in the middle of an update. Returning 0 says that no part was started,
// so the instance that fired it can end in the same update.
int stopOtherTrigger(EFFECTINST*, FXCALLBACK*, FXCALLBACK*, const char*, void**) {
  fxStopEffect(g_other);
  return 0;
}
}  // namespace

TEST_F(FxTest, ATriggerStoppingTheNextInstanceOfTheWalkIsSafe) {
  init("");
  fxResetEffectDefs();
  fxRegisterEffectType("KILL", stopOtherTrigger, nullptr);
  fxRegisterEffectType("REC", recTrigger, nullptr);
  put("scripts/test.sfx", "EFFECT K\n AT 0 KILL X\nENDEFFECT\nEFFECT R\n AT 0 REC Y\nENDEFFECT\n");
  LoadEffectDesc("test");
  DVEC3 at{0, 0, 0};
  // A new instance goes to the head of the list, so R is started first to stand behind K. K's
  // trigger then removes exactly the instance the walk would visit next, and a next pointer saved
  // before the trigger would be left dangling.
  g_other = fxStartNamedEffectAtPos(&at, nullptr, "R");
  ASSERT_NE(fxStartNamedEffectAtPos(&at, nullptr, "K"), nullptr);  // head: updated first
  fxUpdateEffects(0.1f);
  EXPECT_TRUE(g_rec.fired.empty());
  EXPECT_EQ(fxFirstEffectInst(), nullptr);
}

TEST_F(FxTest, StartCallsRefuseUnknownNamesNullDefinitionsAndAnUnstartedLibrary) {
  DVEC3 at{0, 0, 0};
  // Has to run before init, as it checks the call on a library that is not started.
  EXPECT_EQ(fxStartNamedEffectAtPos(&at, nullptr, "DUST"), nullptr) << "library not started";
  init("EFFECT DUST\n AT 0 EMITTER DUSTEMIT\nENDEFFECT\n");
  EXPECT_EQ(fxStartNamedEffectAtPos(&at, nullptr, "NOPE"), nullptr);
  EXPECT_EQ(fxStartEffectAtPos(&at, nullptr, nullptr), nullptr);
  EXPECT_EQ(fxStartNamedEffectOnObject(nullptr, nullptr, "nope"), nullptr);
  EXPECT_NE(fxStartNamedEffectAtPos(&at, nullptr, "dust"), nullptr);
}

TEST_F(FxTest, ViewSquareIsPerAxisStrictAndIgnoresHeight) {
  DVEC3 viewer{0, 0, 0};
  fxSetViewPos(&viewer);
  fxSetViewRange(200.0f);
  // Expected result for a viewer at the origin and a range of 200. An axis counts as near only
  // below 200, so 200 itself is out. The point 150, 150 is in although it is 212 away, because x
  // and z are tested one by one and not as a distance.
  struct Case {
    DVEC3 pos;
    int near;
  } cases[] = {
      {{150, 0, 150}, 1}, {{200, 0, 0}, 0}, {{-200, 0, 0}, 0}, {{0, 0, -199.9}, 1}, {{0, 1e9, 0}, 1}, {{0, 0, 200}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(fxIsNearView(&c.pos), c.near) << c.pos.x << "," << c.pos.y << "," << c.pos.z;
  init("");
  EXPECT_EQ(fxIsNearView(&cases[1].pos), 1) << "the start resets the range to 100000";
}

TEST_F(FxTest, DefaultGroundHooksAndHooksSurviveShutdown) {
  DVEC3 p{5, 6, 7};
  // Filled with 9 so that the zeros expected below must have been written by the call.
  float plane[4] = {9, 9, 9, 9};
  EXPECT_EQ(fxGroundHeight(&p), 0.0);
  EXPECT_EQ(fxGroundPlane(plane), 1);
  EXPECT_EQ(plane[0], 0.0f);
  EXPECT_EQ(plane[1], 1.0f);
  EXPECT_EQ(plane[2], 0.0f);
  init("");
  fxSetGroundHeightFn([](const DVEC3*) { return 4.5; });
  fxShutdownEffects();
  EXPECT_EQ(fxGroundHeight(&p), 4.5);
  // The hook outlived the shutdown, so the test has to put the default back itself.
  fxSetGroundHeightFn(fxDefaultGroundHeight);
}

TEST_F(FxTest, ArenaHasAFloorAndHandsOutAlignedBlocksUntilItIsFull) {
  init("", 100);
  int size = fxArenaSize();
  // The arena is twice the requested size, and a request below 4096 is raised to 4096 first. 100
  // therefore gives 8192, while 128000 further down gives 256000.
  EXPECT_EQ(size, 2 * 4096);
  void* a = fxArenaAlloc(3);
  void* b = fxArenaAlloc(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  // 3 bytes take up a full 16, which keeps the next block aligned.
  EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 16);
  // Two blocks are already out, so the full size no longer fits. The arena answers null here and
  // does not raise a fatal error.
  EXPECT_EQ(fxArenaAlloc(size), nullptr) << "more than is left";
  EXPECT_EQ(fxArenaAlloc(-1), nullptr);
  fxShutdownEffects();
  init("", 128000);
  EXPECT_EQ(fxArenaSize(), 2 * 128000);
}

TEST_F(FxTest, RegistryCountsCaseRefusesA21stTypeAndADuplicate) {
  init("");
  EXPECT_NE(fxFindEffectType("EMITTER"), nullptr);
  EXPECT_EQ(fxFindEffectType("emitter"), nullptr) << "type names are exact";
  // A duplicate name is a fatal error, unlike a full table, which is reported by -1.
  try {
    fxRegisterEffectType("EMITTER", recTrigger, nullptr);
    ADD_FAILURE() << "a second EMITTER is fatal";
  } catch (const FatalError& e) {
    qvFatalRecover();
    EXPECT_THAT(e.what(), HasSubstr("Effect type EMITTER already registered"));
  }
  char name[8];
  int last = 0;
  // The library's own types fill the first nine places. These eleven names take indices 9 to 19,
  // which makes twenty, and the next one is refused.
  for (int i = 9; i < 20; ++i) {
    snprintf(name, sizeof name, "T%d", i);
    last = fxRegisterEffectType(name, recTrigger, nullptr);
  }
  EXPECT_EQ(last, 19);
  EXPECT_EQ(fxRegisterEffectType("T20", recTrigger, nullptr), -1);
}

TEST_F(FxTest, EffectsScriptFatalMessagesCarryTheirLines) {
  init("");
  // A case with an empty message must load without error. Lines are counted from 1 and a comment
  // line counts too, so ENDEFFECT after the note is reported at 2. An event line before the first
  // EFFECT is ignored.
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"EFFECT A\nEFFECT B\n", "EFFECT defined inside EFFECT block at 2"},
      {"; note\nENDEFFECT\n", "ENDEFFECT without EFFECT block at 2"},
      {"EFFECT A\nSCALE 2\nENDEFFECT\n", "EFFECT statement without any events at 3"},
      {"EFFECT A\n AT 0 REC X\n AT 1 NOSUCH Y\nENDEFFECT\n", "Unknown effect type NOSUCH at 3"},
      {"EFFECT A\n AT 0 rec X\nENDEFFECT\n", ""},  // folded to upper case as read
      {"AT 0 REC X\nEFFECT A\n AT 0 REC X\nENDEFFECT\n", ""},
  };
  for (const auto& c : cases) {
    std::string got = loadFatal(c.script);
    if (*c.message) {
      EXPECT_THAT(got, HasSubstr(c.message)) << c.script;
    } else {
      EXPECT_EQ(got, "") << c.script;
    }
  }
}

TEST_F(FxTest, ScalesShatterAndLookupFollowTheBlockRules) {
  init("");
  // Dup and dup fold to one name, so two definitions share it. A SCALE on an AT line belongs to
  // that event, and a SCALE on a line of its own belongs to the whole effect.
  loadRec(
      "EFFECT first\n AT 0 REC KNOWN\nENDEFFECT\n"
      "EFFECT Dup\n AT 0 REC KNOWN SCALE 2 0 5\n SCALE 1 2 3\n AT 1 REC2 KNOWN\n"
      " SHATTER ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\nENDEFFECT\n"
      "EFFECT dup\n AT 0 REC OTHER SCALE 4\nENDEFFECT\n");
  // Fills cachedDef by asking each event's type for the named definition, so it has to run before
  // those fields are read.
  fxResolveEffectEvents();
  EFFECT* dup = fxFindEffectDef("DUP");
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup, fxFirstEffectDef()) << "the later block of a name is found";
  EXPECT_EQ(dup->events[0].scale[2].base, 4.0f);
  EXPECT_EQ(dup->events[0].cachedDef, nullptr) << "unknown to the module";
  // New definitions go to the head of the list, so the earlier block of the same name comes next
  // after the later one.
  EFFECT* older = dup->next;
  ASSERT_NE(older, nullptr);
  EXPECT_STREQ(older->name, "DUP");
  ASSERT_EQ(older->eventCount, 2);
  // The zero in second place makes the first value count for all three axes, and the 5 is dropped.
  // The effect's own SCALE 1 2 3 has no zero and keeps its three values.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(older->events[0].scale[i].base, 2.0f) << "SCALE 2 0 5 gives 2,2,2";
  EXPECT_EQ(older->events[1].scale[0].base, 1.0f) << "no SCALE word: default";
  EXPECT_EQ(older->scale[0].base, 1.0f);
  EXPECT_EQ(older->scale[1].base, 2.0f);
  EXPECT_EQ(older->scale[2].base, 3.0f);
  // The script gives 36 characters; 31 and the terminator fill a field of 32.
  EXPECT_EQ(strlen(older->shatter), 31u) << "cut to its field";
  EXPECT_EQ(older->events[0].cachedDef, &g_rec);
  EXPECT_EQ(older->events[1].cachedDef, nullptr) << "a type without a lookup keeps null";
  EXPECT_NE(fxFindEffectDef("First"), nullptr);
}

TEST_F(FxTest, LongEffectNamesAreCutToTheirField) {
  init("");
  std::string longName(400, 'Q');
  loadRec("EFFECT " + longName + "\n AT 0 REC X\nENDEFFECT\n");
  ASSERT_NE(fxFirstEffectDef(), nullptr);
  // The 400 characters are cut to 259, which with the terminator fill 260 bytes.
  EXPECT_EQ(strlen(fxFirstEffectDef()->name), 259u);
}

TEST_F(FxTest, TrailEventsOfTheSampleSetKeepANullCache) {
  init("EFFECT EXHAUST\n AT 0 TRAIL SMOKE\nENDEFFECT\n");
  EFFECT* e = fxFindEffectDef("exhaust");
  ASSERT_NE(e, nullptr);
  // Null is a normal value here, so code that uses an event cannot rely on the cache being filled.
  // The definition's name is still kept beside it.
  EXPECT_EQ(e->events[0].cachedDef, nullptr);
  EXPECT_STREQ(e->events[0].defName, "SMOKE");
}

TEST_F(FxTest, GenIdTable) {
  // The sum runs over neighbouring characters: the first plus its index, times the second plus 7.
  // For abc that is 97 x 105 + 99 x 106 = 10185 + 10494 = 20679. A string of one character has no
  // pair and gives 0.
  struct Case {
    const char* name;
    uint32_t id;
  } cases[] = {
      {"", 0},
      {"A", 0},
      {"abc", 20679},
      {"ab", (97u + 0u) * (98u + 7u)},
      // Bytes above 0x7F count as negative: 0xE0 is -32.
      {"\xE0" "a", static_cast<uint32_t>((-32 + 0) * (97 + 7))},
  };
  // In the last case the sum is -32 x 104 = -3328, which wraps to 4294963968 as an unsigned value.
  // Reading the byte as 224 would give a different id.
  for (const auto& c : cases) EXPECT_EQ(GenID(c.name), c.id) << c.name;
}
