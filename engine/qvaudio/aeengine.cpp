// The audio engine: creation on a player, the emitters' life, their parameters, sound on and
// off, pause, and the EAX environments. The per-frame update is in aeupdate.cpp.
#include "engine/qvaudio/aeengine.h"

#include <cstring>
#include <initializer_list>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aeemitparam.h"
#include "engine/qvaudio/aeenvnames.h"
#include "engine/qvaudio/aeengine_int.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvdebug.h"

namespace {
// The two guards differ on purpose. live asks only for a created player, so emitters can still be
// created and destroyed while sound is off. on also needs the sound flag, and gates playing,
// parameters, pause and environments.
bool live(const aeEngine* en) { return en && en->active; }
bool on(const aeEngine* en) { return live(en) && en->soundOn; }

// The cast back from avlNode works only while the node sits at the start of aeSortNode.
int compareKeys(const void* key, const avlNode* node) {
  const double a = *static_cast<const double*>(key), b = reinterpret_cast<const aeSortNode*>(node)->key;
  return a < b ? -1 : a > b ? 1 : 0;
}

// The engine's pool hands channel owners over when its block moves.
void setChannelOwner(void* player, uint16_t channel, emitter* owner) {
  aeSetChannelOwner(static_cast<aePlayer*>(player), channel, owner);
}

void switchEnvironment(int32_t environment) { aeGetDeviceCalls()->SetEnvironment(environment); }

void resetParams(aeEngine* en, emitter* e) {
  aeDs3dBuffer& b = e->params;
  memset(&b, 0, sizeof b);
  // The size is set after the memset, which would wipe it; DirectSound reads the size field to
  // recognise the structure.
  b.size = sizeof(aeDs3dBuffer);
  // Two full 360 degree cones make the source equally loud in every direction.
  b.insideConeAngle = b.outsideConeAngle = 360;
  b.coneOrientation = {0.0f, 0.0f, 1.0f};
  b.minDistance = 1.0f;
  // A higher rolloff shortens the range: an engine limit of 100 with rolloff 4 gives 25. Rolloff 0
  // takes the engine limit unchanged, which avoids a division by zero.
  b.maxDistance = e->rolloff != 0.0f ? en->maxDistance / e->rolloff : en->maxDistance;
  b.mode = 0;
}

// A sound-reading call that must succeed once an emitter plays.
void must(int r) {
  if (r != 0) QV_FATAL("%d\n", r);
}
}  // namespace

int32_t aeEnvironmentNumber(const char* name) { return aeEnvironmentNumberOf(name); }
const char* aeEnvironmentName(int32_t environment) { return aeEnvironmentNameOf(environment); }

// Leaves the emitter on its list, unlike aeEmitterChangeList. A missing or stale channel counts as
// already ended; any other error is fatal.
void aeEndChannel(aeEngine* en, emitter* e) {
  const int r = aeStopChannel(en->player, e->channel);
  if (r == 0)
    aeSetChannelOwner(en->player, e->channel, nullptr);
  else if (r != aeERR_NO_CHANNEL && r != aeERR_STALE)
    QV_FATAL("Unhandled error code in aeEndChannel");
  e->channel = 0;
}

// Moves the emitter first, then stops and disowns its channel, so no emitter keeps a channel
// across a list change made here. Returns 0 if there was no channel or it was stopped, otherwise
// the missing or stale code from the status query.
int aeEmitterChangeList(aeEngine* en, emitter* e, int32_t list, int atTail) {
  aeListMove(&en->lists, e->list, list, e, atTail);
  int r = 0;
  if (e->channel) {
    int32_t status = 0;
    r = aeGetChannelStatus(en->player, e->channel, &status);
    if (r == 0) {
      const int s = aeStopChannel(en->player, e->channel);
      if (s != 0) QV_FATAL("%d\n", s);
      aeSetChannelOwner(en->player, e->channel, nullptr);
    } else if (r != aeERR_NO_CHANNEL && r != aeERR_STALE) {
      QV_FATAL("Unhandled error code in aeEmitterChangeList");
    }
    e->channel = 0;
  }
  return r;
}

