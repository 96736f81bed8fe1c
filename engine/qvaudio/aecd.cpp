// The CD-audio driver: each CD sound is one track of the disc, given in load order. The disc is
// the drive (or disc image) that "Preferred CD Device" names, else the system's default drive;
// where that holds no audio disc, the folder of track files stands for it. A track plays through
// the stream player, decoded from the drive's audio sectors or from its file, and its end comes
// back as a device notification on the main thread, which frees the channel that played it.
#include "engine/qvaudio/aecd.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aebank.h"
#include "engine/qvaudio/aedecode.h"
#include "engine/qvaudio/aeds.h"
#include "engine/qvaudio/aemixer.h"
#include "engine/qvaudio/aenotify.h"
#include "engine/qvaudio/aeplayer.h"
#include "engine/qvaudio/aestreamfeed.h"
#include "engine/qvaudio/aestreamslots.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvfatalfile.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "platform/cd/plcd.h"
#include "settings/store/regstore.h"

namespace {

constexpr int kNotReady = 801;
constexpr uint32_t kMaxTracks = 99;
// The drive's stream: blocks of 15 sectors (0.2 s), so that the first sound after Play waits for
// 60 sectors only.
constexpr uint32_t kDriveBlockSectors = 15;
// The disc's lead-in: track positions count from two seconds before the first sector.
constexpr uint32_t kLeadInSectors = 150;

struct Track {
  uint32_t number;
  std::string path;      // the folder's file
  uint32_t firstSector;  // the drive's sectors
  uint32_t sectors;
  bool audio;
  uint32_t msfStart;
  uint32_t msfLength;
  uint32_t seconds;
};

// Per-instance record, from the bank's instance pool.
struct CdInst {
  int32_t frequency;
  int32_t pan;
  uint32_t position;
  int32_t trigger;
  uint32_t caps;
  uint32_t track;
};
struct CdDesc {
  uint8_t cleared;
  CdInst* instances;
};

struct CdState {
  bool usable = true;
  bool opened = false;
  bool exitRegistered = false;
  std::vector<Track> tracks;
  uint32_t nextTrack = 1;
  aeFeed feed;
  int source = aeCD_SOURCE_NONE;
  PlCd* drive = nullptr;
  std::string drivePath;
  // The play: a file's decoder, or the drive's next sector and the end of its track.
  aeDecoder* decoder = nullptr;
  uint32_t frameBytes = 4;
  uint32_t sector = 0;
  uint32_t endSector = 0;
  bool failed = false;  // the worker's: the drive could not be read (it is gone)
  // The current play.
  aeChannel* channel = nullptr;
  SS* ss = nullptr;
  int32_t instance = 0;
  int32_t trigger = 0;
  std::atomic<bool> finished{false};  // the current play's track has played to its end
  std::atomic<int32_t> gain{0};
  // The chosen mixer line's volume found at start, put back at exit.
  bool keptLine = false;
  uint32_t keptLeft = 0, keptRight = 0;
  intptr_t slot39 = 0;
};
CdState g;

uint32_t msfOf(uint64_t frames75) {
  const uint32_t minutes = static_cast<uint32_t>(frames75 / (75 * 60));
  const uint32_t seconds = static_cast<uint32_t>(frames75 / 75 % 60);
  const uint32_t frames = static_cast<uint32_t>(frames75 % 75);
  return (minutes > 255 ? 255 : minutes) | seconds << 8 | frames << 16;
}

CdInst* instOf(SS* ss, int32_t instance) { return aeStreamInstOf<CdDesc>(ss, instance); }

// Ends the drive's play: the worker is joined and the track's decoder closed.
void endPlay() {
  aeFeedStop(&g.feed);
  aeFeedClose(&g.feed);
  if (g.decoder) aeGetDecoderCalls()->Close(g.decoder);
  g.decoder = nullptr;
}

uint32_t fillFromTrack(void*, uint8_t* out, uint32_t bytes) {
  if (!g.decoder) return 0;
  const uint32_t frames = bytes / g.frameBytes;
  return aeGetDecoderCalls()->Read(g.decoder, reinterpret_cast<int16_t*>(out), frames) * g.frameBytes;
}

// The drive's audio sectors are the stream's samples as they stand. A read that fails ends the
// track there, and its end is not a success.
uint32_t fillFromDrive(void*, uint8_t* out, uint32_t bytes) {
  if (!g.drive || g.failed) return 0;
  uint32_t count = bytes / PLCD_SECTOR_BYTES;
  if (count > g.endSector - g.sector) count = g.endSector - g.sector;
  if (count == 0) return 0;
  if (plcdReadAudio(g.drive, g.sector, count, out) != PLCD_OK) {
    g.failed = true;
    return 0;
  }
  g.sector += count;
  return count * PLCD_SECTOR_BYTES;
}

const Track* findTrack(uint32_t number) {
  for (const Track& t : g.tracks)
    if (t.number == number) return &t;
  return nullptr;
}

void trackEnded(void*) {
  if (g.failed) {
    aePostMessage(aeMM_MCINOTIFY, aeMCI_NOTIFY_FAILURE, aeCD_DEVICE_ID);
    return;
  }
  g.finished = true;
  aePostMessage(aeMM_MCINOTIFY, aeMCI_NOTIFY_SUCCESSFUL, aeCD_DEVICE_ID);
}

// Only a successful completion of the current play frees its channel; a looping trigger does
// not start the track again.
void cdNotify(uintptr_t flags) {
  if (flags != aeMCI_NOTIFY_SUCCESSFUL || !g.ss || !g.finished.exchange(false)) return;
  endPlay();
  SS* ss = g.ss;
  if (ss->busyCount != 0) {
    --ss->busyCount;
    if (g.instance >= 0 && g.instance < 32) ss->busyMask &= ~(1u << g.instance);
    if (g.channel) {
      g.channel->state = 0;
      g.channel->source = nullptr;
    }
  }
  g.ss = nullptr;
  g.channel = nullptr;
}

// The own "CD" line of the mixer: its control is the drive's stream gain.
int setLine(const char*, uint32_t value, uint32_t) {
  const uint32_t v = value / 516 > 127 ? 127 : value / 516;
  g.gain = aeVolumeTable[v];
  aeFeedSetVolume(&g.feed, g.gain);
  return 1;
}

void closeDisc() {
  endPlay();
  g.tracks.clear();
  plcdClose(g.drive);
  g.drive = nullptr;
  g.drivePath.clear();
  g.source = aeCD_SOURCE_NONE;
}

void cdExit() {
  // The line's volume as it was before the game set it: a system control belongs to the desktop.
  if (g.keptLine) aeMixerSetVolumes(g.keptLeft, g.keptRight);
  g.keptLine = false;
  closeDisc();
  aeMixerSetOwnLine(nullptr, 0, nullptr);
}

// The drive at path, when it holds a disc of at least two tracks of which one has audio: its
// track table, and the drive kept open.
bool openDrive(const std::string& path) {
  int r = 0;
  PlCd* cd = plcdOpen(path.c_str(), &r);
  if (!cd) {
    QV_TRACE(3, "InitCD: no disc in '%s' (%d)", path.c_str(), r);
    return false;
  }
  std::vector<PlCdTrack> table;
  bool anyAudio = false;
  if (plcdTracks(cd, &table) == PLCD_OK)
    for (const PlCdTrack& t : table) anyAudio = anyAudio || t.audio;
  if (table.size() < 2 || !anyAudio) {
    QV_TRACE(3, "InitCD: the disc in '%s' has no audio tracks to play", path.c_str());
    plcdClose(cd);
    return false;
  }
  for (const PlCdTrack& t : table) {
    g.tracks.push_back(Track{t.number, {}, t.firstSector, t.sectors, t.audio != 0, msfOf(t.firstSector + kLeadInSectors),
                             msfOf(t.sectors), t.sectors / PLCD_SECTORS_PER_SECOND});
  }
  g.drive = cd;
  g.drivePath = path;
  g.source = aeCD_SOURCE_DRIVE;
  return true;
}

// The folder's tracks "track01.<ext>", "track02.<ext>" ... when there are at least two.
bool openFolder(const std::string& folder) {
  std::vector<Track> tracks;
  for (uint32_t n = 1; n <= kMaxTracks; ++n) {
    std::string path = aeCDFolderTrackPath(folder.c_str(), n);
    if (path.empty()) break;
    tracks.push_back(Track{n, std::move(path), 0, 0, true, 0, 0, 0});
  }
  if (tracks.size() < 2) return false;
  uint64_t at75 = 0;
  for (Track& t : tracks) {
    aeDecoderInfo info{};
    aeDecoder* d = aeGetDecoderCalls()->Open(t.path.c_str(), &info);
    if (!d || info.rate == 0) {
      if (d) aeGetDecoderCalls()->Close(d);
      // The track file is there but holds no audio the decoder reads: the report names it.
      qvFatalNoteDamagedFile(t.path.c_str());
      QV_FATAL("%s", "Can't get cd tracks info");
    }
    aeGetDecoderCalls()->Close(d);
    const uint64_t length75 = info.frames * 75 / info.rate;
    t.msfStart = msfOf(at75);
    t.msfLength = msfOf(length75);
    t.seconds = static_cast<uint32_t>(length75 / 75);
    at75 += length75;
  }
  g.tracks = std::move(tracks);
  g.source = aeCD_SOURCE_FOLDER;
  return true;
}

// The disc, in this order: the drive or image that the setting names by its path (else the
// system's default drive, when nothing is stored), or the data folder's folder it names; then the
// data set's own folder "cd\\".
bool openDisc() {
  char value[512] = {};
  uint32_t size = sizeof value;
  const bool stored = regReadString("Preferred CD Device", value, &size) && value[0];
  value[sizeof value - 1] = 0;
  const std::string chosen = stored ? value : "";
  if (stored && chosen[0] == '/') {
    if (openDrive(chosen)) return true;
  } else if (stored) {
    std::string folder = chosen;
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    if (openFolder(folder)) return true;
  } else if (const std::string drive = plcdDefaultDrive(); !drive.empty() && openDrive(drive)) {
    return true;
  }
  return openFolder("cd\\");
}

int32_t inverseVolume(int32_t attenuation) {
  if (attenuation > 0) return 127;
  int32_t v = 0;
  while (v < 127 && aeVolumeTable[v + 1] <= attenuation) ++v;
  return v;
}

// ---- slots ----

int allocate(bank* b, SS* ss) {
  if (!g.usable) return kNotReady;
  return aeStreamAllocate(b, ss, sizeof(CdDesc));
}
int descGetSize(SS*, uint32_t* bytes) {
  if (!g.usable) return kNotReady;
  return aeStreamReportSize(bytes, sizeof(CdDesc));
}
int hwGetSize(SS*, uint32_t* bytes) {
  if (!g.usable) return kNotReady;
  return aeStreamReportSize(bytes, sizeof(CdInst));
}

int load(bank* b, SS* ss) {
  if (!g.usable) return kNotReady;
  if (const int r = InitCD()) return r;
  if (!ss) return 1;
  CdDesc* d = static_cast<CdDesc*>(aeStreamLoadDesc(b, ss, sizeof(CdDesc), "aeCDLoad"));
  d->cleared = 0;
  aeStreamTakeInstances(b, ss, &d->instances, "aeCDLoad");
  for (int32_t i = 0; i < ss->inst; ++i) {
    d->instances[i] = CdInst{0, 0, 0, 0, 0x100, i == 0 ? g.nextTrack++ : ss->number};
    aeStreamClearInstance(ss, i);
  }
  ss->reservedMask = 0;
  return 0;
}

int nothing(SS*) { return g.usable ? 0 : kNotReady; }
int hwIsAvailable(SS*) { return g.usable ? 0 : kNotReady; }

int begin(SS* ss, int32_t instance, aeChannel* channel) {
  if (!g.usable) return kNotReady;
  CdInst* in = instOf(ss, instance);
  if (!in) return 1;
  // A track beyond the disc's count, or a data track, has nothing to play.
  const Track* found = findTrack(in->track);
  if (!found || !found->audio) return kNotReady;
  endPlay();
  g.finished = false;
  g.failed = false;
  const Track& t = *found;
  if (g.source == aeCD_SOURCE_DRIVE) {
    g.sector = t.firstSector;
    g.endSector = t.firstSector + t.sectors;
    g.frameBytes = 4;
    if (const int r = aeFeedOpen(&g.feed, 2, PLCD_RATE, kDriveBlockSectors * PLCD_SECTOR_FRAMES))
      aeDSError(r, "aeCDPlay", __LINE__, 1);
    aeFeedSetVolume(&g.feed, g.gain);
    aeFeedStart(&g.feed, fillFromDrive, trackEnded, nullptr);
  } else {
    aeDecoderInfo info{};
    g.decoder = aeGetDecoderCalls()->Open(t.path.c_str(), &info);
    if (!g.decoder) QV_FATAL("Can't play %s", t.path.c_str());
    g.frameBytes = info.channels * 2;
    if (const int r = aeFeedOpen(&g.feed, info.channels, info.rate, info.rate / 2 ? info.rate / 2 : 1))
      aeDSError(r, "aeCDPlay", __LINE__, 1);
    aeFeedSetVolume(&g.feed, g.gain);
    aeFeedStart(&g.feed, fillFromTrack, trackEnded, nullptr);
  }
  g.trigger = in->trigger;
  g.channel = channel;
  g.ss = ss;
  g.instance = instance;
  aeStreamStarted(ss, instance, channel);
  return 0;
}

int play(aePlayer*, SS* ss, int32_t instance, aeChannel* channel) { return begin(ss, instance, channel); }
int start(SS* ss, int32_t instance, aeChannel* channel) { return begin(ss, instance, channel); }

int stop(SS*, int32_t) {
  if (!g.usable) return kNotReady;
  if (!g.ss) return 0;
  g.finished = false;
  endPlay();
  g.ss = nullptr;
  g.channel = nullptr;
  return 0;
}

int lock(SS* ss, int32_t instance) {
  if (!g.usable) return kNotReady;
  aeStreamReserve(ss, instance, true);
  return 0;
}
int unlock(SS* ss, int32_t instance) {
  if (!g.usable) return kNotReady;
  aeStreamReserve(ss, instance, false);
  return 0;
}
int setPos(SS* ss, int32_t instance, uint32_t bytes) {
  if (!g.usable) return kNotReady;
  if (CdInst* in = instOf(ss, instance)) in->position = bytes;
  return 0;
}
int getZero(SS*, int32_t, uint32_t* out) {
  if (!g.usable) return kNotReady;
  if (out) *out = 0;
  return 0;
}
int getZero2(SS*, uint32_t* out) {
  if (!g.usable) return kNotReady;
  if (out) *out = 0;
  return 0;
}
int getFreq(SS*, int32_t, int32_t* hz) {
  if (!g.usable) return kNotReady;
  if (hz) *hz = 0;
  return 0;
}
int setVolume(SS*, int32_t, int32_t* volume, int32_t) {
  if (!g.usable) return kNotReady;
  if (!volume) return 0;
  // Channel volumes are attenuations; the line takes 0..127 steps of 516.
  aeMixerSetVolume(int64_t{inverseVolume(*volume)} * 516);
  return 0;
}
int noOutput(SS*, int32_t, int32_t*) { return g.usable ? 0 : kNotReady; }
int noOutputU(SS*, uint32_t*) { return g.usable ? 0 : kNotReady; }
int setType(SS*, int32_t) { return g.usable ? 0 : kNotReady; }
int getType(SS*, int32_t*) { return g.usable ? 0 : kNotReady; }
int setFreq(SS* ss, int32_t instance, int32_t hz) {
  if (!g.usable) return kNotReady;
  CdInst* in = instOf(ss, instance);
  if (in && hz >= 100 && hz <= 100000) in->frequency = hz;
  return 0;
}
int setPan(SS* ss, int32_t instance, int32_t pan) {
  if (!g.usable) return kNotReady;
  if (CdInst* in = instOf(ss, instance)) in->pan = pan;
  return 0;
}
int getPan(SS* ss, int32_t instance, int32_t* pan) {
  if (!g.usable) return kNotReady;
  CdInst* in = instOf(ss, instance);
  if (pan) *pan = in ? in->pan : 0;
  return 0;
}
int setTrigger(SS* ss, int32_t instance, int32_t trigger) {
  if (!g.usable) return kNotReady;
  if (CdInst* in = instOf(ss, instance)) in->trigger = trigger;
  return 0;
}
int getTrigger(SS* ss, int32_t instance, int32_t* trigger) {
  if (!g.usable) return kNotReady;
  CdInst* in = instOf(ss, instance);
  if (trigger) *trigger = in ? in->trigger : 0;
  return 0;
}
int getCaps(SS* ss, int32_t instance, uint32_t* caps) {
  if (!g.usable) return kNotReady;
  CdInst* in = instOf(ss, instance);
  if (caps) *caps = in ? in->caps : 0;
  return 0;
}
int getStatus(SS* ss, int32_t, int32_t* status) {
  if (!g.usable) return kNotReady;
  if (!status) return 1;
  *status = g.ss == ss && aeFeedActive(&g.feed) ? 3 : 0;
  return 0;
}
int getUseCount(SS* ss, int32_t* count) {
  if (!g.usable) return kNotReady;
  return aeStreamUseCount(ss, count);
}
int setFrameUseCount(SS* ss, int32_t count) {
  if (!g.usable) return kNotReady;
  if (ss) ss->frameUseCount = count < 0 ? 0 : count;
  return 0;
}
int getFrameUseCount(SS* ss, int32_t* count) {
  if (!g.usable) return kNotReady;
  if (!ss || !count) return 1;
  *count = ss->frameUseCount;
  return 0;
}
int incFrameUseCount(SS* ss) {
  if (!g.usable) return kNotReady;
  if (ss) ++ss->frameUseCount;
  return 0;
}
int decFrameUseCount(SS* ss) {
  if (!g.usable) return kNotReady;
  if (ss && ss->frameUseCount > 0) --ss->frameUseCount;
  return 0;
}
int getDuration(SS* ss, uint32_t* seconds) {
  if (!g.usable) return kNotReady;
  if (!seconds) return 1;
  const Track* t = findTrack(aeCDInstanceTrack(ss, 0));
  *seconds = t ? t->seconds : 0;
  return 0;
}
int getDataSize(SS*, uint32_t* bytes) {
  if (!g.usable) return kNotReady;
  if (bytes) *bytes = 0xFFFFFFFFu;
  return 0;
}
int slot39(intptr_t value) {
  if (!g.usable) return kNotReady;
  g.slot39 = value;
  return 0;
}

void fill(aeDriver* t) {
  aeNullRegister(t);
  t->Allocate = allocate;
  t->SSDescGetSize = descGetSize;
  t->SSHWGetSize = hwGetSize;
  t->Load = load;
  t->Destroy = nothing;
  t->HWIsAvailable = hwIsAvailable;
  t->Unload = nothing;
  t->Play = play;
  t->Start = start;
  t->Stop = stop;
  t->Lock = lock;
  t->Unlock = unlock;
  t->SetPos = setPos;
  t->GetPos = getZero;
  t->SetVolume = setVolume;
  t->GetVolume = noOutput;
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
  t->GetBytesPerSec = noOutputU;
  t->GetSize = getZero2;
  t->GetRecordedFreq = noOutputU;
  t->GetCaps = getCaps;
  t->GetDataSize = getDataSize;
  t->Slot39 = slot39;
}

}  // namespace

