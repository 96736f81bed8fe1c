// The engine's frame update: delays, culling, the channel cap, sort order, stealing, Doppler,
// pan, the 3-D block, pause, pool growth and virtual play, on the simulating driver.
#include <cmath>

#include "tests/qvaudio/engine_fixture.h"

namespace {
class AeUpdate : public aesim::Engine {};

TEST_F(AeUpdate, FirstUpdateTakesTheTimeAndOneShotsWaitForTheirSound) {
  make(8);
  emitter* loop = at("ENG", 31000, 0, 0);
  emitter* near = at("CRASH", 31000, 0, 0, 0);
  emitter* far = at("CRASH", 55800, 0, 0, 0);  // 1.8 ms: 2
  EXPECT_EQ(near->list, aeWAITING);
  update();
  EXPECT_EQ(aesim::g_log, std::vector<std::string>{});
  EXPECT_EQ(loop->list, aePLAY);
  update(1);
  // 31000 units at 1000 units a second over the 31 ms per unit of the delay factor: 1 ms.
  EXPECT_EQ(loop->list, aePLAYING);
  EXPECT_EQ(near->list, aePLAYING);
  EXPECT_EQ(far->list, aeWAITING);
  EXPECT_EQ(far->elapsed, 1);
  update(1);
  EXPECT_EQ(far->list, aePLAYING);
  EXPECT_EQ(aesim::g_log, (std::vector<std::string>{"Play ENG.0", "Play CRASH.0", "Play CRASH.1"}));
}

TEST_F(AeUpdate, ChannelCapAndInstanceLimit) {
  struct Case {
    int channels, emitters;
    const char* sound;
    int playing;
  };
  const Case cases[] = {{4, 10, "ENG", 4}, {40, 40, "ENG", 32}, {1, 3, "ENG", 1}, {8, 5, "CRASH", 2}, {2, 1, "ENG", 1}};
  for (const Case& c : cases) {
    // CHANNELS n gives n + 1 channels with channel 0, so n emitters at most, and 32 at most.
    SCOPED_TRACE(std::to_string(c.channels) + " channels " + c.sound);
    make(c.channels);
    for (int i = 0; i < c.emitters; ++i) at(c.sound, 100.0 + i, 0, 0);
    update();
    update();
    EXPECT_EQ(onList(aePLAYING), c.playing);
    EXPECT_EQ(onList(aeTIMER), c.emitters - c.playing);
    EXPECT_LE(en->frameCount, 32);
    // The nearest are the ones that play.
    for (int i = 0; i < c.emitters; ++i) EXPECT_EQ(vars[used - c.emitters + i]->list == aePLAYING, i < c.playing) << i;
    aeDestroyEngine(en);
    en = nullptr;
    aeBankShutdown();
  }
}

TEST_F(AeUpdate, CullingByDistanceAndByAttenuation) {
  aeEngineCreate create{1.0f, 1.0f, 128, 1000.0, 1000.0f, 0, nullptr, nullptr};
  make(8, &create);
  emitter* edge = at("ENG", 1000, 0, 0);
  emitter* beyond = at("ENG", 1000.001, 0, 0);
  emitter* loud = at("ENG", 0, 0, 10);
  emitter* quiet = at("ENG", 0, 0, 10);
  emitter* silent = at("ENG", 0, 0, 10);
  aeSetEmitterParam(en, quiet, 9, 1);  // fixed volume: A = volume²
  aeSetEmitterParam(en, quiet, 3, -5999);
  aeSetEmitterParam(en, silent, 9, 1);
  aeSetEmitterParam(en, silent, 3, -6000);
  update();
  update();
  EXPECT_EQ(edge->list, aePLAYING);
  EXPECT_EQ(beyond->list, aeTIMER);
  EXPECT_EQ(loud->list, aePLAYING);
  EXPECT_EQ(quiet->list, aePLAYING);
  EXPECT_EQ(silent->list, aeTIMER);
  EXPECT_EQ(instOf(quiet)->volume, -5999);
  EXPECT_EQ(instOf(edge)->volume, -1000);  // sqrt(d² / D²) with D = 1
}

TEST_F(AeUpdate, EqualKeysGoInListOrder) {
  make(1);
  emitter* a = at("ENG", 500, 0, 0);
  emitter* b = at("ENG", -500, 0, 0);  // played last: at the head of aePLAY
  update();
  update();
  EXPECT_EQ(b->list, aePLAYING);
  EXPECT_EQ(a->list, aeTIMER);
  // Now b on aePLAYING and a on aeTIMER tie: aePLAYING comes first, so b keeps its channel.
  update();
  EXPECT_EQ(b->list, aePLAYING);
  EXPECT_EQ(a->list, aeTIMER);
  // A newcomer on aePLAY with the same key goes before both.
  emitter* c = at("ENG", 0, 500, 0);
  update();
  EXPECT_EQ(c->list, aePLAYING);
  EXPECT_EQ(b->list, aeTIMER);
}

// An emitter that gets a channel goes to the head of aePLAYING, so of two that tie the one that
// started last keeps its channel when a newcomer needs one.
TEST_F(AeUpdate, EmittersThatStartGoToTheHeadOfPlaying) {
  make(2);
  emitter* x = at("ENG", 500, 0, 0);
  emitter* y = at("ENG", 0, 500, 0);  // played last: before x on aePLAY, so it starts first
  update();
  update();
  ASSERT_EQ(x->list, aePLAYING);
  ASSERT_EQ(y->list, aePLAYING);
  EXPECT_EQ(en->lists.lists[aePLAYING].head, x);
  emitter* z = at("ENG", 0, 0, 500);
  update();
  EXPECT_EQ(z->list, aePLAYING);
  EXPECT_EQ(x->list, aePLAYING);
  EXPECT_EQ(y->list, aeTIMER);
}

TEST_F(AeUpdate, StolenInstanceLeavesTheOldOwnerAStaleHandle) {
  make(4);
  emitter* far = at("ONE", 3000, 0, 0);
  update();
  update();
  ASSERT_EQ(far->list, aePLAYING);
  const uint16_t old = far->channel;
  emitter* near = at("ONE", 100, 0, 0);
  aesim::g_log.clear();
  update();
  // The only instance is busy: the nearer looping emitter takes its channel, which keeps sounding.
  EXPECT_EQ(near->list, aePLAYING);
  EXPECT_EQ(aesim::g_log, std::vector<std::string>{"Start ONE.0"});
  EXPECT_EQ(far->list, aeTIMER);
  EXPECT_EQ(aeChannelIsFree(p, old), aeERR_STALE);
  EXPECT_EQ(channelOf(near)->owner, near);
  uint16_t playing = 0;
  aeGetInstanceChannel(p, sound("ONE"), 0, &playing);
  EXPECT_EQ(playing, near->channel);  // the instance's record follows the new handle
  // Ending the old owner's channel meets a stale handle, which is accepted.
  far->channel = old;
  aeDestroyEmitter(en, &vars[0]);
  EXPECT_EQ(vars[0], nullptr);
  EXPECT_EQ(near->list, aePLAYING);
  EXPECT_EQ(aesim::inst(ssOf("ONE"), 0)->status, 3);
}

TEST_F(AeUpdate, DopplerShiftIsLimitedTo5000Hz) {
  struct Case {
    const char* what;
    double from, to;
    uint32_t ms;
    int flags;
    int32_t freq;
  };
  // Base 22051; s = Δ(rounded d²) × 0.01 / seconds × 4.
  const Case cases[] = {
      {"away fast", 1000, 1010, 100, 0, 22051 - 5000},
      {"toward fast", 1010, 1000, 100, 0, 22051 + 5000},
      {"away slowly", 1000, 1000.5, 100, 0, 22051 - 400},
      {"standing", 1000, 1000, 100, 0, 22051},
      {"no Doppler flag", 1000, 1010, 100, 32, 22051},
      {"two updates in one millisecond", 1000, 1010, 0, 0, 22051},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make(4);
    emitter* e = at("ENG", c.from, 0, 0);
    if (c.flags) aeSetEmitterParam(en, e, 9, c.flags);
    update();
    update(100);
    ASSERT_EQ(e->list, aePLAYING);
    EXPECT_EQ(instOf(e)->freq, 22051);
    e->worldPosition.x = c.to;
    update(c.ms);
    EXPECT_EQ(instOf(e)->freq, c.freq);
    EXPECT_EQ(e->frequency, c.freq);
    aeDestroyEngine(en);
    en = nullptr;
    aeBankShutdown();
  }
}

const MAT34 kTurned = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}};  // right = -z, front = x
const MAT34* turned() { return &kTurned; }

