// The game's sound calls as the track effects see them, without an audio engine: the tests run
// with sound off, as a machine without a device does.
#include "game/general/gamesound.h"

aeEngine* GetGameAudioEngine() { return nullptr; }
SSHandle Find3DSample(const char*) { return 0; }
void Create3DLoopEmitter(emitter** out, SSHandle, int, float, int, int, const float*) { *out = nullptr; }
int SoundRand() { return 0; }
