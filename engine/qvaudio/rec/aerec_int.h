// The recording audio double's shared records: its call log, its sounds, players and emitter pool,
// which the files of the double (the log and the clock, the players and channels, the emitter
// engine) all read and change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aeengine.h"
#include "engine/qvaudio/aeengine_int.h"
#include "engine/qvaudio/rec/aerec.h"

namespace aerec {

constexpr uint16_t kChannels = 16;  // channel 0 included, which is never handed out
constexpr uint32_t kDefaultHz = 22050;
constexpr uint32_t kDefaultMs = 1000;

struct Sound {
  std::string name;
  uint32_t hz;
  uint32_t ms;
  SS ss;
};

struct RecPlayer {
  aePlayer p;
  std::string name;
  aeChannel channels[kChannels];
  AERECCHANNEL rec[kChannels];
};

struct State {
  std::vector<AERECCALL> log;
  uint64_t hash = 1469598103934665603ull;
  uint64_t total = 0;
  std::vector<std::unique_ptr<Sound>> sounds;  // handle = (index + 1) << 16
  int onlyDeclared = 0;
  int available = 1;
  std::unique_ptr<RecPlayer> players[aeMAX_PLAYERS];
  std::vector<std::unique_ptr<aeEngine>> engines;
  // The emitter pool: records never move; owners[i] is the engine a live record belongs to.
  std::vector<std::unique_ptr<emitter>> emitters;
  std::vector<aeEngine*> owners;
  std::vector<int32_t> freeIds;
  AETIMESOURCE time = nullptr;
  uint32_t frameClockStep = 0;  // 0: the system clock
  uint32_t frameClock = 0;
  AEORIENTATION orientation = nullptr;
  const aeDeviceCalls* device = nullptr;
};
State& st();

void logCall(const char* fn, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Sounds: handle = (index + 1) << 16; the sound calls are fatal on a handle that names no sound.
Sound* soundOf(SSHandle h);
SSHandle addSound(const char* name, uint32_t hz, uint32_t ms);
SSHandle findSound(const char* name);
Sound& mustSound(SSHandle h);

// Players.
bool isOpen(const aePlayer* p);
const char* pname(const aePlayer* p);
inline RecPlayer* recOf(aePlayer* p) { return reinterpret_cast<RecPlayer*>(p); }
// The channel index of a live handle, or a result code.
int channelIndex(aePlayer* p, uint16_t h, int* index);

}  // namespace aerec
