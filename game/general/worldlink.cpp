// The wheels' surfaces as the world's physics callbacks read them: the wheel-effect entry of the
// strut on the car being updated, its current terrain definition and the one it still blends from.
#include "game/car/car.h"
#include "game/gamefx/gamefx.h"
#include "game/general/gamemain.h"
#include "game/terrain/terrain.h"

namespace {

// The callbacks read the answer at once: one copy of each definition's surface values serves.
TERRAINSURFACE g_current, g_previous;

const TERRAINSURFACE* surfaceOf(const TERRAINDEF* d, TERRAINSURFACE* s) {
  *s = TERRAINSURFACE{d->rollingFriction, d->staticFriction, d->bumpFrequency,
                      d->bumpAmplitude,   d->persist,        d->persistFactor};
  return s;
}

}  // namespace

int WheelSurfaceOfStrut(GSSTRUT* strut, WHEELSURFACE* out) {
  CAR* car = IsUpdateCARSet() ? GetUpdateCAR() : nullptr;
  FXSTRUT* r = car ? FindWheelStrutFx(static_cast<FXCARSTATE*>(car->strutEffects), strut) : nullptr;
  if (!r || !out) return 0;
  *out = WHEELSURFACE{};
  if (r->current) out->current = surfaceOf(r->current, &g_current);
  // The definition left behind lingers for its persistence time, counting down to 0.
  if (r->persisted && r->persistTimer > 0.0f) {
    out->previous = surfaceOf(r->persisted, &g_previous);
    out->blendTime = r->persistTimer;
  }
  return 1;
}
