// Wheel effect struts: after each physics step every strut of a car looks up the ground under it
// and lays tyre tracks, throws debris and plays the surface's sound, lingering for PERSIST.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/qvaudio/ae.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvscene/qvscene.h"
#include "game/gamefx/gamefx.h"
#include "game/terrain/terrain.h"
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/gsfmodel/gsfmodel.h"

namespace {

// Wheel positions are scaled by this before use: a strut at 0.35 lies 35 units from the origin of
// the car's frame.
constexpr float kMetresToWorld = 100.0f;
// At or below this forward or backward speed a strut that isn't skidding throws no debris and
// makes no sound; tracks don't depend on it.
constexpr float kStillSpeed = 3.0f;

// The emitter may stay null, as it does with the default silent table; the caller then holds no
// sound and tries again on its next update.
void gameStart(emitter** out, uint32_t sound, CRD* frame, const float* offset) {
  FXGameSound().loopEmitter(out, sound, 80, 10.0f, 0, 1, offset);
  if (!*out) return;
  aeEngine* engine = FXGameSound().audioEngine();
  aeSetEmitterParam(engine, *out, 13, static_cast<const void*>(frame));
  aePlayEmitter(engine, *out);
}
void gameSetFreq(emitter* e, int hz) { aeSetEmitterFreq(FXGameSound().audioEngine(), e, hz); }
void gameDestroy(emitter** e) { aeDestroyEmitter(FXGameSound().audioEngine(), e); }
int gameRand() { return FXGameSound().soundRand(); }

const FXSTRUTSOUND kGameSound{gameStart, gameSetFreq, gameDestroy, gameRand};
// Strut sounds go through this table. The default entries ask FXGameSound() on each call, so a
// game table installed later still takes effect.
FXSTRUTSOUND g_sound = kGameSound;

bool isWheel(const FXSTRUT* r) { return r->strut && r->strut->wheel; }
// Gives -1 for a strut without a wheel definition, so the result must not be used as an array
// index unchecked.
int modelIndex(const FXSTRUT* r) {
  return r->strut && r->strut->def && r->strut->def->wheel ? r->strut->def->wheel->modelIndex : -1;
}
bool skidding(const FXSTRUT* r) {
  const GSWHEEL* w = r->strut ? r->strut->wheel : nullptr;
  return w && (w->skid || w->slip || w->slide);
}

void destroySound(FXSTRUT* r) {
  if (r->sound) g_sound.destroy(&r->sound);
  r->sound = nullptr;
}

// The effect's end clears the record's hold on it; the record is alive whenever it runs, because
// a record always stops its instance before it goes.
void debrisEnded(void* arg) {
  auto* r = static_cast<FXSTRUT*>(arg);
  r->debris = nullptr;
  r->debrisInst = nullptr;
}

void stopDebris(FXSTRUT* r) {
  // The record lets go of the instance before the stop, so it holds no stale pointer should
  // debrisEnded run during that call.
  EFFECTINST* inst = r->debrisInst;
  r->debris = nullptr;
  r->debrisInst = nullptr;
  if (inst) fxStopEffect(inst);
}

// Gives the point in the car's frame, not the world: debris and sound use it as an offset, and
// UpdateFXStruts transforms it for the tracks. The strut must not be null.
void strutPoint(const FXSTRUT* r, VEC3* out) {
  const VEC3& p = r->strut->wheelPos;
  *out = VEC3{p.x * kMetresToWorld, p.y * kMetresToWorld, p.z * kMetresToWorld};
}

// Ends, starts or extends the strut's one strip. P and V are in world space when the car has a
// frame.
void LayFXTrack(FXSTRUT* r, FXCARSTATE* car, int id, const VEC3* P, const VEC3* V, bool skid) {
  if (id < 0 || !r->current) {
    EndTrack(r->track);
    r->track = nullptr;
    return;
  }
  TERRAINDEF* def = r->current;
  int alpha = 255;
  // For a while after leaving a surface, the old surface's material is laid instead of the new
  // one's, growing fainter.
  if (r->persisted && r->persistTimer > 0.0f) {
    def = r->persisted;
    // The fade is quadratic: with a factor of 0.25, a timer of 2 gives 255 and a timer of 1 gives
    // 63.75, rounded to 64. Zero times an infinite factor is not a number, which fails the
    // comparison below and so also ends at 255.
    float a = r->persistTimer * r->persistTimer * def->persistFactor * 255.0f;
    // A PERSIST so short that its square underflows makes the factor infinite: full alpha.
    alpha = a < 255.0f ? static_cast<int>(std::rint(a)) : 255;
  }
  // Dropping the strip when contact is lost makes the next contact start a new one instead of
  // bridging the gap.
  if (!r->strut->touching || !def->trackMaterial) {
    EndTrack(r->track);
    r->track = nullptr;
    return;
  }
  const TRACKTIMINGS* t = GetTrackTimings();
  // Sideways sliding widens the mark: a lateral speed of 15 gives a width of 35.
  const float width = std::fabs(car->localVelocity.x) + 20.0f;
  const float life = skid ? t->skidTime : t->time, fade = skid ? t->skidFadeTime : t->fadeTime;
  if (!r->track) {
    VEC3 travel = car->worldVelocity;
    // A car at rest has no direction of travel: its forward axis gives the strip its side.
    if (travel.x == 0.0f && travel.y == 0.0f && travel.z == 0.0f && car->frame) {
      float z[4] = {0, 0, 1, 0};
      qvcrdGetAxis(car->frame, nullptr, z, 'z');
      travel = VEC3{z[0], z[1], z[2]};
    }
    r->track = CreateTrack(GetRaceTrackBuffer(1), P, &travel, V, width, def->trackMaterial, life, fade, alpha);
  } else {
    r->track = ExtendTrack(r->track, P, V, width, def->trackMaterial, t->length, life, fade, alpha);
  }
}

void UpdateFXDebris(FXSTRUT* r, FXCARSTATE* car, int id, bool skid) {
  const float forward = car->localVelocity.z;
  if (id < 0 || !r->strut->touching || (std::fabs(forward) <= kStillSpeed && !skid)) {
    stopDebris(r);
    return;
  }
  int block = DEBRIS_OTHER;
  // Wheels 0 and 2 take the left block, and any other index, -1 included, the right one.
  if (isWheel(r)) block = (modelIndex(r) != 0 && modelIndex(r) != 2) ? DEBRIS_RIGHT : DEBRIS_LEFT;
  EFFECT* e = FindDebrisEffect(r->current, block, std::fabs(forward));
  // A running effect is left alone while the look-up gives the same one. Once it has ended by
  // itself, debrisInst is null and it is started again.
  if (e == r->debris && r->debrisInst) return;
  stopDebris(r);
  if (!e || !car->frame) return;
  VEC3 at{};
  strutPoint(r, &at);
  const FXCALLBACK end{debrisEnded, r};
  r->debrisInst = fxStartEffectOffset(car->frame, &end, e, &at);
  if (r->debrisInst) r->debris = e;
}

void UpdateFXSound(FXSTRUT* r, FXCARSTATE* car, int id, bool skid, float slowMotion) {
  const bool silent = id < 0 || !r->strut->touching || (std::fabs(car->localVelocity.z) <= kStillSpeed && !skid);
  // A change of terrain id drops the old sound, and the code below can start the new one in the
  // same update.
  if (silent || id != r->lastId || !r->current || !r->current->sound) destroySound(r);
  if (silent || !r->current || !r->current->sound) return;
  if (!r->sound) {
    VEC3 at{};
    strutPoint(r, &at);
    const float offset[4] = {at.x, at.y, at.z, 0.0f};
    g_sound.start(&r->sound, r->current->sound, car->frame, offset);
    // Each start draws its own pitch: a random 12000 leaves 950, so the base is 17525. For
    // non-negative numbers the range is 16575 to 27624.
    if (r->sound) r->baseFreq = static_cast<float>(16575 + g_sound.rand() % 11050);
    return;
  }
  // Slow motion lowers the pitch to half the base at most: a factor of 0.25 counts as 0.5.
  g_sound.setFreq(r->sound, static_cast<int>(std::rint(std::max(slowMotion, 0.5f) * r->baseFreq)));
}

}  // namespace