TEST_F(AeUpdate, PanFollowsTheListenersAxes) {
  struct Case {
    const char* what;
    double x, y, z;
    bool turn;
    int32_t pan;
    uint32_t mode;
  };
  const Case cases[] = {
      {"right, 90 degrees", 1000, 0, 0, false, 5000, 0},
      {"left, 90 degrees", -1000, 0, 0, false, -5000, 0},
      {"ahead", 0, 0, 1000, false, 0, 0},
      {"behind", 0, 0, -1000, false, 0, 0},
      {"45 degrees right", 1000, 0, 1000, false, 2500, 0},
      {"above counts for nothing", 0, 1000, 1000, false, 0, 0},
      {"within the pan distance", 3, 0, 0, false, 0, 0},
      {"within 75 units: 3-D off", 50, 0, 70, false, 0, 2},
      {"turned listener: +z is left", 0, 0, 1000, true, -5000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make(4);
    aeSetOrientationSource(c.turn ? turned : nullptr);
    emitter* e = at("ENG", c.x, c.y, c.z);
    e->params.mode = 7;
    update();
    update();
    ASSERT_EQ(e->list, aePLAYING);
    EXPECT_EQ(instOf(e)->pan, c.pan);
    if (c.mode || c.pan) {
      EXPECT_EQ(e->params.mode, c.mode);
    }
    aeDestroyEngine(en);
    en = nullptr;
    aeBankShutdown();
  }
}

TEST_F(AeUpdate, ThreeDChannelsGetTheBlockAndTheListenerStep) {
  make(4);
  aeSetOrientationSource(turned);
  aeSetMaxDistance(en, 40000.0f);
  aeSetGlobalRolloff(en, 6100.0f);
  aeFrame root{nullptr, {}};
  aeFrame car{&root, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 20, 30}}};
  emitter* e = nullptr;
  aeCreateEmitter(en, &e);
  aeSetEmitterSound(en, e, sound("W3D"));
  aeSetEmitterParam(en, e, 0, 1);
  const float offset[4] = {1, 2, 3, 0};
  aeSetEmitterParam(en, e, 1, offset);
  aeSetEmitterParam(en, e, 13, &car);
  aeSetEmitterParam(en, e, 4, 10);  // rolloff 10: minimum distance 6100 / 10
  aePlayEmitter(en, e);
  listener = {1, 2, 3};
  update();
  update();
  ASSERT_EQ(e->list, aePLAYING);
  const aesim::Inst* i = instOf(e);
  EXPECT_EQ(i->mode, 1);
  EXPECT_EQ(i->block.size, 64u);
  EXPECT_EQ(i->block.position.x, 11.0f);
  EXPECT_EQ(i->block.position.y, 22.0f);
  EXPECT_EQ(i->block.position.z, 33.0f);
  EXPECT_EQ(i->block.maxDistance, 40000.0f);
  EXPECT_EQ(i->block.minDistance, 610.0f);
  EXPECT_EQ(i->block.coneOrientation.z, 1.0f);
  EXPECT_EQ(aesim::g_device.back(), "listener 1 2 3 front 1 0 0 top 0 1 0");
}

