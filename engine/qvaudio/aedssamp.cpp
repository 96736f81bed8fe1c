// The 2-D and 3-D sample drivers: one base of slots over the sound layer's buffers and voices, one
// shared buffer per sound and one voice per instance, and the two register functions.
#include <cstring>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aebank.h"
#include "engine/qvaudio/aeds.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvfatalfile.h"
#include "engine/qvio/qvfs.h"
#include "platform/sound/plsnd.h"

namespace {

// The labels of the two drivers' error reports.
struct Labels {
  const char* load;
  const char* createNew;
  const char* copyData;
  const char* playVolume;
};
const Labels kLabels3d = {"aeSamp3dLoad", "aeSamp3dCreateNew", "aeSampCopyData", "Volume"};
const Labels kLabels2d = {"aeSampleLoad", "aeSampleCreateNew", "aeSampleLoadFromMem", "Vol"};
// k3d selects the driver throughout: the slot templates are compiled once for each value, and fill
// puts one set in each table.
template <bool k3d>
const Labels& labels() {
  return k3d ? kLabels3d : kLabels2d;
}

constexpr uint32_t kLooping = 1;  // the play flag of a looping sound
// What getStatus answers for a sounding voice; 0 stands for a silent or missing one.
constexpr int32_t kStatusPlaying = 3, kStatusLooping = 4;

// The record is untyped in SS. Null covers both a null sound and one whose record has not been
// allocated.
aeDsDesc* descOf(SS* ss) { return ss ? static_cast<aeDsDesc*>(ss->description) : nullptr; }
// The bounds check of the instance slots: with ss->inst 4, instance 3 is found and 4 gives null. A
// null sound is caught through descOf before ss->inst is read.
aeDsInstance* instOf(SS* ss, int32_t instance) {
  aeDsDesc* d = descOf(ss);
  if (!d || !d->instances || instance < 0 || instance >= ss->inst) return nullptr;
  return &d->instances[instance];
}
// The instance's voice, or 0.
uint32_t voiceOf(SS* ss, int32_t instance) {
  // 0 covers both a missing instance and one without a voice. Slots that must tell them apart call
  // instOf.
  aeDsInstance* i = instOf(ss, instance);
  return i ? i->voice : 0;
}

// Reports as fatal, but aeDSError drops PLSND_ERR_NO_DEVICE, so with the device gone this returns
// and the slot carries on.
void check(int r, const char* label, int line) {
  if (r != PLSND_OK) aeDSError(r, label, line, 1);
}
// A macro so that __LINE__ is the line of the failed call rather than a line inside check.
#define AEDS_CHECK(call, label) check((call), (label), __LINE__)

// Keeps a sum in hundredths of a decibel within silence and full volume: -12000 becomes -10000 and
// 300 becomes 0.
int32_t clampVolume(int32_t v) { return v < -10000 ? -10000 : (v > 0 ? 0 : v); }
// The master is clamped to a valid index first: 200 reads entry 127, which is 0, and 64 reads
// about -989.
int32_t tableVolume(int32_t master) { return aeVolumeTable[master < 0 ? 0 : (master > 127 ? 127 : master)]; }

PlSndFormat formatOf(const aeWaveFormat& f) {
  return PlSndFormat{f.channels, f.bitsPerSample, f.samplesPerSec, f.blockAlign};
}

// data points into file, so both are cleared together. The format and dataSize stay, which keeps
// getDuration and getSize working after the release. A second call does nothing.
void releaseFile(aeDsDesc* d) {
  if (!d || !d->file) return;
  if (!qvfsUnloadAddr(d->file)) QV_TRACE(0, "%s", "qvfsUnloadAddr failed");
  d->file = nullptr;
  d->data = nullptr;
}

// Reads the sound's file into the record; a file that cannot be read is fatal.
void loadFile(SS* ss, aeDsDesc* d) {
  const char* path = aeGetSSPath(ss, ss->type);
  uint32_t fileSize = 0;
  if (aeLoadWave(path, &d->file, &fileSize, &d->dataSize, nullptr, &d->format, &d->data) != 0 || !d->data)
    QV_FATAL("Error loading %s", path);
}

// The flag behind this is cleared when load cannot initialise the device, and most slots then
// answer 501 without touching their arguments.
template <bool k3d>
bool available() {
  return aedsAvailable(k3d ? 1 : 0) != 0;
}
// The bank matters only to the 3-D side, where a null one keeps the device from being opened; the
// 2-D side can open it on any call.
template <bool k3d>
int init(bank* b) {
  return k3d ? aeSamp3dInitDevice(b) : InitSamplePlayer();
}

// ---- slots ----

int allocate(bank* b, SS* ss) {
  // load and getDataSize test the file field of this record without setting it first, so they rely
  // on the pool handing out cleared memory.
  if (!ss) return 1;
  ss->description = aeBankAllocDesc(b, sizeof(aeDsDesc));
  return ss->description ? 0 : 1;
}
int descGetSize(SS*, uint32_t* bytes) {
  // Must stay the size that allocate and load take from the pool.
  if (bytes) *bytes = sizeof(aeDsDesc);
  return 0;
}
int hwGetSize(SS*, uint32_t* bytes) {
  // The size of one instance, not of the sound's whole array.
  if (bytes) *bytes = sizeof(aeDsInstance);
  return 0;
}

// Goes from device to record, instances, file, buffer and then voices; each step uses what the one
// before it made.
template <bool k3d>
int load(bank* b, SS* ss) {
  if (!available<k3d>()) return 501;
  // A failed initialisation turns this driver off, so later loads answer 501 at once instead of
  // trying the device again for each sound.
  if (const int r = init<k3d>(b)) {
    aedsMarkUnavailable(k3d ? 1 : 0);
    return r;
  }
  if (!ss) return 1;
  // A record that GetDataSize or Allocate made already is kept, with its loaded file.
  if (!ss->description) ss->description = aeBankAllocDesc(b, sizeof(aeDsDesc));
  aeDsDesc* d = descOf(ss);
  if (!d) QV_FATAL("%s: no driver record left for %s", labels<k3d>().load, ss->name);
  // The file fields are carried over the reset so that a file getDataSize has read is not read
  // again, while the buffer and instances start from zero.
  void* file = d->file;
  const uint8_t* data = d->data;
  const uint32_t dataSize = d->dataSize;
  const aeWaveFormat format = d->format;
  *d = aeDsDesc{};
  d->file = file;
  d->data = data;
  d->dataSize = dataSize;
  d->format = format;
  // Taken after the reset, which would otherwise clear the pointer.
  d->instances = static_cast<aeDsInstance*>(aeBankTakeInstances(b, ss, sizeof(aeDsInstance)));
  if (!d->instances) QV_FATAL("%s: no instance records left for %s", labels<k3d>().load, ss->name);

  // The 3-D driver's sounds are also made as panned ones when the device is in the panned mode, so
  // the driver alone does not tell the kind.
  const bool positioned = k3d && aedsHas3dBuffers();
  const uint32_t kind = positioned ? aeKIND_3D : aeKIND_PANNED;
  if (!d->file) loadFile(ss, d);

  const PlSndFormat f = formatOf(d->format);
  int r = PLSND_OK;
  d->buffer = plsndCreateBuffer(&f, d->data, d->dataSize, positioned ? PLSND_LAYOUT_3D : PLSND_LAYOUT_PANNED, &r);
  // A format or a data size the device refuses came from the sound's file: the report names it.
  if (!d->buffer && (r == PLSND_ERR_INVALID_VALUE || r == PLSND_ERR_INVALID_ENUM || r == PLSND_ERR_BAD_FORMAT))
    qvFatalNoteDamagedFile(aeGetSSPath(ss, ss->type));
  AEDS_CHECK(d->buffer ? PLSND_OK : r, labels<k3d>().load);
  // Released only after the buffer has been made, since d->data points into the file. A resident
  // sound keeps its file.
  if (!ss->resident) releaseFile(d);

  // Every instance gets its own voice on the one shared buffer, so instances can play at different
  // positions and volumes.
  for (int32_t i = 0; i < ss->inst; ++i) {
    aeDsInstance& in = d->instances[i];
    in = aeDsInstance{};
    in.kind = kind;
    in.voice = plsndCreateVoice(d->buffer, &r);
    if (!in.voice) {
      // The first voice is the sound's own buffer: without it the sound cannot exist. A missing
      // duplicate of a 3-D sound only leaves that instance silent (its Play answers 704).
      if (i == 0 || !k3d) AEDS_CHECK(r, labels<k3d>().load);
      QV_TRACE(0, "%s: no voice for instance %d of %s", labels<k3d>().load, static_cast<int>(i), ss->name);
    }
    // Needs both a positioned sound and a voice. setPan and set3dParams go by this flag, not by
    // the driver.
    in.has3d = positioned && in.voice ? 1 : 0;
    if (ss->instChannels) ss->instChannels[i] = 0;
    // Holds the largest value until recordStart writes a real time.
    if (ss->instStartTimes) ss->instStartTimes[i] = 0xFFFFFFFFu;
    // Asked for each positioned sound, but aedsFirstEnvironment returns at once after its first
    // probe.
    if (i == 0 && in.has3d) aedsFirstEnvironment();
  }
  ss->reservedMask = 0;
  return 0;
}

// Gives back the file alone; the buffer and voices are unload's. It does not ask for the device,
// so it also works once the driver is off.
int destroy(SS* ss) {
  releaseFile(descOf(ss));
  return 0;
}

// 0 means available; the refusal is 701 from the 3-D driver and 501 from the 2-D one.
template <bool k3d>
int hwIsAvailable(SS*) {
  return available<k3d>() ? 0 : (k3d ? 701 : 501);
}

// The record, its format and a kept file survive, so getSize still answers afterwards. A sound
// without a record counts as unloaded.
template <bool k3d>
int unload(SS* ss) {
  if (!ss) return 1;
  if (!available<k3d>()) return 501;
  aeDsDesc* d = descOf(ss);
  if (!d) return 0;
  if (d->instances)
    for (int32_t i = 0; i < ss->inst; ++i) {
      // Voices go before the buffer they play from. Clearing the handles lets later calls see that
      // there is no voice: stop then answers 202.
      plsndDestroyVoice(d->instances[i].voice);
      d->instances[i].voice = 0;
      d->instances[i].has3d = 0;
    }
  plsndDestroyBuffer(d->buffer);
  d->buffer = 0;
  return 0;
}

// Does not check the instance; the callers have already passed it through instOf. Either array may
// be absent.
void recordStart(SS* ss, int32_t instance, aeChannel* channel) {
  if (ss->instStartTimes) ss->instStartTimes[instance] = aeTimeGetTime();
  if (ss->instChannels) ss->instChannels[instance] = aedsChannelHandle(channel);
}

// The 2-D path sets volume, pan and frequency on the voice before it starts and treats a failure
// there as fatal. The 3-D path sets just position and frequency, so its volume has to come through
// setVolume, and it answers 704 when refused.
template <bool k3d>
int play(aePlayer* player, SS* ss, int32_t instance, aeChannel* channel) {
  if (!available<k3d>()) return 501;
  aeDsInstance* in = instOf(ss, instance);
  if (!in) QV_FATAL("%s", "Internal problem : null lpdsb");
  if (!k3d) {
    const int32_t volume = ss->instVolumes ? ss->instVolumes[instance] : 0;
    // Both parts are hundredths of a decibel, so they add: master 64 gives -989, and with a stored
    // -600 the voice gets -1589.
    const int32_t att = clampVolume(tableVolume(aedsPlayerVolume(player)) + volume);
    if (!in->voice) QV_FATAL("%s", "Internal problem : null lpdsb");
    plsndVoiceSetCursor(in->voice, in->position);
    AEDS_CHECK(plsndVoiceSetVolume(in->voice, att), "Vol");
    AEDS_CHECK(plsndVoiceSetPan(in->voice, in->pan), "Pan");
    AEDS_CHECK(plsndVoiceSetFrequency(in->voice, in->frequency), "Freq");
    plsndVoicePlay(in->voice, (in->playFlags & kLooping) != 0);
    recordStart(ss, instance, channel);
    return 0;
  }
  // An instance whose duplicate could not be made answers as a refused play: a missing channel.
  if (!in->voice) return 704;
  // Returns before recordStart, so the instance keeps its earlier start time and channel.
  if (plsndVoiceSetCursor(in->voice, in->position) != PLSND_OK) return 704;
  plsndVoiceSetFrequency(in->voice, in->frequency);
  int result = 0;
  if (plsndVoicePlay(in->voice, (in->playFlags & kLooping) != 0) != PLSND_OK) result = 704;
  // Recorded even when the play was refused, although the caller then gets 704.
  recordStart(ss, instance, channel);
  return result;
}

// Unlike play, this leaves volume, pan and frequency as the voice has them and sets only the
// position.
template <bool k3d>
int start(SS* ss, int32_t instance, aeChannel* channel) {
  if (!available<k3d>()) return 501;
  aeDsInstance* in = instOf(ss, instance);
  // A missing instance is fatal in both drivers, but a missing voice only in the 2-D one; the 3-D
  // one goes on to answer 704.
  if (!in || (!k3d && !in->voice)) QV_FATAL("%s", "Internal problem : null lpdsb");
  if (!in->voice) return 704;
  plsndVoiceSetCursor(in->voice, in->position);
  int result = 0;
  // A refused play of a 2-D sound is not an error.
  if (plsndVoicePlay(in->voice, (in->playFlags & kLooping) != 0) != PLSND_OK && k3d) result = 704;
  recordStart(ss, instance, channel);
  return result;
}

// The stored position is not updated, so the next play begins where it was last set, not where the
// sound stopped; pause is the slot that keeps the place.
template <bool k3d>
int stop(SS* ss, int32_t instance) {
  if (!available<k3d>()) return 501;
  const uint32_t v = voiceOf(ss, instance);
  if (!v) return 202;
  plsndVoiceStop(v);
  return 0;
}

template <bool k3d>
int pause(SS* ss, int32_t instance) {
  if (!available<k3d>()) return 501;
  aeDsInstance* in = instOf(ss, instance);
  if (!in || !in->voice) return 202;
  // Stopped before the cursor is read, so the voice cannot move past the position that resume will
  // use.
  plsndVoiceStop(in->voice);
  plsndVoiceGetCursor(in->voice, &in->position);
  return 0;
}

template <bool k3d>
int resume(SS* ss, int32_t instance) {
  if (!available<k3d>()) return 501;
  aeDsInstance* in = instOf(ss, instance);
  if (!in || !in->voice) return 202;
  // Goes back to the stored position, so a setPos made during the pause is honoured.
  plsndVoiceSetCursor(in->voice, in->position);
  plsndVoicePlay(in->voice, (in->playFlags & kLooping) != 0);
  return 0;
}

template <bool k3d>
int lock(SS* ss, int32_t instance) {
  if (!available<k3d>()) return 501;
  // Instance 3 sets bit 0x8. The mask has 32 bits and a shift by 32 or more is undefined, so
  // higher instances are ignored and still answer 0.
  if (ss && instance >= 0 && instance < 32) ss->reservedMask |= 1u << instance;
  return 0;
}
template <bool k3d>
int unlock(SS* ss, int32_t instance) {
  if (!available<k3d>()) return 501;
  // Clears the bit that lock set and leaves those of the other instances.
  if (ss && instance >= 0 && instance < 32) ss->reservedMask &= ~(1u << instance);
  return 0;
}

template <bool k3d>
int setPos(SS* ss, int32_t instance, uint32_t bytes) {
  if (!available<k3d>()) return 501;
  aeDsInstance* in = instOf(ss, instance);
  // A 3-D instance whose duplicate could not be made is a silent one: it keeps the position, as
  // it keeps its other values, and its Play is refused.
  if (!in || (!in->voice && !k3d)) QV_FATAL("%s", "Attempt to setpos on unowned SS");
  // Stored before the voice is tried, so play and start use it even if the voice refuses it now.
  in->position = bytes;
  if (!in->voice) return 0;
  return plsndVoiceSetCursor(in->voice, bytes) == PLSND_OK ? 0 : 1;
}

template <bool k3d>
int getPos(SS* ss, int32_t instance, uint32_t* bytes) {
  if (!available<k3d>()) return 501;
  if (!bytes) return 1;
  *bytes = 0;
  // Asks the voice for its live cursor, not the stored position; without a voice the answer stays
  // 0.
  if (const uint32_t v = voiceOf(ss, instance)) plsndVoiceGetCursor(v, bytes);
  return 0;
}

// The player's master volume indexes the table; a positive sum is full volume in both drivers.
template <bool k3d>
int setVolume(SS* ss, int32_t instance, int32_t* volume, int32_t master) {
  if (!available<k3d>()) return 501;
  const uint32_t v = voiceOf(ss, instance);
  // A silent 3-D instance (no duplicate) takes the volume as the others do, with nothing to set.
  if ((!v && !(k3d && instOf(ss, instance))) || !volume) return 1;
  // volume is both input and output: with master 64 and -600 the caller gets -1589 back. Passing
  // that result in again would apply the master twice.
  const int32_t att = clampVolume(tableVolume(master) + *volume);
  if (v) AEDS_CHECK(plsndVoiceSetVolume(v, att), "Volume");
  *volume = att;
  return 0;
}

// A 3-D instance without a voice answers 1 here, although setVolume accepts it.
template <bool k3d>
int getVolume(SS* ss, int32_t instance, int32_t* volume) {
  if (!available<k3d>()) return 501;
  const uint32_t v = voiceOf(ss, instance);
  if (!v || !volume) return 1;
  AEDS_CHECK(plsndVoiceGetVolume(v, volume), "Volume");
  return 0;
}

template <bool k3d>
int setFreq(SS* ss, int32_t instance, int32_t hz) {
  if (!available<k3d>()) return 501;
  aeDsInstance* in = instOf(ss, instance);
  // Rates outside 100 to 100000 Hz are ignored with a 0 result, so this slot cannot put back the
  // stored 0 that stands for the recorded rate.
  if (!in || hz < 100 || hz > 100000) return 0;
  const uint32_t f = static_cast<uint32_t>(hz);
  if (k3d) {
    // The 3-D driver skips the voice call for an unchanged rate; the 2-D one passes on every
    // accepted value and treats a failure as fatal.
    if (f == in->frequency) return 0;
    in->frequency = f;
    if (in->voice) plsndVoiceSetFrequency(in->voice, f);
  } else {
    in->frequency = f;
    if (in->voice) AEDS_CHECK(plsndVoiceSetFrequency(in->voice, f), "Freq");
  }
  return 0;
}

template <bool k3d>
int getFreq(SS* ss, int32_t instance, int32_t* hz) {
  if (!available<k3d>()) return 501;
  if (!hz) return 1;
  *hz = 0;
  // The rate comes from the voice, so it can differ from the stored one, where 0 means the
  // recorded rate.
  if (const uint32_t v = voiceOf(ss, instance)) {
    uint32_t f = 0;
    AEDS_CHECK(plsndVoiceGetFrequency(v, &f), "Freq");
    *hz = static_cast<int32_t>(f);
  }
  return 0;
}

template <bool k3d>
int setPan(SS* ss, int32_t instance, int32_t pan) {
  if (!available<k3d>()) return 501;
  aeDsInstance* in = instOf(ss, instance);
  if (!in) return 0;
  // Kept as given, so after setPan with 12000 getPan answers 12000 while the voice is set to
  // 10000.
  in->pan = pan;
  // A voice placed by the listener has no pan of its own: the value is only kept.
  if (in->voice && !in->has3d) AEDS_CHECK(plsndVoiceSetPan(in->voice, pan < -10000 ? -10000 : (pan > 10000 ? 10000 : pan)), "Pan");
  return 0;
}

template <bool k3d>
int getPan(SS* ss, int32_t instance, int32_t* pan) {
  if (!available<k3d>()) return 501;
  aeDsInstance* in = instOf(ss, instance);
  if (!pan) return 1;
  *pan = in ? in->pan : 0;
  return 0;
}

template <bool k3d>
int setTrigger(SS* ss, int32_t instance, int32_t trigger) {
  if (!available<k3d>()) return 501;
  aeDsInstance* in = instOf(ss, instance);
  if (!in) return 0;
  const uint32_t flags = static_cast<uint32_t>(trigger);
  // Compared before the new value is stored, or the change could not be seen.
  const bool changed = flags != in->playFlags;
  in->playFlags = flags;
  if (!in->voice) return 0;
  uint32_t status = 0;
  const int r = plsndVoiceGetStatus(in->voice, &status);
  // An unreadable status is fatal for a 3-D sound and passed over for a 2-D one; the flags are
  // stored in both cases.
  if (r != PLSND_OK) {
    if (k3d) AEDS_CHECK(r, "GetStatus");
    return 0;
  }
  // A sounding voice is played again so that the new looping flag reaches it. A silent one picks
  // it up at its next play, start or resume.
  if ((status & PLSND_STATUS_PLAYING) && changed) AEDS_CHECK(plsndVoicePlay(in->voice, (flags & kLooping) != 0), "Play");
  return 0;
}

template <bool k3d>
int getTrigger(SS* ss, int32_t instance, int32_t* trigger) {
  if (!available<k3d>()) return 501;
  aeDsInstance* in = instOf(ss, instance);
  if (!trigger) return 1;
  *trigger = in ? static_cast<int32_t>(in->playFlags) : 0;
  return 0;
}

// The value is accepted and dropped; getType answers 0 whatever was set.
template <bool k3d>
int setType(SS*, int32_t) {
  return available<k3d>() ? 0 : 501;
}
int getType(SS*, int32_t* value) {
  if (value) *value = 0;
  return 0;
}

template <bool k3d>
int getStatus(SS* ss, int32_t instance, int32_t* status) {
  if (!available<k3d>()) return 501;
  if (!status) return 1;
  *status = 0;
  const uint32_t v = voiceOf(ss, instance);
  if (!v) return 0;
  uint32_t s = 0;
  AEDS_CHECK(plsndVoiceGetStatus(v, &s), "GetStatus");
  // Looping is tested first, so a voice that reports both bits answers 4 and not 3.
  if (s & PLSND_STATUS_LOOPING) *status = kStatusLooping;
  else if (s & PLSND_STATUS_PLAYING) *status = kStatusPlaying;
  return 0;
}

// busyCount is only read by the slots here; its upkeep lies with the caller.
template <bool k3d>
int getUseCount(SS* ss, int32_t* count) {
  if (!available<k3d>()) return 501;
  if (!ss || !count) return 1;
  *count = ss->busyCount;
  return 0;
}
template <bool k3d>
int setFrameUseCount(SS* ss, int32_t count) {
  if (!available<k3d>()) return 501;
  if (ss) ss->frameUseCount = count;
  return 0;
}
template <bool k3d>
int getFrameUseCount(SS* ss, int32_t* count) {
  if (!available<k3d>()) return 501;
  if (!ss || !count) return 1;
  *count = ss->frameUseCount;
  return 0;
}
template <bool k3d>
int incFrameUseCount(SS* ss) {
  if (!available<k3d>()) return 501;
  if (ss) ++ss->frameUseCount;
  return 0;
}
template <bool k3d>
int decFrameUseCount(SS* ss) {
  if (!available<k3d>()) return 501;
  // Stops at 0, so an extra decrement does not make the count negative.
  if (ss && ss->frameUseCount > 0) --ss->frameUseCount;
  return 0;
}

// Works from the record, so it needs no loaded file: 441000 bytes at 176400 bytes a second give
// 2500 ms. A zero rate gives 0 instead of a division by zero.
template <bool k3d>
int getDuration(SS* ss, uint32_t* ms) {
  if (!available<k3d>()) return 501;
  aeDsDesc* d = descOf(ss);
  if (!d || !ms) return 1;
  // In 64 bits: size × 1000 passes 32 bits above 4.29 MB of data.
  const uint64_t rate = d->format.avgBytesPerSec;
  *ms = rate ? static_cast<uint32_t>(static_cast<uint64_t>(d->dataSize) * 1000u / rate) : 0;
  return 0;
}
template <bool k3d>
int getBytesPerSec(SS* ss, uint32_t* bytes) {
  if (!available<k3d>()) return 501;
  aeDsDesc* d = descOf(ss);
  if (!d || !bytes) return 1;
  *bytes = d->format.avgBytesPerSec;
  return 0;
}
// Gives the size already in the record and does not read the file, as getDataSize may.
template <bool k3d>
int getSize(SS* ss, uint32_t* bytes) {
  if (!available<k3d>()) return 501;
  aeDsDesc* d = descOf(ss);
  if (!d || !bytes) return 1;
  *bytes = d->dataSize;
  return 0;
}
// The rate in the sound's format, which setFreq does not change.
template <bool k3d>
int getRecordedFreq(SS* ss, uint32_t* hz) {
  if (!available<k3d>()) return 501;
  aeDsDesc* d = descOf(ss);
  if (!d || !hz) return 1;
  *hz = d->format.samplesPerSec;
  return 0;
}

int set3dParams(SS* ss, int32_t instance, const aeDs3dBuffer* block, int32_t mode) {
  if (!available<true>()) return 501;
  if (!block) return 1;
  // The position is scaled in the engine's own block, which the engine keeps for the next frame;
  // the table's argument is const for the drivers that only read it.
  aeDs3dBuffer* b = const_cast<aeDs3dBuffer*>(block);
  // With a distance factor of 4 the scale is 0.25, so a coordinate of 10 becomes 2.5. The result
  // is written back, so the caller must set a fresh position before sending the block again.
  // Velocity and the minimum and maximum distances are passed unscaled.
  const float scale = aedsDistanceScale();
  b->position.x *= scale;
  b->position.y *= scale;
  b->position.z *= scale;
  aeDsInstance* in = instOf(ss, instance);
  // Comes after the scaling, so the caller's block is changed the same way whether or not the
  // instance has a 3-D voice.
  if (!in || !in->has3d) return 0;
  PlSnd3dParams p;
  p.position[0] = b->position.x;
  p.position[1] = b->position.y;
  p.position[2] = b->position.z;
  p.velocity[0] = b->velocity.x;
  p.velocity[1] = b->velocity.y;
  p.velocity[2] = b->velocity.z;
  p.insideConeAngle = b->insideConeAngle;
  p.outsideConeAngle = b->outsideConeAngle;
  p.coneOrientation[0] = b->coneOrientation.x;
  p.coneOrientation[1] = b->coneOrientation.y;
  p.coneOrientation[2] = b->coneOrientation.z;
  p.coneOutsideVolume = b->coneOutsideVolume;
  p.minDistance = b->minDistance;
  p.maxDistance = b->maxDistance;
  p.mode = b->mode;
  // Apply flag 1 waits for the listener step's commit; 0 applies at once.
  AEDS_CHECK(plsndVoiceSet3d(in->voice, &p, mode != 0), "Set3dParams");
  return 0;
}

template <bool k3d>
int getCaps(SS* ss, int32_t instance, uint32_t* caps) {
  if (!available<k3d>()) return 501;
  aeDsInstance* in = instOf(ss, instance);
  if (!caps) return 1;
  *caps = in ? in->kind : (k3d ? aeKIND_3D : aeKIND_PANNED);
  return 0;
}

// Can be called before load and without a device. An unreadable file is fatal here as well.
int getDataSize(SS* ss, uint32_t* bytes) {
  if (!ss || !bytes) return 1;
  aeDsDesc* d = descOf(ss);
  // A kept file answers at once. After a release the file is read again and then stays with the
  // record.
  if (d && d->file) {
    *bytes = d->dataSize;
    return 0;
  }
  if (d) {
    loadFile(ss, d);  // stays loaded as the sound's file, for a Load that follows
    *bytes = d->dataSize;
    return 0;
  }
  // Without a record there is nowhere to keep the file, so it is read into a temporary one and
  // released before returning.
  aeDsDesc temp{};
  loadFile(ss, &temp);
  *bytes = temp.dataSize;
  releaseFile(&temp);
  return 0;
}

// Reads from where the voice is now, not from the stored position. Both drivers share it, and
// without a voice it answers 1.
int getOutputSamples(SS* ss, int32_t instance, void* destination, uint32_t bytes) {
  aeDsDesc* d = descOf(ss);
  const uint32_t v = voiceOf(ss, instance);
  if (!d || !v || !destination) return 1;
  if (bytes > plsndBufferSize(d->buffer)) aeDSError(PLSND_ERR_INVALID_VALUE, "Lock", __LINE__, 1);
  uint32_t cursor = 0;
  AEDS_CHECK(plsndVoiceGetCursor(v, &cursor), "Lock");
  plsndReadBuffer(d->buffer, cursor, destination, bytes);
  return 0;
}

template <bool k3d>
int getWFMT(SS* ss, const aeWaveFormat** format) {
  if (!ss) return 1;
  // A sound of the other driver's type is turned away with 2 before format is written.
  if (ss->type != (k3d ? aeTYPE_SAMP3D : aeTYPE_SAMPLE)) return 2;
  aeDsDesc* d = descOf(ss);
  if (!available<k3d>() || !aedsInitialised(k3d ? 1 : 0) || !d) {
    if (format) *format = nullptr;
    return k3d ? 1 : 400;
  }
  // Points into the sound's record, so it is valid only as long as that record and shows later
  // changes to it.
  if (format) *format = &d->format;
  return 0;
}

// Needs the instances that load makes and the format in the record. It makes an empty buffer and
// new voices, which copyData then fills.
template <bool k3d>
int createNew(SS* ss, uint32_t length, int32_t inBytes) {
  if (!available<k3d>()) return 501;
  init<k3d>(nullptr);
  aeDsDesc* d = descOf(ss);
  if (!d || !d->instances) return 1;
  // length is in bytes or in seconds: 2 seconds at 176400 bytes a second make 352800. The product
  // is formed in 64 bits so that the test below can see an overflow.
  const uint64_t size = inBytes ? length : static_cast<uint64_t>(length) * d->format.avgBytesPerSec;
  if (size > 0xFFFFFFFFu) aeDSError(PLSND_ERR_INVALID_VALUE, labels<k3d>().createNew, __LINE__, 1);
  d->dataSize = static_cast<uint32_t>(size);
  const PlSndFormat f = formatOf(d->format);
  int r = PLSND_OK;
  plsndDestroyBuffer(d->buffer);  // a sound made anew gives back the buffer and voices it had
  // Null data makes a buffer of that size with no content yet.
  d->buffer = plsndCreateBuffer(&f, nullptr, d->dataSize, k3d ? PLSND_LAYOUT_3D : PLSND_LAYOUT_PANNED, &r);
  AEDS_CHECK(d->buffer ? PLSND_OK : r, labels<k3d>().createNew);
  for (int32_t i = 0; i < ss->inst; ++i) {
    aeDsInstance& in = d->instances[i];
    in = aeDsInstance{};
    in.kind = k3d ? aeKIND_3D : aeKIND_PANNED;
    in.voice = plsndCreateVoice(d->buffer, &r);
    // Every voice is required here, in the 3-D driver too, whereas load lets a 3-D duplicate be
    // missing.
    AEDS_CHECK(in.voice ? PLSND_OK : r, labels<k3d>().createNew);
    if (ss->instChannels) ss->instChannels[i] = 0;
    if (ss->instStartTimes) ss->instStartTimes[i] = 0xFFFFFFFFu;
  }
  ss->reservedMask = 0;
  return 0;
}

// Takes no length: source must hold at least d->dataSize bytes, the size set by load or createNew.
template <bool k3d>
int copyData(SS* ss, int32_t, const void* source) {
  if (!available<k3d>()) return 501;
  init<k3d>(nullptr);
  aeDsDesc* d = descOf(ss);
  if (!d || !source) return 1;
  // Checked before the write, so a recorded size larger than the buffer ends in a fatal report.
  if (d->dataSize > plsndBufferSize(d->buffer)) aeDSError(PLSND_ERR_INVALID_VALUE, labels<k3d>().copyData, __LINE__, 1);
  plsndWriteBuffer(d->buffer, 0, source, d->dataSize);
  return 0;
}

template <bool k3d>
void fill(aeDriver* t) {
  // Has to come first, since it overwrites the whole table. Slots not set below, such as Slot39,
  // keep their tracing entries.
  aeNullRegister(t);
  t->Allocate = allocate;
  t->SSDescGetSize = descGetSize;
  t->SSHWGetSize = hwGetSize;
  t->Load = load<k3d>;
  t->Destroy = destroy;
  t->HWIsAvailable = hwIsAvailable<k3d>;
  t->Unload = unload<k3d>;
  t->Play = play<k3d>;
  t->Start = start<k3d>;
  t->Stop = stop<k3d>;
  t->Pause = pause<k3d>;
  t->Resume = resume<k3d>;
  t->Lock = lock<k3d>;
  t->Unlock = unlock<k3d>;
  t->SetPos = setPos<k3d>;
  t->GetPos = getPos<k3d>;
  t->SetVolume = setVolume<k3d>;
  t->GetVolume = getVolume<k3d>;
  t->SetFreq = setFreq<k3d>;
  t->GetFreq = getFreq<k3d>;
  t->SetPan = setPan<k3d>;
  t->GetPan = getPan<k3d>;
  t->SetTrigger = setTrigger<k3d>;
  t->GetTrigger = getTrigger<k3d>;
  t->SetType = setType<k3d>;
  t->GetType = getType;
  t->GetStatus = getStatus<k3d>;
  t->GetUseCount = getUseCount<k3d>;
  t->SetFrameUseCount = setFrameUseCount<k3d>;
  t->GetFrameUseCount = getFrameUseCount<k3d>;
  t->IncFrameUseCount = incFrameUseCount<k3d>;
  t->DecFrameUseCount = decFrameUseCount<k3d>;
  t->GetDuration = getDuration<k3d>;
  t->GetBytesPerSec = getBytesPerSec<k3d>;
  t->GetSize = getSize<k3d>;
  t->GetRecordedFreq = getRecordedFreq<k3d>;
  if (k3d) t->Set3dParams = set3dParams;  // the 2-D driver keeps the null entry
  t->GetCaps = getCaps<k3d>;
  t->GetDataSize = getDataSize;
  t->GetOutputSamples = getOutputSamples;
  t->GetWFMT = getWFMT<k3d>;
  t->CreateNew = createNew<k3d>;
  t->CopyData = copyData<k3d>;
}

}  // namespace

// The table is static, so its address stays valid for the whole run; registering again refills the
// same table.
int aeSampleRegister(aeDriver** out) {
  static aeDriver table;
  fill<false>(&table);
  if (out) *out = &table;
  return 0;
}

// Has its own static table, so the two sample drivers can be registered side by side.
int aeSamp3dRegister(aeDriver** out) {
  static aeDriver table;
  fill<true>(&table);
  if (out) *out = &table;
  return 0;
}
