// The streamed WAVE driver: each sound instance streams its file through a stream of four blocks
// of the sound layer, with its own worker thread that refills each block once it has played.
#include "engine/qvaudio/aestream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aebank.h"
#include "engine/qvaudio/aestreamslots.h"
#include "engine/qvaudio/aeds.h"
#include "engine/qvcore/qvfatal.h"
#include "platform/sound/plsndstream.h"

namespace {

constexpr uint32_t kLooping = 1;
constexpr int32_t kStatusPlaying = 3, kStatusLooping = 4;
constexpr int32_t kStatePaused = 2;

std::atomic<uint32_t> g_pollMs{5};
std::atomic<int> g_running{0};
bool g_unavailable = false;
bool g_refuseWorkers = false;

// One instance of a streamed sound. The worker and the main thread share the flags (atomic); the
// file and the counters belong to the worker while it runs and to the main thread otherwise,
// which joins the worker before it touches them.
struct aeStreamInst {
  std::atomic<int32_t> state{0};
  uint32_t frequency = 0;
  int32_t pan = 0;
  uint32_t position = 0;
  uint32_t kind = 0;
  uint32_t playFlags = 0;
  aeWaveFile file{};
  uint32_t stream = 0;
  uint32_t blockSize = 0;
  uint64_t bytesWritten = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> loop{false};
  std::atomic<bool> endOfData{false};
  bool fresh = false;
  bool stopPending = false;  // the worker's own: the data has played, stop at the next block event
  bool fillLooping = false;  // the loop flag the last full fill read with
  std::vector<uint8_t> block;
  std::atomic<bool> active{false};
  std::thread worker;
  std::mutex m;
  std::condition_variable wake;
};

struct StreamDesc {
  uint32_t dataSize;
  aeStreamInst* instances;  // inst records, made with new[]
};

StreamDesc* descOf(SS* ss) { return aeStreamDescOf<StreamDesc>(ss); }
aeStreamInst* instOf(SS* ss, int32_t instance) { return aeStreamInstOf<StreamDesc>(ss, instance); }
uint32_t streamOf(SS* ss, int32_t instance) {
  aeStreamInst* in = instOf(ss, instance);
  return in ? in->stream : 0;
}

void check(int r, const char* label, int line) {
  if (r != PLSND_OK) aeDSError(r, label, line, 1);
}
#define AES_CHECK(call, label) check((call), (label), __LINE__)

int32_t clampVolume(int32_t v) { return v < -10000 ? -10000 : (v > 0 ? 0 : v); }
int32_t tableVolume(int32_t master) { return aeVolumeTable[master < 0 ? 0 : (master > 127 ? 127 : master)]; }

uint8_t silenceOf(const aeStreamInst& in) { return in.file.format.bitsPerSample == 8 ? 0x80 : 0; }

// Fills out[0..bytes) from the data: a short read ends the data, or with looping the file is
// rewound and read on. Empty data is the end of the data even when looping. The count of data
// bytes placed; the rest is silence.
uint32_t readBlock(aeStreamInst& in, uint8_t* out, uint32_t bytes, bool looping, bool* ended) {
  uint32_t got = 0;
  *ended = false;
  while (got < bytes) {
    uint32_t n = 0;
    if (aeWaveRead(&in.file, bytes - got, out + got, &n) != 0) n = 0;
    got += n;
    if (got == bytes) break;
    if (!looping || in.file.dataSize == 0) {
      *ended = true;
      break;
    }
    if (aeWaveStartRead(&in.file) != 0) QV_FATAL("%s", "Can't seek to file start");
  }
  std::memset(out + got, silenceOf(in), bytes - got);
  return got;
}

// The full fill: the stream is emptied and four blocks from the start of the data are queued.
void FillDataBuffer(aeStreamInst& in) {
  plsndStreamStop(in.stream);
  if (aeWaveStartRead(&in.file) != 0) QV_FATAL("%s", "Can't seek to file start");
  const bool looping = in.loop.load();
  in.fillLooping = looping;
  uint32_t total = 0;
  bool ended = false;
  for (uint32_t b = 0; b < PLSND_STREAM_BLOCKS; ++b) {
    uint32_t got = 0;
    if (!ended) got = readBlock(in, in.block.data(), in.blockSize, looping, &ended);
    else std::memset(in.block.data(), silenceOf(in), in.blockSize);
    total += got;
    const int r = plsndStreamQueue(in.stream, in.block.data(), in.blockSize);
    if (r != PLSND_OK) aeDSError(r, "FillDataBuffer", __LINE__, 0);
  }
  // Without looping the data ends in the full fill only when less than one block was read.
  in.endOfData = !looping && total < in.blockSize;
  in.bytesWritten = 0;
}

// One block event: the next block of data, or silence after the data with the stop rule.
void refillBlock(aeStreamInst& in) {
  if (!in.endOfData) {
    bool ended = false;
    readBlock(in, in.block.data(), in.blockSize, in.loop.load(), &ended);
    in.bytesWritten += in.blockSize;
    if (ended) in.endOfData = true;
  } else {
    std::memset(in.block.data(), silenceOf(in), in.blockSize);
    in.bytesWritten += in.blockSize;
    const uint64_t r = in.file.riffSize;
    if ((r > in.blockSize && in.bytesWritten >= r - in.blockSize) || in.bytesWritten >= r) in.stopPending = true;
  }
  plsndStreamQueue(in.stream, in.block.data(), in.blockSize);
}

void aeStreamThread(aeStreamInst* in) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(in->m);
      in->wake.wait_for(lk, std::chrono::milliseconds(g_pollMs.load()), [in] { return in->stop.load(); });
    }
    uint32_t blocks = 0;
    if (plsndStreamTakeProcessed(in->stream, &blocks) != PLSND_OK) break;
    if (in->stop) {
      plsndStreamStop(in->stream);
      break;
    }
    bool ended = false;
    for (uint32_t i = 0; i < blocks; ++i) {
      // The stop rule stops the stream at the block event after the one that set it.
      if (in->stopPending) {
        plsndStreamStop(in->stream);
        ended = true;
        break;
      }
      refillBlock(*in);
    }
    if (ended) break;
    uint32_t status = 0;
    int stopped = 0;
    plsndStreamStatus(in->stream, &status, &stopped);
    if (stopped && in->state != kStatePaused) {
      // The source ran dry before its refills came (a late worker): it plays on from what is
      // queued now instead of ending the music.
      uint32_t queued = 0;
      plsndStreamQueued(in->stream, &queued);
      if (queued == 0) break;
      plsndStreamPlay(in->stream);
    }
  }
  in->active = false;
  --g_running;
}

