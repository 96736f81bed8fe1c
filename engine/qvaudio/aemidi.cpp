// The MIDI driver: one synthesiser for the process, one song per MIDI sound (on its first
// instance), states 0 stopped, 3 playing, 4 looping. The state does not follow the music's end.
#include "engine/qvaudio/aemidi.h"

#include <cstring>
#include <vector>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aebank.h"
#include "engine/qvaudio/aeds.h"
#include "engine/qvaudio/aemixer.h"
#include "engine/qvaudio/aestreamfeed.h"
#include "engine/qvaudio/aestreamslots.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "platform/sound/plsndmidi.h"

namespace {

// Plays MIDI sounds through a replaceable backend, keeping for each sound its state, its file
// bytes and whether its instruments are downloaded. The first Load with a bank opens the backend;
// if that fails, loads still succeed but plays answer 601. Load reads the file, makes the song and
// downloads it; play starts it, and stop halts the backend and unloads the instruments, so the
// next play downloads them again. With the FluidSynth backend, a feed pulls samples from the
// synthesiser while a song is on. Readiness and the backend are shared by the whole process.
constexpr int kNotReady = 601;
constexpr int32_t kPlaying = 3, kLooping = 4;

struct MidiInst {
  void* song;
  int32_t loop;
};
struct MidiDesc {
  int32_t state;
  int32_t downloaded;  // the song's instruments are on the synthesiser
  MidiInst* instances;
  void* file;  // the song's bytes, from qvfsLoad
};

// ---- the null backend
int nullOpen() { return 0; }
// The file's bytes serve as the song handle, so any file that loads counts as a song.
void* nullLoad(const void* data, uint32_t) { return const_cast<void*>(data); }
int nullSong(void*) { return 0; }
int nullPlay(void*, int) { return 0; }
int nullStop() { return 0; }
void nullRelease(void*) {}
void nullClose() {}
const aeMidiBackend kNull{nullOpen, nullLoad, nullSong, nullSong, nullPlay, nullStop, nullRelease, nullClose};

// ---- the FluidSynth backend: a stream player renders the synthesiser for as long as a song is on.
constexpr uint32_t kRate = 44100;
// Points at the file's bytes without copying them, so the file must stay loaded until the song is
// released; destroy keeps that order.
struct FluidSong {
  const void* data;
  uint32_t bytes;
};
aeFeed g_feed;

// A frame is 4 bytes, two channels of 16 bits: a request for 4096 bytes renders 1024 frames. The
// buffer is always reported as full.
uint32_t renderSynth(void*, uint8_t* out, uint32_t bytes) {
  plsndMidiRender(reinterpret_cast<int16_t*>(out), bytes / 4);
  return bytes;
}
int fluidOpen() {
  // The synthesiser shares the sample drivers' device.
  if (InitSamplePlayer() != 0) return kNotReady;
  if (plsndMidiOpen(nullptr, kRate) != PLSND_MIDI_OK) {
    QV_TRACE(0, "MIDI: no sound font at %s, MIDI stays silent", plsndMidiDefaultFont());
    return kNotReady;
  }
  if (aeFeedOpen(&g_feed, 2, kRate, kRate / 4) != 0) {
    // The synthesiser is already open here and is closed again, because a failed Open leaves the
    // driver not ready and shutdown then never calls Close.
    plsndMidiClose();
    return kNotReady;
  }
  return 0;
}
void* fluidLoad(const void* data, uint32_t bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // A standard MIDI file starts with a 14-byte header chunk: the tag MThd, a 4-byte length and 6
  // bytes of data. Anything shorter or with another tag is no song.
  if (!p || bytes < 14 || std::memcmp(p, "MThd", 4) != 0) return nullptr;
  return new FluidSong{data, bytes};
}
// The sound font holds every instrument: there is nothing to move per song.
int fluidDownload(void*) { return 0; }
// The feed is stopped before the synthesiser is given another song and restarted only once that
// song is accepted; otherwise it stays stopped and the nonzero result becomes fatal in play.
int fluidPlay(void* song, int loop) {
  const FluidSong* s = static_cast<const FluidSong*>(song);
  aeFeedStop(&g_feed);
  if (plsndMidiPlay(s->data, s->bytes, loop) != PLSND_MIDI_OK) return 1;
  return aeFeedStart(&g_feed, renderSynth, nullptr, nullptr);
}
int fluidStop() {
  aeFeedStop(&g_feed);
  plsndMidiStop();
  return 0;
}
void fluidRelease(void* song) { delete static_cast<FluidSong*>(song); }
void fluidClose() {
  aeFeedClose(&g_feed);
  plsndMidiClose();
}
const aeMidiBackend kFluid{fluidOpen, fluidLoad, fluidDownload, fluidDownload, fluidPlay, fluidStop, fluidRelease,
                           fluidClose};

const aeMidiBackend* g_backend = &kFluid;
bool g_initialised = false;
bool g_ready = false;
int32_t g_auxDevice = -1;

MidiDesc* descOf(SS* ss) { return aeStreamDescOf<MidiDesc>(ss); }
MidiInst* instOf(SS* ss, int32_t instance) { return aeStreamInstOf<MidiDesc>(ss, instance); }

// Clearing downloaded is what makes the next play fetch the instruments again. Stop takes no song:
// it halts whatever the backend is playing.
void stopAndUnload(MidiDesc* d) {
  g_backend->Stop();
  if (d->instances && d->instances[0].song) g_backend->Unload(d->instances[0].song);
  d->downloaded = 0;
  d->state = 0;
}

int allocate(bank* b, SS* ss) { return aeStreamAllocate(b, ss, sizeof(MidiDesc)); }
int descGetSize(SS*, uint32_t* bytes) { return aeStreamReportSize(bytes, sizeof(MidiDesc)); }
int hwGetSize(SS*, uint32_t* bytes) { return aeStreamReportSize(bytes, sizeof(MidiInst)); }

int load(bank* b, SS* ss) {
  if (!g_initialised && b) {
    // Set before Open is tried, so a failed open is not repeated at each load; only a shutdown
    // allows another attempt.
    g_initialised = true;
    if (g_backend->Open() != 0) return 0;  // not ready: every play answers 601
    g_ready = true;
  }
  if (!g_ready || !ss) return 0;
  MidiDesc* d = static_cast<MidiDesc*>(aeStreamLoadDesc(b, ss, sizeof(MidiDesc), "aeMidiLoad"));
  aeStreamTakeInstances(b, ss, &d->instances, "aeMidiLoad");
  d->state = 0;
  // Read through the file system, archives included, like every other sound.
  const char* path = aeGetSSPath(ss, aeTYPE_MIDI);
  const int size = qvfsFileSize(path);
  d->file = size > 0 ? qvfsLoad(path, 0) : nullptr;
  void* song = d->file ? g_backend->LoadSong(d->file, static_cast<uint32_t>(size)) : nullptr;
  if (!song) {
    if (d->file) qvfsUnloadAddr(d->file);
    d->file = nullptr;
    QV_FATAL("Error Loading Midi File %s", path);
  }
  // The song sits on instance 0 whichever instance plays; the other instances contribute only
  // their loop setting.
  if (d->instances) d->instances[0].song = song;
  if (g_backend->Download(song) != 0) QV_FATAL("%s", "Error downloading DLS");
  d->downloaded = 1;
  g_auxDevice = InitMixer(0x40);
  return 0;
}

int destroy(SS* ss) {
  if (!g_ready) return kNotReady;
  MidiDesc* d = descOf(ss);
  if (!d || !d->instances || !d->instances[0].song) return 0;
  if (d->state == kPlaying || d->state == kLooping) stopAndUnload(d);
  // The song goes before the file, since it may still read the file's bytes. Clearing the handle
  // makes a second destroy return 0 without doing anything.
  g_backend->Release(d->instances[0].song);
  d->instances[0].song = nullptr;
  if (d->file) qvfsUnloadAddr(d->file);
  d->file = nullptr;
  return 0;
}

int hwIsAvailable(SS*) { return g_ready ? 0 : 400; }

int play(aePlayer*, SS* ss, int32_t instance, aeChannel*) {
  if (!g_ready) return kNotReady;
  MidiDesc* d = descOf(ss);
  MidiInst* in = instOf(ss, instance);
  if (!d || !in) return 1;
  // The state belongs to the sound, not the instance, so a second play succeeds without restarting
  // the song. As the state outlasts the music, a song that has run out also needs a stop before it
  // can play again.
  if (d->state == kPlaying || d->state == kLooping) return 0;
  void* song = d->instances[0].song;
  if (!song) return 1;
  // Stop took the instruments away: they go back before the song plays again.
  if (!d->downloaded) {
    if (g_backend->Download(song) != 0) QV_FATAL("%s", "Error downloading DLS");
    d->downloaded = 1;
  }
  if (g_backend->Play(song, in->loop) != 0) QV_FATAL("%s", "Error - cann'y play segment");
  d->state = in->loop ? kLooping : kPlaying;
  return 0;
}

int start(SS*, int32_t, aeChannel*) { return g_ready ? 0 : kNotReady; }

// The instance is ignored: stopping any of them stops the sound's one song. A sound already
// stopped returns 0 and leaves the backend alone.
int stop(SS* ss, int32_t) {
  if (!g_ready) return kNotReady;
  MidiDesc* d = descOf(ss);
  if (!d || d->state == 0) return 0;
  stopAndUnload(d);
  return 0;
}

int setPos(SS*, int32_t, uint32_t) { return g_ready ? 0 : kNotReady; }

int SetMidiVolume(SS*, int32_t, int32_t* volume, int32_t) {
  if (!g_ready) return kNotReady;
  // There are no auxiliary devices: without one the MIDI volume is not set.
  if (g_auxDevice >= 0 && volume) *volume = *volume / 1000 + 127;
  return 0;
}

int setTrigger(SS* ss, int32_t instance, int32_t trigger) {
  if (!g_ready) return kNotReady;
  // Only stored here; a song already playing keeps its mode, and the next play reads the new one.
  if (MidiInst* in = instOf(ss, instance)) in->loop = trigger;
  return 0;
}
int getTrigger(SS* ss, int32_t instance, int32_t* trigger) {
  if (!g_ready) return kNotReady;
  MidiInst* in = instOf(ss, instance);
  if (trigger) *trigger = in ? in->loop : 0;
  return 0;
}
int getStatus(SS* ss, int32_t, int32_t* status) {
  if (!g_ready) return kNotReady;
  MidiDesc* d = descOf(ss);
  if (status) *status = d ? d->state : 0;
  return 0;
}
int getUseCount(SS*, int32_t*) { QV_FATAL("%s", "aeMidiGetUseCount not implemented"); }
int setFrameUseCount(SS*, int32_t) { QV_FATAL("%s", "aeMidiSetFrameUseCount not implemented"); }
int getFrameUseCount(SS*, int32_t*) { QV_FATAL("%s", "aeMidiGetFrameUseCount not implemented"); }
int incFrameUseCount(SS*) { QV_FATAL("%s", "aeMidiIncFrameUseCount not implemented"); }
int decFrameUseCount(SS*) { QV_FATAL("%s", "aeMidiDecFrameUseCount not implemented"); }
int getDataSize(SS* ss, uint32_t* bytes) {
  if (!g_ready) return kNotReady;
  return aeStreamFileSize(ss, aeTYPE_MIDI, bytes);
}

void fill(aeDriver* t) {
  // Runs first so that the assignments below override its entries.
  aeNullRegister(t);
  t->Allocate = allocate;
  t->SSDescGetSize = descGetSize;
  t->SSHWGetSize = hwGetSize;
  t->Load = load;
  t->Destroy = destroy;
  t->HWIsAvailable = hwIsAvailable;
  t->Play = play;
  t->Start = start;
  t->Stop = stop;
  t->SetPos = setPos;
  t->SetVolume = SetMidiVolume;
  t->SetTrigger = setTrigger;
  t->GetTrigger = getTrigger;
  t->GetStatus = getStatus;
  t->GetUseCount = getUseCount;
  t->SetFrameUseCount = setFrameUseCount;
  t->GetFrameUseCount = getFrameUseCount;
  t->IncFrameUseCount = incFrameUseCount;
  t->DecFrameUseCount = decFrameUseCount;
  t->GetDataSize = getDataSize;
}

}  // namespace