int InitCD() {
  if (g.opened) return 0;
  // The drive plays through the sample drivers' device: without one there is no CD either.
  if (InitSamplePlayer() != 0) {
    g.usable = false;
    return kNotReady;
  }
  if (!QV_ALLOC_EXPR(openDisc(), "Out of memory in InitCD")) {
    g.usable = false;
    return kNotReady;
  }
  aeRegisterDeviceCallback(aeCD_DEVICE_ID, cdNotify);
  aeMixerSetOwnLine(aeMIXER_OWN_CD_LINE, aeMIXER_SRC_COMPACTDISC, setLine);
  char line[512] = {};
  uint32_t size = sizeof line;
  const bool named = regReadString("CD Audio Input Mixer", line, &size) && line[0];
  line[sizeof line - 1] = 0;
  if (!(named && aeMixerFindLineByName(line) == 1) && aeMixerFindLineByType(aeMIXER_SRC_COMPACTDISC) != 1)
    aeMixerFindLineByType(aeMIXER_SRC_AUXILIARY);
  g.keptLine = aeMixerGetVolume(&g.keptLeft, &g.keptRight) == 1;
  g.opened = true;
  aeFillVolumeTable();
  if (!g.exitRegistered) {
    qvAddExitFunction(cdExit);
    g.exitRegistered = true;
  }
  return 0;
}

uint32_t aeCDTrackCount() { return static_cast<uint32_t>(g.tracks.size()); }
uint32_t aeCDTrackLength(uint32_t track) {
  const Track* t = findTrack(track);
  return t ? t->msfLength : 0;
}
uint32_t aeCDTrackStart(uint32_t track) {
  const Track* t = findTrack(track);
  return t ? t->msfStart : 0;
}
int aeCDSource() { return g.source; }
const char* aeCDDrivePath() { return g.drivePath.c_str(); }
uint32_t aeCDInstanceTrack(SS* ss, int32_t instance) {
  CdInst* in = instOf(ss, instance);
  return in ? in->track : 0;
}
int32_t aeCDLineGain() { return g.gain; }

void aeCDResetForTests() {
  closeDisc();
  g.usable = true;
  g.opened = false;
  g.nextTrack = 1;
  g.ss = nullptr;
  g.channel = nullptr;
  g.finished = false;
  g.gain = 0;
  g.keptLine = false;
  aeMixerSetOwnLine(nullptr, 0, nullptr);
}

int aeCDRegister(aeDriver** out) {
  static aeDriver table;
  fill(&table);
  if (out) *out = &table;
  return 0;
}