// Starts the instance's worker. A worker that cannot be started leaves the instance without one
// (its thread not joinable); the caller then plays the four filled blocks in a loop.
int aeStreamStartThread(aeStreamInst* in) {
  in->active = true;
  ++g_running;
  try {
    if (g_refuseWorkers) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    in->worker = std::thread(aeStreamThread, in);
  } catch (const std::system_error& e) {
    QV_TRACE(0, "No stream worker: %s", e.what());
    in->active = false;
    --g_running;
  }
  return 0;
}

// Ends the instance's worker, if one runs, and waits for it.
void joinWorker(aeStreamInst& in) {
  if (!in.worker.joinable()) return;
  {
    std::lock_guard<std::mutex> lk(in.m);
    in.stop = true;
  }
  in.wake.notify_all();
  in.worker.join();
}

// ---- slots ----

int allocate(bank* b, SS* ss) { return aeStreamAllocate(b, ss, sizeof(StreamDesc)); }
int descGetSize(SS*, uint32_t* bytes) { return aeStreamReportSize(bytes, sizeof(StreamDesc)); }
int hwGetSize(SS*, uint32_t* bytes) { return aeStreamReportSize(bytes, sizeof(aeStreamInst*)); }

int load(bank* b, SS* ss) {
  if (g_unavailable) return 501;
  if (const int r = InitSamplePlayer()) {
    g_unavailable = true;
    return r;
  }
  if (!ss) return 1;
  StreamDesc* d = static_cast<StreamDesc*>(aeStreamLoadDesc(b, ss, sizeof(StreamDesc), "aeStreamLoad"));
  const int32_t count = aeStreamNewInstances(b, ss, &d->instances);
  d->dataSize = 0;
  const char* path = aeGetSSPath(ss, ss->type);
  for (int32_t i = 0; i < count; ++i) {
    aeStreamInst& in = d->instances[i];
    if (aeWaveOpen(path, &in.file) != 0) QV_FATAL("Error loading %s", path);
    if (in.file.format.formatTag != 1) {
      for (int32_t j = 0; j <= i; ++j) aeWaveClose(&d->instances[j].file);
      QV_FATAL("%s is not PCM", path);
    }
    if (aeWaveStartRead(&in.file) != 0) {
      for (int32_t j = 0; j <= i; ++j) aeWaveClose(&d->instances[j].file);
      QV_FATAL("%s is corrupt", path);
    }
    const uint32_t align = in.file.format.blockAlign;
    // 1.25 s of sound, in whole sample frames.
    uint64_t blockSize = static_cast<uint64_t>(in.file.format.samplesPerSec) * align * 5 / 4;
    blockSize = (blockSize + align - 1) / align * align;
    if (blockSize == 0 || blockSize > 0x4000000u) QV_FATAL("%s is corrupt", path);
    in.blockSize = static_cast<uint32_t>(blockSize);
    in.block.assign(in.blockSize, 0);
    d->dataSize = in.file.dataSize;
    aeStreamClearInstance(ss, i);
    const PlSndFormat f{in.file.format.channels, in.file.format.bitsPerSample, in.file.format.samplesPerSec,
                        in.file.format.blockAlign};
    int r = PLSND_OK;
    in.stream = plsndStreamCreate(&f, in.blockSize, &r);
    if (!in.stream) aeDSError(r, "aeStreamLoad", __LINE__, 1);
    FillDataBuffer(in);
    in.fresh = true;
  }
  ss->reservedMask = 0;
  return 0;
}

