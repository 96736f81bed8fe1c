// The compressed-music driver over the file decoder and the stream player.
#include "engine/qvaudio/aecomp.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aebank.h"
#include "engine/qvaudio/aedecode.h"
#include "engine/qvaudio/aeds.h"
#include "engine/qvaudio/aenotify.h"
#include "engine/qvaudio/aestreamfeed.h"
#include "engine/qvaudio/aestreamslots.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"

namespace {

// The code a call returns once the driver has found it cannot start.
constexpr int kUnavailable = 501;
constexpr uint32_t kEventComplete = 1;

// One instance: its decoder and its stream player. The worker reads the decoder while it runs;
// the main thread touches it only after joining the worker.
struct CompInst {
  // Null means the instance has nothing to play: its file could not be opened, or it ended and was
  // released. Play tests this to decide whether to build again.
  aeDecoder* decoder = nullptr;
  aeDecoderInfo info{};
  aeFeed feed;
  uint32_t kind = 0;
  int32_t trigger = 0;
  intptr_t token = 0;
  // Set by fileEnded and taken back by EventHandler or by a new Play, so an end is acted on once;
  // atomic because the two sides may run on different threads.
  std::atomic<bool> ended{false};
};
struct CompDesc {
  uint32_t size;  // answered by GetSize; never set
  // An array owned by the descriptor, one entry per instance; g_tokens points into it, so destroy
  // erases the tokens before the array goes.
  CompInst* instances;
};

// Cleared when the sample player fails to start in load, and not tried again: from then on load
// and the playback calls answer kUnavailable.
bool g_available = true;
bool g_lastOk = true;  // the last decoder creation succeeded: Play runs only then
// Counts up from 1 and is not reset, so a token left in a queued event cannot match a newer
// instance, and 0 names none.
intptr_t g_nextToken = 1;
// Tokens of living instances: an event whose instance is gone finds nothing.
std::unordered_map<intptr_t, CompInst*> g_tokens;

CompDesc* descOf(SS* ss) { return aeStreamDescOf<CompDesc>(ss); }
CompInst* instOf(SS* ss, int32_t instance) { return aeStreamInstOf<CompDesc>(ss, instance); }

// Converts between the feed's bytes and the decoder's frames of 16-bit samples. In stereo a frame
// is 4 bytes, so a request for 4096 bytes reads 1024 frames; if only 100 come back, the result is
// 400. At the end of the file it is 0.
uint32_t fillFromFile(void* user, uint8_t* out, uint32_t bytes) {
  CompInst* in = static_cast<CompInst*>(user);
  const uint32_t frameBytes = in->info.channels * 2;
  return aeGetDecoderCalls()->Read(in->decoder, reinterpret_cast<int16_t*>(out), bytes / frameBytes) * frameBytes;
}

void fileEnded(void* user) {
  CompInst* in = static_cast<CompInst*>(user);
  // The flag must be up before the message is posted, or EventHandler could find it down and drop
  // the event. Nothing is released here, as that would close the feed and decoder still in use.
  in->ended = true;
  aePostMessage(aeWM_MEDIA_EVENT, 0, in->token);
}

void release(CompInst* in) {
  // The feed closes first because its worker reads through the decoder. An instance can pass here
  // twice, at its end and again in destroy, hence the null check below.
  aeFeedClose(&in->feed);
  if (in->decoder) aeGetDecoderCalls()->Close(in->decoder);
  in->decoder = nullptr;
}

// Opens the instance's file and its stream; the result becomes the driver's last result.
void build(SS* ss, CompInst* in) {
  const char* path = aeGetSSPath(ss, aeTYPE_WMEDIA);
  in->decoder = aeGetDecoderCalls()->Open(path, &in->info);
  g_lastOk = in->decoder != nullptr;
  if (!in->decoder) {
    QV_TRACE(0, "%s cannot be decoded", path);
    return;
  }
  // Blocks of half a second: 22050 frames at 44100 Hz. A rate of 0 or 1 would halve to 0, so it
  // gets 1 frame.
  const uint32_t blockFrames = in->info.rate / 2 ? in->info.rate / 2 : 1;
  if (aeFeedOpen(&in->feed, in->info.channels, in->info.rate, blockFrames) != 0) {
    // Without a stream the decoder is given up too, so a non-null decoder implies an open feed.
    aeGetDecoderCalls()->Close(in->decoder);
    in->decoder = nullptr;
    g_lastOk = false;
  }
}

int allocate(bank* b, SS* ss) { return aeStreamAllocate(b, ss, sizeof(CompDesc)); }
int descGetSize(SS*, uint32_t* bytes) { return aeStreamReportSize(bytes, sizeof(CompDesc)); }
int hwGetSize(SS*, uint32_t* bytes) { return aeStreamReportSize(bytes, sizeof(CompInst*)); }

int load(bank* b, SS* ss) {
  if (!g_available) return kUnavailable;
  // The streams play on the sample drivers' device.
  if (InitSamplePlayer() != 0) {
    g_available = false;
    return kUnavailable;
  }
  if (!ss) return 1;
  CompDesc* d = static_cast<CompDesc*>(aeStreamLoadDesc(b, ss, sizeof(CompDesc), "aeWMediaLoad"));
  const int32_t count = aeStreamNewInstances(b, ss, &d->instances);
  for (int32_t i = 0; i < count; ++i) {
    CompInst& in = d->instances[i];
    in.token = g_nextToken++;
    g_tokens[in.token] = &in;
    // A file that cannot be opened does not fail the load: the instance stays without a decoder
    // and Play tries again.
    build(ss, &in);
    aeStreamClearInstance(ss, i);
  }
  ss->reservedMask = 0;
  return 0;
}

// Does not ask g_available, so instances are freed in any state; a second call finds no array and
// returns 0.
int destroy(SS* ss) {
  CompDesc* d = descOf(ss);
  if (!d || !d->instances) return 0;
  for (int32_t i = 0; i < ss->inst; ++i) {
    release(&d->instances[i]);
    g_tokens.erase(d->instances[i].token);
  }
  delete[] d->instances;
  d->instances = nullptr;
  return 0;
}

int hwIsAvailable(SS*) { return g_available ? 0 : kUnavailable; }
// The quiet entries report success and leave their output arguments untouched, so a caller keeps
// whatever value it had there.
int quietNothing(SS*) { return g_available ? 0 : kUnavailable; }
int quietOutI(SS*, int32_t, int32_t*) { return g_available ? 0 : kUnavailable; }
int quietType(SS*, int32_t) { return g_available ? 0 : kUnavailable; }
int quietOutU(SS*, uint32_t*) { return g_available ? 0 : kUnavailable; }
int quietPos(SS*, int32_t, uint32_t) { return g_available ? 0 : kUnavailable; }
int quietGetPos(SS*, int32_t, uint32_t*) { return g_available ? 0 : kUnavailable; }

int play(aePlayer* player, SS* ss, int32_t instance, aeChannel* channel) {
  if (!g_available) return kUnavailable;
  CompInst* in = instOf(ss, instance);
  if (!in) return 1;
  // An instance whose file ended was released: it is built again.
  if (!in->decoder) build(ss, in);
  if (!g_lastOk || !in->decoder) return 0;
  // The worker has to be stopped before the decoder is rewound, since both use the same read
  // position.
  aeFeedStop(&in->feed);
  aeGetDecoderCalls()->Rewind(in->decoder);
  // An end event from the previous run may still be queued. With the flag down, EventHandler
  // ignores it instead of releasing the music that starts here.
  in->ended = false;
  const int32_t volume = ss->instVolumes ? ss->instVolumes[instance] : 0;
  const int32_t master = aedsPlayerVolume(player);
  aeFeedSetVolume(&in->feed, volume + aeVolumeTable[master < 0 ? 0 : (master > 127 ? 127 : master)]);
  aeFeedStart(&in->feed, fillFromFile, fileEnded, in);
  QV_TRACE(0, "Compressed music %s plays, %u Hz, %u s", ss->name, in->info.rate,
           static_cast<unsigned>(in->info.rate ? in->info.frames / in->info.rate : 0));
  aeStreamStarted(ss, instance, channel);
  return 0;
}

// Only does the bookkeeping of a started instance; the feed itself is started by play.
int start(SS* ss, int32_t instance, aeChannel* channel) {
  if (!g_available) return kUnavailable;
  if (ss && instance >= 0 && instance < ss->inst) {
    aeStreamStarted(ss, instance, channel);
  }
  return 0;
}

// Stop stops the music and goes back to its start.
int stop(SS* ss, int32_t instance) {
  if (!g_available) return kUnavailable;
  CompInst* in = instOf(ss, instance);
  if (!in) return 1;
  aeFeedStop(&in->feed);
  if (in->decoder) aeGetDecoderCalls()->Rewind(in->decoder);
  return 0;
}

int pause(SS* ss, int32_t instance) {
  if (!g_available) return kUnavailable;
  if (CompInst* in = instOf(ss, instance)) aeFeedPause(&in->feed);
  return 0;
}
int resume(SS* ss, int32_t instance) {
  if (!g_available) return kUnavailable;
  if (CompInst* in = instOf(ss, instance)) aeFeedResume(&in->feed);
  return 0;
}

int setVolume(SS* ss, int32_t instance, int32_t* volume, int32_t master) {
  if (!g_available) return kUnavailable;
  if (!volume) return 0;
  // The caller's value is replaced by the sum, held at -10000 or above: -9000 with a table entry
  // of -2000 would give -11000 and becomes -10000. The master is first brought into 0..127, the
  // range used to index the table.
  int32_t v = *volume + aeVolumeTable[master < 0 ? 0 : (master > 127 ? 127 : master)];
  if (v < -10000) v = -10000;
  *volume = v;
  if (CompInst* in = instOf(ss, instance)) aeFeedSetVolume(&in->feed, v);
  return 0;
}

int setTrigger(SS* ss, int32_t instance, int32_t trigger) {
  if (!g_available) return kUnavailable;
  if (CompInst* in = instOf(ss, instance)) in->trigger = trigger;
  return 0;
}
int getTrigger(SS* ss, int32_t instance, int32_t* trigger) {
  if (!g_available) return kUnavailable;
  CompInst* in = instOf(ss, instance);
  if (trigger) *trigger = in ? in->trigger : 0;
  return 0;
}
int getUseCount(SS* ss, int32_t* count) {
  if (!g_available) return kUnavailable;
  return aeStreamUseCount(ss, count);
}
int getSize(SS* ss, uint32_t* bytes) {
  if (!g_available) return kUnavailable;
  CompDesc* d = descOf(ss);
  if (bytes) *bytes = d ? d->size : 0;
  return 0;
}
int getCaps(SS* ss, int32_t instance, uint32_t* caps) {
  if (!g_available) return kUnavailable;
  CompInst* in = instOf(ss, instance);
  if (caps) *caps = in ? in->kind : 0;
  return 0;
}
int getDataSize(SS* ss, uint32_t* bytes) {
  return aeStreamFileSize(ss, aeTYPE_WMEDIA, bytes);
}

void fill(aeDriver* t) {
  // Comes first so that the assignments below have the last word.
  aeNullRegister(t);
  t->Allocate = allocate;
  t->SSDescGetSize = descGetSize;
  t->SSHWGetSize = hwGetSize;
  t->Load = load;
  t->Destroy = destroy;
  t->HWIsAvailable = hwIsAvailable;
  t->Unload = quietNothing;
  t->Play = play;
  t->Start = start;
  t->Stop = stop;
  t->Pause = pause;
  t->Resume = resume;
  t->SetPos = quietPos;
  t->GetPos = quietGetPos;
  t->SetVolume = setVolume;
  t->GetVolume = quietOutI;
  t->SetTrigger = setTrigger;
  t->GetTrigger = getTrigger;
  t->SetType = quietType;
  t->GetStatus = quietOutI;
  t->GetUseCount = getUseCount;
  t->GetDuration = quietOutU;
  t->GetBytesPerSec = quietOutU;
  t->GetSize = getSize;
  t->GetRecordedFreq = quietOutU;
  t->GetCaps = getCaps;
  t->GetDataSize = getDataSize;
}

}  // namespace

