// The race's hooks as the cars see them, with the defaults of a car that runs without a race.
#include "game/car/carrace.h"

#include "engine/qvcore/qvhook.h"

namespace {
// The cars without a race: no scene, no step, nothing made or sent. The race fills every entry, so
// each built-in one notes that it was reached.
constexpr char kTable[] = "CARRACEHOOKS";
constexpr CARRACEHOOKS kDefaults = {
    .scene = []() -> SCENE* { qvHookNotFilled(kTable, "scene"); return nullptr; },
    .frameStep = [] { qvHookNotFilled(kTable, "frameStep"); return 0.0f; },
    .paused = [] { qvHookNotFilled(kTable, "paused"); return 0; },
    .trackPreview = [] { qvHookNotFilled(kTable, "trackPreview"); return 0; },
    .network = [] { qvHookNotFilled(kTable, "network"); return 0; },
    .slowMotionScale = [] { qvHookNotFilled(kTable, "slowMotionScale"); return 1.0f; },
    .slowMotionSoundScale = [] { qvHookNotFilled(kTable, "slowMotionSoundScale"); return 1.0f; },
    .wheelEffects = [] { qvHookNotFilled(kTable, "wheelEffects"); return 0; },
    .autoGears = [] { qvHookNotFilled(kTable, "autoGears"); return 0; },
    .audioEngine = []() -> aeEngine* { qvHookNotFilled(kTable, "audioEngine"); return nullptr; },
    .loopEmitter =
        [](emitter** out, SSHandle, int, float, int, int, const float*) {
          qvHookNotFilled(kTable, "loopEmitter");
          if (out) *out = nullptr;
        },
    .crashSoundAt = [](const DVEC3*, float) { qvHookNotFilled(kTable, "crashSoundAt"); },
    .soundRand = [] { qvHookNotFilled(kTable, "soundRand"); return 0; },
    .replayState = [] { qvHookNotFilled(kTable, "replayState"); return 0; },
    .replayStepTaken = [] { qvHookNotFilled(kTable, "replayStepTaken"); return 0; },
    .view = [] { qvHookNotFilled(kTable, "view"); return 0; },
    .setView = [](int) { qvHookNotFilled(kTable, "setView"); },
    .sendCarState = [](CAR*) { qvHookNotFilled(kTable, "sendCarState"); },
    .sunLight = [](CAR*) { qvHookNotFilled(kTable, "sunLight"); },
};
// Constant-initialised, so that a table installed while the program starts is never overwritten.
constinit CARRACEHOOKS g_hooks = kDefaults;

template <typename F>
void take(F* slot, F given) {
  if (given) *slot = given;
}
}  // namespace

void SetCarRaceHooks(const CARRACEHOOKS* hooks) {
  g_hooks = kDefaults;
  if (!hooks) return;
  take(&g_hooks.scene, hooks->scene);
  take(&g_hooks.frameStep, hooks->frameStep);
  take(&g_hooks.paused, hooks->paused);
  take(&g_hooks.trackPreview, hooks->trackPreview);
  take(&g_hooks.network, hooks->network);
  take(&g_hooks.slowMotionScale, hooks->slowMotionScale);
  take(&g_hooks.slowMotionSoundScale, hooks->slowMotionSoundScale);
  take(&g_hooks.wheelEffects, hooks->wheelEffects);
  take(&g_hooks.autoGears, hooks->autoGears);
  take(&g_hooks.audioEngine, hooks->audioEngine);
  take(&g_hooks.loopEmitter, hooks->loopEmitter);
  take(&g_hooks.crashSoundAt, hooks->crashSoundAt);
  take(&g_hooks.soundRand, hooks->soundRand);
  take(&g_hooks.replayState, hooks->replayState);
  take(&g_hooks.replayStepTaken, hooks->replayStepTaken);
  take(&g_hooks.view, hooks->view);
  take(&g_hooks.setView, hooks->setView);
  take(&g_hooks.sendCarState, hooks->sendCarState);
  take(&g_hooks.sunLight, hooks->sunLight);
}

const CARRACEHOOKS& CarRace() { return g_hooks; }
