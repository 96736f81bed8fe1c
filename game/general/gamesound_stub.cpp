// Stand-in for the game's sound glue until it is built: silent, no channels.
#include "game/general/gamesound.h"

void InitSound() {}
aeEngine* GetGameAudioEngine() { return nullptr; }
void ShutdownSound() {}
void ApplySfxVolume() {}
uint16_t Loop2DSample(const char*) { return 0; }
void Set2DSoundVolume(uint16_t, int) {}
void Stop2DSound(uint16_t) {}
void Set3DSoundVolume(int) {}
void LoadCrashSounds(const char*) {}
void StopGameSounds() {}
void StartAmbientSound() {}
void UpdateAmbientSound() {}
void UpdateGameAudio() {}
void PauseGameAudio() {}
void ResumeGameAudio() {}