void aeFreeEmitter(aeEngine* en, emitter* e) {
  aeEmitterChangeList(en, e, aeFREE, 0);
  // Clears the creator's variable through the address kept at creation, so that variable must stay
  // in place for as long as the emitter lives.
  if (e->owner) *e->owner = nullptr;
  e->owner = nullptr;
  --en->emitterCount;
}

// Parameter 11 sets the autofree flag. An emitter without it goes back to aeACTIVE, keeping its
// record and its owner, so it can be played again.
void aeEmitterEnded(aeEngine* en, emitter* e) {
  if (e->flags & aeEF_AUTOFREE)
    aeFreeEmitter(en, e);
  else
    aeEmitterChangeList(en, e, aeACTIVE, 0);
}

namespace {
// The engine's page of the debug overlay.
void debugPage(int, uintptr_t engine) { aeEngineDebugPage(reinterpret_cast<aeEngine*>(engine), qvGetFrameTime()); }
}  // namespace

// Returns 1 only for a null out. An unavailable player still gives 0 and an inactive engine, which
// the caller has to destroy like any other.
int aeCreateEngine(aeEngine** out, const char* playerName, const aeEngineCreate* create) {
  if (!out) return 1;
  *out = nullptr;
  if (create) aeSetLoadProgressCallback(create->progress, create->progressUser);
  auto* en = static_cast<aeEngine*>(QV_GETMEM(sizeof(aeEngine), "Out of memory"));
  // Zeroing also leaves soundOn at 0, so a new engine ignores play requests until aeEnableSound is
  // called.
  memset(static_cast<void*>(en), 0, sizeof *en);
  // -1 stands for no environment set, in both fields.
  en->baseEnvironment = en->overrideEnvironment = -1;
  en->doppler = 4.0;
  en->distanceDelay = 1;
  en->minDistanceScale = en->maxDistance = 100.0f;
  en->panDistanceSq = 10;
  en->fps = 4.0;
  *out = en;

  const int r = aeCreatePlayer(&en->player, playerName);
  if (r == aeERR_UNAVAILABLE) return 0;  // no sound: the engine stays inactive and silent
  if (r != 0) QV_FATAL("Can't create %s player", playerName ? playerName : "");

  en->listenerBlock.size = sizeof(aeDs3dListener);
  if (create) {
    en->listenerBlock.distanceFactor = create->distanceFactor;
    en->listenerBlock.rolloffFactor = create->rolloff;
    en->squaredDistanceFactor = create->distanceFactor * create->distanceFactor;
    // Kept squared so that it can be compared with squared distances without a root: 50 is stored
    // as 2500.
    en->cullDistanceSq = create->cullDistance * create->cullDistance;
    en->capacity = create->capacity;
    en->speedOfSound = create->speedOfSound;
    en->listenerRelative = create->listenerRelative;
  } else {
    en->listenerBlock.distanceFactor = 100.0f;
    en->listenerBlock.rolloffFactor = 1.0f;
    en->squaredDistanceFactor = 100.0f;
    // The largest finite float, in effect no cull limit.
    en->cullDistanceSq = 3.4028234663852886e38;
    en->capacity = 128;
    en->speedOfSound = 1000.0f;
  }
  // Without this floor, a negative capacity would turn into a huge unsigned size in the allocation
  // below.
  if (en->capacity < 1) en->capacity = 1;
  en->lists.sortNodeSize = sizeof(aeSortNode);
  en->lists.sortNodes = QV_GETMEM(static_cast<uint32_t>(sizeof(aeSortNode)) * static_cast<uint32_t>(en->capacity), "Out of memory");
  avlInit(&en->sortTree, compareKeys, AVL_DUPLICATES);
  // A speed of 0 would make every delay infinite; such a record has no delay instead.
  en->delayFactor = en->speedOfSound != 0.0f ? 1.0f / (en->speedOfSound * 31.0f) : 0.0f;
  aeGetDeviceCalls()->SetListenerParams(&en->listenerBlock);
  if (en->baseEnvironment != aeENV_DEFAULT) {
    switchEnvironment(aeENV_DEFAULT);
    en->baseEnvironment = aeENV_DEFAULT;
  }
  aeListInit(&en->lists, en->capacity);
  en->lists.setChannelOwner = setChannelOwner;
  en->lists.player = en->player;
  en->debugPage = qvDebugAddCallback(&debugPage, reinterpret_cast<uintptr_t>(en));
  // Set last, so the guards refuse the engine until its lists, player and listener are ready.
  en->active = 1;
  return 0;
}

