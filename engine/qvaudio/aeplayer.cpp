// Sound players: creation from their scripts, channels with generation-carrying handles, the
// channel and instance strategies, and the sound calls that go through the drivers.
#include "engine/qvaudio/aeplayer.h"

#include <cstdio>
#include <cstring>

#include "engine/qvaudio/ae.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvgrph/qvdebug.h"
#include "engine/qvcore/qvmem.h"
#include "platform/sys/plsys.h"

namespace {
aePlayer* g_players[aeMAX_PLAYERS] = {};
int32_t g_playerCount = 0;
bool g_registered = false;
AETIMESOURCE g_time = nullptr;
const aeDeviceCalls kDeviceCalls = {aeSamp3dGetMode, aeSamp3dGetHWVoices, aeSamp3dSetListenerParams,
                                    aeSamp3dUpdateListener, aeSamp3dSetEnvironment};
const aeDeviceCalls* g_device = &kDeviceCalls;

// The channel a handle names: 102 for channel 0, 103 when the channel has moved on since.
int checkHandle(aePlayer* p, uint16_t h, aeChannel** out) {
  if (!p) return aeERR_NO_PLAYER;
  const uint32_t index = p->channelCount ? h % p->channelCount : 0;
  if (index == 0) return aeERR_NO_CHANNEL;
  if (p->channels[index].handle != h) return aeERR_STALE;
  *out = &p->channels[index];
  return aeOK;
}

// A channel that plays: its SS and a driver that has its hardware.
bool usable(const aeChannel* c) { return c->source && c->source->driver->HWIsAvailable(c->source) == 0; }

// The sound of a handle; outside its bank is bad data from the caller.
SS* ssOf(aePlayer* p, SSHandle h) {
  const uint32_t slot = h & 0xFFFFu, number = h >> 16;
  bank* b = p->set && slot < static_cast<uint32_t>(p->set->count) && slot < aeBANKS_PER_SET ? p->set->banks[slot]
                                                                                           : nullptr;
  if (!b || number < 1 || number >= b->size) QV_FATAL("Invalid SS desc : %d", static_cast<int>(number));
  return &b->sources[number];
}

uint32_t bit(int32_t i) { return 1u << (static_cast<uint32_t>(i) & 31u); }

void nextGeneration(aePlayer* p, aeChannel* c) {
  c->previousHandle = c->handle;
  const uint32_t next = static_cast<uint32_t>(c->handle) + p->channelCount;
  c->handle = static_cast<uint16_t>(next > p->handleLimit ? c->handle % p->channelCount : next);
}

// Channel strategies: each gives a channel index, 0 for none.
int32_t findFree(aePlayer* p) {
  for (int32_t i = 1; i < p->channelCount; ++i)
    if (!p->channels[i].reserved && p->channels[i].state == 0) return i;
  return 0;
}
int32_t findByPriority(aePlayer* p) {
  // A free channel without a sound is the free strategy's; here only bound channels compete.
  int32_t best = 0, bestPri = -1;
  for (int32_t i = 1; i < p->channelCount; ++i) {
    const aeChannel& c = p->channels[i];
    if (c.reserved || !c.source || c.source->pri < 0) continue;
    if (c.source->pri >= bestPri) {
      bestPri = c.source->pri;
      best = i;
    }
  }
  return best;
}
int32_t findQuietest(aePlayer* p) {
  int32_t best = 0, lowest = 0;
  int64_t sum = 0;
  for (int32_t i = 1; i < p->channelCount; ++i) {
    const aeChannel& c = p->channels[i];
    sum += c.volume;
    if (c.reserved) continue;
    if (c.volume < lowest) {
      lowest = c.volume;
      best = i;
    }
  }
  if (best && lowest == static_cast<int32_t>(sum / p->channelCount)) return 0;
  return best;
}
int32_t findOldest(aePlayer* p) {
  int32_t best = 0;
  uint32_t oldest = 0;
  for (int32_t i = 1; i < p->channelCount; ++i) {
    const aeChannel& c = p->channels[i];
    if (c.reserved) continue;
    if (!best || c.startTime < oldest) {
      oldest = c.startTime;
      best = i;
    }
  }
  return best;
}
int32_t (*const kChannelStrategies[4])(aePlayer*) = {findFree, findByPriority, findQuietest, findOldest};

int idleInstance(const SS* ss, int32_t* out) {
  if (ss->busyCount != ss->inst) {
    for (int32_t i = 0; i < ss->inst; ++i)
      if (!(ss->busyMask & bit(i))) {
        *out = i;
        return aeOK;
      }
  }
  return aeERR_NO_IDLE;
}
int quietestInstance(const SS* ss, int32_t* out) {
  if (ss->inst < 1 || !ss->instVolumes) return aeERR_NO_QUIETER;
  int32_t best = -1, lowest = 0;
  int64_t sum = 0;
  for (int32_t i = ss->inst - 1; i >= 0; --i) {
    sum += ss->instVolumes[i];
    if (ss->reservedMask & bit(i)) continue;
    if (ss->instVolumes[i] < lowest) {
      lowest = ss->instVolumes[i];
      best = i;
    }
  }
  if (best < 0 || lowest == static_cast<int32_t>(sum / ss->inst)) return aeERR_NO_QUIETER;
  *out = best;
  return aeOK;
}
int oldestInstance(const SS* ss, int32_t* out) {
  int32_t best = -1;
  uint32_t oldest = 0;
  for (int32_t i = 0; i < ss->inst && ss->instStartTimes; ++i) {
    if (ss->reservedMask & bit(i)) continue;
    if (best < 0 || ss->instStartTimes[i] < oldest) {
      oldest = ss->instStartTimes[i];
      best = i;
    }
  }
  if (best < 0) return aeERR_NO_OLDEST;
  *out = best;
  return aeOK;
}
int (*const kInstanceStrategies[3])(const SS*, int32_t*) = {idleInstance, quietestInstance, oldestInstance};

// Marks an instance playing on a channel.
void markBusy(aeChannel* c, uint32_t now) {
  SS* ss = c->source;
  if (c->instance < 0 || c->instance >= ss->inst) return;
  if (!(ss->busyMask & bit(c->instance))) {
    ss->busyMask |= bit(c->instance);
    ++ss->busyCount;
  }
  if (ss->instChannels) ss->instChannels[c->instance] = c->handle;
  if (ss->instStartTimes) ss->instStartTimes[c->instance] = now;
}
}  // namespace

