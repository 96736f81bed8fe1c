// The recording audio double's emitter engine: engines, emitters and their frame update, logged as
// the engine's calls are made, with the one-shot ends the real engine would report.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

#include "engine/qvaudio/aeemitparam.h"
#include "engine/qvaudio/aeenvnames.h"
#include "engine/qvaudio/rec/aerec_int.h"
#include "engine/qvcore/qvfatal.h"
#include "platform/sys/plsys.h"

using namespace aerec;

namespace {

// ---- Emitters.
bool live(const aeEngine* en) { return en && en->active; }
// Gate for calls that do nothing on a silent engine: null, inactive and sound-off engines all fail
// it. Calls that manage records, such as creating and destroying emitters, ask only for live().
bool on(const aeEngine* en) { return live(en) && en->soundOn; }
// Ids are reused after a free, so the same "e3" in a log can stand for different emitters at
// different times.
std::string eid(const emitter* e) { return e ? "e" + std::to_string(e->id) : std::string("null"); }

// Clears the game's variable through e->owner and returns the id for reuse. It must run once per
// live record: a second run would put the id in freeIds twice, and two later emitters would share
// one record.
void freeRecord(emitter* e) {
  State& s = st();
  e->list = aeFREE;
  if (e->owner) *e->owner = nullptr;
  e->owner = nullptr;
  s.owners[static_cast<size_t>(e->id)] = nullptr;
  s.freeIds.push_back(e->id);
}

// The callback runs first, while the record is still whole, and may itself destroy the emitter;
// the list test then keeps the record from being freed twice.
void endOneShot(aeEngine* en, emitter* e) {
  if (e->endCallback) e->endCallback(e, e->callbackUser);
  if (e->list == aeFREE) return;  // the callback destroyed it
  aeEmitterEnded(en, e);
}

}  // namespace

// ---- The engine.
int aeCreateEngine(aeEngine** out, const char* playerName, const aeEngineCreate* create) {
  // The player made below logs its own aeCreatePlayer entry right after this one.
  logCall("aeCreateEngine", "%s %s", playerName ? playerName : "null", create ? "create" : "defaults");
  if (!out) return 1;
  auto en = std::make_unique<aeEngine>();
  en->baseEnvironment = en->overrideEnvironment = -1;
  en->doppler = 4.0;
  en->minDistanceScale = en->maxDistance = 100.0f;
  en->panDistanceSq = 10;
  // A missing, zero or negative capacity falls back to 128.
  en->capacity = create && create->capacity > 0 ? create->capacity : 128;
  *out = en.get();
  const int r = aeCreatePlayer(&en->player, playerName);
  // No device is not a failure: the engine is kept and 0 is returned, but active stays unset, so
  // the live() and on() tests turn later calls away.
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
  // The state is logged before teardown because the engine object is gone by the end of the call.
  logCall("aeDestroyEngine", "%s", engine ? (engine->active ? "active" : "inactive") : "null");
  if (!engine) return 1;
  const int wasActive = engine->active;
  if (wasActive) {
    // Emitters go while the engine is still active, since aeDestroyAllEmitters returns early on an
    // inactive one.
    aeDestroyAllEmitters(engine);
    aeDestroyPlayer(engine->player);
  }
  auto& v = st().engines;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].get() == engine) {
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  // An inactive engine is freed as well, yet answers 1 just as null does.
  return wasActive ? 0 : 1;
}

int aeGetPlayer(aeEngine* engine, aePlayer** out) {
  if (!live(engine)) return 1;
  if (out) *out = engine->player;
  return 0;
}

// This works on an inactive engine too. While the flag is 0, aeUpdate ends no one-shots, though it
// still moves the frame clock.
void aeEnableSound(aeEngine* engine, uint8_t flag) {
  logCall("aeEnableSound", "%u", static_cast<unsigned>(flag));
  if (engine) engine->soundOn = flag;
}
int aeIsSoundEnabled(const aeEngine* engine) { return engine ? engine->soundOn : 0; }
int aeIsEngineActive(const aeEngine* engine) { return engine ? engine->active : 0; }

int aeEmitterIsPlaying(const aeEngine* engine, const emitter* e) {
  // The range test below relies on the order of the list constants from aePLAY to aeWAITING.
  if (!on(engine) || !e) return 0;
  return e->list >= aePLAY && e->list <= aeWAITING ? 1 : 0;
}