// Looks the instance up by token rather than by pointer, so an event that outlives destroy is
// harmless. The exchange both tests and clears the flag, which drops an event made stale by a new
// Play.
void EventHandler(uintptr_t, intptr_t lParam) {
  const auto it = g_tokens.find(lParam);
  if (it == g_tokens.end()) {
    QV_TRACE(0, "%s", "EventHandler ABORT");
    return;
  }
  CompInst* in = it->second;
  if (!in->ended.exchange(false)) {
    QV_TRACE(0, "%s", "EventHandler ABORT");
    return;
  }
  QV_TRACE(0, "EventHandler %x %d %d", kEventComplete, 0, 0);
  // The end of the file: the decoder and the stream go; the entry names nothing any more.
  release(in);
}

int aeCompHasDecoder(SS* ss, int32_t instance) {
  CompInst* in = instOf(ss, instance);
  return in && in->decoder ? 1 : 0;
}
int aeCompPlaying(SS* ss, int32_t instance) {
  CompInst* in = instOf(ss, instance);
  return in && aeFeedActive(&in->feed) ? 1 : 0;
}
void aeCompResetForTests() {
  g_available = true;
  g_lastOk = true;
}

// Hands out the same static table at each call, so the pointer stays valid for the life of the
// program.
int aeWMediaRegister(aeDriver** out) {
  static aeDriver table;
  fill(&table);
  if (out) *out = &table;
  return 0;
}
