// The menus' "watch the replay": the cars stop and take their poses from the replay buffer.
#include "game/car/car.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/replay.h"
#include "game/general/views.h"
#include "game/hud/hud.h"

void WatchReplay() {
  StartReplay();
  for (CAR* car = NextCAR(nullptr); car; car = NextCAR(car)) ResetCarMotion(car);
  ResetTrackBuffer(0);
  ResetTrackBuffer(1);
  SetReplayState(REPLAY_PLAYING);
  UpdateReplayPlayback();
  hudOpenMenu(0);
  ResumeGame();
  SetView(8);
}
