// What the cars read and call of the race above them: the race's state (its scene, frame step,
// pause, preview and network flags, slow motion and the player's options), its sound glue, the
// replay's state, the views, network play and the sun's colour a new car takes. The race fills
// this one table (game/general's InstallCarRaceHooks), so that the cars include nothing of the
// rooms above them and call none of their functions.
#pragma once
#include <cstdint>

#include "engine/qvaudio/ae.h"
#include "engine/qvmath/qvmath.h"

struct CAR;
struct SCENE;

struct CARRACEHOOKS {
  // The race's state, read when the cars need it.
  SCENE* (*scene)();
  float (*frameStep)();
  int (*paused)();
  int (*trackPreview)();
  int (*network)();
  float (*slowMotionScale)();       // 1 when idle, 0.2 to 1
  float (*slowMotionSoundScale)();  // what the engine sounds' pitch follows
  int (*wheelEffects)();            // the player's option of tyre tracks and wheel effects
  int (*autoGears)();               // the player's option of the automatic gearbox
  // The race's sound glue.
  aeEngine* (*audioEngine)();
  void (*loopEmitter)(emitter** out, SSHandle sound, int level, float rolloff, int trigger, int flags,
                      const float* offset);
  void (*crashSoundAt)(const DVEC3* position, float speed);
  int (*soundRand)();
  // The replay's state (0 none) and whether its panel jumped this frame (1: a single step taken,
  // which the cars follow without the sounds, wheel effects and crash checks of a drive), the
  // views, and a local car's state sent to the other machines.
  int (*replayState)();
  int (*replayStepTaken)();
  int (*view)();
  void (*setView)(int view);
  void (*sendCarState)(CAR* car);
  // A new car takes the colour of the scene's sun, as the car drawing keeps it.
  void (*sunLight)(CAR* car);
};

// Installs the race's hooks; a null entry, or a null table, keeps the defaults: no scene, no
// step, no pause, preview or network, full speed, options off, no sound (no emitter is made), no
// replay and no replay step, view 0, nothing sent, no sun (a new car keeps its colours); each
// reports once that it was reached (engine/qvcore/qvhook.h).
void SetCarRaceHooks(const CARRACEHOOKS* hooks);
const CARRACEHOOKS& CarRace();
