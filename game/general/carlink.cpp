// The race's side of the cars' hooks: the race's state, its sound glue, the replay, the views,
// network play and the sun's colour, as the cars read and call them. Linked as objects into every program that links
// the cars' simulation, it installs them as that program starts, so that cars made outside a race
// loop (a test's, the headless race's) answer from the race's records as the race's own cars do.
#include "game/car/car.h"
#include "game/car/carrace.h"
#include "game/general/cardraw.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "game/general/replay.h"
#include "game/general/views.h"
#include "game/multplay/net.h"

void InstallCarRaceHooks() {
  CARRACEHOOKS h{};
  h.scene = []() -> SCENE* { return Game.scene; };
  h.frameStep = []() -> float { return Game.dt; };
  h.paused = []() -> int { return Game.paused; };
  h.trackPreview = []() -> int { return Game.trackPreview; };
  h.network = []() -> int { return Game.network; };
  h.slowMotionScale = []() -> float { return Game.slowMotionScale; };
  h.slowMotionSoundScale = &GetSlowMotionSoundScale;
  h.wheelEffects = []() -> int { return (Options.flags & OPT_TRACKS) ? 1 : 0; };
  h.autoGears = []() -> int { return (Options.flags & OPT_AUTO_GEARS) ? 1 : 0; };
  h.audioEngine = &GetGameAudioEngine;
  h.loopEmitter = &Create3DLoopEmitter;
  h.crashSoundAt = &PlayCrashSoundAt;
  h.soundRand = &SoundRand;
  h.replayState = &GetReplayState;
  h.replayStepTaken = &GetReplayStepTaken;
  h.view = &GetView;
  h.setView = &SetView;
  h.sendCarState = &netSendCarState;
  h.sunLight = &GetSunLightColour;
  SetCarRaceHooks(&h);
}

namespace {
const bool g_installed = (InstallCarRaceHooks(), true);
}  // namespace
