// The race's side of the track effects' sound: the game's audio engine, its 3-D sounds by name,
// a looping emitter and the sound-only random numbers. Linked as objects into every program that
// links the game, it installs them as that program starts.
#include "game/gamefx/gamefx.h"
#include "game/general/gamesound.h"

namespace {

void installTrackEffectSound() {
  FXGAMESOUND s{};
  s.audioEngine = &GetGameAudioEngine;
  s.find3DSample = [](const char* name) -> uint32_t { return Find3DSample(name); };
  s.loopEmitter = &Create3DLoopEmitter;
  s.soundRand = &SoundRand;
  SetFXGameSound(&s);
}

const bool g_installed = (installTrackEffectSound(), true);

}  // namespace