void aeSetDeviceCalls(const aeDeviceCalls* calls) { g_device = calls ? calls : &kDeviceCalls; }
const aeDeviceCalls* aeGetDeviceCalls() { return g_device; }

uint32_t aeTimeGetTime() { return g_time ? g_time() : plsysMilliseconds(); }
void aeSetTimeSource(AETIMESOURCE fn) { g_time = fn; }

int aeCreatePlayer(aePlayer** out, const char* name) {
  if (out) *out = nullptr;
  if (!name) name = "";
  // The registry registers only what is missing, so asking every time costs nothing and keeps a
  // player from binding sounds to a type whose table was dropped.
  const int r = aeRegisterDrivers();
  if (r != 0) return r;
  if (!g_registered) {
    g_registered = true;
    memset(g_players, 0, sizeof g_players);
    g_playerCount = 0;
  }
  int32_t slot = 0;
  while (slot < aeMAX_PLAYERS && g_players[slot]) ++slot;
  if (slot == aeMAX_PLAYERS) QV_FATAL("Max players exceeded");
  auto* p = static_cast<aePlayer*>(QV_GETMEM(sizeof(aePlayer), "Can't alloc mem for aePlayer"));
  memset(p, 0, sizeof *p);
  p->masterVolume = 127;
  p->slot = slot;
  g_players[slot] = p;
  if (g_playerCount < slot + 1) g_playerCount = slot + 1;

  int32_t channels = 0;
  bankset* set = nullptr;
  if (aeReadPlayerConfig(name, &channels, &set) != 0) {
    aeFreeBankset(set);
    g_players[slot] = nullptr;
    if (g_playerCount == slot + 1) --g_playerCount;
    FreeMem(p);
    return aeERR_UNAVAILABLE;
  }
  p->set = set;
  if (strcmp(name, "3d") == 0) {
    aeHWVoices v{channels, 0};
    p->hwRequest[0] = channels;
    if (g_device->GetHWVoices(&v) == 0 && v.voices != 0 && g_device->GetMode() != 0) {
      const int32_t n = v.voices < aeMAX_3D_CHANNELS ? v.voices : aeMAX_3D_CHANNELS;
      if (n != channels) channels = n + 1;
    }
    p->hwRequest[1] = v.voices;
  }
  p->channelCount = static_cast<uint16_t>(channels);
  p->channels = static_cast<aeChannel*>(
      QV_GETMEM(static_cast<uint32_t>(sizeof(aeChannel)) * p->channelCount, "No mem for player channels"));
  memset(p->channels, 0, sizeof(aeChannel) * p->channelCount);
  for (uint16_t i = 1; i < p->channelCount; ++i) p->channels[i].handle = p->channels[i].previousHandle = i;
  p->handleLimit = 0xFFFF;
  p->open = 1;
  if (out) *out = p;
  return aeOK;
}