// The order matters. The debug page goes first because it holds the engine pointer, and emitters
// go while active is still set and the player exists, since ending their channels needs both. An
// inactive engine returns 1 but is freed as well.
int aeDestroyEngine(aeEngine* en) {
  if (!en) return 1;
  if (!en->active) {
    FreeMem(en);  // an engine without a player holds nothing else
    return 1;
  }
  qvDebugRemoveCallback(en->debugPage);
  aeDestroyAllEmitters(en);
  FreeMem(en->lists.sortNodes);
  en->lists.sortNodes = nullptr;
  aeDestroyPlayer(en->player);
  aeListFree(&en->lists);
  en->active = 0;
  FreeMem(en);
  return 0;
}

int aeGetPlayer(aeEngine* en, aePlayer** out) {
  if (!live(en)) return 1;
  if (out) *out = en->player;
  return 0;
}

void aeEnableSound(aeEngine* en, uint8_t flag) {
  if (!en) return;
  // An engine without a player only keeps the flag.
  if (en->active && en->player && en->soundOn && !flag) {
    aePlayer* p = en->player;
    // The channels forget their owners too: an owner destroyed while sound is off would otherwise
    // stay on its channel, and the next emitter in its record would be taken for it.
    for (int32_t i = 1; i < p->channelCount; ++i) {
      aeStopChannel(p, p->channels[i].handle);
      aeSetChannelOwner(p, p->channels[i].handle, nullptr);
    }
    // Emitters already on aePLAY keep their place and only forget their channel.
    for (emitter* e = en->lists.lists[aePLAY].head; e; e = e->next) e->channel = 0;
    // Each move takes the head off aePLAYING, which ends the loop. The emitters stay queued on
    // aePLAY instead of being lost while sound is off.
    while (emitter* e = en->lists.lists[aePLAYING].head) {
      e->channel = 0;
      aeListMove(&en->lists, aePLAYING, aePLAY, e, 0);
    }
  }
  en->soundOn = flag;
}

int aeIsSoundEnabled(const aeEngine* en) { return en ? en->soundOn : 0; }
int aeIsEngineActive(const aeEngine* en) { return en ? en->active : 0; }

int aeEmitterIsPlaying(const aeEngine* en, const emitter* e) {
  if (!on(en) || !e) return 0;
  // Relies on the numeric order of the list constants. Emitters still waiting to start count too,
  // so 1 does not mean that the emitter is audible.
  return e->list >= aePLAY && e->list <= aeWAITING ? 1 : 0;
}

emitter* aeCreateEmitter(aeEngine* en, emitter** var) {
  if (!live(en) || !var) return nullptr;
  // The variable must hold null beforehand; overwriting a pointer would lose the emitter it names.
  if (*var) QV_FATAL("Possible emitter leak");
  emitter* e = aeListTake(&en->lists);
  aeStartEmitterRecord(e, var);
  // Has to follow aeStartEmitterRecord, because it reads the rolloff set there.
  resetParams(en, e);
  ++en->emitterCount;
  *var = e;
  return e;
}

void aeDestroyEmitter(aeEngine* en, emitter** var) {
  if (!live(en) || !var) return;
  emitter* e = *var;
  // A record already on aeFREE is skipped, otherwise emitterCount would drop twice for one
  // emitter.
  if (e && e->list != aeFREE) {
    aeEndChannel(en, e);
    aeFreeEmitter(en, e);
  }
  *var = nullptr;
}