emitter* aeCreateEmitter(aeEngine* engine, emitter** var) {
  if (!live(engine) || !var) {
    logCall("aeCreateEmitter", "%s", "none");
    return nullptr;
  }
  // The variable must be null on entry; overwriting it would lose the pointer to an emitter still
  // in the pool.
  if (*var) QV_FATAL("Possible emitter leak");
  State& s = st();
  emitter* e = nullptr;
  // The id freed last is reused first: after freeing 3 and then 5, the next emitter gets 5 and the
  // one after it 3.
  if (!s.freeIds.empty()) {
    e = s.emitters[static_cast<size_t>(s.freeIds.back())].get();
    s.freeIds.pop_back();
  } else {
    // Both vectors grow together, so one id indexes the record and its engine.
    s.emitters.push_back(std::make_unique<emitter>());
    s.owners.push_back(nullptr);
    e = s.emitters.back().get();
    e->id = static_cast<int32_t>(s.emitters.size() - 1);
  }
  // The id is saved because clearing the record wipes it, and it must go on matching the pool
  // index.
  const int32_t id = e->id;
  *e = emitter{};
  e->id = id;
  e->list = aeACTIVE;
  aeStartEmitterRecord(e, var);
  s.owners[static_cast<size_t>(id)] = engine;
  ++engine->emitterCount;
  *var = e;
  // Logged last, unlike in most calls, because the id is known only now.
  logCall("aeCreateEmitter", "%s", eid(e).c_str());
  return e;
}

void aeDestroyEmitter(aeEngine* engine, emitter** var) {
  logCall("aeDestroyEmitter", "%s", var ? eid(*var).c_str() : "none");
  if (!live(engine) || !var) return;
  emitter* e = *var;
  // A record already freed is skipped, so its id is not returned twice; the variable is cleared
  // either way.
  if (e && e->list != aeFREE) aeFreeEmitter(engine, e);
  *var = nullptr;
}

void aeDestroyAllEmitters(aeEngine* engine) {
  logCall("aeDestroyAllEmitters", "%s", "");
  if (!live(engine)) return;
  State& s = st();
  // The pool is shared by every engine, so the owner test keeps other engines' emitters alive. No
  // end callbacks run here.
  for (size_t i = 0; i < s.emitters.size(); ++i)
    if (s.owners[i] == engine && s.emitters[i]->list != aeFREE) aeFreeEmitter(engine, s.emitters[i].get());
}

void aeSetEmitterSound(aeEngine* engine, emitter* e, SSHandle h) {
  logCall("aeSetEmitterSound", "%s %u", eid(e).c_str(), static_cast<unsigned>(h));
  if (!on(engine) || !e) return;
  // The upper 16 bits identify the sound, so 0x00020000 and 0x00020005 count as the same one and
  // change nothing.
  if ((h >> 16) == (e->sound >> 16)) return;
  e->sound = h;
  // A handle that names no sound is still stored, but the old duration stays until aePlayEmitter
  // sets it again.
  if (const Sound* snd = soundOf(h)) e->duration = static_cast<int32_t>(snd->ms);
}

