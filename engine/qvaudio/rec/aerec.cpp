// The recording audio double: the players, channels and emitter engine of ae.h answered by an
// active engine that plays nothing, every call written to a log that tests read.
#include "engine/qvaudio/rec/aerec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aeengine.h"
#include "engine/qvaudio/aeengine_int.h"
#include "engine/qvcore/qvfatal.h"
#include "platform/sys/plsys.h"

namespace {

constexpr uint16_t kChannels = 16;  // channel 0 included, which is never handed out
constexpr uint32_t kDefaultHz = 22050;
constexpr uint32_t kDefaultMs = 1000;
// EAX environments by table position; a name's number is its position minus one.
const char* const kEnvironments[] = {
    "NULL",          "GENERIC",     "PADDEDCELL", "ROOM",      "BATHROOM",   "LIVINGROOM", "STONEROOM",
    "AUDITORIUM",    "CONCERTHALL", "CAVE",       "ARENA",     "HANGAR",     "CARPETHALL", "HALLWAY",
    "STONECORRIDOR", "ALLEY",       "FOREST",     "CITY",      "MOUNTAINS",  "QUARRY",     "PLAIN",
    "PARKINGLOT",    "SEWERPIPE",   "UNDERWATER", "DRUGGED",   "DIZZY",      "PSYCHOTIC"};
constexpr int32_t kEnvironmentCount = static_cast<int32_t>(sizeof kEnvironments / sizeof kEnvironments[0]);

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
State& st() {
  static State s;
  return s;
}

void logCall(const char* fn, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void logCall(const char* fn, const char* fmt, ...) {
  char args[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(args, sizeof args, fmt, ap);
  va_end(ap);
  State& s = st();
  auto mix = [&s](const char* text) {
    for (const char* c = text; *c; ++c) {
      s.hash ^= static_cast<uint8_t>(*c);
      s.hash *= 1099511628211ull;
    }
  };
  mix(fn);
  mix(" ");
  mix(args);
  mix("\n");
  ++s.total;
  if (s.log.size() < aerecLOG_LIMIT) s.log.push_back(AERECCALL{fn, args});
}

// ---- Device calls: the double has no device, so these answer as a device without 3-D voices.
int devGetMode() { return 0; }
int devGetHWVoices(aeHWVoices*) { return 1; }
void devSetListenerParams(aeDs3dListener*) {}
void devUpdateListener(const float*, const float*, const float*) {}
int devSetEnvironment(int32_t) { return 0; }
const aeDeviceCalls kNoDevice = {devGetMode, devGetHWVoices, devSetListenerParams, devUpdateListener,
                                 devSetEnvironment};

// ---- Sounds.
Sound* soundOf(SSHandle h) {
  const uint32_t n = h >> 16;
  State& s = st();
  return n >= 1 && n <= s.sounds.size() ? s.sounds[n - 1].get() : nullptr;
}
SSHandle addSound(const char* name, uint32_t hz, uint32_t ms) {
  State& s = st();
  auto snd = std::make_unique<Sound>();
  snd->name = name;
  snd->hz = hz;
  snd->ms = ms;
  memset(static_cast<void*>(&snd->ss), 0, sizeof snd->ss);
  snd->ss.inst = 1;
  s.sounds.push_back(std::move(snd));
  return aeMakeSSHandle(0, static_cast<uint32_t>(s.sounds.size()));
}
SSHandle findSound(const char* name) {
  State& s = st();
  for (size_t i = 0; i < s.sounds.size(); ++i)
    if (strcasecmp(s.sounds[i]->name.c_str(), name) == 0) return aeMakeSSHandle(0, static_cast<uint32_t>(i + 1));
  return 0;
}
// The sound calls of the engine are fatal on a handle that names no sound, as the engine's are.
Sound& mustSound(SSHandle h) {
  Sound* snd = soundOf(h);
  if (!snd) QV_FATAL("Invalid SS desc : %u", static_cast<unsigned>(h >> 16));
  return *snd;
}

// ---- Players.
RecPlayer* recOf(aePlayer* p) { return reinterpret_cast<RecPlayer*>(p); }
const char* pname(const aePlayer* p) { return p ? reinterpret_cast<const RecPlayer*>(p)->name.c_str() : "null"; }
bool isOpen(const aePlayer* p) {
  if (!p) return false;
  for (const auto& rp : st().players)
    if (rp && &rp->p == p) return true;
  return false;
}
// The channel index of a live handle, or a result code.
int channelIndex(aePlayer* p, uint16_t h, int* index) {
  if (!isOpen(p)) return aeERR_NO_PLAYER;
  if (h == 0) return aeERR_NO_CHANNEL;
  const int i = h % kChannels;
  if (i == 0 || recOf(p)->channels[i].handle != h) return aeERR_STALE;
  *index = i;
  return aeOK;
}

// ---- Emitters.
bool live(const aeEngine* en) { return en && en->active; }
bool on(const aeEngine* en) { return live(en) && en->soundOn; }
std::string eid(const emitter* e) { return e ? "e" + std::to_string(e->id) : std::string("null"); }

void freeRecord(emitter* e) {
  State& s = st();
  e->list = aeFREE;
  if (e->owner) *e->owner = nullptr;
  e->owner = nullptr;
  s.owners[static_cast<size_t>(e->id)] = nullptr;
  s.freeIds.push_back(e->id);
}

void endOneShot(aeEngine* en, emitter* e) {
  if (e->endCallback) e->endCallback(e, e->callbackUser);
  if (e->list == aeFREE) return;  // the callback destroyed it
  aeEmitterEnded(en, e);
}

}  // namespace

// ---- The double's own calls.
void aerecReset() {
  State& s = st();
  s.log.clear();
  s.hash = 1469598103934665603ull;
  s.total = 0;
  // The owners' variables are left alone: a test's own may be long gone by now.
  s.emitters.clear();
  s.owners.clear();
  s.freeIds.clear();
  s.engines.clear();
  for (auto& p : s.players) p.reset();
  s.sounds.clear();
  s.onlyDeclared = 0;
  s.available = 1;
  s.time = nullptr;
  s.frameClockStep = s.frameClock = 0;
  s.orientation = nullptr;
  s.device = nullptr;
}

void aerecSetFrameClock(uint32_t ms) {
  st().frameClockStep = ms;
  st().frameClock = 0;
}

void aerecClearLog() {
  State& s = st();
  s.log.clear();
  s.hash = 1469598103934665603ull;
  s.total = 0;
}

const std::vector<AERECCALL>& aerecCalls() { return st().log; }

int aerecCount(const char* fn) {
  int n = 0;
  for (const AERECCALL& c : st().log) n += c.fn == fn ? 1 : 0;
  return n;
}

std::vector<AERECCALL> aerecCallsOf(const char* fn) {
  std::vector<AERECCALL> out;
  for (const AERECCALL& c : st().log)
    if (c.fn == fn) out.push_back(c);
  return out;
}

std::string aerecLogText() {
  std::string out;
  for (const AERECCALL& c : st().log) out += c.fn + " " + c.args + "\n";
  return out;
}

uint64_t aerecLogHash() { return st().hash; }
uint64_t aerecLogTotal() { return st().total; }

void aerecDeclareSound(const char* name, uint32_t hz, uint32_t ms) {
  if (!name) return;
  if (Sound* snd = soundOf(findSound(name))) {
    snd->hz = hz;
    snd->ms = ms;
    return;
  }
  addSound(name, hz, ms);
}

void aerecOnlyDeclaredSounds(int only) { st().onlyDeclared = only; }
void aerecSetPlayersAvailable(int available) { st().available = available; }

int aerecLiveEmitters() {
  int n = 0;
  for (const auto& e : st().emitters) n += e->list != aeFREE ? 1 : 0;
  return n;
}

int aerecOpenPlayers() {
  int n = 0;
  for (const auto& p : st().players) n += p ? 1 : 0;
  return n;
}

const AERECCHANNEL* aerecChannel(const aePlayer* player, uint16_t channel) {
  int i = 0;
  if (channelIndex(const_cast<aePlayer*>(player), channel, &i) != aeOK) return nullptr;
  return &reinterpret_cast<const RecPlayer*>(player)->rec[i];
}

const char* aerecPlayerName(const aePlayer* player) { return player ? pname(player) : ""; }
const char* aerecSoundName(uint32_t handle) {
  const Sound* snd = soundOf(handle);
  return snd ? snd->name.c_str() : "";
}

// ---- The clock and the device table.
uint32_t aeTimeGetTime() {
  const State& s = st();
  if (s.time) return s.time();
  return s.frameClockStep ? s.frameClock : plsysMilliseconds();
}
void aeSetTimeSource(AETIMESOURCE fn) { st().time = fn; }
void aeSetDeviceCalls(const aeDeviceCalls* calls) { st().device = calls; }
const aeDeviceCalls* aeGetDeviceCalls() { return st().device ? st().device : &kNoDevice; }

// ---- Players.
int aeCreatePlayer(aePlayer** out, const char* name) {
  logCall("aeCreatePlayer", "%s", name ? name : "null");
  if (!out) return aeERR_NO_PLAYER;
  *out = nullptr;
  State& s = st();
  if (!s.available) return aeERR_UNAVAILABLE;
  for (int32_t slot = 0; slot < aeMAX_PLAYERS; ++slot) {
    if (s.players[slot]) continue;
    auto rp = std::make_unique<RecPlayer>();
    memset(static_cast<void*>(rp->channels), 0, sizeof rp->channels);
    memset(rp->rec, 0, sizeof rp->rec);
    for (uint16_t i = 0; i < kChannels; ++i) rp->channels[i].handle = i;
    rp->name = name ? name : "";
    rp->p = aePlayer{};
    rp->p.channels = rp->channels;
    rp->p.channelCount = kChannels;
    rp->p.masterVolume = 127;
    rp->p.handleLimit = 0xFFFF;
    rp->p.slot = slot;
    rp->p.open = 1;
    *out = &rp->p;
    s.players[slot] = std::move(rp);
    return aeOK;
  }
  QV_FATAL("%s", "aeCreatePlayer - no free player slot");
}

int aeDestroyPlayer(aePlayer* player) {
  logCall("aeDestroyPlayer", "%s", pname(player));
  if (!isOpen(player)) return 1;
  st().players[player->slot].reset();
  return 0;
}

void aeDestroyAllPlayers() {
  logCall("aeDestroyAllPlayers", "%s", "");
  for (auto& p : st().players) p.reset();
}

aePlayer* aePlayerInSlot(int32_t slot) {
  if (slot < 0 || slot >= aeMAX_PLAYERS || !st().players[slot]) return nullptr;
  return &st().players[slot]->p;
}

int aeSetPlayerVolume(aePlayer* player, int32_t volume) {
  logCall("aeSetPlayerVolume", "%s %d", pname(player), volume);
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  player->masterVolume = volume < 0 ? 0 : volume > 127 ? 127 : volume;
  return aeOK;
}

int aeFindSSByName(aePlayer* player, const char* name, SSHandle* out) {
  logCall("aeFindSSByName", "%s %s", pname(player), name ? name : "null");
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  if (!name || !*name) return aeERR_NO_NAME;
  SSHandle h = findSound(name);
  if (!h && !st().onlyDeclared) h = addSound(name, kDefaultHz, kDefaultMs);
  if (!h) return aeERR_NO_NAME;
  if (out) *out = h;
  return aeOK;
}

SS* aeGetSS(aePlayer* player, SSHandle h) {
  Sound* snd = isOpen(player) ? soundOf(h) : nullptr;
  return snd ? &snd->ss : nullptr;
}

int aePlayerDebugPage(aePlayer* player, int32_t page) {
  logCall("aePlayerDebugPage", "%s %d", pname(player), page);
  return isOpen(player) ? aeOK : aeERR_NO_PLAYER;
}

// ---- Channels: a free channel first, else the one started longest ago.
int aeAllocChannel(aePlayer* player, SSHandle h, uint32_t chanMask, uint32_t instMask, int32_t* outStrategy,
                   uint16_t* outChannel) {
  logCall("aeAllocChannel", "%s %u %u %u", pname(player), static_cast<unsigned>(h), static_cast<unsigned>(chanMask),
          static_cast<unsigned>(instMask));
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  if (chanMask > 0xF || instMask > 0x7) return aeERR_MASK;
  Sound& snd = mustSound(h);
  RecPlayer* rp = recOf(player);
  int pick = 0;
  for (int i = 1; i < kChannels && !pick; ++i)
    if (!rp->rec[i].playing) pick = i;
  int32_t strategy = 0;
  if (!pick) {
    if (!(chanMask & 8)) return aeERR_NO_FREE_CHANNEL;
    pick = 1;
    for (int i = 2; i < kChannels; ++i)
      if (rp->channels[i].startTime < rp->channels[pick].startTime) pick = i;
    strategy = 3;
  }
  aeChannel& c = rp->channels[pick];
  c.previousHandle = c.handle;
  c.handle = static_cast<uint16_t>(c.handle + kChannels);
  if (c.handle == 0) c.handle = static_cast<uint16_t>(pick);
  c.source = &snd.ss;
  c.state = 0;
  rp->rec[pick] = AERECCHANNEL{h, 0, 0, 0};
  if (outStrategy) *outStrategy = strategy;
  if (outChannel) *outChannel = c.handle;
  return aeOK;
}

int aeFindChannel(aePlayer* player, uint32_t mask, uint16_t* outChannel, int32_t* outStrategy) {
  logCall("aeFindChannel", "%s %u", pname(player), static_cast<unsigned>(mask));
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  if (mask > 0xF) return aeERR_MASK;
  RecPlayer* rp = recOf(player);
  for (int i = 1; i < kChannels; ++i) {
    if (rp->channels[i].source) continue;
    if (outChannel) *outChannel = rp->channels[i].handle;
    if (outStrategy) *outStrategy = 0;
    return aeOK;
  }
  return aeERR_NO_FREE_CHANNEL;
}

// The channel calls share one shape: log, check the handle, change the record.
#define AEREC_CHANNEL(fn, fmt, ...)                  \
  logCall(fn, "%s %u" fmt, pname(player), static_cast<unsigned>(channel), ##__VA_ARGS__); \
  int i = 0;                                         \
  if (const int r = channelIndex(player, channel, &i); r != aeOK) return r; \
  RecPlayer* rp = recOf(player);                     \
  aeChannel& c = rp->channels[i];                    \
  AERECCHANNEL& rc = rp->rec[i];                     \
  (void)c;                                           \
  (void)rc

int aePlayChannel(aePlayer* player, uint16_t channel) {
  AEREC_CHANNEL("aePlayChannel", "");
  rc.playing = 1;
  c.state = 3;
  c.startTime = aeTimeGetTime();
  return aeOK;
}
int aeResumeChannel(aePlayer* player, uint16_t channel) {
  AEREC_CHANNEL("aeResumeChannel", "");
  rc.playing = 1;
  c.state = 3;
  return aeOK;
}
int aeStopChannel(aePlayer* player, uint16_t channel) {
  AEREC_CHANNEL("aeStopChannel", "");
  rc.playing = 0;
  c.state = 0;
  return aeOK;
}
int aeStopAllChannels(aePlayer* player) {
  logCall("aeStopAllChannels", "%s", pname(player));
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  RecPlayer* rp = recOf(player);
  for (int i = 1; i < kChannels; ++i) {
    rp->rec[i].playing = 0;
    rp->channels[i].state = 0;
  }
  return aeOK;
}
int aeGetChannelStatus(aePlayer* player, uint16_t channel, int32_t* status) {
  AEREC_CHANNEL("aeGetChannelStatus", "");
  if (status) *status = c.state;
  return aeOK;
}
int aeChannelIsFree(aePlayer* player, uint16_t channel) {
  AEREC_CHANNEL("aeChannelIsFree", "");
  return c.source ? 0 : 1;
}
int aeReserveChannel(aePlayer* player, uint16_t channel) {
  AEREC_CHANNEL("aeReserveChannel", "");
  c.reserved = 1;
  return aeOK;
}
int aeClearReservations(aePlayer* player) {
  logCall("aeClearReservations", "%s", pname(player));
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  for (aeChannel& c : recOf(player)->channels) c.reserved = 0;
  return aeOK;
}
int aeSetChannelVolume(aePlayer* player, uint16_t channel, int32_t volume) {
  AEREC_CHANNEL("aeSetChannelVolume", " %d", volume);
  c.volume = rc.volume = volume;
  return aeOK;
}
int aeSetChannelFreq(aePlayer* player, uint16_t channel, int32_t hz) {
  AEREC_CHANNEL("aeSetChannelFreq", " %d", hz);
  c.extra = hz;
  return aeOK;
}
int aeGetChannelFreq(aePlayer* player, uint16_t channel, int32_t* hz) {
  AEREC_CHANNEL("aeGetChannelFreq", "");
  if (hz) *hz = c.extra;
  return aeOK;
}
int aeSetChannelPan(aePlayer* player, uint16_t channel, int32_t pan) {
  AEREC_CHANNEL("aeSetChannelPan", " %d", pan);
  return aeOK;
}
int aeSetChannelPos(aePlayer* player, uint16_t channel, uint32_t bytes) {
  AEREC_CHANNEL("aeSetChannelPos", " %u", static_cast<unsigned>(bytes));
  return aeOK;
}
int aeGetChannelPos(aePlayer* player, uint16_t channel, uint32_t* bytes) {
  AEREC_CHANNEL("aeGetChannelPos", "");
  if (bytes) *bytes = 0;
  return aeOK;
}
int aeSetChannelTrigger(aePlayer* player, uint16_t channel, int32_t trigger) {
  AEREC_CHANNEL("aeSetChannelTrigger", " %d", trigger);
  rc.trigger = trigger;
  return aeOK;
}
int aeSetChannel3dParams(aePlayer* player, uint16_t channel, const aeDs3dBuffer* block, int32_t mode) {
  AEREC_CHANNEL("aeSetChannel3dParams", " %d", block ? mode : -1);
  return aeOK;
}
int aeGetChannelCaps(aePlayer* player, uint16_t channel, uint32_t* caps) {
  AEREC_CHANNEL("aeGetChannelCaps", "");
  if (caps) *caps = 0;
  return aeOK;
}
int aeSetChannelOwner(aePlayer* player, uint16_t channel, void* owner) {
  AEREC_CHANNEL("aeSetChannelOwner", " %s", owner ? "set" : "null");
  c.owner = owner;
  return aeOK;
}
int aeGetChannelOwner(aePlayer* player, uint16_t channel, void** owner) {
  AEREC_CHANNEL("aeGetChannelOwner", "");
  if (owner) *owner = c.owner;
  return aeOK;
}
int aeNextChannelHandle(aePlayer* player, uint16_t* channel) {
  logCall("aeNextChannelHandle", "%s %u", pname(player), channel ? static_cast<unsigned>(*channel) : 0u);
  if (!channel) return aeERR_NO_CHANNEL;
  int i = 0;
  if (const int r = channelIndex(player, *channel, &i); r != aeOK) return r;
  aeChannel& c = recOf(player)->channels[i];
  c.previousHandle = c.handle;
  c.handle = static_cast<uint16_t>(c.handle + kChannels);
  if (c.handle == 0) c.handle = static_cast<uint16_t>(i);
  *channel = c.handle;
  return aeOK;
}
int aeSetChannelSS(aePlayer* player, uint16_t channel, SSHandle h) {
  AEREC_CHANNEL("aeSetChannelSS", " %u", static_cast<unsigned>(h));
  c.source = &mustSound(h).ss;
  rc.sound = h;
  return aeOK;
}
int aeSetChannelInstance(aePlayer* player, uint16_t channel, int32_t instance) {
  AEREC_CHANNEL("aeSetChannelInstance", " %d", instance);
  c.instance = instance;
  return aeOK;
}
#undef AEREC_CHANNEL

int aeGetInstanceChannel(aePlayer* player, SSHandle h, int32_t instance, uint16_t* outChannel) {
  logCall("aeGetInstanceChannel", "%s %u %d", pname(player), static_cast<unsigned>(h), instance);
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  mustSound(h);
  RecPlayer* rp = recOf(player);
  for (int i = 1; i < kChannels; ++i) {
    if (rp->rec[i].sound != h || rp->channels[i].instance != instance) continue;
    if (outChannel) *outChannel = rp->channels[i].handle;
    return aeOK;
  }
  return aeERR_NO_CHANNEL;
}
int aeFindIdleInstance(aePlayer* player, SSHandle h, int32_t* outInstance) {
  logCall("aeFindIdleInstance", "%s %u", pname(player), static_cast<unsigned>(h));
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  mustSound(h);
  if (outInstance) *outInstance = 0;
  return aeOK;
}
int aeFindQuietestInstance(aePlayer* player, SSHandle h, int32_t* outInstance) {
  logCall("aeFindQuietestInstance", "%s %u", pname(player), static_cast<unsigned>(h));
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  mustSound(h);
  if (outInstance) *outInstance = 0;
  return aeOK;
}
int aeFindOldestInstance(aePlayer* player, SSHandle h, int32_t* outInstance) {
  logCall("aeFindOldestInstance", "%s %u", pname(player), static_cast<unsigned>(h));
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  mustSound(h);
  if (outInstance) *outInstance = 0;
  return aeOK;
}

// ---- Sound calls.
int aeGetSSRecordedFreq(aePlayer* player, SSHandle h, uint32_t* hz) {
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  if (hz) *hz = mustSound(h).hz;
  return aeOK;
}
int aeGetSSDuration(aePlayer* player, SSHandle h, uint32_t* ms) {
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  if (ms) *ms = mustSound(h).ms;
  return aeOK;
}
int aeGetSSBytesPerSec(aePlayer* player, SSHandle h, uint32_t* bytes) {
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  if (bytes) *bytes = mustSound(h).hz * 2;
  return aeOK;
}
int aeGetSSSize(aePlayer* player, SSHandle h, uint32_t* bytes) {
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  const Sound& snd = mustSound(h);
  if (bytes) *bytes = static_cast<uint32_t>(static_cast<uint64_t>(snd.hz) * 2 * snd.ms / 1000);
  return aeOK;
}
int aeIncSSFrameUse(aePlayer* player, SSHandle h) {
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  ++mustSound(h).ss.frameUseCount;
  return aeOK;
}
int aeSetSSFrameUse(aePlayer* player, SSHandle h, int32_t count) {
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  mustSound(h).ss.frameUseCount = count;
  return aeOK;
}
int aeCheckSSFrameUse(aePlayer* player, SSHandle h) {
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  const SS& ss = mustSound(h).ss;
  return ss.frameUseCount >= ss.inst ? aeERR_FRAME_USED : aeOK;
}

// ---- The engine.
int aeCreateEngine(aeEngine** out, const char* playerName, const aeEngineCreate* create) {
  logCall("aeCreateEngine", "%s %s", playerName ? playerName : "null", create ? "create" : "defaults");
  if (!out) return 1;
  auto en = std::make_unique<aeEngine>();
  en->baseEnvironment = en->overrideEnvironment = -1;
  en->doppler = 4.0;
  en->minDistanceScale = en->maxDistance = 100.0f;
  en->panDistanceSq = 10;
  en->capacity = create && create->capacity > 0 ? create->capacity : 128;
  *out = en.get();
  const int r = aeCreatePlayer(&en->player, playerName);
  if (r == aeERR_UNAVAILABLE) {
    en->player = nullptr;
    st().engines.push_back(std::move(en));
    return 0;
  }
  en->baseEnvironment = aeENV_DEFAULT;
  en->active = 1;
  st().engines.push_back(std::move(en));
  return 0;
}

int aeDestroyEngine(aeEngine* engine) {
  logCall("aeDestroyEngine", "%s", engine ? (engine->active ? "active" : "inactive") : "null");
  if (!engine) return 1;
  const int wasActive = engine->active;
  if (wasActive) {
    aeDestroyAllEmitters(engine);
    aeDestroyPlayer(engine->player);
  }
  auto& v = st().engines;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].get() == engine) {
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  return wasActive ? 0 : 1;
}

int aeGetPlayer(aeEngine* engine, aePlayer** out) {
  if (!live(engine)) return 1;
  if (out) *out = engine->player;
  return 0;
}

void aeEnableSound(aeEngine* engine, uint8_t flag) {
  logCall("aeEnableSound", "%u", static_cast<unsigned>(flag));
  if (engine) engine->soundOn = flag;
}
int aeIsSoundEnabled(const aeEngine* engine) { return engine ? engine->soundOn : 0; }
int aeIsEngineActive(const aeEngine* engine) { return engine ? engine->active : 0; }

int aeEmitterIsPlaying(const aeEngine* engine, const emitter* e) {
  if (!on(engine) || !e) return 0;
  return e->list >= aePLAY && e->list <= aeWAITING ? 1 : 0;
}

emitter* aeCreateEmitter(aeEngine* engine, emitter** var) {
  if (!live(engine) || !var) {
    logCall("aeCreateEmitter", "%s", "none");
    return nullptr;
  }
  if (*var) QV_FATAL("Possible emitter leak");
  State& s = st();
  emitter* e = nullptr;
  if (!s.freeIds.empty()) {
    e = s.emitters[static_cast<size_t>(s.freeIds.back())].get();
    s.freeIds.pop_back();
  } else {
    s.emitters.push_back(std::make_unique<emitter>());
    s.owners.push_back(nullptr);
    e = s.emitters.back().get();
    e->id = static_cast<int32_t>(s.emitters.size() - 1);
  }
  const int32_t id = e->id;
  *e = emitter{};
  e->id = id;
  e->list = aeACTIVE;
  e->applyMode = 1;
  e->worldDirection.z = 1.0f;
  e->owner = var;
  e->rolloff = 1.0f;
  e->baseFrequency = 22050;
  e->directivity = 1;
  s.owners[static_cast<size_t>(id)] = engine;
  ++engine->emitterCount;
  *var = e;
  logCall("aeCreateEmitter", "%s", eid(e).c_str());
  return e;
}

void aeDestroyEmitter(aeEngine* engine, emitter** var) {
  logCall("aeDestroyEmitter", "%s", var ? eid(*var).c_str() : "none");
  if (!live(engine) || !var) return;
  emitter* e = *var;
  if (e && e->list != aeFREE) aeFreeEmitter(engine, e);
  *var = nullptr;
}

void aeDestroyAllEmitters(aeEngine* engine) {
  logCall("aeDestroyAllEmitters", "%s", "");
  if (!live(engine)) return;
  State& s = st();
  for (size_t i = 0; i < s.emitters.size(); ++i)
    if (s.owners[i] == engine && s.emitters[i]->list != aeFREE) aeFreeEmitter(engine, s.emitters[i].get());
}

void aeSetEmitterSound(aeEngine* engine, emitter* e, SSHandle h) {
  logCall("aeSetEmitterSound", "%s %u", eid(e).c_str(), static_cast<unsigned>(h));
  if (!on(engine) || !e) return;
  if ((h >> 16) == (e->sound >> 16)) return;
  e->sound = h;
  if (const Sound* snd = soundOf(h)) e->duration = static_cast<int32_t>(snd->ms);
}

void aeSetEmitterParam(aeEngine* engine, emitter* e, int32_t id, int32_t value) {
  aeSetEmitterParam(engine, e, id, static_cast<intptr_t>(value));
}
void aeSetEmitterParam(aeEngine* engine, emitter* e, int32_t id, const void* value) {
  aeSetEmitterParam(engine, e, id, reinterpret_cast<intptr_t>(value));
}
void aeSetEmitterParam(aeEngine* engine, emitter* e, int32_t id, intptr_t value) {
  const int32_t v = static_cast<int32_t>(value);
  // Pointer parameters are logged by what they point at, never by address.
  char what[160];
  switch (id) {
    case 1:
    case 7:
      if (value) {
        const float* f = reinterpret_cast<const float*>(value);
        snprintf(what, sizeof what, "%.9g %.9g %.9g %.9g", f[0], f[1], f[2], f[3]);
      } else {
        snprintf(what, sizeof what, "null");
      }
      break;
    case 11:
    case 12:
      if (value) {
        const double* d = reinterpret_cast<const double*>(value);
        snprintf(what, sizeof what, "%.17g %.17g %.17g", d[0], d[1], d[2]);
      } else {
        snprintf(what, sizeof what, "null");
      }
      break;
    case 13:
      snprintf(what, sizeof what, "%s", value ? "frame" : "null");
      break;
    default:
      snprintf(what, sizeof what, "%d", v);
  }
  logCall("aeSetEmitterParam", "%s %d %s", eid(e).c_str(), id, what);
  if (!on(engine) || !e) return;
  switch (id) {
    case 0:
      e->trigger = v;
      break;
    case 1:
      if (value) memcpy(e->offset, reinterpret_cast<const float*>(value), sizeof e->offset);
      break;
    case 3:
      e->volume = static_cast<int16_t>(value);
      break;
    case 4:
      e->rolloff = v != 0 ? static_cast<float>(v) : 1.0f;
      break;
    case 5:
      e->keptParam5 = static_cast<float>(v) * 0.01f;
      break;
    case 6:
      e->baseFrequency = v;
      break;
    case 7:
      if (value) memcpy(e->direction, reinterpret_cast<const float*>(value), sizeof e->direction);
      e->hasDirection = 1;
      break;
    case 8:
      e->directivity = v;
      break;
    case 9:
      e->flags |= static_cast<uint16_t>(value);
      break;
    case 10:
      QV_FATAL("AE_OBJECT obsolete");
    case 11:
    case 12:
      if (value) memcpy(&e->worldPosition, reinterpret_cast<const double*>(value), sizeof e->worldPosition);
      e->flags &= ~aeEF_FRAME;
      e->flags |= aeEF_WORLD | (id == 11 ? aeEF_AUTOFREE : 0u);
      break;
    case 13:
      e->frame = reinterpret_cast<const aeFrame*>(value);
      e->flags = aeEF_FRAME;
      break;
    case 14:
      if (v == 0)
        e->flags |= aeEF_NO_DOPPLER;
      else
        e->flags &= ~aeEF_NO_DOPPLER;
      break;
    case 15:
      e->applyMode = v;
      break;
    default:
      QV_FATAL("Invalid Emitter Parameter");
  }
}

void aeSetEmitterRolloff(aeEngine* engine, emitter* e, float rolloff) {
  logCall("aeSetEmitterRolloff", "%s %.9g", eid(e).c_str(), static_cast<double>(rolloff));
  if (on(engine) && e) e->rolloff = rolloff;
}

void aeSetEmitterFreq(aeEngine* engine, emitter* e, int32_t hz) {
  logCall("aeSetEmitterFreq", "%s %d", eid(e).c_str(), hz);
  if (!live(engine) || !e) return;
  const int32_t base = hz + 1;
  e->frequency = e->frequency - e->baseFrequency + base;
  e->baseFrequency = base;
}

void aeSetEmitterEndCallback(aeEngine* engine, emitter* e, AEEMITTEREND fn, void* user) {
  logCall("aeSetEmitterEndCallback", "%s %s", eid(e).c_str(), fn ? "set" : "null");
  if (!live(engine) || !e) return;
  e->endCallback = fn;
  e->callbackUser = user;
}

void aePlayEmitter(aeEngine* engine, emitter* e) {
  logCall("aePlayEmitter", "%s", eid(e).c_str());
  if (!on(engine) || !e || e->list == aeFREE) return;
  e->playPosition = 0;
  e->elapsed = 0;
  e->startTime = aeTimeGetTime();
  e->list = e->trigger != 1 ? aeWAITING : aePLAY;
  // A handle of 0 plays nothing for no time; any other must name a sound, as in the engine.
  uint32_t hz = kDefaultHz, ms = 0;
  if (e->sound) {
    const Sound& snd = mustSound(e->sound);
    hz = snd.hz;
    ms = snd.ms;
  }
  const int32_t base = static_cast<int32_t>(hz) + 1;
  e->frequency = e->frequency - e->baseFrequency + base;
  e->baseFrequency = base;
  e->duration = static_cast<int32_t>(ms);
}

void aeStopEmitter(aeEngine* engine, emitter* e) {
  logCall("aeStopEmitter", "%s", eid(e).c_str());
  if (!on(engine) || !e) return;
  if (e->list != aeFREE) e->list = aeACTIVE;
}

void aePauseAll(aeEngine* engine) {
  logCall("aePauseAll", "%s", "");
  if (on(engine)) engine->paused = 1;
}
void aeResumeAll(aeEngine* engine) {
  logCall("aeResumeAll", "%s", "");
  if (on(engine)) engine->paused = 0;
}
void aeSetPanDistance(aeEngine* engine, int32_t d) {
  logCall("aeSetPanDistance", "%d", d);
  if (on(engine)) engine->panDistanceSq = d * d;
}
void aeSetMaxDistance(aeEngine* engine, float d) {
  logCall("aeSetMaxDistance", "%.9g", static_cast<double>(d));
  if (!on(engine)) return;
  if (d == 0.0f) QV_FATAL("max dist == 0.0f");
  engine->maxDistance = d;
}
void aeSetGlobalRolloff(aeEngine* engine, float scale) {
  logCall("aeSetGlobalRolloff", "%.9g", static_cast<double>(scale));
  if (!on(engine)) return;
  if (scale == 0.0f) QV_FATAL("global rolloff == 0.0f");
  engine->minDistanceScale = scale;
}
void aeSetDopplerFactor(aeEngine* engine, double factor) {
  logCall("aeSetDopplerFactor", "%.17g", factor);
  if (on(engine) && factor != 0.0) engine->doppler = factor;
}

// A frame: one-shot sounds whose time has run end (their callback, then freed or kept).
void aeUpdate(aeEngine* engine, const DVEC3* listener) {
  if (listener)
    logCall("aeUpdate", "%.17g %.17g %.17g", listener->x, listener->y, listener->z);
  else
    logCall("aeUpdate", "%s", "null");
  State& s = st();
  s.frameClock += s.frameClockStep;
  if (!on(engine) || engine->paused) return;
  ++engine->updates;
  const uint32_t now = aeTimeGetTime();
  for (size_t i = 0; i < s.emitters.size(); ++i) {
    emitter* e = s.emitters[i].get();
    if (s.owners[i] != engine || e->list != aeWAITING) continue;
    if (now - e->startTime >= static_cast<uint32_t>(e->duration)) endOneShot(engine, e);
  }
}

void aeSetEnvironment(aeEngine* engine, int32_t environment) {
  logCall("aeSetEnvironment", "%d", environment);
  if (!on(engine)) return;
  if (environment == engine->baseEnvironment || engine->overrideEnvironment != -1) return;
  engine->baseEnvironment = environment;
}
void aeSetEnvironmentOverride(aeEngine* engine, const aeEnvOverride* record) {
  char name[sizeof record->name + 1] = {};
  if (record) memcpy(name, record->name, sizeof record->name);
  logCall("aeSetEnvironmentOverride", "%s", record ? name : "null");
  if (!on(engine)) return;
  const int32_t n = record ? aeEnvironmentNumber(name) : -2;
  engine->overrideEnvironment = n >= 0 ? n : -1;
}
void aeResetEnvironment(aeEngine* engine) {
  logCall("aeResetEnvironment", "%s", "");
  if (on(engine)) engine->baseEnvironment = aeENV_DEFAULT;
}

int32_t aeEnvironmentNumber(const char* name) {
  if (!name) return -2;
  for (int32_t i = 0; i < kEnvironmentCount; ++i)
    if (strcmp(kEnvironments[i], name) == 0) return i - 1;
  return -2;
}
const char* aeEnvironmentName(int32_t environment) {
  return environment >= -1 && environment + 1 < kEnvironmentCount ? kEnvironments[environment + 1] : "";
}

void aeEngineDebugPage(aeEngine* engine, double frameTime) {
  logCall("aeEngineDebugPage", "%s %.9g", engine ? "engine" : "null", frameTime);
}
void aeSetOrientationSource(AEORIENTATION fn) {
  logCall("aeSetOrientationSource", "%s", fn ? "set" : "null");
  st().orientation = fn;
}

// ---- The steps the engine's own files share.
void aeEndChannel(aeEngine*, emitter* e) { e->channel = 0; }
int aeEmitterChangeList(aeEngine*, emitter* e, int32_t list, int) {
  e->list = list;
  e->channel = 0;
  return 0;
}
void aeFreeEmitter(aeEngine* engine, emitter* e) {
  freeRecord(e);
  --engine->emitterCount;
}
void aeEmitterEnded(aeEngine* engine, emitter* e) {
  if (e->flags & aeEF_AUTOFREE)
    aeFreeEmitter(engine, e);
  else
    e->list = aeACTIVE;
}
