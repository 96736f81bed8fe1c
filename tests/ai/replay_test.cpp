// The replay buffer over five scripted cars: sampling, the 9000-frame limit, interpolation through
// the angle wrap, the end of playback, stepping and rewinding, short and empty replays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/general/gamemain.h"
#include "game/general/replay.h"

namespace {
// Scripted cars: slot s at time t drives along x at 10 + s units a second, heading from 3.1
// towards -3.1 over each 0.3 seconds; slot 3 has no lap yet (-1).
float g_clock = 0.0f;
REPLAYSAMPLE g_applied[5];
bool g_moved[5];

int readFake(int slot, REPLAYSAMPLE* out) {
  if (slot > 4) return 0;
  out->drive = 0.5f;
  out->steer = g_clock;
  out->position[0] = (10.0f + static_cast<float>(slot)) * g_clock;
  out->position[1] = 1.0f;
  out->position[2] = -2.0f;
  int phase = static_cast<int>(std::lround(g_clock / 0.15f)) % 2;
  out->angles[1] = phase ? -3.1f : 3.1f;
  out->racePosition = static_cast<int8_t>(slot + 1);
  out->lap = static_cast<int8_t>(slot == 3 ? -1 : 2);
  return 1;
}

void applyFake(int slot, const REPLAYSAMPLE* pose) {
  g_applied[slot] = *pose;
  g_moved[slot] = true;
}

struct Replay : testing::Test {
  void SetUp() override {
    SetReplayCarAccess(readFake, applyFake);
    ResetReplay();
    Game.trackPreview = 0;
    g_clock = 0.0f;
    memset(g_applied, 0, sizeof g_applied);
    memset(g_moved, 0, sizeof g_moved);
  }
  void TearDown() override {
    SetReplayCarAccess(nullptr, nullptr);
    SetReplayState(REPLAY_OFF);
  }
  // Records frames of dt seconds while the scripted clock runs.
  void record(int frames, float dt) {
    SetReplayState(REPLAY_RECORDING);
    Game.dt = dt;
    for (int i = 0; i < frames; ++i) {
      RecordReplayFrame();
      g_clock += dt;
    }
  }
  void play(float dt) {
    Game.dt = dt;
    memset(g_moved, 0, sizeof g_moved);
    UpdateReplayPlayback();
  }
};

TEST_F(Replay, SamplesEvery015SecondsUntil9000FramesAndNeverResumes) {
  record(30, 0.05f);
  EXPECT_EQ(GetReplayFrameCount(), 10);
  ResetReplay();
  g_clock = 0.0f;
  Game.trackPreview = 1;
  record(10, 0.15f);
  EXPECT_EQ(GetReplayFrameCount(), 0) << "nothing is recorded during the track preview";
  Game.trackPreview = 0;
  record(9100, 0.15f);
  EXPECT_EQ(GetReplayFrameCount(), REPLAY_FRAMES);
  record(100, 0.15f);
  EXPECT_EQ(GetReplayFrameCount(), REPLAY_FRAMES);
}

TEST_F(Replay, PlaybackInterpolatesThroughTheAngleWrapAndLeavesTheFifthCar) {
  record(40, 0.15f);
  StartReplay();
  EXPECT_EQ(GetReplayFrame(), REPLAY_FIRST_REWIND_FRAME);
  EXPECT_EQ(GetReplayButton(), 1);
  SetReplayState(REPLAY_PLAYING);
  const float start = GetReplayTime();
  play(0.075f);  // exactly on frame 15
  play(0.075f);  // halfway to frame 16
  ASSERT_TRUE(g_moved[0]);
  EXPECT_FALSE(g_moved[4]) << "a fifth car is neither recorded nor moved";
  EXPECT_NEAR(GetReplayTime() - start, 0.15f, 1e-5f);
  EXPECT_EQ(GetReplayFrame(), 15);
  const float half = start + 0.075f;
  EXPECT_NEAR(g_applied[0].position[0], 10.0f * half, 1e-3f);
  EXPECT_NEAR(g_applied[2].position[0], 12.0f * half, 1e-3f);
  EXPECT_NEAR(g_applied[0].steer, half, 1e-4f);
  // Frame 15 heads at -3.1 and frame 16 at 3.1: halfway lies beyond -pi, not at 0.
  EXPECT_NEAR(std::fabs(g_applied[1].angles[1]), 3.14159f, 1e-3f);
  EXPECT_EQ(GetReplayPosition(2), 3);
  EXPECT_EQ(GetReplayLap(3), -1) << "an unknown lap survives the replay";
  EXPECT_EQ(GetReplayPosition(4), -1);
}

TEST_F(Replay, PlayingPastTheEndPausesOnTheLastFrameAndPlaysTheSameTwice) {
  record(40, 0.15f);
  std::vector<float> first, second;
  for (auto* out : {&first, &second}) {
    StartReplay();
    SetReplayState(REPLAY_PLAYING);
    for (int i = 0; i < 200 && GetReplayState() == REPLAY_PLAYING; ++i) {
      play(0.05f);
      if (g_moved[0]) out->insert(out->end(), g_applied[0].position, g_applied[0].position + 3);
    }
    EXPECT_EQ(GetReplayState(), REPLAY_PAUSED);
    EXPECT_TRUE(ReplayAtEnd());
    EXPECT_EQ(GetReplayFrame(), 39);
  }
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

TEST_F(Replay, StepsMoveByFramesAndRewindStopsAtFrame15) {
  record(40, 0.15f);
  StartReplay();
  SetReplayState(REPLAY_PLAYING);
  const struct {
    void (*action)();
    int frame;
  } steps[] = {{ReplayStepForward, 17}, {ReplayStepForward, 19}, {ReplayStepBack, 18}, {ReplayStepBack, 17},
               {ReplayStepBack, 16},    {ReplayStepBack, 15},    {ReplayStepBack, 15}};
  for (const auto& s : steps) {
    s.action();
    EXPECT_EQ(GetReplayState(), REPLAY_STEP);
    EXPECT_EQ(GetReplayStepTaken(), 1);
    play(0.05f);
    EXPECT_EQ(GetReplayState(), REPLAY_PLAYING) << "a step returns to the state before it";
    EXPECT_EQ(GetReplayFrame(), s.frame);
    EXPECT_NEAR(g_applied[0].position[0], 10.0f * 0.15f * static_cast<float>(s.frame), 1e-3f);
  }
  for (int i = 0; i < 30; ++i) ReplayStepForward(), play(0.0f);
  EXPECT_EQ(GetReplayFrame(), 39) << "stepping forward stops at the last frame";
  // Paused, the cars are held on the frame's pose every frame (left to their physics they would
  // roll on), and the replay's time stands.
  SetReplayState(REPLAY_PAUSED);
  const float time = GetReplayTime();
  for (int i = 0; i < 3; ++i) {
    play(0.05f);
    ASSERT_TRUE(g_moved[0]) << i;
    EXPECT_NEAR(g_applied[0].position[0], 10.0f * 0.15f * 39.0f, 1e-3f);
    EXPECT_EQ(GetReplayTime(), time);
    EXPECT_EQ(GetReplayFrame(), 39);
  }
}

// Watching starts on frame 15, or on the last frame of a replay that has no frame 15.
TEST_F(Replay, WatchingStartsOnFrame15OrTheLastFrameBeforeIt) {
  const struct {
    int recorded, first;
  } cases[] = {{14, 13}, {15, 14}, {16, 15}, {40, 15}};
  for (const auto& c : cases) {
    ResetReplay();
    g_clock = 0.0f;
    record(c.recorded, 0.15f);
    StartReplay();
    EXPECT_EQ(GetReplayFrame(), c.first) << c.recorded << " frames";
    // Standing, the replay shows the frame it stands on.
    SetReplayState(REPLAY_PAUSED);
    play(0.0f);
    ASSERT_TRUE(g_moved[0]) << c.recorded << " frames";
    EXPECT_NEAR(g_applied[0].position[0], 10.0f * 0.15f * static_cast<float>(c.first), 1e-3f) << c.recorded << " frames";
  }
}

TEST_F(Replay, ShortAndEmptyReplaysStayInsideTheirFrames) {
  record(10, 0.15f);
  StartReplay();
  EXPECT_EQ(GetReplayFrame(), 9);
  SetReplayState(REPLAY_PAUSED);
  ReplayStepBack();
  play(0.05f);
  EXPECT_EQ(GetReplayFrame(), 9);
  EXPECT_NEAR(g_applied[0].position[0], 10.0f * 0.15f * 9.0f, 1e-3f);
  SetReplayState(REPLAY_PLAYING);
  play(0.05f);
  EXPECT_TRUE(ReplayAtEnd());

  ResetReplay();
  StartReplay();
  EXPECT_EQ(GetReplayFrame(), 0);
  SetReplayState(REPLAY_PLAYING);
  ReplayStepBack();
  ReplayStepForward();
  play(0.05f);
  EXPECT_FALSE(g_moved[0]) << "no playback without frames";
  EXPECT_FALSE(ReplayAtEnd());
  EXPECT_EQ(GetReplayPosition(0), -1);
}
}  // namespace