void aeSetEmitterParam(aeEngine* engine, emitter* e, int32_t id, int32_t value) {
  aeSetEmitterParam(engine, e, id, static_cast<intptr_t>(value));
}
void aeSetEmitterParam(aeEngine* engine, emitter* e, int32_t id, const void* value) {
  aeSetEmitterParam(engine, e, id, reinterpret_cast<intptr_t>(value));
}
// Both other overloads end here, so each call is logged once whichever one the game used. Logging
// comes before the on() test, so pointers are read even for a silent engine.
void aeSetEmitterParam(aeEngine* engine, emitter* e, int32_t id, intptr_t value) {
  const int32_t v = static_cast<int32_t>(value);
  // Pointer parameters are logged by what they point at, never by address.
  char what[160];
  switch (id) {
    case 1:
    case 7:
      if (value) {
        // The pointer must lead to at least four floats.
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
  aeApplyEmitterParam(e, id, value);
}

void aeSetEmitterRolloff(aeEngine* engine, emitter* e, float rolloff) {
  logCall("aeSetEmitterRolloff", "%s %.9g", eid(e).c_str(), static_cast<double>(rolloff));
  if (on(engine) && e) e->rolloff = rolloff;
}

void aeSetEmitterFreq(aeEngine* engine, emitter* e, int32_t hz) {
  logCall("aeSetEmitterFreq", "%s %d", eid(e).c_str(), hz);
  if (!live(engine) || !e) return;
  // The gap between frequency and baseFrequency is kept: with 22151 over 22051, setting 11025
  // gives a base of 11026 and a frequency of 11126.
  const int32_t base = hz + 1;
  e->frequency = e->frequency - e->baseFrequency + base;
  e->baseFrequency = base;
}

void aeSetEmitterEndCallback(aeEngine* engine, emitter* e, AEEMITTEREND fn, void* user) {
  logCall("aeSetEmitterEndCallback", "%s %s", eid(e).c_str(), fn ? "set" : "null");
  if (!live(engine) || !e) return;
  // Only aeUpdate's timed end calls it; stopping or destroying the emitter does not.
  e->endCallback = fn;
  e->callbackUser = user;
}

void aePlayEmitter(aeEngine* engine, emitter* e) {
  logCall("aePlayEmitter", "%s", eid(e).c_str());
  if (!on(engine) || !e || e->list == aeFREE) return;
  e->playPosition = 0;
  e->elapsed = 0;
  e->startTime = aeTimeGetTime();
  // One-shots go to aeWAITING, the list aeUpdate checks for ends; loops go to aePLAY and run until
  // stopped or destroyed.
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
  // A stopped emitter keeps its record even with aeEF_AUTOFREE. A free one must stay free, since
  // its id is already waiting for reuse.
  if (e->list != aeFREE) e->list = aeACTIVE;
}

void aePauseAll(aeEngine* engine) {
  logCall("aePauseAll", "%s", "");
  // The start times of emitters are not shifted, so a one-shot whose time runs out during the
  // pause ends at the first update after resuming.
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
  // A factor of zero is ignored here, whereas the distance and rolloff setters are fatal on it.
  if (on(engine) && factor != 0.0) engine->doppler = factor;
}

// A frame: one-shot sounds whose time has run end (their callback, then freed or kept).
void aeUpdate(aeEngine* engine, const DVEC3* listener) {
  if (listener)
    logCall("aeUpdate", "%.17g %.17g %.17g", listener->x, listener->y, listener->z);
  else
    logCall("aeUpdate", "%s", "null");
  State& s = st();
  // The clock moves before the early return, so silent and paused engines advance it too. It is
  // shared: two engines updated once each with a step of 16 move it by 32.
  s.frameClock += s.frameClockStep;
  if (!on(engine) || engine->paused) return;
  ++engine->updates;
  const uint32_t now = aeTimeGetTime();
  // The size is read again on each pass and records are reached by index, because an end callback
  // may create emitters and grow the pool.
  for (size_t i = 0; i < s.emitters.size(); ++i) {
    emitter* e = s.emitters[i].get();
    if (s.owners[i] != engine || e->list != aeWAITING) continue;
    // Unsigned subtraction survives clock wrap: from 0xFFFFFFF0 to 0x10 is 32 ms. With a 16 ms
    // step, a 1000 ms sound ends on the 63rd update, at 1008.
    if (now - e->startTime >= static_cast<uint32_t>(e->duration)) endOneShot(engine, e);
  }
}

void aeSetEnvironment(aeEngine* engine, int32_t environment) {
  logCall("aeSetEnvironment", "%d", environment);
  if (!on(engine)) return;
  // While an override is set the new base is dropped, not remembered for later.
  if (environment == engine->baseEnvironment || engine->overrideEnvironment != -1) return;
  engine->baseEnvironment = environment;
}
void aeSetEnvironmentOverride(aeEngine* engine, const aeEnvOverride* record) {
  // The extra zero byte ends a name that fills the whole field without a terminator.
  char name[sizeof record->name + 1] = {};
  if (record) memcpy(name, record->name, sizeof record->name);
  logCall("aeSetEnvironmentOverride", "%s", record ? name : "null");
  if (!on(engine)) return;
  const int32_t n = record ? aeEnvironmentNumber(name) : -2;
  // Null and any name with a negative number both clear the override.
  engine->overrideEnvironment = n >= 0 ? n : -1;
}
void aeResetEnvironment(aeEngine* engine) {
  logCall("aeResetEnvironment", "%s", "");
  if (on(engine)) engine->baseEnvironment = aeENV_DEFAULT;
}

int32_t aeEnvironmentNumber(const char* name) { return aeEnvironmentNumberOf(name); }
const char* aeEnvironmentName(int32_t environment) { return aeEnvironmentNameOf(environment); }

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
// The caller must have checked that the emitter is not free; the count and the id list would both
// go wrong on a second call.
void aeFreeEmitter(aeEngine* engine, emitter* e) {
  freeRecord(e);
  --engine->emitterCount;
}
// With aeEF_AUTOFREE the record is freed and the game's variable cleared; otherwise the emitter
// returns to aeACTIVE and can be played again.
void aeEmitterEnded(aeEngine* engine, emitter* e) {
  if (e->flags & aeEF_AUTOFREE)
    aeFreeEmitter(engine, e);
  else
    e->list = aeACTIVE;
}
