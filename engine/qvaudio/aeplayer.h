// Sound players: their records, channels with generation-carrying handles, and the strategies
// that choose a channel or an instance to take over.
#pragma once
#include <cstdint>

#include "engine/qvaudio/aebank.h"

// The most players that exist at once.
constexpr int32_t aeMAX_PLAYERS = 16;
// The most channels the "3d" player keeps when the 3-D device grants its voices.
constexpr int32_t aeMAX_3D_CHANNELS = 32;

// Result codes of the player and channel calls.
enum : int {
  aeOK = 0,
  aeERR_NO_PLAYER = 101,
  aeERR_NO_CHANNEL = 102,
  aeERR_STALE = 103,
  aeERR_NO_NAME = 201,
  aeERR_MASK = 301,
  aeERR_NO_IDLE = 302,
  aeERR_NO_QUIETER = 303,
  aeERR_NO_OLDEST = 304,
  aeERR_NO_FREE_CHANNEL = 305,
  aeERR_FRAME_USED = 306,
  aeERR_UNAVAILABLE = 400,
};

// A sound handle: bank slot in the player's set (low 16 bits), SS number in the bank (high 16 bits).
using SSHandle = uint32_t;
constexpr SSHandle aeMakeSSHandle(uint32_t bankSlot, uint32_t number) { return (number << 16) | (bankSlot & 0xFFFFu); }

// One channel: which instance of which sound it plays.
struct aeChannel {
  uint16_t handle;          // handle mod channel count is the channel's index
  uint16_t previousHandle;  // the handle before the last new generation
  SS* source;               // null = free
  int32_t instance;
  int32_t volume;      // last volume set, hundredths of a decibel
  uint32_t startTime;  // clock of the last play or resume
  int32_t state;       // 0 stopped, 3 playing
  void* owner;         // the audio engine keeps the owning emitter here
  int32_t extra;
  int32_t reserved;  // 1 = reserved for this frame (one flag per channel, so no two channels share one)
};

// A player: its banks and channels.
struct aePlayer {
  bankset* set;
  aeChannel* channels;
  uint16_t channelCount;  // channel 0 included, which is never used
  int32_t masterVolume;   // 0..127
  uint32_t handleLimit;   // 0xFFFF
  int32_t slot;
  int32_t hwRequest[2];  // "3d": voices asked for, voices granted
  int32_t open;
};
