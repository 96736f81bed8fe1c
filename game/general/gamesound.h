// The game's sounds: the audio engine, interface samples, music, 3-D volume and ambience.
#pragma once
#include <cstdint>

struct aeEngine;

// Creates the audio engine and the interface player.
void InitSound();
// The game's audio engine, or null.
aeEngine* GetGameAudioEngine();
void ShutdownSound();
void ApplySfxVolume();
// A 2-D channel playing a bank sample looping at volume 0; 0 when there is none.
uint16_t Loop2DSample(const char* name);
// Volume in hundredths of a decibel (channel 0: nothing).
void Set2DSoundVolume(uint16_t channel, int millibels);
void Stop2DSound(uint16_t channel);
void Set3DSoundVolume(int volume);
void LoadCrashSounds(const char* script);
void StopGameSounds();
void StartAmbientSound();
void UpdateAmbientSound();
// The audio engine's per-frame update from the current camera, its pause and resume.
void UpdateGameAudio();
void PauseGameAudio();
void ResumeGameAudio();
