// The sound device of the sample drivers: opening it from the settings store, the listener, the
// reverb environments, the volume table, the error reporter; and the records the 2-D and 3-D
// sample drivers share.
#pragma once
#include <cstdint>

#include "engine/qvaudio/aedrv.h"
#include "engine/qvaudio/aewave.h"

struct bank;

// Attenuation (hundredths of a decibel) of a volume 0..127: -10 dB for each halving, 0 -> -10000.
extern int16_t aeVolumeTable[128];
// Fills aeVolumeTable (both initialisations do).
void aeFillVolumeTable();

// 3-D modes of the device.
enum : int32_t { aeMODE_PANNED = 0, aeMODE_3D = 1 };

// The 3-D initialisation: 0 when the device is open (or was before), 501 without a sound device.
// A null bank only answers and never opens the device.
int aeSamp3dInitDevice(bank* b);
// The 2-D initialisation: 0 or 501.
int InitSamplePlayer();
// The 3-D mode: 0 panned by the engine, 1 positioned by the listener.
int32_t aeSamp3dGetMode();

// No device: voices 0, result 1. Else the requested count (there are no hardware voices); 0.
int aeSamp3dGetHWVoices(aeHWVoices* request);
// Takes the distance factor of the engine's listener block (0 becomes 1.0 in the block); 3-D
// positions are divided by it.
void aeSamp3dSetListenerParams(aeDs3dListener* block);
// The listener step: nothing in the panned mode; else the position is scaled, and the
// rolloff, position and orientation are committed together with the sounds' deferred 3-D blocks.
void aeSamp3dUpdateListener(const float position[3], const float front[3], const float up[3]);
// Switches the reverb to environment n (0..25): 0, 702 without reverb or when n is current, 703
// when the change failed. n becomes the current environment even then.
int aeSamp3dSetEnvironment(int32_t n);
// The reverb probe: 0 and *propertySet 1 when the effects extension gave a slot and a reverb
// effect; else 1, *propertySet 0 and nothing kept.
int aeEAXProbe(int* propertySet);
// Releases the reverb and the device; acts once, while the 3-D driver is available.
void aeSamp3dShutdown();
// Releases the device (through aeSamp3dShutdown) once, while the 2-D driver is available.
void aeSampleShutdown();

// Reports a failed call of the sound layer: "<label> line <line> : <error name>", fatal or in a
// Yes/No "Info" box (No turns the boxes off). A missing device is not reported; reports made while
// one is shown are dropped.
void aeDSError(int result, const char* label, int line, int fatal);
// The Yes/No "Info" box of those reports: non-zero when the user asked for no more boxes. The
// program installs the window layer's box; null restores the default, a line on the error stream.
using AEDSINFOBOX = int (*)(const char* text, const char* caption);
void aedsSetInfoBox(AEDSINFOBOX box);
// Reloads a buffer from its sound's file: at most bytes of the file's data are written from the
// start; 0, or 1 when the buffer or the file is not there.
int aeRestoreDSBuffer(uint32_t buffer, uint32_t bytes, const char* path);

// Instance kinds answered by GetCaps.
enum : uint32_t { aeKIND_3D = 0x80, aeKIND_PANNED = 0x100 };

// One instance of a sample sound: its stored values and its voice of the sound layer.
struct aeDsInstance {
  uint32_t frequency;  // Hz as last set, 0: the recorded rate
  int32_t pan;
  uint32_t position;   // bytes, where Play, Start and Resume begin
  uint32_t playFlags;  // 1 looping
  uint32_t kind;
  uint32_t voice;      // 0: none
  int32_t has3d;       // the voice takes 3-D parameters
};

// The driver record of a sample sound.
struct aeDsDesc {
  aeWaveFormat format;
  uint32_t dataSize;
  const uint8_t* data;  // inside the loaded file; null once the file is released
  void* file;           // the file read whole, or null
  uint32_t buffer;      // the sound layer's buffer, shared by every instance
  aeDsInstance* instances;
};

// What the drivers read of the players and channels: the master volume 0..127 and a channel's
// handle, through functions that tests can replace.
using AEDSPLAYERVOLUME = int32_t (*)(const aePlayer* player);
using AEDSCHANNELHANDLE = uint16_t (*)(const aeChannel* channel);
void aedsSetPlayerAccess(AEDSPLAYERVOLUME volume, AEDSCHANNELHANDLE handle);
int32_t aedsPlayerVolume(const aePlayer* player);
uint16_t aedsChannelHandle(const aeChannel* channel);

// Device state the sample drivers read.
int aedsHasDevice();
uint32_t aedsHardwarePlayFlag();
// 1 while the 3-D (is3d 1) or the 2-D driver is available; a failed opening clears it for the run.
int aedsAvailable(int is3d);
void aedsMarkUnavailable(int is3d);
// 1 once that driver's initialisation completed.
int aedsInitialised(int is3d);
// 1 when 3-D sounds get voices positioned by the listener.
int aedsHas3dBuffers();
// 1 / the listener block's distance factor.
float aedsDistanceScale();
// Test-only: the device opened by the initialisations is the loopback device (noReverb: one
// without the effects extension), after the same choice from the settings store.
void aedsSetTestLoopback(int on, int noReverb);
// Runs the reverb probe after a sound's first 3-D voice, once.
void aedsFirstEnvironment();
// Forgets the device state, as a new process would start (tests use it between cases).
void aedsResetForTests();
// Forgets the drivers' availability (tests use it between cases).
void aedsResetDriversForTests();