// The table is copied, and null restores the game's. Sounds already playing will be changed and
// destroyed through the new table.
void SetFXStrutSound(const FXSTRUTSOUND* sound) { g_sound = sound ? *sound : kGameSound; }

void CreateFXStruts(FXCARSTATE* car) {
  if (!car || !car->model) return;
  for (GSSTRUT* s = car->model->struts; s; s = s->next) {
    auto* r = static_cast<FXSTRUT*>(calloc(1, sizeof(FXSTRUT)));
    if (!r) QV_FATAL("CreateFXStruts() : Failed to allocate memory");
    r->strut = s;
    // Zero could be a real terrain id, so -1 marks that no ground has been seen yet.
    r->lastId = -1;
    // Records are put in front, so the list runs in the reverse order of the model's struts.
    r->next = car->struts;
    car->struts = r;
  }
}

void EndFXTracks(FXSTRUT* first) {
  for (FXSTRUT* r = first; r; r = r->next) {
    EndTrack(r->track);
    r->track = nullptr;
  }
}

void StopFXDebris(FXSTRUT* first) {
  for (FXSTRUT* r = first; r; r = r->next) stopDebris(r);
}

void StopFXSounds(FXSTRUT* first) {
  for (FXSTRUT* r = first; r; r = r->next) destroySound(r);
}