void aeDestroyAllEmitters(aeEngine* en) {
  if (!live(en)) return;
  // Relies on aeFREE being numbered below aeACTIVE: freeing moves records to aeFREE, so a loop
  // over that list would never empty it.
  for (int32_t list = aeACTIVE; list < aeLIST_COUNT; ++list) {
    while (emitter* e = en->lists.lists[list].head) {
      if (e->owner)
        aeDestroyEmitter(en, e->owner);
      else {
        aeEndChannel(en, e);
        aeFreeEmitter(en, e);
      }
    }
  }
}

void aeSetEmitterSound(aeEngine* en, emitter* e, SSHandle h) {
  if (!on(en) || !e) return;
  // Only the upper 16 bits are compared, so 0x00050002 does not replace 0x00050001.
  if ((h >> 16) == (e->sound >> 16)) return;  // the same number in any bank counts as the same sound
  e->sound = h;
  uint32_t duration = 0, size = 0, bps = 0;
  if (aeGetSSDuration(en->player, h, &duration) != 0) return;
  if (aeGetSSSize(en->player, h, &size) != 0) return;
  if (aeGetSSBytesPerSec(en->player, h, &bps) != 0) return;
  e->duration = static_cast<int32_t>(duration);
  e->size = size;
  e->bytesPerSec = bps;
  e->playPosition = 0;
  // The list change also drops the channel that still carries the previous sound.
  if (e->channel && aeChannelIsFree(en->player, e->channel) <= 1 && e->list != aeFREE)
    aeEmitterChangeList(en, e, aePLAY, 0);
}

void aeSetEmitterParam(aeEngine* en, emitter* e, int32_t id, int32_t value) {
  aeSetEmitterParam(en, e, id, static_cast<intptr_t>(value));
}

void aeSetEmitterParam(aeEngine* en, emitter* e, int32_t id, const void* value) {
  aeSetEmitterParam(en, e, id, reinterpret_cast<intptr_t>(value));
}

void aeSetEmitterParam(aeEngine* en, emitter* e, int32_t id, intptr_t value) {
  if (!on(en) || !e) return;
  // Offsets, directions and positions are copied from the pointer, but parameter 13 keeps the
  // frame pointer itself, so that frame must outlive its use by the emitter.
  aeApplyEmitterParam(e, id, value);
  if (id == 0) aeSetChannelTrigger(en->player, e->channel, static_cast<int32_t>(value));
}

// Takes fractions and stores 0 as given, whereas parameter 4 takes whole numbers and turns 0 into
// 1.
void aeSetEmitterRolloff(aeEngine* en, emitter* e, float rolloff) {
  if (!on(en) || !e) return;
  e->rolloff = rolloff;
}

void aeSetEmitterFreq(aeEngine* en, emitter* e, int32_t hz) {
  if (!live(en) || !e) return;
  const int32_t base = hz + 1;
  // Keeps the emitter's offset from its base. With frequency 23050 on base 22050, setting 44100 Hz
  // makes the base 44101 and the frequency 45101.
  e->frequency = e->frequency - e->baseFrequency + base;
  e->baseFrequency = base;
  if (e->channel) aeSetChannelFreq(en->player, e->channel, e->frequency);
}

void aeSetEmitterEndCallback(aeEngine* en, emitter* e, AEEMITTEREND fn, void* user) {
  if (!live(en) || !e) return;
  e->endCallback = fn;
  e->callbackUser = user;
}

void aePlayEmitter(aeEngine* en, emitter* e) {
  if (!on(en) || !e || e->list == aeFREE) return;
  e->playPosition = 0;
  e->elapsed = 0;
  e->squaredDistance = e->prevSquaredDistance = 0;
  e->startTime = aeTimeGetTime();
  if (e->channel && aeChannelIsFree(en->player, e->channel) <= 1) aeEndChannel(en, e);
  // With the channel cleared here, the list change below only moves the emitter.
  e->channel = 0;
  // Trigger 1 goes straight to aePLAY; other values go to aeWAITING first.
  aeEmitterChangeList(en, e, e->trigger != 1 ? aeWAITING : aePLAY, 0);
  uint32_t rate = 0, duration = 0, bps = 0, size = 0;
  // A sound that cannot be read is fatal from here on, so a valid one must be set before playing.
  must(aeGetSSRecordedFreq(en->player, e->sound, &rate));
  const int32_t base = static_cast<int32_t>(rate) + 1;
  e->frequency = e->frequency - e->baseFrequency + base;
  e->baseFrequency = base;
  must(aeGetSSDuration(en->player, e->sound, &duration));
  must(aeGetSSBytesPerSec(en->player, e->sound, &bps));
  must(aeGetSSSize(en->player, e->sound, &size));
  e->duration = static_cast<int32_t>(duration);
  e->bytesPerSec = bps;
  e->size = size;
  // Recomputes the range from the current rolloff, so a rolloff set before this call takes effect
  // here.
  resetParams(en, e);
}

