// Streamed voices: one OpenAL source fed through a queue of four buffers of one block each. A
// buffer that has played is a block event (its block may be written again); a source that has
// stopped is the stop event. Safe to call from stream workers and the main thread at once.
#pragma once
#include <cstdint>

#include "platform/sound/plsnd.h"

// Blocks in the queue of every stream.
enum : uint32_t { PLSND_STREAM_BLOCKS = 4 };

// Makes a stream for blocks of blockBytes in the format (8- or 16-bit PCM, 1 or 2 channels). A
// handle, or 0 with *result set (no device, bad format, every stream in use).
uint32_t plsndStreamCreate(const PlSndFormat* format, uint32_t blockBytes, int* result);
// Stops and frees a stream and its buffers.
void plsndStreamDestroy(uint32_t stream);
// Queues one block (at most blockBytes; a shorter block is padded with the format's silence)
// into a free buffer; PLSND_ERR_NO_VOICE when all four are queued.
int plsndStreamQueue(uint32_t stream, const void* data, uint32_t bytes);
// Takes back the buffers that have played; *blocks is how many (each one a block event).
int plsndStreamTakeProcessed(uint32_t stream, uint32_t* blocks);
// Buffers queued and not yet played.
int plsndStreamQueued(uint32_t stream, uint32_t* blocks);
// Plays (or resumes after a pause) what is queued.
int plsndStreamPlay(uint32_t stream);
// Pauses, keeping the queue and the position inside it.
int plsndStreamPause(uint32_t stream);
// Stops and empties the queue; blocks queued afterwards wait, unplayed, for the next Play.
int plsndStreamStop(uint32_t stream);
// With looping on, the queue plays round and round from its first block after its last and no
// block counts as played (nothing is refilled); Stop turns it off.
int plsndStreamSetLooping(uint32_t stream, int looping);
// PLSND_STATUS_PLAYING while the source plays; 0 when stopped or paused. *stopped is 1 only when
// the source has run out of blocks (not for a pause, nor after Stop).
int plsndStreamStatus(uint32_t stream, uint32_t* status, int* stopped);
// Attenuation in hundredths of a decibel, -10000 .. 0.
int plsndStreamSetVolume(uint32_t stream, int32_t volume);
int plsndStreamGetVolume(uint32_t stream, int32_t* volume);
// Pan as plsndVoiceSetPan; applied to blocks queued from now on for a mono stream, kept only for
// a stereo one.
int plsndStreamSetPan(uint32_t stream, int32_t pan);
// Playback rate in Hz (0: the format's own rate).
int plsndStreamSetFrequency(uint32_t stream, uint32_t hz);
int plsndStreamGetFrequency(uint32_t stream, uint32_t* hz);
// Sample frames played since the last Stop, counted through every block (not wrapped): the clock
// of a stream that others follow.
int plsndStreamGetPlayedFrames(uint32_t stream, uint64_t* frames);
// Bytes of the format played inside the queue since the last Stop (the play cursor of the ring of
// four blocks).
int plsndStreamGetCursor(uint32_t stream, uint32_t* bytes);
