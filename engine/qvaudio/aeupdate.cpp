// The audio engine's frame update: delays, virtual play, audibility and sorting, handing out the
// player's channels, and volume, Doppler, pan and 3-D parameters on every channel it keeps.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <numbers>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aeengine.h"
#include "engine/qvaudio/aeengine_int.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvgrph/qvdebug.h"

namespace {
AEORIENTATION g_orientation = nullptr;

enum { kPlay = 0, kResume = 1, kNone = 2 };
constexpr int kPlayRefused = 704;  // the driver could not start the sound: it plays on virtually

bool oneShot(const emitter* e) { return e->trigger != 1; }

// round(v) saturated to 32 bits: squared distances of far emitters exceed them.
int32_t roundSat(double v) {
  if (!(v < 2147483647.0)) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::lround(v));
}

double sqDistance(const aeEngine* en, const emitter* e) {
  double x, y, z;
  if (e->flags & aeEF_WORLD) {
    x = en->listenerPrecise.x - e->worldPosition.x;
    y = en->listenerPrecise.y - e->worldPosition.y;
    z = en->listenerPrecise.z - e->worldPosition.z;
  } else {
    x = static_cast<double>(en->listener.x - e->position.x);
    y = static_cast<double>(en->listener.y - e->position.y);
    z = static_cast<double>(en->listener.z - e->position.z);
  }
  return x * x + y * y + z * z;
}

VEC3 turn(const float v[3], const MAT34& m) {
  return {v[0] * m.x.x + v[1] * m.y.x + v[2] * m.z.x, v[0] * m.x.y + v[1] * m.y.y + v[2] * m.z.y,
          v[0] * m.x.z + v[1] * m.y.z + v[2] * m.z.z};
}

// Where the emitter is this update, and which way it faces.
void updatePosition(aeEngine* en, emitter* e) {
  if (e->flags & aeEF_WORLD) return;
  // The flag is tested before the frame is read, so a missing frame is the same fatal.
  if (!(e->flags & aeEF_FRAME) || !e->frame) QV_FATAL("Can't get emitter position %d", e->id);
  if (!e->frame->parent) QV_FATAL("emitter attached to world ?");
  const MAT34& m = e->frame->world;
  const VEC3 off = turn(e->offset, m);
  e->position = {m.t.x + off.x, m.t.y + off.y, m.t.z + off.z};
  if (en->listenerRelative) {
    e->position.x += en->listener.x;
    e->position.y += en->listener.y;
    e->position.z += en->listener.z;
  }
  if (e->hasDirection) e->worldDirection = turn(e->direction, m);
}

double facingCosine(const aeEngine* en, emitter* e) {
  double x = static_cast<double>(en->listener.x - e->position.x);
  double y = static_cast<double>(en->listener.y - e->position.y);
  double z = static_cast<double>(en->listener.z - e->position.z);
  const double len = std::sqrt(x * x + y * y + z * z);
  if (len == 0.0) return e->facing = 0.0;
  x /= len, y /= len, z /= len;
  e->facing = x * e->worldDirection.x + y * e->worldDirection.y + z * e->worldDirection.z;
  return e->facing;
}

int32_t volumeOf(const emitter* e) {
  const int32_t v = -roundSat(std::sqrt(static_cast<double>(e->attenuation)));
  return v < 0 ? v : 0;
}

// Where a sound that plays without a channel has got to by now.
void virtualPosition(emitter* e) {
  const int64_t elapsed = static_cast<int32_t>(aeTimeGetTime() - e->startTime);
  e->elapsed = static_cast<int32_t>(elapsed);
  int64_t t = elapsed - e->duration;
  if (t < 0) t = elapsed < 0 ? 0 : elapsed;
  e->playPosition = e->size ? static_cast<uint32_t>(static_cast<uint64_t>(t) * e->bytesPerSec / 1000u % e->size) : 0;
}

const MAT34& orientation(aeEngine* en) {
  const MAT34* m = g_orientation ? g_orientation() : nullptr;
  en->orientation = m ? m : qvMtxGetIdentity();
  return *en->orientation;
}

