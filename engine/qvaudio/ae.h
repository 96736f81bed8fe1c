// The audio engine's entry points that the window layer and the game call.
#pragma once
#include <cstdint>

struct aePlayer;

// Handles a CD-audio notification of the main window.
void aeMciNotify(uintptr_t wParam, intptr_t lParam);
// Handles the compressed-music player's events (WM_USER + 200).
void EventHandler(uintptr_t wParam, intptr_t lParam);

struct aeDriver;
struct SS;
struct aeWaveFormat;
struct aeEmitterLists;
struct emitter;
struct aeEngine;
struct aeEngineCreate;
struct aeEnvOverride;
struct aeDs3dBuffer;
struct aeDs3dListener;
struct aeHWVoices;
struct DVEC3;
struct MAT34;
struct bankset;

using SSHandle = uint32_t;

// ---- The clock: milliseconds of the system clock, replaceable so that tests can drive it.
using AETIMESOURCE = uint32_t (*)();
// The current time in milliseconds, from the installed source (plsysMilliseconds by default).
uint32_t aeTimeGetTime();
// Installs a millisecond source; null restores the system clock.
void aeSetTimeSource(AETIMESOURCE fn);

// ---- Players (16 at most), channels and sound handles. Codes: 0 success, 101 null player, 102
// channel 0, 103 stale handle, 201 no such name, 301 mask above 32, 302..306 nothing to take, 400
// player not available.

// Creates a player from "audio\<name>\<name>.cfg"; the first call registers the drivers (a
// failed registration returns its code and is tried again next time). 0, 400 when its banks
// cannot be loaded, or a registration code.
int aeCreatePlayer(aePlayer** out, const char* name);
// Stops every channel and frees the player with its banks; 1 when null, closed or not in the table.
int aeDestroyPlayer(aePlayer* player);
// Destroys every open player, then shuts the sample, 3-D and MIDI drivers down (exit function).
void aeDestroyAllPlayers();
// The player in a table slot, or null (for the tests and the debug pages).
aePlayer* aePlayerInSlot(int32_t slot);
// Master volume 0..127 (clamped); every channel's volume is set again.
int aeSetPlayerVolume(aePlayer* player, int32_t volume);
// Finds a sound by name: banks in order, through a bank's tree without regard to case, else by
// exact name; 0, 101 or 201.
int aeFindSSByName(aePlayer* player, const char* name, SSHandle* out);
// The sound of a handle (null when the handle names no bank of the player).
SS* aeGetSS(aePlayer* player, SSHandle h);
// Writes the player's channel page through the trace; 0 or 101.
int aePlayerDebugPage(aePlayer* player, int32_t page);

// Allocates a channel for a sound: an instance by the instance strategies of instMask (bit 0 idle,
// 1 quietest, 2 oldest), then for an idle instance a channel by the channel strategies of chanMask
// (bit 0 free, 1 priority, 2 quietest, 3 oldest). Writes the strategy used and the new handle.
int aeAllocChannel(aePlayer* player, SSHandle h, uint32_t chanMask, uint32_t instMask, int32_t* outStrategy,
                   uint16_t* outChannel);
// Tries the channel strategies of a mask in bit order; 0 with the channel's handle, 301 or 305.
int aeFindChannel(aePlayer* player, uint32_t mask, uint16_t* outChannel, int32_t* outStrategy);
int aePlayChannel(aePlayer* player, uint16_t channel);
int aeResumeChannel(aePlayer* player, uint16_t channel);
int aeStopChannel(aePlayer* player, uint16_t channel);
int aeStopAllChannels(aePlayer* player);
int aeGetChannelStatus(aePlayer* player, uint16_t channel, int32_t* status);
// 1 when the channel holds no sound, 0 when bound, else 101..103.
int aeChannelIsFree(aePlayer* player, uint16_t channel);
int aeReserveChannel(aePlayer* player, uint16_t channel);
int aeClearReservations(aePlayer* player);
int aeSetChannelVolume(aePlayer* player, uint16_t channel, int32_t volume);
int aeSetChannelFreq(aePlayer* player, uint16_t channel, int32_t hz);
int aeGetChannelFreq(aePlayer* player, uint16_t channel, int32_t* hz);
int aeSetChannelPan(aePlayer* player, uint16_t channel, int32_t pan);
int aeSetChannelPos(aePlayer* player, uint16_t channel, uint32_t bytes);
int aeGetChannelPos(aePlayer* player, uint16_t channel, uint32_t* bytes);
int aeSetChannelTrigger(aePlayer* player, uint16_t channel, int32_t trigger);
int aeSetChannel3dParams(aePlayer* player, uint16_t channel, const aeDs3dBuffer* block, int32_t mode);
int aeGetChannelCaps(aePlayer* player, uint16_t channel, uint32_t* caps);
int aeSetChannelOwner(aePlayer* player, uint16_t channel, void* owner);
int aeGetChannelOwner(aePlayer* player, uint16_t channel, void** owner);
// Gives the handle's channel its next generation and writes the new handle back.
int aeNextChannelHandle(aePlayer* player, uint16_t* channel);
int aeSetChannelSS(aePlayer* player, uint16_t channel, SSHandle h);
int aeSetChannelInstance(aePlayer* player, uint16_t channel, int32_t instance);
int aeGetInstanceChannel(aePlayer* player, SSHandle h, int32_t instance, uint16_t* outChannel);
// Instance strategies; each gives an instance index or its code.
int aeFindIdleInstance(aePlayer* player, SSHandle h, int32_t* outInstance);
int aeFindQuietestInstance(aePlayer* player, SSHandle h, int32_t* outInstance);
int aeFindOldestInstance(aePlayer* player, SSHandle h, int32_t* outInstance);

