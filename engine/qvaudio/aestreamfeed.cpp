// The music drivers' stream player over the sound layer's four-block streams.
#include "engine/qvaudio/aestreamfeed.h"

#include <chrono>

#include "platform/sound/plsndstream.h"

namespace {

// 0: each worker looks at its stream four times a block, between every 5 and every 50 ms (a
// block waits at most a quarter of its length for its refill, and a long block does not wake the
// worker hundreds of times a second). Tests set a fixed interval.
std::atomic<uint32_t> g_pollMs{0};

// Fills and queues one block; false once the fill has run out (nothing more is queued).
bool queueOne(aeFeed* f) {
  if (f->ended) return false;
  uint32_t n = f->fill(f->user, f->block.data(), f->blockBytes);
  if (n > f->blockBytes) n = f->blockBytes;
  n -= n % f->frameBytes;
  if (n < f->blockBytes) f->ended = true;
  if (n > 0) plsndStreamQueue(f->stream, f->block.data(), n);
  return !f->ended;
}

void feedThread(aeFeed* f) {
  bool finished = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(f->m);
      const uint32_t ms = g_pollMs.load() ? g_pollMs.load() : f->pollMs;
      f->wake.wait_for(lk, std::chrono::milliseconds(ms), [f] { return f->stop.load(); });
    }
    if (f->stop) break;
    uint32_t blocks = 0;
    if (plsndStreamTakeProcessed(f->stream, &blocks) != PLSND_OK) break;
    for (uint32_t i = 0; i < blocks; ++i)
      if (!queueOne(f)) break;
    uint32_t queued = 0;
    plsndStreamQueued(f->stream, &queued);
    uint32_t status = 0;
    int stopped = 0;
    plsndStreamStatus(f->stream, &status, &stopped);
    if (f->ended && queued == 0) {
      finished = true;
      break;
    }
    // A source that ran dry before its refills came plays on from what is queued now.
    if (stopped && !f->paused && queued > 0) plsndStreamPlay(f->stream);
  }
  f->active = false;
  if (finished && f->end) f->end(f->user);
}

void joinWorker(aeFeed* f) {
  if (!f->worker.joinable()) return;
  {
    std::lock_guard<std::mutex> lk(f->m);
    f->stop = true;
  }
  f->wake.notify_all();
  f->worker.join();
}

}  // namespace

int aeFeedOpen(aeFeed* f, uint32_t channels, uint32_t rate, uint32_t blockFrames) {
  if (channels < 1 || channels > 2 || blockFrames == 0) return PLSND_ERR_BAD_FORMAT;
  f->frameBytes = channels * 2;
  f->blockBytes = blockFrames * f->frameBytes;
  const uint64_t quarterMs = uint64_t{blockFrames} * 1000 / (rate ? rate : 1) / 4;
  f->pollMs = static_cast<uint32_t>(quarterMs < 5 ? 5 : (quarterMs > 50 ? 50 : quarterMs));
  f->block.assign(f->blockBytes, 0);
  const PlSndFormat format{static_cast<uint16_t>(channels), 16, rate, static_cast<uint16_t>(f->frameBytes)};
  int r = PLSND_OK;
  f->stream = plsndStreamCreate(&format, f->blockBytes, &r);
  return f->stream ? PLSND_OK : r;
}

void aeFeedClose(aeFeed* f) {
  joinWorker(f);
  if (f->stream) plsndStreamDestroy(f->stream);
  f->stream = 0;
  f->active = false;
}

int aeFeedStart(aeFeed* f, AEFEEDFILL fill, AEFEEDEND end, void* user) {
  if (!f->stream || !fill) return PLSND_ERR_BAD_FORMAT;
  joinWorker(f);
  plsndStreamStop(f->stream);
  uint32_t blocks = 0;
  plsndStreamTakeProcessed(f->stream, &blocks);
  f->fill = fill;
  f->end = end;
  f->user = user;
  f->ended = false;
  f->stop = false;
  f->paused = false;
  for (uint32_t b = 0; b < PLSND_STREAM_BLOCKS; ++b)
    if (!queueOne(f)) break;
  f->active = true;
  f->worker = std::thread(feedThread, f);
  return plsndStreamPlay(f->stream);
}

void aeFeedStop(aeFeed* f) {
  joinWorker(f);
  if (f->stream) plsndStreamStop(f->stream);
  f->active = false;
}

void aeFeedPause(aeFeed* f) {
  if (!f->stream) return;
  f->paused = true;
  plsndStreamPause(f->stream);
}

void aeFeedResume(aeFeed* f) {
  if (!f->stream) return;
  f->paused = false;
  plsndStreamPlay(f->stream);
}

int aeFeedActive(const aeFeed* f) { return f->active ? 1 : 0; }

void aeFeedSetVolume(aeFeed* f, int32_t attenuation) {
  if (f->stream) plsndStreamSetVolume(f->stream, attenuation < -10000 ? -10000 : (attenuation > 0 ? 0 : attenuation));
}

void aeFeedSetPollInterval(uint32_t ms) { g_pollMs = ms; }