int destroy(SS* ss) {
  StreamDesc* d = descOf(ss);
  if (!d || !d->instances) return 0;
  for (int32_t i = 0; i < ss->inst; ++i) {
    aeStreamInst& in = d->instances[i];
    joinWorker(in);
    plsndStreamDestroy(in.stream);
    in.stream = 0;
    aeWaveClose(&in.file);
  }
  delete[] d->instances;
  d->instances = nullptr;
  return 0;
}

int hwIsAvailable(SS*) { return g_unavailable ? 501 : 0; }
int unload(SS*) { return g_unavailable ? 501 : 0; }

int begin(SS* ss, int32_t instance, aeChannel* channel, int32_t attenuation) {
  aeStreamInst* in = instOf(ss, instance);
  if (!in || !in->stream) QV_FATAL("%s", "Internal problem : null lpdsb");
  // One worker per instance: an earlier one is ended before the new play starts.
  joinWorker(*in);
  in->stop = false;
  in->stopPending = false;
  in->endOfData = false;
  in->loop = (in->playFlags & kLooping) != 0;
  // A fill made before the loop flag was set would end a short looping file after one pass.
  if (!in->fresh || in->fillLooping != in->loop.load()) FillDataBuffer(*in);
  in->fresh = false;
  in->state = 0;
  aeStreamStartThread(in);
  // Without a worker nothing refills the blocks: the four of the full fill play round and round.
  if (!in->worker.joinable()) AES_CHECK(plsndStreamSetLooping(in->stream, 1), "Play");
  AES_CHECK(plsndStreamSetVolume(in->stream, attenuation), "Vol");
  AES_CHECK(plsndStreamPlay(in->stream), "Play");
  QV_TRACE(1, "Streaming %s%s", ss->name, in->loop ? ", looping" : "");
  aeStreamStarted(ss, instance, channel);
  return 0;
}