void computePan(aeEngine* en, emitter* e) {
  if (e->squaredDistance < en->panDistanceSq) {
    e->pan = 0;
    return;
  }
  double vx, vy, vz;
  if (e->flags & aeEF_WORLD) {
    vx = e->worldPosition.x - en->listenerPrecise.x;
    vy = e->worldPosition.y - en->listenerPrecise.y;
    vz = e->worldPosition.z - en->listenerPrecise.z;
  } else {
    vx = static_cast<double>(e->position.x - en->listener.x);
    vy = static_cast<double>(e->position.y - en->listener.y);
    vz = static_cast<double>(e->position.z - en->listener.z);
  }
  const MAT34& m = *en->orientation;
  double x = vx * m.x.x + vy * m.x.y + vz * m.x.z;
  double z = vx * m.z.x + vy * m.z.y + vz * m.z.z;
  if ((e->flags & aeEF_WORLD) && std::fabs(x) < 75.0 && std::fabs(z) < 75.0) {
    e->pan = 0;
    e->params.mode = 2;
    return;
  }
  const double len = std::sqrt(x * x + z * z);
  if (len > 0.0) x /= len, z /= len;
  int32_t pan = roundSat(std::atan2(x, std::fabs(z)) * (2.0 / std::numbers::pi) * 5000.0);
  e->pan = pan < -10000 ? -10000 : pan > 10000 ? 10000 : pan;
  e->params.mode = 0;
}

void must(int r) {
  if (r != 0) QV_FATAL("%d\n", r);
}

// Volume, then the 3-D block or the pan, as the channel's capabilities ask.
void applyPlacement(aeEngine* en, emitter* e) {
  aePlayer* p = en->player;
  must(aeSetChannelVolume(p, e->channel, volumeOf(e)));
  uint32_t caps = 0;
  must(aeGetChannelCaps(p, e->channel, &caps));
  if (caps & 0x80) {
    aeDs3dBuffer& b = e->params;
    if (e->flags & aeEF_WORLD)
      b.position = {static_cast<float>(e->worldPosition.x), static_cast<float>(e->worldPosition.y),
                    static_cast<float>(e->worldPosition.z)};
    else
      b.position = e->position;
    b.coneOrientation = {0.0f, 0.0f, e->worldDirection.z};
    b.maxDistance = en->maxDistance;
    if (e->rolloff > 1.0f) b.minDistance = en->minDistanceScale / e->rolloff;
    if (b.minDistance < 1.0f) b.minDistance = 1.0f;
    must(aeSetChannel3dParams(p, e->channel, &b, e->applyMode));
  } else {
    must(aeSetChannelPan(p, e->channel, e->pan));
  }
}

void startChannel(aeEngine* en, emitter* e) {
  aePlayer* p = en->player;
  aeSetChannelOwner(p, e->channel, e);
  aeSetChannelPos(p, e->channel, e->playPosition);
  must(aeSetChannelTrigger(p, e->channel, e->trigger));
  e->frequency = e->baseFrequency;
  must(aeSetChannelFreq(p, e->channel, e->baseFrequency));
  computePan(en, e);
  applyPlacement(en, e);
}

// The Doppler-shifted frequency: the change of squared distance per second, limited to 5000 Hz.
int32_t dopplerFrequency(const aeEngine* en, const emitter* e) {
  if ((e->flags & aeEF_NO_DOPPLER) || en->frameSeconds == 0.0) return e->baseFrequency;
  const double s = (static_cast<double>(e->squaredDistance) - e->prevSquaredDistance) * 0.01 / en->frameSeconds *
                   en->doppler;
  if (s == 0.0) return e->baseFrequency;
  const double shift = std::fabs(s) < 5000.0 ? s : (s > 0.0 ? 5000.0 : -5000.0);
  const int32_t f = roundSat(e->baseFrequency - shift);
  return f != 0 ? f : e->baseFrequency;
}

void refreshChannel(aeEngine* en, emitter* e) {
  e->frequency = dopplerFrequency(en, e);
  must(aeSetChannelFreq(en->player, e->channel, e->frequency));
  computePan(en, e);
  applyPlacement(en, e);
}