int aeDestroyPlayer(aePlayer* p) {
  if (!p || !p->open || p->slot < 0 || p->slot >= aeMAX_PLAYERS || g_players[p->slot] != p) return 1;
  g_players[p->slot] = nullptr;
  p->open = 0;
  for (int32_t i = 1; i < p->channelCount; ++i) aeStopChannel(p, p->channels[i].handle);
  if (g_playerCount == p->slot + 1) --g_playerCount;
  aeFreeBankset(p->set);
  FreeMem(p->channels);
  FreeMem(p);
  return 0;
}

void aeDestroyAllPlayers() {
  for (int32_t i = 0; i < aeMAX_PLAYERS; ++i)
    if (g_players[i] && g_players[i]->open) aeDestroyPlayer(g_players[i]);
  aeSampleShutdown();
  aeSamp3dShutdown();
  aeMidiShutdown();
}

aePlayer* aePlayerInSlot(int32_t slot) { return slot >= 0 && slot < aeMAX_PLAYERS ? g_players[slot] : nullptr; }

int aeSetPlayerVolume(aePlayer* p, int32_t volume) {
  if (!p) return aeERR_NO_PLAYER;
  p->masterVolume = volume < 0 ? 0 : volume > 127 ? 127 : volume;
  for (int32_t i = 1; i < p->channelCount; ++i) aeSetChannelVolume(p, p->channels[i].handle, p->channels[i].volume);
  return aeOK;
}

int aeFindSSByName(aePlayer* p, const char* name, SSHandle* out) {
  if (!p) return aeERR_NO_PLAYER;
  if (!name || !p->set) return aeERR_NO_NAME;
  for (int32_t slot = 0; slot < p->set->count && slot < aeBANKS_PER_SET; ++slot) {
    bank* b = p->set->banks[slot];
    if (!b) continue;
    if (b->tree) {
      // The tree search is blind to case; the caller's string stays as it was.
      if (SS* ss = aeBankFindSS(b, name)) {
        if (out) *out = aeMakeSSHandle(static_cast<uint32_t>(slot), static_cast<uint32_t>(ss - b->sources));
        return aeOK;
      }
      continue;
    }
    for (uint32_t n = 1; n < b->size; ++n) {
      if (strcmp(b->sources[n].name, name) == 0) {
        if (out) *out = aeMakeSSHandle(static_cast<uint32_t>(slot), n);
        return aeOK;
      }
    }
  }
  return aeERR_NO_NAME;
}

SS* aeGetSS(aePlayer* p, SSHandle h) {
  const uint32_t slot = h & 0xFFFFu, number = h >> 16;
  if (!p || !p->set || slot >= static_cast<uint32_t>(p->set->count) || slot >= aeBANKS_PER_SET) return nullptr;
  bank* b = p->set->banks[slot];
  return b && number < b->size ? &b->sources[number] : nullptr;
}

int aePlayerDebugPage(aePlayer* p, int32_t) {
  if (!p) return aeERR_NO_PLAYER;
  qvDebugPrintf("%s", "ch filename freq  position pan volume use status");
  for (int32_t i = 1; i < p->channelCount; ++i) {
    aeChannel& c = p->channels[i];
    if (!c.source) continue;
    SS* ss = c.source;
    int32_t status = 0, pan = 0, freq = 0, volume = 0;
    uint32_t pos = 0;
    ss->driver->GetStatus(ss, c.instance, &status);
    ss->driver->GetPan(ss, c.instance, &pan);
    ss->driver->GetFreq(ss, c.instance, &freq);
    ss->driver->GetPos(ss, c.instance, &pos);
    ss->driver->GetVolume(ss, c.instance, &volume);
    qvDebugPrintf("%02d %8s %5d %8d %d %d %2d %d", i, ss->name, freq, static_cast<int>(pos), pan, volume, ss->busyCount,
             status);
  }
  return aeOK;
}

