// The race's hooks as the cars see them, with the defaults of a car that runs without a race.
#include "game/car/carrace.h"

namespace {
SCENE* noScene() { return nullptr; }
float zeroFloat() { return 0.0f; }
float oneFloat() { return 1.0f; }
int zero() { return 0; }
aeEngine* noEngine() { return nullptr; }
void noLoopEmitter(emitter** out, SSHandle, int, float, int, int, const float*) {
  if (out) *out = nullptr;
}
void noCrashSound(const DVEC3*, float) {}
void noSetView(int) {}
void noSend(CAR*) {}
void noSunLight(CAR*) {}

constexpr CARRACEHOOKS kDefaults = {noScene, zeroFloat,     zero,  zero,  zero,      oneFloat, oneFloat, zero, zero,
                                    noEngine, noLoopEmitter, noCrashSound, zero, zero, zero, zero, noSetView, noSend,
                                    noSunLight};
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