// Finds a channel for an emitter: kPlay, kResume (a looping sound keeps its instance sounding) or kNone.
int acquireChannel(aeEngine* en, emitter* e) {
  aePlayer* p = en->player;
  const SSHandle h = e->sound;
  if (aeCheckSSFrameUse(p, h) != 0) return kNone;
  int32_t inst = -1;
  const bool idle = aeFindIdleInstance(p, h, &inst) == 0;
  if (!idle && aeFindOldestInstance(p, h, &inst) != 0 && aeFindQuietestInstance(p, h, &inst) != 0) return kNone;
  SS* ss = aeGetSS(p, h);
  uint16_t handle = 0;
  int result = kPlay;
  if (!idle) {
    handle = ss->instChannels ? ss->instChannels[inst] : 0;
    void* owner = nullptr;
    const int r = aeGetChannelOwner(p, handle, &owner);
    if (r != 0) QV_FATAL("Error finding channel from inst %d %d", inst, handle);
    if (!owner)
      QV_FATAL("ch : %d  inst %d em->id %d res %d how %d ssd %d", handle, inst, e->id, r, 1,
               static_cast<int>(h >> 16));
    auto* o = static_cast<emitter*>(owner);
    if (o != e) {
      aeGetChannelPos(p, handle, &o->playPosition);
      // The owner keeps its old handle, which the new generation below makes stale.
      if (o->list == aePLAYING) aeListMove(&en->lists, aePLAYING, aeTIMER, o, 0);
    }
    if (e->trigger == 1) {
      result = kResume;
    } else {
      must(aeStopChannel(p, handle));
      if (e->list != aeTIMER) e->playPosition = 0;
    }
  } else {
    int32_t how = 0;
    if (aeFindChannel(p, 15, &handle, &how) != 0) return kNone;
    void* owner = nullptr;
    aeGetChannelOwner(p, handle, &owner);
    if (owner && owner != e) {
      auto* o = static_cast<emitter*>(owner);
      aeGetChannelPos(p, handle, &o->playPosition);
      virtualPosition(o);
      aeEmitterChangeList(en, o, aeTIMER, 1);
    }
    // Whatever still sounds on it (a channel without an owner, or one the owner lost track of).
    aeStopChannel(p, handle);
    aeSetChannelOwner(p, handle, nullptr);
  }
  aeNextChannelHandle(p, &handle);
  // A looping take-over keeps the instance sounding: its record follows the channel's new handle.
  if (result == kResume && ss->instChannels) ss->instChannels[inst] = handle;
  aeSetChannelSS(p, handle, h);
  aeSetChannelInstance(p, handle, inst);
  e->channel = handle;
  return result;
}

// Runs f on each emitter of a list by id, so that an end callback may create emitters (the block
// may move) or destroy some; the pass stops when the next emitter has left the list.
template <class F>
void eachOn(aeEngine* en, int32_t list, F f) {
  emitter* e = en->lists.lists[list].head;
  while (e) {
    const int32_t nextId = e->next ? e->next->id : -1;
    f(e->id);
    if (nextId < 0) return;
    e = &en->lists.block[nextId];
    if (e->list != list) return;
  }
}

void ended(aeEngine* en, int32_t id, int32_t list) {
  emitter* e = &en->lists.block[id];
  if (e->endCallback) {
    e->endCallback(e, e->callbackUser);
    e = &en->lists.block[id];
    if (e->list != list) return;  // the callback took care of it
  }
  aeEmitterEnded(en, e);
}

void audible(aeEngine* en, emitter* e) {
  updatePosition(en, e);
  const double d2 = sqDistance(en, e);
  if (d2 > en->cullDistanceSq) {
    aeEmitterChangeList(en, e, aeTIMER, 0);
    return;
  }
  e->prevSquaredDistance = e->squaredDistance;
  e->squaredDistance = roundSat(d2);
  double a;
  const double vol = e->volume;
  if (e->flags & aeEF_FIXED_VOLUME) {
    a = vol * vol;
  } else {
    double f = 0.0;
    if (e->hasDirection) {
      const double c = facingCosine(en, e) * e->directivity;
      f = c < 0.0 ? -(c * c) : c * c;
    }
    a = e->rolloff * (d2 / en->squaredDistanceFactor + vol * vol - f);
  }
  // A listener in front of a strongly directed sound would otherwise get a negative attenuation.
  if (!(a > 0.0)) a = 0.0;
  e->attenuation = static_cast<float>(a);
  if (a >= aeCULL_ATTENUATION) {
    aeEmitterChangeList(en, e, aeTIMER, 0);
    return;
  }
  SS* ss = aeGetSS(en->player, e->sound);
  e->sortKey = (ss ? ss->pri : 100) * a;
  aeSortNode* node = static_cast<aeSortNode*>(en->lists.sortNodes) + e->id;
  node->key = e->sortKey;
  node->e = e;
  if (!avlInsert(&en->sortTree, &node->node, &node->key, nullptr)) QV_FATAL("Cannot add %d to tree", e->id);
  ++en->sortNodeCount;
}
}  // namespace

void aeSetOrientationSource(AEORIENTATION fn) { g_orientation = fn; }

