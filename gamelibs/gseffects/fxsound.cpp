// Effect sounds: the SOUND effect type. The module is never given an audio engine, so it reads no
// definitions and every SOUND event counts as started without making a sound.
#include "gamelibs/gseffects/fxparts.h"

void soundInit() { LoadSoundDesc("sound"); }
// Without an audio engine there is nothing to play the samples, so sound.snd is not read.
void LoadSoundDesc(const char*) {}
void* FindSoundDef(const char*) { return nullptr; }
int fxTriggerSound(EFFECTINST*, FXCALLBACK*, FXCALLBACK*, const char* name, void** cachedDef) {
  void* def = FindSoundDef(name);
  if (cachedDef) *cachedDef = def;
  return 1;
}
void soundUpdate(float) {}
void soundShutdown() {}