const aeMidiBackend* aeMidiNullBackend() { return &kNull; }
// Takes effect at once and closes nothing. Switch before the first load or after a shutdown,
// because songs already made would be handed to the new backend.
void aeMidiSetBackend(const aeMidiBackend* backend) { g_backend = backend ? backend : &kFluid; }

uint32_t aeMidiAuxValue(int32_t v) {
  // Adding 63 before dividing by 127 rounds to nearest: 64 gives 4194303 / 127 = 33026, and 127
  // gives 65535. The 64-bit product cannot overflow, and negative values clamp to 0.
  const int64_t x = (int64_t{v} * 65535 + 63) / 127;
  return static_cast<uint32_t>(x < 0 ? 0 : (x > 65535 ? 65535 : x));
}

int aeMidiReady() { return g_ready ? 1 : 0; }

// Close is called only after a successful Open. Clearing both flags lets the next Load open the
// backend again.
void aeMidiShutdown() {
  if (g_ready) g_backend->Close();
  g_ready = false;
  g_initialised = false;
}

void aeMidiResetForTests() { aeMidiShutdown(); }

// Every call refills and returns the same static table, so the pointer stays valid for the life of
// the process.
int aeMidiRegister(aeDriver** out) {
  static aeDriver table;
  fill(&table);
  if (out) *out = &table;
  return 0;
}