void aeUpdate(aeEngine* en, const DVEC3* listener) {
  if (!en || !en->active || !en->soundOn) return;
  aePlayer* p = en->player;
  // The clock.
  en->frameCount = 0;
  en->frameList[0] = nullptr;
  en->clock[1] = en->clock[0];
  en->clock[0] = aeTimeGetTime();
  en->clock[2] = en->clock[0];
  en->frameMs = en->clock[0] - en->clock[1];
  en->frameSeconds = en->frameMs * 0.001;
  if (en->updates++ == 0) return;

  // The listener.
  const MAT34& m = orientation(en);
  if (listener) {
    en->listenerPrecise = *listener;
    en->listener = {static_cast<float>(listener->x), static_cast<float>(listener->y), static_cast<float>(listener->z)};
  }

  // One-shots waiting for their sound to arrive.
  eachOn(en, aeWAITING, [en](int32_t id) {
    emitter* e = &en->lists.block[id];
    if (e->squaredDistance != 1) {
      e->elapsed = roundSat(std::sqrt(sqDistance(en, e)) * en->delayFactor);
      e->squaredDistance = 1;
    }
    e->elapsed -= static_cast<int32_t>(en->frameMs);
    if (e->elapsed <= 0) {
      aeListMove(&en->lists, aeWAITING, aeTIMER, e, 1);
      e->startTime = en->clock[0];
      e->elapsed = 0;
      e->playPosition = 0;
    }
  });

  // One-shots whose channel has finished.
  eachOn(en, aePLAYING, [en, p](int32_t id) {
    emitter* e = &en->lists.block[id];
    if (e->trigger != 0) return;
    int32_t status = 0;
    if (aeGetChannelStatus(p, e->channel, &status) != 0 || status == 3 || status == 4) return;
    ended(en, id, aePLAYING);
  });

  // Virtual one-shots that have run their length.
  const uint32_t now = aeTimeGetTime();
  eachOn(en, aeTIMER, [en, now](int32_t id) {
    emitter* e = &en->lists.block[id];
    e->elapsed = static_cast<int32_t>(now - e->startTime);
    if (oneShot(e) && e->elapsed >= e->duration) ended(en, id, aeTIMER);
  });

  // Virtual play runs on with the update's clock; positions in 64 bits, as a long sound at a
  // high rate passes 2^32 byte-milliseconds within a minute.
  eachOn(en, aeTIMER, [en](int32_t id) {
    emitter* e = &en->lists.block[id];
    int64_t elapsed = static_cast<int32_t>(en->clock[0] - e->startTime);
    if (elapsed < 0) elapsed = 0;
    e->elapsed = static_cast<int32_t>(elapsed);
    const uint64_t bps = e->bytesPerSec;
    if (elapsed < e->duration && e->playPosition < e->size) {
      const uint64_t pos = bps * static_cast<uint64_t>(elapsed) / 1000u;
      if (pos >= e->size) {
        if (oneShot(e)) {
          aeEmitterEnded(en, e);
          return;
        }
        e->playPosition = static_cast<uint32_t>(pos % e->size);
      } else {
        e->playPosition = static_cast<uint32_t>(pos);
      }
    } else if (oneShot(e)) {
      aeEmitterEnded(en, e);
    } else {
      const uint64_t t = static_cast<uint64_t>(elapsed - e->duration > 0 ? elapsed - e->duration : 0);
      e->playPosition = e->size ? static_cast<uint32_t>(t * bps / 1000u % e->size) : 0;
      aeListMove(&en->lists, aeTIMER, aePLAYING, e, 1);
    }
  });

  // Paused: the clocks ran, nothing is heard.
  if (en->paused) {
    en->clock[3] = aeTimeGetTime();
    return;
  }

  // Audibility and sorting. Emitters culled into aeTIMER land before its first element, so the
  // aeTIMER pass starts where the list started and sees none twice.
  emitter* timerStart = en->lists.lists[aeTIMER].head;
  for (int32_t list : {aePLAY, aePLAYING}) {
    for (emitter* e = en->lists.lists[list].head; e;) {
      emitter* next = e->next;
      audible(en, e);
      e = next;
    }
  }
  for (emitter* e = timerStart; e;) {
    emitter* next = e->next;
    audible(en, e);
    e = next;
  }

  // The best get the channels: one fewer than the player has, 32 at most.
  aeClearReservations(p);
  int32_t limit = p->channelCount - 1;
  if (limit > aeMAX_FRAME_EMITTERS) limit = aeMAX_FRAME_EMITTERS;
  avlNode* n = avlFirst(en->sortTree.root);
  for (; n && en->frameCount < limit; n = avlNext(n)) {
    emitter* e = reinterpret_cast<aeSortNode*>(n)->e;
    en->frameList[en->frameCount++] = e;
    aeSetSSFrameUse(p, e->sound, 0);
  }
  en->frameList[en->frameCount] = nullptr;

  // Channels for the frame list.
  const float up[3] = {m.y.x, m.y.y, m.y.z};
  for (int32_t i = 0; i < en->frameCount; ++i) {
    emitter* e = en->frameList[i];
    if (e->list == aeFREE) continue;
    const int free = aeChannelIsFree(p, e->channel);
    if (free == 0) {
      refreshChannel(en, e);
      aeIncSSFrameUse(p, e->sound);
      aeReserveChannel(p, e->channel);
      continue;
    }
    if (free == 1) continue;
    e->channel = 0;
    const int how = acquireChannel(en, e);
    if (how == kNone) {
      if (oneShot(e) && (e->flags & aeEF_AUTOFREE)) {
        aeFreeEmitter(en, e);
      } else {
        virtualPosition(e);
        aeEmitterChangeList(en, e, aeTIMER, 1);
      }
      continue;
    }
    startChannel(en, e);
    const int r = how == kPlay ? aePlayChannel(p, e->channel) : aeResumeChannel(p, e->channel);
    if (r == 0) {
      aeListMove(&en->lists, e->list, aePLAYING, e, 0);
      aeReserveChannel(p, e->channel);
    } else if (r == kPlayRefused) {
      virtualPosition(e);
      aeEmitterChangeList(en, e, aeTIMER, 1);
    }
    aeIncSSFrameUse(p, e->sound);
  }

  // The listener step.
  const float pos[3] = {en->listener.x, en->listener.y, en->listener.z};
  const float front[3] = {m.z.x, m.z.y, m.z.z};
  aeGetDeviceCalls()->UpdateListener(pos, front, up);

  // The rest play on virtually.
  for (; n; n = avlNext(n)) {
    emitter* e = reinterpret_cast<aeSortNode*>(n)->e;
    aeSetSSFrameUse(p, e->sound, 0);
    if (e->list == aeFREE) continue;
    virtualPosition(e);
    aeEmitterChangeList(en, e, aeTIMER, 1);
  }

  // The update is over: the tree is empty for the next.
  en->clock[3] = aeTimeGetTime();
  avlInit(&en->sortTree, en->sortTree.compare, AVL_DUPLICATES);
  en->sortNodeCount = 0;
}

