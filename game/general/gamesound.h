// The game's sounds: the audio engine, interface samples, music, 3-D volume and ambience.
#pragma once
#include <cstdint>

#include "engine/qvio/qvpar.h"
#include "engine/qvmath/qvmath.h"

struct aeEngine;
struct emitter;

using SSHandle = uint32_t;

// Creates the audio engine on the player "3d" and the interface player "2d", then gives both
// their volumes. Without a device the engine stays inactive and every sound call does nothing.
void InitSound();
// The game's audio engine, or null.
aeEngine* GetGameAudioEngine();
// Destroys the engine (its emitters and its player) and the interface player.
void ShutdownSound();
// The rounded sound-effect volume (0..127) to the GUI's sounds and the 3-D player.
void ApplySfxVolume();

// ---- 2-D sounds on the interface player.
// The sound's handle, 0 when missing or without a player.
SSHandle Find2DSample(const char* name);
// Plays a sound once at volume 0..127 (channel volume volume × 31.496 − 4000, rounded); nothing
// when the name is missing or the volume is 0. Returns the channel, 0 when none.
uint16_t Play2DSound(const char* name, float volume);
// A 2-D channel playing the sound looping at volume 0; 0 when the handle has no sample.
uint16_t Loop2DSample(SSHandle sound);
// As above, found by name.
uint16_t Loop2DSample(const char* name);
// Volume in hundredths of a decibel (channel 0: nothing).
void Set2DSoundVolume(uint16_t channel, int millibels);
void Stop2DSound(uint16_t channel);
void StopAll2DSounds();
// The channel of the last interface sound.
uint16_t GetLast2DChannel();

// ---- 3-D sounds on the engine.
SSHandle Find3DSample(const char* name);
// The sound's recorded sample rate, 0 when unknown.
uint32_t Get3DSampleFreq(SSHandle sound);
// Makes an emitter of the sound at its recorded rate with level, rolloff, trigger, flag bits and
// offset (four floats, or null for none) into *out, not started; *out = 0 when the handle has no
// sample, sound is off or the engine inactive.
void Create3DLoopEmitter(emitter** out, SSHandle sound, int level, float rolloff, int trigger, int flags,
                         const float* offset);
// A one-shot at a fixed world position, started; it frees itself (and clears *out) when done.
void Play3DSoundAt(emitter** out, SSHandle sound, int level, float rolloff, const DVEC3* position);
// Master volume 0..127 of the 3-D player.
void Set3DSoundVolume(int volume);
// The listener's balance between the car's exterior, interior and whine emitters (any may be
// null): inside 400, 0, 700; outside 100, 500, 500.
void SetListenerInCar(int inside, emitter* exterior, emitter* interior, emitter* whine);
int IsListenerInCar();

// ---- Crash sounds from the script "scripts\<name>.txt" (lines "CARCRASHFX <sound>").
void LoadCrashSounds(const char* script);
// A crash of a car moving at speed at a position: level 250 − 50 × speed (at least 0), a random
// slot's sound at rolloff 2.5, its frequency drawn about 22 kHz and scaled by the slow motion.
void PlayCrashSoundAt(const DVEC3* position, float speed);
// The slots read (not-found sounds included) and a slot's handle.
int GetCrashSoundCount();
SSHandle GetCrashSound(int slot);
// The emitter of the last crash, or null.
emitter* GetCrashEmitter();

// Stops every 2-D channel and destroys every emitter of the engine, the ambient one included.
void StopGameSounds();

// ---- The ambient sound of the atmosphere.
struct AMBIENTSOUND {
  char sound[32];     // empty: none
  int32_t baseLevel;  // level index: current level = 2500 − 150 × base
  int32_t spread;     // levels either side, in steps of 150
  uint32_t interval;  // milliseconds between draws of a change
};
// The current atmosphere's ambient sound (the atmosphere loader sets it; null clears it).
void SetAmbientSound(const AMBIENTSOUND* ambient);
void StartAmbientSound();
void UpdateAmbientSound();
// The ambient state: emitter, level and its bounds, and the current step.
struct AMBIENTSTATE {
  emitter* e;
  uint32_t lastChange, lastStep;
  int32_t step;
  int32_t level, previous, lowest, highest;
};
const AMBIENTSTATE* GetAmbientState();

// The sound-only random generator: the project's formula and seed in a second instance, so that
// whether sound plays never changes a race's draws.
int SoundRand();
void SoundSrand(uint32_t seed);

// Reads a keyword file through the file system: every line dispatched through the table, number
// errors to the callback; fatal "GUIParseFile - unable to open parser library". 0 when read, 1
// when the file cannot be opened.
int GUIParseFile(const char* fileName, const COMTABLE* table, PARERRFUNC onError);

// The audio engine's per-frame update from the current camera, its pause and resume.
void UpdateGameAudio();
void PauseGameAudio();
void ResumeGameAudio();