int play(aePlayer* player, SS* ss, int32_t instance, aeChannel* channel) {
  if (g_unavailable) return 501;
  const int32_t volume = ss && ss->instVolumes && instance >= 0 && instance < ss->inst ? ss->instVolumes[instance] : 0;
  return begin(ss, instance, channel, clampVolume(tableVolume(aedsPlayerVolume(player)) + volume));
}

int start(SS* ss, int32_t instance, aeChannel* channel) {
  if (g_unavailable) return 501;
  const int32_t volume = ss && ss->instVolumes && instance >= 0 && instance < ss->inst ? ss->instVolumes[instance] : 0;
  return begin(ss, instance, channel, clampVolume(volume));
}

int stop(SS* ss, int32_t instance) {
  if (g_unavailable) return 501;
  aeStreamInst* in = instOf(ss, instance);
  if (!in || !in->stream) return 202;
  joinWorker(*in);
  AES_CHECK(plsndStreamStop(in->stream), "Stop");
  in->fresh = false;  // the queue is empty now
  in->position = 0;
  return 0;
}

int pause(SS* ss, int32_t instance) {
  if (g_unavailable) return 501;
  aeStreamInst* in = instOf(ss, instance);
  if (!in || !in->stream) return 202;
  in->state = kStatePaused;
  plsndStreamPause(in->stream);
  plsndStreamGetCursor(in->stream, &in->position);
  return 0;
}

int resume(SS* ss, int32_t instance) {
  if (g_unavailable) return 501;
  aeStreamInst* in = instOf(ss, instance);
  if (!in || !in->stream) return 202;
  in->state = in->playFlags == 0 ? 3 : 4;
  plsndStreamPlay(in->stream);
  return 0;
}

int lock(SS* ss, int32_t instance) {
  if (g_unavailable) return 501;
  aeStreamReserve(ss, instance, true);
  return 0;
}
int unlock(SS* ss, int32_t instance) {
  if (g_unavailable) return 501;
  aeStreamReserve(ss, instance, false);
  return 0;
}

int setPos(SS* ss, int32_t instance, uint32_t bytes) {
  if (g_unavailable) return 501;
  aeStreamInst* in = instOf(ss, instance);
  if (!in || !in->stream) QV_FATAL("%s", "Attempt to setpos on unowned SS");
  // A queue of blocks has no cursor to move: the position is kept for Resume's bookkeeping.
  in->position = bytes;
  return 0;
}

int getPos(SS* ss, int32_t instance, uint32_t* bytes) {
  if (g_unavailable) return 501;
  if (!bytes) return 1;
  *bytes = 0;
  if (const uint32_t s = streamOf(ss, instance)) AES_CHECK(plsndStreamGetCursor(s, bytes), "Getpos");
  return 0;
}

int setVolume(SS* ss, int32_t instance, int32_t* volume, int32_t master) {
  if (g_unavailable) return 501;
  const uint32_t s = streamOf(ss, instance);
  if (!s || !volume) return 0;
  AES_CHECK(plsndStreamSetVolume(s, clampVolume(tableVolume(master) + *volume)), "Volume");
  return 0;
}

int getVolume(SS* ss, int32_t instance, int32_t* volume) {
  if (g_unavailable) return 501;
  if (!volume) return 1;
  *volume = -10000;
  if (const uint32_t s = streamOf(ss, instance)) AES_CHECK(plsndStreamGetVolume(s, volume), "Vol");
  return 0;
}