TEST_F(AeUpdate, AttenuationNeverGoesBelowZero) {
  make(4);
  aeFrame root{nullptr, {}};
  aeFrame at100{&root, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 100}}};
  emitter* e = nullptr;
  aeCreateEmitter(en, &e);
  aeSetEmitterSound(en, e, sound("ENG"));
  aeSetEmitterParam(en, e, 0, 1);
  const float zero[4] = {0, 0, 0, 0};
  const float facing[4] = {0, 0, -1, 0};  // straight at the listener
  aeSetEmitterParam(en, e, 1, zero);
  aeSetEmitterParam(en, e, 7, facing);
  aeSetEmitterParam(en, e, 8, 10000);
  aeSetEmitterParam(en, e, 13, &at100);
  aePlayEmitter(en, e);
  update();
  update();
  ASSERT_EQ(e->list, aePLAYING);
  EXPECT_DOUBLE_EQ(e->facing, 1.0);
  EXPECT_EQ(e->attenuation, 0.0f);
  EXPECT_EQ(instOf(e)->volume, 0);
  // Facing away, the same directivity makes it inaudible.
  const float away[4] = {0, 0, 1, 0};
  aeSetEmitterParam(en, e, 7, away);
  update();
  EXPECT_EQ(e->list, aeTIMER);
}