int aeFindChannel(aePlayer* p, uint32_t mask, uint16_t* outChannel, int32_t* outStrategy) {
  if (!p) return aeERR_NO_PLAYER;
  if (mask > 32) return aeERR_MASK;
  for (int32_t s = 0; s < 4; ++s) {
    if (!(mask & (1u << s))) continue;
    if (int32_t i = kChannelStrategies[s](p)) {
      if (outChannel) *outChannel = p->channels[i].handle;
      if (outStrategy) *outStrategy = s;
      return aeOK;
    }
  }
  return aeERR_NO_FREE_CHANNEL;
}

int aeAllocChannel(aePlayer* p, SSHandle h, uint32_t chanMask, uint32_t instMask, int32_t* outStrategy,
                   uint16_t* outChannel) {
  if (!p) return aeERR_NO_PLAYER;
  SS* ss = ssOf(p, h);
  if (int r = ss->driver->HWIsAvailable(ss)) return r;
  if (instMask > 32) return aeERR_MASK;
  int32_t instance = -1, how = -1;
  for (int32_t s = 0; s < 3 && how < 0; ++s)
    if ((instMask & (1u << s)) && kInstanceStrategies[s](ss, &instance) == aeOK) how = s;
  if (how < 0) return aeERR_NO_IDLE;

  aeChannel* c = nullptr;
  if (how > 0 && ss->instChannels && checkHandle(p, ss->instChannels[instance], &c) == aeOK) {
    aeStopChannel(p, c->handle);
  } else {
    // An idle instance, or a busy one whose channel has gone: a channel by the channel strategies.
    if (chanMask > 32) return aeERR_MASK;
    uint16_t handle = 0;
    int32_t chanHow = 0;
    if (aeFindChannel(p, chanMask & 15u, &handle, &chanHow) != aeOK) return aeERR_NO_FREE_CHANNEL;
    checkHandle(p, handle, &c);
    if (chanHow > 0 && c->state != 0) aeStopChannel(p, handle);
    how = chanHow;
  }
  c->extra = 0;
  nextGeneration(p, c);
  c->source = ss;
  c->instance = instance;
  if (outChannel) *outChannel = c->handle;
  if (outStrategy) *outStrategy = how;
  return aeOK;
}

int aePlayChannel(aePlayer* p, uint16_t h) {
  aeChannel* c = nullptr;
  if (int r = checkHandle(p, h, &c)) return r;
  if (!usable(c)) return aeOK;
  const uint32_t now = aeTimeGetTime();
  c->startTime = now;
  const int r = c->source->driver->Play(p, c->source, c->instance, c);
  // A refused play leaves the channel as it was, so it is not counted as sounding.
  if (r != 0) return r;
  ++c->source->useCount;
  markBusy(c, now);
  c->state = 3;
  return r;
}

int aeResumeChannel(aePlayer* p, uint16_t h) {
  aeChannel* c = nullptr;
  if (int r = checkHandle(p, h, &c)) return r;
  if (!usable(c)) return aeOK;
  const uint32_t now = aeTimeGetTime();
  c->startTime = now;
  const int r = c->source->driver->Start(c->source, c->instance, c);
  if (r != 0) return r;
  markBusy(c, now);
  c->state = 3;
  return r;
}

int aeStopChannel(aePlayer* p, uint16_t h) {
  aeChannel* c = nullptr;
  if (int r = checkHandle(p, h, &c)) return r;
  if (!usable(c) || c->state == 0) return aeOK;
  SS* ss = c->source;
  c->state = 0;
  const int r = ss->driver->Stop(ss, c->instance);
  if (c->instance >= 0 && c->instance < ss->inst) {
    if (ss->instChannels) ss->instChannels[c->instance] = 0;
    if (ss->busyMask & bit(c->instance)) {
      ss->busyMask &= ~bit(c->instance);
      if (ss->busyCount > 0) --ss->busyCount;
    }
    ss->reservedMask &= ~bit(c->instance);
  }
  c->reserved = 0;
  c->source = nullptr;
  return r;
}