int setFreq(SS* ss, int32_t instance, int32_t hz) {
  if (g_unavailable) return 501;
  aeStreamInst* in = instOf(ss, instance);
  if (!in || hz < 100 || hz > 100000) return 0;
  in->frequency = static_cast<uint32_t>(hz);
  if (in->stream) AES_CHECK(plsndStreamSetFrequency(in->stream, in->frequency), "Freq");
  return 0;
}

int getFreq(SS* ss, int32_t instance, int32_t* hz) {
  if (g_unavailable) return 501;
  if (!hz) return 1;
  *hz = 0;
  uint32_t v = 0;
  if (const uint32_t s = streamOf(ss, instance)) {
    AES_CHECK(plsndStreamGetFrequency(s, &v), "Freq");
    *hz = static_cast<int32_t>(v);
  }
  return 0;
}

int setPan(SS* ss, int32_t instance, int32_t pan) {
  if (g_unavailable) return 501;
  aeStreamInst* in = instOf(ss, instance);
  if (!in) return 0;
  // Kept; a mono stream hears it through the pan emulation of its coming blocks.
  in->pan = pan < -10000 ? -10000 : (pan > 10000 ? 10000 : pan);
  if (in->stream) plsndStreamSetPan(in->stream, in->pan);
  return 0;
}

int getPan(SS* ss, int32_t instance, int32_t* pan) {
  if (g_unavailable) return 501;
  if (!pan) return 1;
  aeStreamInst* in = instOf(ss, instance);
  *pan = in ? in->pan : 0;
  return 0;
}

int setTrigger(SS* ss, int32_t instance, int32_t trigger) {
  if (g_unavailable) return 501;
  aeStreamInst* in = instOf(ss, instance);
  if (in) in->playFlags = static_cast<uint32_t>(trigger);
  return 0;
}

int getTrigger(SS* ss, int32_t instance, int32_t* trigger) {
  if (g_unavailable) return 501;
  if (!trigger) return 1;
  aeStreamInst* in = instOf(ss, instance);
  *trigger = in ? static_cast<int32_t>(in->playFlags) : 0;
  return 0;
}

int setType(SS*, int32_t) { return g_unavailable ? 501 : 0; }
int getType(SS*, int32_t* value) {
  if (value) *value = 0;
  return 0;
}

int getStatus(SS* ss, int32_t instance, int32_t* status) {
  if (g_unavailable) return 501;
  if (!status) return 1;
  *status = 0;
  aeStreamInst* in = instOf(ss, instance);
  if (!in || !in->stream) return 0;
  uint32_t s = 0;
  AES_CHECK(plsndStreamStatus(in->stream, &s, nullptr), "GetStatus");
  if (s & PLSND_STATUS_PLAYING) *status = in->loop ? kStatusLooping : kStatusPlaying;
  return 0;
}

int getUseCount(SS* ss, int32_t* count) {
  if (g_unavailable) return 501;
  return aeStreamUseCount(ss, count);
}
int setFrameUseCount(SS* ss, int32_t count) {
  if (g_unavailable) return 501;
  if (ss) ss->frameUseCount = count;
  return 0;
}
int getFrameUseCount(SS* ss, int32_t* count) {
  if (g_unavailable) return 501;
  if (!ss || !count) return 1;
  *count = ss->frameUseCount;
  return 0;
}
int incFrameUseCount(SS* ss) {
  if (g_unavailable) return 501;
  if (ss) ++ss->frameUseCount;
  return 0;
}
int decFrameUseCount(SS* ss) {
  if (g_unavailable) return 501;
  if (ss && ss->frameUseCount > 0) --ss->frameUseCount;
  return 0;
}

const aeWaveFormat* firstFormat(SS* ss) {
  aeStreamInst* in = instOf(ss, 0);
  return in ? &in->file.format : nullptr;
}

