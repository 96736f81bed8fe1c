// Sound output: one device and context, sample buffers shared by voices, the listener with deferred
// 3-D commits, and one reverb slot, in the engine's DirectSound-style meanings.
#pragma once
#include <cstdint>

// Results. 0 is success; the others name what failed (plsndErrorName gives the text).
enum : int {
  PLSND_OK = 0,
  PLSND_ERR_INVALID_NAME = 1,       // an AL object that does not exist
  PLSND_ERR_INVALID_ENUM = 2,
  PLSND_ERR_INVALID_VALUE = 3,
  PLSND_ERR_INVALID_OPERATION = 4,
  PLSND_ERR_OUT_OF_MEMORY = 5,
  PLSND_ERR_INVALID_DEVICE = 6,     // the device's own failures
  PLSND_ERR_INVALID_CONTEXT = 7,
  PLSND_ERR_NO_DEVICE = 8,          // no device could be opened: the game runs silent
  PLSND_ERR_BAD_FORMAT = 9,         // a sample format the layer cannot play
  PLSND_ERR_NO_VOICE = 10,          // every voice (or buffer) of the pools is in use
  PLSND_ERR_BAD_HANDLE = 11,        // a handle of 0, a freed one, or a call without a device
};

// The text of a result: the AL or ALC error's name, or the layer's own word.
const char* plsndErrorName(int result);

// The sample format of a buffer's bytes: PCM, 8-bit unsigned or 16-bit signed, 1 or 2 channels.
struct PlSndFormat {
  uint16_t channels;
  uint16_t bitsPerSample;
  uint32_t samplesPerSec;
  uint16_t blockAlign;
};

// Opens the output device of that name (null or "": the system's default) and its context:
// 22050 Hz requested, HRTF off, inverse clamped distances, no Doppler of its own. 0, or
// PLSND_ERR_NO_DEVICE. An open device is closed first.
int plsndOpenDevice(const char* name);
// Test-only: opens the loopback device, which mixes only when plsndRender asks, 22050 Hz stereo
// float. noReverb leaves the effects extension out, as a device without one.
int plsndOpenLoopback(int noReverb);
// Test-only: mixes frames of interleaved stereo float of the loopback device.
void plsndRender(float* interleaved, uint32_t frames);
// Test-only: makes every later reverb environment change fail (1) or work again (0).
void plsndTestFailReverb(int fail);
// Releases every voice, buffer, the reverb and the device.
void plsndCloseDevice();
// 1 while a device is open.
int plsndIsOpen();
// The mixing rate of the open device (0 when closed).
uint32_t plsndOutputRate();

// How a buffer's voices are heard.
enum : int {
  PLSND_LAYOUT_PANNED = 0,  // the engine's own pan law: two direct voices, left and right
  PLSND_LAYOUT_3D = 1,      // positioned by the listener: one mono voice
};

// Makes a buffer of bytes of the format; data (may be null: silence) gives its first bytes, never
// more than bytes. A handle, or 0 with *result set.
uint32_t plsndCreateBuffer(const PlSndFormat* format, const void* data, uint32_t bytes, int layout, int* result);
// Releases a buffer and every voice made on it.
void plsndDestroyBuffer(uint32_t buffer);
// Writes bytes at offset, never past the end; the count written.
uint32_t plsndWriteBuffer(uint32_t buffer, uint32_t offset, const void* data, uint32_t bytes);
// Reads bytes from offset, wrapping at the end as a circular buffer; the count read.
uint32_t plsndReadBuffer(uint32_t buffer, uint32_t offset, void* out, uint32_t bytes);
// The buffer's size in bytes (0 for a bad handle).
uint32_t plsndBufferSize(uint32_t buffer);

// Makes a voice that plays a buffer (the buffer's data is shared, as a duplicate). A handle, or 0
// with *result set (PLSND_ERR_NO_VOICE when the device has no voice left).
uint32_t plsndCreateVoice(uint32_t buffer, int* result);
void plsndDestroyVoice(uint32_t voice);

// Status bits.
enum : uint32_t { PLSND_STATUS_PLAYING = 1, PLSND_STATUS_LOOPING = 4 };

// Plays from the voice's cursor; on a voice that plays already only the looping flag changes.
int plsndVoicePlay(uint32_t voice, int looping);
// Stops and keeps the cursor where it is.
int plsndVoiceStop(uint32_t voice);
// Play cursor in bytes of the buffer's format.
int plsndVoiceSetCursor(uint32_t voice, uint32_t bytes);
int plsndVoiceGetCursor(uint32_t voice, uint32_t* bytes);
// Attenuation in hundredths of a decibel, -10000 (silence) .. 0.
int plsndVoiceSetVolume(uint32_t voice, int32_t volume);
int plsndVoiceGetVolume(uint32_t voice, int32_t* volume);
// Pan -10000 .. 10000: a negative pan attenuates the right side by |pan| hundredths of a decibel,
// a positive pan the left; -10000 and 10000 silence that side. Panned buffers only.
int plsndVoiceSetPan(uint32_t voice, int32_t pan);
int plsndVoiceGetPan(uint32_t voice, int32_t* pan);
// Playback rate in Hz (0: the buffer's own rate).
int plsndVoiceSetFrequency(uint32_t voice, uint32_t hz);
int plsndVoiceGetFrequency(uint32_t voice, uint32_t* hz);
int plsndVoiceGetStatus(uint32_t voice, uint32_t* status);

// The 3-D parameters of a voice in left-handed coordinates (x right, y up, z ahead).
struct PlSnd3dParams {
  float position[3];
  float velocity[3];
  uint32_t insideConeAngle;   // degrees
  uint32_t outsideConeAngle;  // degrees
  float coneOrientation[3];
  int32_t coneOutsideVolume;  // hundredths of a decibel
  float minDistance;
  float maxDistance;
  uint32_t mode;  // 0 world, 1 relative to the listener, 2 at the listener
};

// Sets a 3-D voice's parameters, at once or (deferred 1) at the next plsndCommitDeferred.
int plsndVoiceSet3d(uint32_t voice, const PlSnd3dParams* params, int deferred);
// Sets the listener (left-handed, like the voices), at once or deferred; the rolloff factor
// scales every 3-D voice's distance attenuation.
int plsndListenerSet(const float position[3], const float front[3], const float up[3], float rolloff, int deferred);
// Applies every deferred listener and voice setting in one step.
int plsndCommitDeferred();

// Makes the reverb: one effect slot with a reverb effect that every 3-D voice sends to. 0, or an
// error with nothing kept (no effects extension, or the slot or effect could not be made).
int plsndReverbCreate();
// 1 while the reverb exists.
int plsndReverbActive();
// Loads the reverb preset of environment n (0 generic .. 25 psychotic).
int plsndReverbSetEnvironment(int n);
// Air absorption at high frequencies, hundredths of a decibel per metre (-100 .. 0).
int plsndReverbSetAirAbsorptionHF(float mBPerMetre);