// Sound calls: a handle whose SS number is outside the bank is fatal "Invalid SS desc : <n>".
int aeGetSSRecordedFreq(aePlayer* player, SSHandle h, uint32_t* hz);
int aeGetSSDuration(aePlayer* player, SSHandle h, uint32_t* ms);
int aeGetSSBytesPerSec(aePlayer* player, SSHandle h, uint32_t* bytes);
int aeGetSSSize(aePlayer* player, SSHandle h, uint32_t* bytes);
int aeIncSSFrameUse(aePlayer* player, SSHandle h);
int aeSetSSFrameUse(aePlayer* player, SSHandle h, int32_t count);
// 306 when the sound's instances are all used this frame, 0 when not, or the driver's code.
int aeCheckSSFrameUse(aePlayer* player, SSHandle h);

// ---- The 3-D device's process-wide calls (the sound drivers provide them).
int aeSamp3dGetMode();
int aeSamp3dGetHWVoices(aeHWVoices* request);
void aeSamp3dSetListenerParams(aeDs3dListener* block);
void aeSamp3dUpdateListener(const float position[3], const float front[3], const float top[3]);
int aeSamp3dSetEnvironment(int32_t environment);
void aeSamp3dShutdown();
void aeSampleShutdown();
void aeMidiShutdown();
// The 3-D device calls the players and the engine make, through a table that tests replace.
struct aeDeviceCalls {
  int (*GetMode)();
  int (*GetHWVoices)(aeHWVoices* request);
  void (*SetListenerParams)(aeDs3dListener* block);
  void (*UpdateListener)(const float position[3], const float front[3], const float top[3]);
  int (*SetEnvironment)(int32_t environment);
};
// Installs a table of device calls (kept by pointer); null restores the drivers' own functions.
void aeSetDeviceCalls(const aeDeviceCalls* calls);
// The table in use.
const aeDeviceCalls* aeGetDeviceCalls();

// ---- The audio engine: emitters mapped onto one player's channels. Every call does nothing on a
// null or inactive engine, and most nothing while its sound is off.
using AEEMITTEREND = void (*)(emitter* e, void* user);
using AEORIENTATION = const MAT34* (*)();