void FreeFXStruts(FXCARSTATE* car) {
  if (!car) return;
  EndFXTracks(car->struts);
  // Instances stop before their records go, so no end callback can write a freed record.
  StopFXDebris(car->struts);
  StopFXSounds(car->struts);
  for (FXSTRUT* r = car->struts; r;) {
    FXSTRUT* next = r->next;
    free(r);
    r = next;
  }
  car->struts = nullptr;
}

void ResetFXStruts(FXCARSTATE* car) {
  FreeFXStruts(car);
  CreateFXStruts(car);
}

FXSTRUT* FindWheelStrutFx(FXCARSTATE* car, const void* key) {
  if (!car || !key) return nullptr;
  for (FXSTRUT* r = car->struts; r; r = r->next)
    if (r->strut == key) return r;
  return nullptr;
}

// Per strut, the ground is looked up first, then the persistence is updated, and only then do the
// effects run, since they read both.
void UpdateFXStruts(FXCARSTATE* car, float dt, uint32_t options, float slowMotion) {
  if (!car) return;
  if (!(options & FX_OPT_WHEEL_EFFECTS)) {
    EndFXTracks(car->struts);
    StopFXDebris(car->struts);
    StopFXSounds(car->struts);
    for (int i = 0; i < 2; ++i) ResetTrackBuffer(GetRaceTrackBuffer(i));
  }
  // The loop runs even with the effects switched off, which keeps surfaces and timers current for
  // when they return.
  for (FXSTRUT* r = car->struts; r; r = r->next) {
    if (!r->strut) continue;
    VEC3 local{}, P{};
    strutPoint(r, &local);
    if (car->frame) qvcrdTransformPoint(car->frame, &local, nullptr, &P);
    else P = local;
    P.y += 1.0f;
    const bool skid = isWheel(r) && skidding(r);
    r->previous = r->current;
    MATERIAL ground = car->groundMaterial ? car->groundMaterial(r->strut) : nullptr;
    const int id = ground ? FindTerraindb(ground, skid ? 1 : 0) : -1;
    r->current = FindTerrainDef(id);
    if (r->current != r->previous) {
      // Coming back to the lingering surface ends its lingering. Otherwise the surface just left
      // begins to linger, unless another still does: going from mud to tarmac to grass within
      // mud's time keeps the mud.
      if (r->current == r->persisted) {
        r->persistTimer = 0.0f;
      } else if (r->previous && r->previous->persist != 0.0f && !(r->persistTimer > 0.0f)) {
        r->persisted = r->previous;
        r->persistTimer = r->previous->persist;
      }
    }
    // The timer runs on below zero and persisted stays set, so readers must test for a timer above
    // zero.
    r->persistTimer -= dt;
    if (options & FX_OPT_WHEEL_EFFECTS) {
      VEC3 V{};
      if (r->strut->def) {
        if (car->frame) qvcrdTransformVector(car->frame, &r->strut->def->direction, nullptr, &V);
        else V = r->strut->def->direction;
      }
      if (isWheel(r)) {
        // The strip's sides come from the strut's axis taken upwards from the ground: the strut
        // points down to its wheel, which turned every strip's face to the ground, where the
        // device culled it, and no tyre mark was ever seen.
        VEC3 up = V;
        if (up.y < 0.0f) up = VEC3{-V.x, -V.y, -V.z};
        LayFXTrack(r, car, id, &P, &up, skid);
      }
      UpdateFXDebris(r, car, id, skid);
      // Wheels 2 and 3 stay silent; the other wheels and the struts without a wheel are heard.
      if (!(isWheel(r) && (modelIndex(r) == 2 || modelIndex(r) == 3))) UpdateFXSound(r, car, id, skid, slowMotion);
    }
    // Stored last, because UpdateFXSound compares the new id with that of the previous update.
    r->lastId = id;
  }
}