void aeStopEmitter(aeEngine* en, emitter* e) {
  if (!on(en) || !e) return;
  if (e->list == aePLAY || e->list == aePLAYING) aeEndChannel(en, e);
  e->channel = 0;
  if (e->list != aeFREE) aeEmitterChangeList(en, e, aeACTIVE, 0);
}

// Channels are ended, not suspended, and their emitters are parked on aeTIMER. Those on aeWAITING
// are not touched.
void aePauseAll(aeEngine* en) {
  if (!on(en)) return;
  for (int32_t list : {aePLAY, aePLAYING}) {
    while (emitter* e = en->lists.lists[list].head) {
      aeEndChannel(en, e);
      aeListMove(&en->lists, list, aeTIMER, e, 0);
    }
  }
  en->paused = 1;
}

void aeResumeAll(aeEngine* en) {
  if (!on(en)) return;
  // Only the flag changes; parked emitters are not moved back here.
  en->paused = 0;
}

void aeSetPanDistance(aeEngine* en, int32_t d) {
  if (!on(en)) return;
  // The square must fit 32 bits, so d may be at most 46340 either way; the sign is lost.
  en->panDistanceSq = d * d;
}

void aeSetMaxDistance(aeEngine* en, float d) {
  if (!on(en)) return;
  if (d == 0.0f) QV_FATAL("max dist == 0.0f");
  // Emitters keep the range they have until their parameters are next reset.
  en->maxDistance = d;
}

void aeSetGlobalRolloff(aeEngine* en, float scale) {
  if (!on(en)) return;
  if (scale == 0.0f) QV_FATAL("global rolloff == 0.0f");
  en->minDistanceScale = scale;
}

void aeSetDopplerFactor(aeEngine* en, double factor) {
  // Zero is ignored here, while a zero distance or rolloff scale is fatal.
  if (!on(en) || factor == 0.0) return;
  en->doppler = factor;
}

void aeSetEnvironment(aeEngine* en, int32_t environment) {
  if (!on(en)) return;
  // A request made during an override is dropped, not remembered, so clearing the override brings
  // back the base from before it.
  if (environment == en->baseEnvironment || en->overrideEnvironment != -1) return;
  switchEnvironment(environment);
  en->baseEnvironment = environment;
}

void aeSetEnvironmentOverride(aeEngine* en, const aeEnvOverride* record) {
  if (!on(en)) return;
  // Starts negative so that a null record clears the override.
  int32_t n = -2;
  if (record) {
    // One byte longer than the field, which may fill its whole width without a terminator.
    char name[sizeof record->name + 1];
    memcpy(name, record->name, sizeof record->name);
    name[sizeof record->name] = 0;
    n = aeEnvironmentNumber(name);
  }
  // "NULL" names no environment, so it clears the override like an unknown name.
  if (n >= 0) {
    en->overrideEnvironment = n;
    switchEnvironment(n);
    return;
  }
  en->overrideEnvironment = -1;
  if (en->baseEnvironment != -1) switchEnvironment(en->baseEnvironment);
}

void aeResetEnvironment(aeEngine* en) {
  if (!on(en)) return;
  // The device is called only when the base really changes.
  if (en->baseEnvironment != aeENV_DEFAULT) {
    switchEnvironment(aeENV_DEFAULT);
    en->baseEnvironment = aeENV_DEFAULT;
  }
}