// Creates the engine on the named player; 0 (an engine without a player is inactive and silent).
int aeCreateEngine(aeEngine** out, const char* playerName, const aeEngineCreate* create);
// Frees every emitter (clearing the owners' variables), the player and the record; 1 when null or
// inactive (an inactive record is freed all the same).
int aeDestroyEngine(aeEngine* engine);
int aeGetPlayer(aeEngine* engine, aePlayer** out);
// Switches sound on or off; switching off stops every channel.
void aeEnableSound(aeEngine* engine, uint8_t on);
int aeIsSoundEnabled(const aeEngine* engine);
int aeIsEngineActive(const aeEngine* engine);
// 1 when the emitter wants to play or plays (lists aePLAY .. aeWAITING).
int aeEmitterIsPlaying(const aeEngine* engine, const emitter* e);
// Takes an emitter from the pool into *var (which must be null: fatal "Possible emitter leak").
emitter* aeCreateEmitter(aeEngine* engine, emitter** var);
void aeDestroyEmitter(aeEngine* engine, emitter** var);
void aeDestroyAllEmitters(aeEngine* engine);
void aeSetEmitterSound(aeEngine* engine, emitter* e, SSHandle h);
// Sets parameter id: 0 trigger, 1 offset (4 floats), 3 volume, 4 rolloff, 5 kept, 6 base Hz, 7
// direction (4 floats), 8 directivity, 9 flags, 11/12 world position (3 doubles), 13 frame, 14
// Doppler on, 15 3-D apply mode; 2, 10 and above 15 are fatal.
void aeSetEmitterParam(aeEngine* engine, emitter* e, int32_t id, intptr_t value);
void aeSetEmitterParam(aeEngine* engine, emitter* e, int32_t id, const void* value);
void aeSetEmitterParam(aeEngine* engine, emitter* e, int32_t id, int32_t value);
void aeSetEmitterRolloff(aeEngine* engine, emitter* e, float rolloff);
// Base frequency = hz + 1; the current frequency keeps its Doppler shift.
void aeSetEmitterFreq(aeEngine* engine, emitter* e, int32_t hz);
// The callback a one-shot emitter calls when its sound has ended.
void aeSetEmitterEndCallback(aeEngine* engine, emitter* e, AEEMITTEREND fn, void* user);
void aePlayEmitter(aeEngine* engine, emitter* e);
void aeStopEmitter(aeEngine* engine, emitter* e);
void aePauseAll(aeEngine* engine);
void aeResumeAll(aeEngine* engine);
void aeSetPanDistance(aeEngine* engine, int32_t d);
void aeSetMaxDistance(aeEngine* engine, float d);
void aeSetGlobalRolloff(aeEngine* engine, float scale);
void aeSetDopplerFactor(aeEngine* engine, double factor);
// The per-frame update with the listener's (camera's) position.
void aeUpdate(aeEngine* engine, const DVEC3* listener);
void aeSetEnvironment(aeEngine* engine, int32_t environment);
void aeSetEnvironmentOverride(aeEngine* engine, const aeEnvOverride* record);
void aeResetEnvironment(aeEngine* engine);
// An environment's number from its name (exact case; -2 when unknown), and the name of a number.
int32_t aeEnvironmentNumber(const char* name);
const char* aeEnvironmentName(int32_t environment);
// Writes the engine's debug page through the trace (the player's channels, the environment, the
// distances, the emitter counts and lists) with the graphics frame time; empties the frame list.
void aeEngineDebugPage(aeEngine* engine, double frameTime);
// Installs the source of the listener's camera-to-world matrix (null: the identity).
void aeSetOrientationSource(AEORIENTATION fn);

// Fills every slot of a driver table with the null driver, whose entries trace
// "<slot> not implemented for type <type>" and return 1; returns 1.
int aeNullRegister(aeDriver* table);
// The six drivers' register functions: each fills its own table (null entries first), hands out
// its address and returns 0, or an error code when the driver cannot start.
int aeSampleRegister(aeDriver** out);
int aeMidiRegister(aeDriver** out);
int aeStreamRegister(aeDriver** out);
int aeSamp3dRegister(aeDriver** out);
int aeCDRegister(aeDriver** out);
int aeWMediaRegister(aeDriver** out);

// Loads a WAVE file whole and reads its format: the block (released with qvfsUnloadAddr), its
// size, the format, the 12 RIFF header bytes and the offset after the format; 0. A missing or
// broken file is fatal "Error reading <path>".
int aeReadWaveHeader(const char* path, void** outBlock, uint32_t* outSize, aeWaveFormat* outFormat, uint8_t* outRiff,
                     uint32_t* outAfterFormat);
// aeReadWaveHeader, then the data chunk: its size (cut to the file) and its first byte inside the
// block; 0. No data chunk is fatal "Can't find data chunk in <path>", with the block released.
int aeLoadWave(const char* path, void** outBlock, uint32_t* outFileSize, uint32_t* outDataSize, void* unused,
               aeWaveFormat* outFormat, const uint8_t** outData);

// Makes the pool's block of capacity records, all on aeFREE in id order; other lists empty.
void aeListInit(aeEmitterLists* pool, int32_t capacity);
// Takes aeFREE's head (doubling the pool when aeFREE is empty) onto the head of aeACTIVE.
emitter* aeListTake(aeEmitterLists* pool);
// Moves an element from one list to the head (or the tail) of another; fatal "Not on list" when
// it is not on from.
void aeListMove(aeEmitterLists* pool, int32_t from, int32_t to, emitter* e, int atTail);
// Frees the pool's block.
void aeListFree(aeEmitterLists* pool);