int getDuration(SS* ss, uint32_t* ms) {
  if (g_unavailable) return 501;
  if (!ms) return 1;
  const aeWaveFormat* f = firstFormat(ss);
  StreamDesc* d = descOf(ss);
  // 64-bit: a long file's size times 1000 does not fit 32 bits.
  *ms = f && d && f->avgBytesPerSec ? static_cast<uint32_t>(uint64_t{d->dataSize} * 1000u / f->avgBytesPerSec) : 0;
  return 0;
}
int getBytesPerSec(SS* ss, uint32_t* bytes) {
  if (g_unavailable) return 501;
  if (!bytes) return 1;
  const aeWaveFormat* f = firstFormat(ss);
  *bytes = f ? f->avgBytesPerSec : 0;
  return 0;
}
int getSize(SS* ss, uint32_t* bytes) {
  if (g_unavailable) return 501;
  if (!bytes) return 1;
  StreamDesc* d = descOf(ss);
  *bytes = d ? d->dataSize : 0;
  return 0;
}
int getRecordedFreq(SS* ss, uint32_t* hz) {
  if (g_unavailable) return 501;
  if (!hz) return 1;
  const aeWaveFormat* f = firstFormat(ss);
  *hz = f ? f->samplesPerSec : 0;
  return 0;
}
int getCaps(SS* ss, int32_t instance, uint32_t* caps) {
  if (g_unavailable) return 501;
  if (!caps) return 1;
  aeStreamInst* in = instOf(ss, instance);
  *caps = in ? in->kind : 0;
  return 0;
}
int getDataSize(SS* ss, uint32_t* bytes) {
  return aeStreamFileSize(ss, ss->type, bytes);
}

void fill(aeDriver* t) {
  aeNullRegister(t);
  t->Allocate = allocate;
  t->SSDescGetSize = descGetSize;
  t->SSHWGetSize = hwGetSize;
  t->Load = load;
  t->Destroy = destroy;
  t->HWIsAvailable = hwIsAvailable;
  t->Unload = unload;
  t->Play = play;
  t->Start = start;
  t->Stop = stop;
  t->Pause = pause;
  t->Resume = resume;
  t->Lock = lock;
  t->Unlock = unlock;
  t->SetPos = setPos;
  t->GetPos = getPos;
  t->SetVolume = setVolume;
  t->GetVolume = getVolume;
  t->SetFreq = setFreq;
  t->GetFreq = getFreq;
  t->SetPan = setPan;
  t->GetPan = getPan;
  t->SetTrigger = setTrigger;
  t->GetTrigger = getTrigger;
  t->SetType = setType;
  t->GetType = getType;
  t->GetStatus = getStatus;
  t->GetUseCount = getUseCount;
  t->SetFrameUseCount = setFrameUseCount;
  t->GetFrameUseCount = getFrameUseCount;
  t->IncFrameUseCount = incFrameUseCount;
  t->DecFrameUseCount = decFrameUseCount;
  t->GetDuration = getDuration;
  t->GetBytesPerSec = getBytesPerSec;
  t->GetSize = getSize;
  t->GetRecordedFreq = getRecordedFreq;
  t->GetCaps = getCaps;
  t->GetDataSize = getDataSize;
}

}  // namespace

int aeStreamRegister(aeDriver** out) {
  static aeDriver table;
  fill(&table);
  if (out) *out = &table;
  return 0;
}

void aeStreamSetPollInterval(uint32_t ms) { g_pollMs = ms ? ms : 1; }
int aeStreamRunningWorkers() { return g_running.load(); }
void aeStreamResetForTests() {
  g_unavailable = false;
  g_refuseWorkers = false;
}
void aeStreamTestRefuseWorkers(int refuse) { g_refuseWorkers = refuse != 0; }

int aeStreamQueuedBlocks(SS* ss, int32_t instance) {
  const uint32_t s = streamOf(ss, instance);
  uint32_t n = 0;
  if (!s || plsndStreamQueued(s, &n) != PLSND_OK) return -1;
  return static_cast<int>(n);
}
int aeStreamWorkerActive(SS* ss, int32_t instance) {
  aeStreamInst* in = instOf(ss, instance);
  return in && in->active ? 1 : 0;
}