void aeEngineDebugPage(aeEngine* en, double frameTime) {
  if (!en || !en->active) return;
  aePlayerDebugPage(en->player, en->debugPage);
  const double rate = en->frameSeconds > 0.0 ? 1.0 / en->frameSeconds : 0.0;
  en->fps = (en->fps * 499.0 + rate) * 0.002;
  qvDebugPrintf("EAX %s", aeEnvironmentName(en->baseEnvironment));
  qvDebugPrintf("fps: %.0f", en->fps);
  qvDebugPrintf("campos  : %8f %8f %8f", en->listener.x, en->listener.y, en->listener.z);
  qvDebugPrintf("distance factor  : %f", en->squaredDistanceFactor);
  qvDebugPrintf("max distance factor  : %f", en->maxDistance);
  qvDebugPrintf("global roll off : %f", en->minDistanceScale);
  qvDebugPrintf("MAX %4d  CURRENT %4d", en->lists.capacity, en->emitterCount);
  qvDebugPrintf("TIME %f %f %f", (en->clock[3] - en->clock[2]) * 0.001, en->frameSeconds, frameTime);
  const struct {
    int32_t list;
    const char* name;
  } lists[] = {{aePLAYING, "aePLAYING"}, {aeWAITING, "aeWAITING"}};
  for (const auto& l : lists) {
    int32_t count = 0;
    for (emitter* e = en->lists.lists[l.list].head; e; e = e->next) ++count;
    qvDebugPrintf("%s %d", l.name, count);
    int32_t shown = 0;
    for (emitter* e = en->lists.lists[l.list].head; e && shown < 16; e = e->next) {
      if (e->attenuation >= 49000000.0f) continue;
      ++shown;
      SS* ss = aeGetSS(en->player, e->sound);
      qvDebugPrintf("%02d %8s %12d %12d %d %d (%f %f %f)", e->id, ss ? ss->name : "", e->frequency, e->volume, e->elapsed,
               e->duration, en->listener.x - e->position.x, en->listener.y - e->position.y,
               en->listener.z - e->position.z);
    }
  }
  for (int32_t i = 0; i < en->frameCount; ++i) {
    emitter* e = en->frameList[i];
    SS* ss = aeGetSS(en->player, e->sound);
    qvDebugPrintf("%d %s %f", e->id, ss ? ss->name : "", e->sortKey);
  }
  en->frameCount = 0;
  en->frameList[0] = nullptr;
}
