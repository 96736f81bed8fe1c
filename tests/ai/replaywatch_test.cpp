// The menus' replay: a paused race resumes playing the buffer from frame 15.
#include <gtest/gtest.h>

#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/replay.h"

namespace {
float g_clock = 0.0f;
// No recorded x is negative, so -1 here would mean that no pose was played.
float g_playedX = -1.0f;

int readFake(int slot, REPLAYSAMPLE* out) {
  if (slot != 0) return 0;
  out->position[0] = 100.0f * g_clock;
  return 1;
}
void applyFake(int, const REPLAYSAMPLE* pose) { g_playedX = pose->position[0]; }

TEST(ReplayWatch, APausedRaceResumesPlayingTheBufferFromFrame15) {
  SetReplayCarAccess(readFake, applyFake);
  ResetReplay();
  SetReplayState(REPLAY_RECORDING);
  Game.trackPreview = 0;
  Game.dt = 0.15f;
  // Thirty frames are enough for frame 15 to exist, which takes at least 16.
  for (int i = 0; i < 30; ++i, g_clock += 0.15f) RecordReplayFrame();
  Game.paused = 1;
  WatchReplay();
  EXPECT_EQ(GetReplayState(), REPLAY_PLAYING);
  EXPECT_EQ(Game.paused, 0);
  // WatchReplay has already applied the pose, with no playback update called here: frame 15 lies
  // at 2.25 s, which at 100 units a second is x = 225.
  EXPECT_NEAR(g_playedX, 100.0f * 0.15f * 15.0f, 1e-2f);
  SetReplayCarAccess(nullptr, nullptr);
  SetReplayState(REPLAY_OFF);
}
}  // namespace
