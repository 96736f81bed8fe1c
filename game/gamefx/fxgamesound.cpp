// The game's sound as the track effects reach it, with the defaults of effects that run without
// the game: no engine and no sound.
#include "game/gamefx/gamefx.h"

namespace {

constexpr FXGAMESOUND kNoSound = {
    .audioEngine = []() -> aeEngine* { return nullptr; },
    .find3DSample = [](const char*) -> uint32_t { return 0; },
    .loopEmitter = [](emitter** out, uint32_t, int, float, int, int, const float*) { *out = nullptr; },
    .soundRand = [] { return 0; },
};
// Constant-initialised, so that a table installed while the program starts is never overwritten.
constinit FXGAMESOUND g_sound = kNoSound;

}  // namespace

void SetFXGameSound(const FXGAMESOUND* sound) {
  g_sound = kNoSound;
  if (!sound) return;
  if (sound->audioEngine) g_sound.audioEngine = sound->audioEngine;
  if (sound->find3DSample) g_sound.find3DSample = sound->find3DSample;
  if (sound->loopEmitter) g_sound.loopEmitter = sound->loopEmitter;
  if (sound->soundRand) g_sound.soundRand = sound->soundRand;
}

const FXGAMESOUND& FXGameSound() { return g_sound; }