int aeStopAllChannels(aePlayer* p) {
  if (!p) return aeERR_NO_PLAYER;
  int r = 0;
  for (int32_t i = 1; i < p->channelCount; ++i) {
    aeChannel& c = p->channels[i];
    if (c.state == 0 || !usable(&c)) continue;
    c.state = 0;
    r = c.source->driver->Stop(c.source, c.instance);
  }
  return r;
}

int aeGetChannelStatus(aePlayer* p, uint16_t h, int32_t* status) {
  if (status) *status = 0;
  aeChannel* c = nullptr;
  if (int r = checkHandle(p, h, &c)) return r;
  if (!c->source) return aeOK;
  int32_t s = 0;
  const int r = c->source->driver->GetStatus(c->source, c->instance, &s);
  if (status) *status = s;
  return r;
}

int aeChannelIsFree(aePlayer* p, uint16_t h) {
  aeChannel* c = nullptr;
  if (int r = checkHandle(p, h, &c)) return r;
  return c->source ? 0 : 1;
}

int aeReserveChannel(aePlayer* p, uint16_t h) {
  aeChannel* c = nullptr;
  if (int r = checkHandle(p, h, &c)) return r;
  c->reserved = 1;
  if (c->source && c->instance >= 0 && c->instance < c->source->inst) c->source->reservedMask |= bit(c->instance);
  return aeOK;
}

int aeClearReservations(aePlayer* p) {
  if (!p) return aeERR_NO_PLAYER;
  for (int32_t i = 1; i < p->channelCount; ++i) {
    aeChannel& c = p->channels[i];
    c.reserved = 0;
    if (c.source && c.instance >= 0 && c.instance < c.source->inst) c.source->reservedMask &= ~bit(c.instance);
  }
  return aeOK;
}

int aeSetChannelVolume(aePlayer* p, uint16_t h, int32_t volume) {
  aeChannel* c = nullptr;
  if (int r = checkHandle(p, h, &c)) return r;
  if (!usable(c)) return aeOK;
  c->volume = volume;
  SS* ss = c->source;
  if (ss->instVolumes && c->instance >= 0 && c->instance < ss->inst) ss->instVolumes[c->instance] = volume;
  int32_t v = volume;
  return ss->driver->SetVolume(ss, c->instance, &v, p->masterVolume);
}

#define AE_CHANNEL_CALL(call)                             \
  aeChannel* c = nullptr;                                 \
  if (int r = checkHandle(p, h, &c)) return r;            \
  if (!usable(c)) return aeOK;                            \
  return c->source->driver->call

int aeSetChannelFreq(aePlayer* p, uint16_t h, int32_t hz) { AE_CHANNEL_CALL(SetFreq(c->source, c->instance, hz)); }
int aeGetChannelFreq(aePlayer* p, uint16_t h, int32_t* hz) { AE_CHANNEL_CALL(GetFreq(c->source, c->instance, hz)); }
int aeSetChannelPan(aePlayer* p, uint16_t h, int32_t pan) { AE_CHANNEL_CALL(SetPan(c->source, c->instance, pan)); }
int aeSetChannelPos(aePlayer* p, uint16_t h, uint32_t bytes) {
  AE_CHANNEL_CALL(SetPos(c->source, c->instance, bytes));
}
int aeGetChannelPos(aePlayer* p, uint16_t h, uint32_t* bytes) {
  if (bytes) *bytes = 0;
  AE_CHANNEL_CALL(GetPos(c->source, c->instance, bytes));
}
int aeSetChannelTrigger(aePlayer* p, uint16_t h, int32_t trigger) {
  AE_CHANNEL_CALL(SetTrigger(c->source, c->instance, trigger));
}
int aeSetChannel3dParams(aePlayer* p, uint16_t h, const aeDs3dBuffer* block, int32_t mode) {
  AE_CHANNEL_CALL(Set3dParams(c->source, c->instance, block, mode));
}
int aeGetChannelCaps(aePlayer* p, uint16_t h, uint32_t* caps) {
  AE_CHANNEL_CALL(GetCaps(c->source, c->instance, caps));
}
#undef AE_CHANNEL_CALL

