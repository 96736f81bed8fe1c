// A car's engine sounds after each physics step (idle, exterior, interior, splutter, whine), its
// exhaust backfires on gear changes and its brake light.
#include <cmath>
#include <cstdlib>

#include "engine/qvaudio/ae.h"
#include "engine/qvcore/qvrand.h"
#include "game/car/car.h"
#include "game/car/carrace.h"
#include "game/car/cardesc.h"
#include "game/hobj/hobj.h"
#include "gamelibs/gseffects/fx.h"

namespace {
// Turns a car's revs, local z speed, drive and braking into emitter frequencies, exhaust effects
// and a swapped brake-light model. The idle, exterior and interior emitters are expected to exist
// already and are only retuned, started or stopped, while splutter and whine are created and
// destroyed here through their engineFx slots. A null slot means the sound or effect is not there,
// and that is what allows a new one to start. The splutter choice is shared by all cars and
// redrawn on each engine update.
int g_splutter = 0;

int32_t hz(double v) { return hobjRoundSat(static_cast<float>(v)); }

bool playing(aeEngine* en, emitter* e) { return e && aeEmitterIsPlaying(en, e); }

void attach(CAR* car, emitter* e) {
  if (e) aeSetEmitterParam(CarRace().audioEngine(), e, 13, static_cast<const void*>(&car->soundFrame));
}

// The end of a backfire clears the car's slot of that side.
void backfireEnded(void* slot) {
  if (slot) *static_cast<EFFECTINST**>(slot) = nullptr;
}
}  // namespace

int GetSplutterChoice() { return g_splutter; }

void UpdateEngineSounds(CAR* car) {
  aeEngine* en = CarRace().audioEngine();
  // Both draws come before the description lookup, so each call takes two numbers from the sound
  // generator even when it then returns early.
  const int jitter = CarRace().soundRand() % 11050;
  g_splutter = CarRace().soundRand() % 5;
  const CARDESC* d = FindCarDesc(car->descIndex);
  if (!d) return;
  const double k = CarRace().slowMotionSoundScale();
  const int r = car->revs;
  const float v = car->localVelocity.z;
  emitter*& idle = car->engineFx[CAR_IDLE_FX];
  emitter*& ext = car->engineFx[CAR_EXT_FX];
  emitter*& in = car->engineFx[CAR_INT_FX];
  if (idle && ext) {
    if (playing(en, ext)) aeSetEmitterFreq(en, ext, d->extFx.baseFreq + hz(k * d->extFx.factor * r));
    // From 2500 revs up the idle stops and the interior sound drops by 4000 for any controller;
    // below that the interior is retuned only for controller 0.
    if (r < 2500) {
      if (car->controller == 0 && playing(en, in))
        aeSetEmitterFreq(en, in, d->intFx.baseFreq + hz(k * d->intFx.factor * r));
      if (!playing(en, idle)) aePlayEmitter(en, idle);
      // With k at 1 and a factor of 1, 1000 revs add 3000 to the base frequency.
      aeSetEmitterFreq(en, idle, d->idlFx.baseFreq + hz(k * (d->idlFx.factor + 2) * r));
    } else {
      aeStopEmitter(en, idle);
      if (playing(en, in)) aeSetEmitterFreq(en, in, d->intFx.baseFreq + hz(k * d->intFx.factor * r) - 4000);
    }
  }
  // Splutter: one per coasting spell.
  emitter*& splutter = car->engineFx[CAR_SPLUTTER_FX];
  // Drive has the opposite sign to the speed it keeps up: v = 5 coasts with drive 0 but not with
  // -0.5, and v = -5 coasts with drive 0 but not with 0.5.
  const bool coasting = (v > 1.0f && car->drive > -0.1f) || (v < -1.0f && car->drive < 0.1f);
  if (coasting) {
    const SSHandle sound = d->splutterFx[g_splutter];
    // The sound picked as the spell starts is kept, although the choice changes every step. If
    // that choice has no sound, the next step tries another.
    if (sound && !splutter) {
      float offset[4] = {0.0f, -100.0f, 0.0f, 0.0f};
      if (car->exhaustCam[0]) offset[1] = static_cast<float>(car->exhaustCam[0]->translation[1]);
      else if (car->exhaustCam[1]) offset[1] = static_cast<float>(car->exhaustCam[1]->translation[1]);
      CarRace().loopEmitter(&splutter, sound, d->extFx.volume, 1.0f, 0, 0, offset);
      if (splutter) {
        attach(car, splutter);
        // The jitter is 0 to 11049, so the splutter plays at 16575 to 27624.
        aeSetEmitterFreq(en, splutter, 16575 + jitter);
        aePlayEmitter(en, splutter);
      }
    }
  } else if (splutter) {
    aeDestroyEmitter(en, &splutter);
  }
  emitter*& whine = car->engineFx[CAR_WHINE_FX];
  if (std::fabs(v) > 1.0f && d->whineFx.sound) {
    if (!whine) {
      CarRace().loopEmitter(&whine, d->whineFx.sound, d->whineFx.volume, 500.0f, 1, 0, nullptr);
      if (whine) {
        attach(car, whine);
        aePlayEmitter(en, whine);
      }
    }
    // The absolute speed makes reversing whine like driving forwards: 10 or -10 adds 2000.
    if (whine) aeSetEmitterFreq(en, whine, d->whineFx.baseFreq + hz(std::fabs(v * 200.0f)));
  } else if (whine) {
    aeDestroyEmitter(en, &whine);
  }
}

void ExhaustBackfire(CAR* car, int n) {
  const CARDESC* d = FindCarDesc(car->descIndex);
  // Each side fires with a chance of one in n, so 1 fires whenever the side is free; refusing n <=
  // 0 also keeps the modulo from dividing by zero.
  if (!d || !d->exhaustEffect || n <= 0) return;
  EFFECT* fx = d->exhaustEffect;
  for (int side = 0; side < 2; ++side) {
    HCAM* cam = car->exhaustCam[side];
    if (!cam || qvRand() % n != 0 || car->exhaustFx[side]) continue;
    const VEC3 at{static_cast<float>(cam->translation[0]), static_cast<float>(cam->translation[1]),
                  static_cast<float>(cam->translation[2])};
    // The callback gets the slot's address, so the car must still exist when the effect ends.
    const FXCALLBACK end{backfireEnded, &car->exhaustFx[side]};
    // The camera follows the frame of the node it hangs from, which need not be the car's own.
    CRD* frame = cam->frame ? cam->frame : car->frame;
    car->exhaustFx[side] = fxStartEffectOffset(frame, &end, fx, &at);
  }
}

void StopExhaustEffects(CAR* car) {
  for (EFFECTINST*& fx : car->exhaustFx) {
    if (fx) fxStopEffect(fx);
    fx = nullptr;
  }
}

void UpdateBrakeLight(CAR* car) {
  HOBJECT* n = car->brakeNode;
  if (!n) return;
  // A node showing neither of the two models is left alone, as is one whose replacement is
  // missing.
  if (!car->braking && n->model == car->brakeOn && car->brakeOff) n->model = car->brakeOff;
  else if (car->braking && n->model == car->brakeOff && car->brakeOn) n->model = car->brakeOn;
}