TEST_F(AeUpdate, PausedEmittersRunOnTheClockOnly) {
  make(4);
  emitter* e = at("ENG", 100, 0, 0);
  update();
  update();
  ASSERT_EQ(e->list, aePLAYING);
  aePauseAll(en);
  EXPECT_EQ(e->list, aeTIMER);
  EXPECT_EQ(aesim::inst(ssOf("ENG"), 0)->status, 0);
  aesim::g_log.clear();
  update(500);
  EXPECT_EQ(e->list, aeTIMER);
  EXPECT_EQ(e->playPosition, 44100u * 532 / 1000);
  EXPECT_EQ(aesim::g_log, std::vector<std::string>{});
  aeResumeAll(en);
  update();
  EXPECT_EQ(e->list, aePLAYING);
  EXPECT_EQ(aesim::inst(ssOf("ENG"), 0)->pos, 44100u * 548 / 1000);
}

TEST_F(AeUpdate, PoolGrowsPastItsCapacity) {
  make(33);
  for (int i = 0; i < 129; ++i) at("ENG", 100.0 + i, 0, 0);
  EXPECT_EQ(en->lists.capacity, 256);
  EXPECT_EQ(en->emitterCount, 129);
  update();
  update();
  update();
  EXPECT_EQ(onList(aePLAYING), 32);
  EXPECT_EQ(onList(aeTIMER), 97);
  for (int i = 0; i < 129; ++i) {
    ASSERT_NE(vars[i], nullptr);
    EXPECT_EQ(vars[i]->owner, &vars[i]);
    if (vars[i]->list == aePLAYING) {
      EXPECT_EQ(channelOf(vars[i])->owner, vars[i]);
    }
  }
}

TEST_F(AeUpdate, VirtualPositionAfterThirtySeconds) {
  make(4);
  SS* big = ssOf("ENG");
  // 44.1 kHz 16-bit stereo: 176400 bytes a second, a 2-second loop.
  *aesim::desc(big) = aesim::Desc{44100, 176400, 352800, 2000, aesim::desc(big)->inst};
  emitter* e = at("ENG", 0, 0, 10);
  aeSetEmitterParam(en, e, 9, 1);
  aeSetEmitterParam(en, e, 3, -6000);  // never heard: it stays virtual
  update();
  update(0);
  ASSERT_EQ(e->list, aeTIMER);
  update(30001 - 16);  // 30001 ms after it was played
  // (30001 - 2000) ms × 176400 bytes/s wraps 32 bits; the position is that mod the size.
  EXPECT_EQ(e->playPosition, static_cast<uint32_t>(28001ull * 176400 / 1000 % 352800));
  EXPECT_EQ(e->playPosition, 176u);
}

int g_ended = 0;
void onEnd(emitter*, void* user) { ++*static_cast<int*>(user); }

TEST_F(AeUpdate, EndedOneShotsCallBackAndFreeThemselves) {
  make(4);
  g_ended = 0;
  emitter* heard = at("CRASH", 10, 0, 0, 0, 11);
  emitter*& heardVar = vars[used - 1];
  aeSetEmitterEndCallback(en, heard, onEnd, &g_ended);
  emitter* virt = at("ENG", 10, 0, 0, 0);
  aeSetEmitterParam(en, virt, 9, 1);
  aeSetEmitterParam(en, virt, 3, -6000);
  aeSetEmitterEndCallback(en, virt, onEnd, &g_ended);
  update();
  update();
  ASSERT_EQ(heard->list, aePLAYING);
  EXPECT_EQ(virt->list, aeTIMER);
  aesim::inst(ssOf("CRASH"), 0)->status = 0;  // the sound has finished
  update();
  EXPECT_EQ(heardVar, nullptr);
  EXPECT_EQ(g_ended, 1);
  update(1000);
  EXPECT_EQ(virt->list, aeACTIVE);
  EXPECT_EQ(g_ended, 2);
  EXPECT_EQ(en->emitterCount, 1);
}

TEST_F(AeUpdate, PositionFatals) {
  make(4);
  emitter* noFrame = nullptr;
  aeCreateEmitter(en, &noFrame);
  aeSetEmitterSound(en, noFrame, sound("ENG"));
  aeSetEmitterParam(en, noFrame, 0, 1);
  aeSetEmitterParam(en, noFrame, 13, static_cast<const void*>(nullptr));  // flag 16 without a frame
  aePlayEmitter(en, noFrame);
  update();
  EXPECT_EXIT(update(), testing::ExitedWithCode(255), "Can't get emitter position 0");
  aeFrame world{nullptr, {}};
  aeSetEmitterParam(en, noFrame, 13, &world);
  EXPECT_EXIT(update(), testing::ExitedWithCode(255), "emitter attached to world \\?");
  noFrame->flags = 0;
  EXPECT_EXIT(update(), testing::ExitedWithCode(255), "Can't get emitter position 0");
}
}  // namespace