int aeSetChannelOwner(aePlayer* p, uint16_t h, void* owner) {
  aeChannel* c = nullptr;
  if (int r = checkHandle(p, h, &c)) return r;
  c->owner = owner;
  return aeOK;
}

int aeGetChannelOwner(aePlayer* p, uint16_t h, void** owner) {
  if (owner) *owner = nullptr;
  aeChannel* c = nullptr;
  if (int r = checkHandle(p, h, &c)) return r;
  if (owner) *owner = c->owner;
  return aeOK;
}

int aeNextChannelHandle(aePlayer* p, uint16_t* h) {
  if (!p || !h || p->channelCount == 0) return aeERR_NO_PLAYER;
  aeChannel* c = &p->channels[*h % p->channelCount];
  nextGeneration(p, c);
  *h = c->handle;
  return aeOK;
}

int aeSetChannelSS(aePlayer* p, uint16_t h, SSHandle sh) {
  if (!p || p->channelCount == 0) return aeERR_NO_PLAYER;
  p->channels[h % p->channelCount].source = ssOf(p, sh);
  return aeOK;
}

int aeSetChannelInstance(aePlayer* p, uint16_t h, int32_t instance) {
  if (!p || p->channelCount == 0) return aeERR_NO_PLAYER;
  p->channels[h % p->channelCount].instance = instance;
  return aeOK;
}

int aeGetInstanceChannel(aePlayer* p, SSHandle h, int32_t instance, uint16_t* out) {
  if (!p) return aeERR_NO_PLAYER;
  SS* ss = ssOf(p, h);
  if (out) *out = ss->instChannels && instance >= 0 && instance < ss->inst ? ss->instChannels[instance] : 0;
  return aeOK;
}

int aeFindIdleInstance(aePlayer* p, SSHandle h, int32_t* out) {
  if (!p) return aeERR_NO_PLAYER;
  return idleInstance(ssOf(p, h), out);
}
int aeFindQuietestInstance(aePlayer* p, SSHandle h, int32_t* out) {
  if (!p) return aeERR_NO_PLAYER;
  return quietestInstance(ssOf(p, h), out);
}
int aeFindOldestInstance(aePlayer* p, SSHandle h, int32_t* out) {
  if (!p) return aeERR_NO_PLAYER;
  return oldestInstance(ssOf(p, h), out);
}

int aeGetSSRecordedFreq(aePlayer* p, SSHandle h, uint32_t* hz) {
  if (!p) return aeERR_NO_PLAYER;
  SS* ss = ssOf(p, h);
  if (ss->driver->HWIsAvailable(ss) != 0) {
    if (hz) *hz = 0;
    return aeOK;
  }
  return ss->driver->GetRecordedFreq(ss, hz);
}
int aeGetSSDuration(aePlayer* p, SSHandle h, uint32_t* ms) {
  if (!p) return aeERR_NO_PLAYER;
  SS* ss = ssOf(p, h);
  return ss->driver->GetDuration(ss, ms);
}
int aeGetSSBytesPerSec(aePlayer* p, SSHandle h, uint32_t* bytes) {
  if (!p) return aeERR_NO_PLAYER;
  SS* ss = ssOf(p, h);
  return ss->driver->GetBytesPerSec(ss, bytes);
}
int aeGetSSSize(aePlayer* p, SSHandle h, uint32_t* bytes) {
  if (!p) return aeERR_NO_PLAYER;
  SS* ss = ssOf(p, h);
  return ss->driver->GetSize(ss, bytes);
}
int aeIncSSFrameUse(aePlayer* p, SSHandle h) {
  if (!p) return aeERR_NO_PLAYER;
  SS* ss = ssOf(p, h);
  return ss->driver->IncFrameUseCount(ss);
}
int aeSetSSFrameUse(aePlayer* p, SSHandle h, int32_t count) {
  if (!p) return aeERR_NO_PLAYER;
  SS* ss = ssOf(p, h);
  return ss->driver->SetFrameUseCount(ss, count);
}
int aeCheckSSFrameUse(aePlayer* p, SSHandle h) {
  if (!p) return aeERR_NO_PLAYER;
  SS* ss = ssOf(p, h);
  int32_t used = 0;
  if (int r = ss->driver->GetFrameUseCount(ss, &used)) return r;
  return used >= ss->inst ? aeERR_FRAME_USED : aeOK;
}
