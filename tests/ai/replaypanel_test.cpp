// The replay panel over a recorded fake race: choosing buttons with the arrow keys (held keys act
// once), play, pause, slow motion, rewind and fast forward held down; and the car pool's samples
// keeping the driver record's signed position and lap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/qvctrl/kb.h"
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"
#include "game/car/car.h"
#include "game/general/cardraw.h"
#include "game/general/gamemain.h"
#include "game/general/replay.h"
#include "game/general/views.h"

namespace {
constexpr int kLeft = 0x75, kRight = 0x78, kEnter = 0x1C;
float g_clock = 0.0f;

// Slot 0 is the only car, and the zero for other slots keeps them out of the recording. Its x is
// the clock, so it differs from frame to frame.
int readFake(int slot, REPLAYSAMPLE* out) {
  if (slot != 0) return 0;
  out->position[0] = g_clock;
  return 1;
}
void applyFake(int, const REPLAYSAMPLE*) {}

class ReplayPanelTest : public testing::Test {
 protected:
  KEYHANDLERSET* keys_ = nullptr;
  void SetUp() override {
    keys_ = kbCreateHandlerSet();
    kbSelectHandlerSet(keys_);
    kbReset();
    SetReplayCarAccess(readFake, applyFake);
    ResetReplay();
    SetReplayState(REPLAY_RECORDING);
    Game.trackPreview = 0;
    Game.slowMotionRequest = 0;
    Game.dt = 0.15f;
    g_clock = 0.0f;
    // Each call covers one 0.15 s sampling interval and stores one frame, so the replay holds
    // frames 0 to 99. StartReplay then sets it on frame 15 with button 1 chosen.
    for (int i = 0; i < 100; ++i, g_clock += 0.15f) RecordReplayFrame();
    StartReplay();
    SetReplayState(REPLAY_PLAYING);
    Game.dt = 0.0f;  // the replay time stands still unless a step moves it
  }
  void TearDown() override {
    kbSelectHandlerSet(nullptr);
    kbDestroyHandlerSet(keys_);
    SetReplayCarAccess(nullptr, nullptr);
    SetReplayState(REPLAY_OFF);
    Game.slowMotionRequest = 0;
  }
  static void key(int code, int down) {
    kbMessage(down ? 0x100 : 0x101, 0, static_cast<intptr_t>((code & 0x7F) << 16));
  }
  // One playback frame with a key held for it, then released.
  static void press(int code) {
    key(code, 1);
    UpdateReplayPlayback();
    key(code, 0);
    // This update lets the panel see the key up; without it the next press of the same key would
    // count as still held.
    UpdateReplayPlayback();
  }
  // Going right reaches every button because the choice wraps from 6 to 0: from 3 to 2 takes six
  // presses. The replay must not stand on its last frame, where the panel ignores the arrows and
  // this loop would not end.
  static void choose(int button) {
    while (GetReplayButton() != button) press(kRight);
  }
};

TEST_F(ReplayPanelTest, ArrowsWrapAndAHeldKeyMovesOnce) {
  EXPECT_EQ(GetReplayButton(), 1);
  struct Step {
    int key, frames, expect;
  };
  // From button 1, right gives 2, and right held for five updates gives only 3. Three lefts give
  // 2, 1 and 0, a fourth wraps to 6, and right held for three updates wraps once to 0.
  const Step steps[] = {{kRight, 1, 2}, {kRight, 5, 3}, {kLeft, 1, 2}, {kLeft, 1, 1}, {kLeft, 1, 0},
                        {kLeft, 1, 6}, {kRight, 3, 0}};
  for (const Step& s : steps) {
    key(s.key, 1);
    for (int i = 0; i < s.frames; ++i) UpdateReplayPlayback();
    key(s.key, 0);
    UpdateReplayPlayback();
    EXPECT_EQ(GetReplayButton(), s.expect);
  }
}

TEST_F(ReplayPanelTest, PausePlayAndSlowMotion) {
  choose(3);
  press(kEnter);
  EXPECT_EQ(GetReplayState(), REPLAY_PAUSED);
  press(kEnter);
  EXPECT_EQ(GetReplayState(), REPLAY_PLAYING);
  choose(2);
  InstallRaceViewHooks();
  press(kEnter);
  EXPECT_EQ(Game.slowMotionRequest, 1);
  EXPECT_EQ(GetViewHooks()->slowMotionLocked(), 1) << "the trackside cameras leave it on";
  press(kEnter);
  EXPECT_EQ(Game.slowMotionRequest, 0);
  EXPECT_EQ(GetViewHooks()->slowMotionLocked(), 0);
  SetViewHooks(nullptr);
  ReplayTogglePause();
  press(kEnter);  // slow while paused: slow motion on, and playing
  EXPECT_EQ(Game.slowMotionRequest, 1);
  EXPECT_EQ(GetReplayState(), REPLAY_PLAYING);
  choose(1);
  press(kEnter);
  EXPECT_EQ(Game.slowMotionRequest, 0);
}

TEST_F(ReplayPanelTest, HeldRewindAndFastForwardActEveryFrame) {
  choose(6);
  key(kEnter, 1);
  for (int i = 0; i < 10; ++i) UpdateReplayPlayback();
  key(kEnter, 0);
  // Fast forward moves two frames per update even though Game.dt is 0, so ten held updates go from
  // 15 to 35.
  EXPECT_EQ(GetReplayFrame(), 15 + 2 * 10);
  choose(0);
  key(kEnter, 1);
  // Rewind moves one frame per update: 20 updates bring 35 down to 15, and the other ten push
  // against the limit.
  for (int i = 0; i < 30; ++i) UpdateReplayPlayback();
  key(kEnter, 0);
  EXPECT_EQ(GetReplayFrame(), 15);  // never before frame 15
  EXPECT_EQ(GetReplayState(), REPLAY_PLAYING);
}

TEST_F(ReplayPanelTest, AtTheLastFrameThePanelDoesNothing) {
  choose(6);
  key(kEnter, 1);
  // From frame 15, 42 updates of two frames reach 99, the last; the rest hold the key at the end.
  for (int i = 0; i < 100; ++i) UpdateReplayPlayback();
  key(kEnter, 0);
  UpdateReplayPlayback();
  ASSERT_TRUE(ReplayAtEnd());
  press(kRight);
  EXPECT_EQ(GetReplayButton(), 6);
}

TEST(ReplayCarPool, SamplesKeepTheDriverRecordsSignedPositionAndLap) {
  InitCARs();
  RACELINEDATA* lines = aiGetRaceLines();
  std::memset(lines, 0, sizeof *lines);
  lines->lineCount = 1;
  lines->pointCount[0] = 2;
  aiInitVehicleSystem();
  VEC3 p{}, l{}, v{}, s{};
  CAR* car = AllocCAR(nullptr);
  car->aiId = aiAllocVehicle(nullptr, &p, &l, &v, &s, 0);
  AIVEHICLE* driver = aiGetVehicle(car->aiId);
  driver->racePosition = -1;
  car->drive = -0.75f;
  car->steer = 0.25f;
  // Null accessors select the real car pool, so the samples come from the CAR and its AIVEHICLE.
  SetReplayCarAccess(nullptr, nullptr);
  ResetReplay();
  SetReplayState(REPLAY_RECORDING);
  Game.trackPreview = 0;
  Game.dt = 0.15f;
  RecordReplayFrame();
  driver->racePosition = 3;
  driver->lap = 1;
  RecordReplayFrame();
  StartReplay();  // a replay of two frames starts on its last
  EXPECT_EQ(GetReplayPosition(car->poolIndex), 3);
  EXPECT_EQ(GetReplayLap(car->poolIndex), 1);
  // Frame 0 exists, but stepping back stops at the frame where watching starts, here 1.
  ReplayStepBack();
  UpdateReplayPlayback();
  EXPECT_EQ(GetReplayFrame(), 1);
  SetReplayState(REPLAY_OFF);
  ResetReplay();
  // The sample holds both values as signed bytes; unsigned ones would give back 255 for -1.
  driver->racePosition = -1;
  driver->lap = -1;
  SetReplayState(REPLAY_RECORDING);
  RecordReplayFrame();
  StartReplay();
  EXPECT_EQ(GetReplayPosition(car->poolIndex), -1);
  EXPECT_EQ(GetReplayLap(car->poolIndex), -1);
  SetReplayState(REPLAY_PAUSED);
  // With the controls cleared, the values checked below can only come from the recorded frame.
  car->drive = car->steer = 0.0f;
  ReplayStepForward();  // a one-frame replay steps onto its only frame
  UpdateReplayPlayback();
  EXPECT_FLOAT_EQ(car->drive, -0.75f);
  EXPECT_FLOAT_EQ(car->steer, 0.25f);
  SetReplayState(REPLAY_OFF);
  ReleaseAllCARs();
}
}  // namespace
