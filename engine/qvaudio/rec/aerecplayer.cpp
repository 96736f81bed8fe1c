// The recording audio double's players, their channels and instances, and the sound calls.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

#include "engine/qvaudio/rec/aerec_int.h"
#include "engine/qvcore/qvfatal.h"
#include "platform/sys/plsys.h"

using namespace aerec;

namespace aerec {

// A handle is the channel's index plus a multiple of 16, so the remainder gives the index. Channel
// 3 goes through 3, 19, 35 and so on; once it has moved to 35, 19 answers aeERR_STALE. On failure
// the index is left untouched.
int channelIndex(aePlayer* p, uint16_t h, int* index) {
  if (!isOpen(p)) return aeERR_NO_PLAYER;
  if (h == 0) return aeERR_NO_CHANNEL;
  const int i = h % kChannels;
  // Multiples of 16 would mean channel 0, which is refused even if the handle matches.
  if (i == 0 || recOf(p)->channels[i].handle != h) return aeERR_STALE;
  *index = i;
  return aeOK;
}

}  // namespace aerec

// ---- Players.
int aeCreatePlayer(aePlayer** out, const char* name) {
  logCall("aeCreatePlayer", "%s", name ? name : "null");
  if (!out) return aeERR_NO_PLAYER;
  *out = nullptr;
  State& s = st();
  // The caller's pointer is already null here, which aeCreateEngine and other callers can rely on.
  if (!s.available) return aeERR_UNAVAILABLE;
  for (int32_t slot = 0; slot < aeMAX_PLAYERS; ++slot) {
    if (s.players[slot]) continue;
    auto rp = std::make_unique<RecPlayer>();
    memset(static_cast<void*>(rp->channels), 0, sizeof rp->channels);
    memset(rp->rec, 0, sizeof rp->rec);
    // Each handle starts as its own index, the base that later steps of 16 preserve.
    for (uint16_t i = 0; i < kChannels; ++i) rp->channels[i].handle = i;
    rp->name = name ? name : "";
    // The record is reset before its fields are filled in; doing it later would wipe the channel
    // pointer and the slot.
    rp->p = aePlayer{};
    // This points into the heap object itself, which stays put when the unique_ptr moves into the
    // slot.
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
  // Running out of slots is fatal, unlike a missing device, which returns a code.
  QV_FATAL("%s", "aeCreatePlayer - no free player slot");
}

int aeDestroyPlayer(aePlayer* player) {
  logCall("aeDestroyPlayer", "%s", pname(player));
  if (!isOpen(player)) return 1;
  // This frees the record with its channels, so the player pointer and all its handles end here.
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
  // The log keeps the value as asked and the player the clamped one: 200 is logged as 200 and
  // stored as 127.
  player->masterVolume = volume < 0 ? 0 : volume > 127 ? 127 : volume;
  return aeOK;
}

int aeFindSSByName(aePlayer* player, const char* name, SSHandle* out) {
  logCall("aeFindSSByName", "%s %s", pname(player), name ? name : "null");
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  if (!name || !*name) return aeERR_NO_NAME;
  SSHandle h = findSound(name);
  // By default an unknown name becomes a sound on the spot, even when the caller passes no place
  // for the handle. With only declared sounds allowed, it falls through to aeERR_NO_NAME.
  if (!h && !st().onlyDeclared) h = addSound(name, kDefaultHz, kDefaultMs);
  if (!h) return aeERR_NO_NAME;
  if (out) *out = h;
  return aeOK;
}

SS* aeGetSS(aePlayer* player, SSHandle h) {
  // A closed player or an unknown handle gives null here, where the other sound calls are fatal on
  // the handle.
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
  // The channel mask has four bits and the instance mask three. Of these only bit 8 of the channel
  // mask affects the choice below.
  if (chanMask > 0xF || instMask > 0x7) return aeERR_MASK;
  // The sound is checked before any channel is touched.
  Sound& snd = mustSound(h);
  RecPlayer* rp = recOf(player);
  int pick = 0;
  // The lowest channel that is not playing wins. A channel becomes busy only at aePlayChannel, so
  // allocating again before playing picks the same one and makes the first handle stale.
  for (int i = 1; i < kChannels && !pick; ++i)
    if (!rp->rec[i].playing) pick = i;
  int32_t strategy = 0;
  if (!pick) {
    // Bit 8 permits taking over a playing channel; without it a full player refuses.
    if (!(chanMask & 8)) return aeERR_NO_FREE_CHANNEL;
    pick = 1;
    // The strict comparison leaves ties with the lowest channel. With start times 50, 20 and 20 on
    // channels 1 to 3, and later ones on the rest, channel 2 is taken.
    for (int i = 2; i < kChannels; ++i)
      if (rp->channels[i].startTime < rp->channels[pick].startTime) pick = i;
    // Callers can tell a takeover (3) from a channel that was not playing (0).
    strategy = 3;
  }
  aeChannel& c = rp->channels[pick];
  c.previousHandle = c.handle;
  // Adding 16 makes old handles stale while the index stays the same. The 16-bit wrap keeps it
  // too: for channel 3, 65523 + 16 becomes 3.
  c.handle = static_cast<uint16_t>(c.handle + kChannels);
  if (c.handle == 0) c.handle = static_cast<uint16_t>(pick);
  c.source = &snd.ss;
  c.state = 0;
  // The record starts silent, with volume and trigger at 0; aePlayChannel must follow to mark it
  // as playing.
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
    // Free here means that no sound was ever attached, a stricter test than aeAllocChannel's. The
    // channel is only reported, not claimed, and its handle does not change.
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
  // aeAllocChannel compares this time when it has to take over the oldest channel.
  c.startTime = aeTimeGetTime();
  return aeOK;
}
int aeResumeChannel(aePlayer* player, uint16_t channel) {
  AEREC_CHANNEL("aeResumeChannel", "");
  // The start time is left alone, so a resumed channel keeps its age when a takeover is decided.
  rc.playing = 1;
  c.state = 3;
  return aeOK;
}
int aeStopChannel(aePlayer* player, uint16_t channel) {
  AEREC_CHANNEL("aeStopChannel", "");
  // The handle and the sound stay valid, so the channel can be played again, but aeAllocChannel
  // may now hand it out.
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
  // The state is 3 after a play or resume and 0 after a stop or a new allocation; it does not
  // change when the sound's duration runs out.
  if (status) *status = c.state;
  return aeOK;
}
int aeChannelIsFree(aePlayer* player, uint16_t channel) {
  AEREC_CHANNEL("aeChannelIsFree", "");
  // This tests the attached sound, not playback, so a stopped channel still answers 0. A bad
  // handle returns its result code through the same int.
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
  // Both copies are set because tests read the second one through aerecChannel.
  c.volume = rc.volume = volume;
  return aeOK;
}
int aeSetChannelFreq(aePlayer* player, uint16_t channel, int32_t hz) {
  AEREC_CHANNEL("aeSetChannelFreq", " %d", hz);
  // The rate is kept only to be read back by aeGetChannelFreq. It is 0 until first set and
  // outlives a new allocation of the channel.
  c.extra = hz;
  return aeOK;
}
int aeGetChannelFreq(aePlayer* player, uint16_t channel, int32_t* hz) {
  AEREC_CHANNEL("aeGetChannelFreq", "");
  if (hz) *hz = c.extra;
  return aeOK;
}
int aeSetChannelPan(aePlayer* player, uint16_t channel, int32_t pan) {
  // The value is only logged; nothing is stored to read back.
  AEREC_CHANNEL("aeSetChannelPan", " %d", pan);
  return aeOK;
}
int aeSetChannelPos(aePlayer* player, uint16_t channel, uint32_t bytes) {
  AEREC_CHANNEL("aeSetChannelPos", " %u", static_cast<unsigned>(bytes));
  return aeOK;
}
int aeGetChannelPos(aePlayer* player, uint16_t channel, uint32_t* bytes) {
  AEREC_CHANNEL("aeGetChannelPos", "");
  // Nothing is played, so the position reads as 0 even after aeSetChannelPos.
  if (bytes) *bytes = 0;
  return aeOK;
}
int aeSetChannelTrigger(aePlayer* player, uint16_t channel, int32_t trigger) {
  AEREC_CHANNEL("aeSetChannelTrigger", " %d", trigger);
  rc.trigger = trigger;
  return aeOK;
}
int aeSetChannel3dParams(aePlayer* player, uint16_t channel, const aeDs3dBuffer* block, int32_t mode) {
  // A null block is logged as mode -1, whatever mode was passed.
  AEREC_CHANNEL("aeSetChannel3dParams", " %d", block ? mode : -1);
  return aeOK;
}
int aeGetChannelCaps(aePlayer* player, uint16_t channel, uint32_t* caps) {
  AEREC_CHANNEL("aeGetChannelCaps", "");
  if (caps) *caps = 0;
  return aeOK;
}
int aeSetChannelOwner(aePlayer* player, uint16_t channel, void* owner) {
  // Only whether an owner is set goes into the log, since an address would differ between runs.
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
  // The channel keeps its sound and state and only its handle moves on, for example from 19 to 35.
  // The caller gets the new one, and any other copy of the old handle goes stale.
  c.previousHandle = c.handle;
  c.handle = static_cast<uint16_t>(c.handle + kChannels);
  if (c.handle == 0) c.handle = static_cast<uint16_t>(i);
  *channel = c.handle;
  return aeOK;
}
int aeSetChannelSS(aePlayer* player, uint16_t channel, SSHandle h) {
  AEREC_CHANNEL("aeSetChannelSS", " %u", static_cast<unsigned>(h));
  // A stale channel has returned before this point; an unknown sound is fatal before either field
  // changes. Both fields must name the same sound, because aeGetInstanceChannel searches by the
  // recorded handle.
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
  // Called only for its check: an unknown sound is fatal rather than simply not found.
  mustSound(h);
  RecPlayer* rp = recOf(player);
  for (int i = 1; i < kChannels; ++i) {
    // The lowest channel with this sound and instance number is returned, playing or not. Instance
    // numbers start at 0 and survive a new allocation, so they count as set by the last
    // aeSetChannelInstance.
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
  // Every known sound answers instance 0, whatever its channels are doing; the quietest and oldest
  // searches answer the same.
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
  // The handle is looked up only when there is somewhere to write, so a null pointer skips the
  // fatal check.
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
  // Two bytes per sample: 22050 Hz gives 44100 bytes a second.
  if (bytes) *bytes = mustSound(h).hz * 2;
  return aeOK;
}
int aeGetSSSize(aePlayer* player, SSHandle h, uint32_t* bytes) {
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  const Sound& snd = mustSound(h);
  // The product is taken in 64 bits because at 22050 Hz it would pass 32 bits beyond about 97
  // seconds. The default sound gives 22050 * 2 * 1000 / 1000 = 44100 bytes.
  if (bytes) *bytes = static_cast<uint32_t>(static_cast<uint64_t>(snd.hz) * 2 * snd.ms / 1000);
  return aeOK;
}
int aeIncSSFrameUse(aePlayer* player, SSHandle h) {
  if (!isOpen(player)) return aeERR_NO_PLAYER;
  // The count only grows here; aeSetSSFrameUse is the way to put it back.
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
  // The limit itself counts as used up: with inst at 2, counts 0 and 1 pass and 2 answers
  // aeERR_FRAME_USED. The check does not count a use, so callers add theirs with aeIncSSFrameUse.
  return ss.frameUseCount >= ss.inst ? aeERR_FRAME_USED : aeOK;
}
