// The music drivers' stream player: one stream of the sound layer (four blocks) and a worker
// that refills each block once it has played, from a fill function. A fill that gives less than
// a block ends the sound; when what was queued has played, the end function runs on the worker.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Writes up to bytes of 16-bit samples; answers the bytes written (fewer: the sound ends).
using AEFEEDFILL = uint32_t (*)(void* user, uint8_t* out, uint32_t bytes);
// The sound has played to its end (called on the worker, which then ends).
using AEFEEDEND = void (*)(void* user);

struct aeFeed {
  uint32_t stream = 0;
  uint32_t blockBytes = 0;
  uint32_t frameBytes = 0;
  uint32_t pollMs = 5;  // how often the worker looks at the stream
  AEFEEDFILL fill = nullptr;
  AEFEEDEND end = nullptr;
  void* user = nullptr;
  std::vector<uint8_t> block;
  bool ended = false;  // the worker's: the fill has run out
  std::atomic<bool> stop{false};
  std::atomic<bool> paused{false};
  std::atomic<bool> active{false};
  std::thread worker;
  std::mutex m;
  std::condition_variable wake;
};

// Makes the stream for 16-bit samples (channels 1 or 2) at rate, blocks of blockFrames frames;
// 0, or the sound layer's code.
int aeFeedOpen(aeFeed* f, uint32_t channels, uint32_t rate, uint32_t blockFrames);
// Ends the worker and frees the stream.
void aeFeedClose(aeFeed* f);
// Ends an earlier worker, queues the first blocks, plays them and starts the worker.
int aeFeedStart(aeFeed* f, AEFEEDFILL fill, AEFEEDEND end, void* user);
// Ends the worker (waiting for it) and stops and empties the stream. No end function runs.
void aeFeedStop(aeFeed* f);
void aeFeedPause(aeFeed* f);
void aeFeedResume(aeFeed* f);
// 1 while the worker runs: the sound plays (or is paused) and has not ended.
int aeFeedActive(const aeFeed* f);
// Attenuation in hundredths of a decibel.
void aeFeedSetVolume(aeFeed* f, int32_t attenuation);
// Test-only: how long the workers wait between looks at their streams (ms); 0 gives each its own
// (a quarter of its block, 5 to 50 ms).
void aeFeedSetPollInterval(uint32_t ms);
