// The vehicle physics' queries of the world: the strut ground probe, the strut caches of the
// contact hint and the wheel surfaces.
#include <cmath>

#include "game/collision/collision.h"
#include "game/terrain/terrain.h"

int CarGroundQuery(const float end[4], const float top[4], float contact[3], float normal[4], float surfaceVelocity[4],
                   float* compression) {
  const VEC3 from{top[0], top[1], top[2]}, to{end[0], end[1], end[2]};
  VEC3 hit, n, v;
  float distance = 0.0f;
  if (!WorldSegmentProbe(&from, &to, &hit, &n, &v, &distance)) return 0;
  contact[0] = hit.x, contact[1] = hit.y, contact[2] = hit.z;
  normal[0] = n.x, normal[1] = n.y, normal[2] = n.z, normal[3] = 0.0f;
  // The probe hands back the velocity of what it hit (a car's, a moving object's) as the physics
  // computed it, in the physics' own units already.
  surfaceVelocity[0] = v.x, surfaceVelocity[1] = v.y, surfaceVelocity[2] = v.z;
  surfaceVelocity[3] = 0.0f;
  const VEC3 e{end[0], end[1], end[2]};
  *compression = std::sqrt(VecDistanceSquared(&e, &hit));
  return 1;
}

void CarStrutBefore(uint32_t* userWords) {
  if (userWords[0] && userWords[1] && userWords[2]) SetTerrainContactHint(userWords);
}

void CarStrutAfter(uint32_t* userWords) { GetTerrainContactHint(userWords); }

void CarSurfaceFriction(const float*, float* friction, float* drag, GSSTRUT* strut) {
  float a = 1.0f, b = 0.0f;
  const WORLDHOOKS* hooks = GetWorldHooks();
  WHEELSURFACE w{};
  if (hooks->wheelSurfaceOf && strut && hooks->wheelSurfaceOf(strut, &w)) GetWheelSurfaceBlend(&w, &a, &b);
  if (friction) *friction = a;
  if (drag) *drag = b;
}

void CarSurfaceBumps(const float*, float* rate, float* size, GSSTRUT* strut) {
  float a = 0.0f, b = 0.0f;
  const WORLDHOOKS* hooks = GetWorldHooks();
  WHEELSURFACE w{};
  if (hooks->wheelSurfaceOf && strut && hooks->wheelSurfaceOf(strut, &w)) GetWheelSurfacePair(&w, &a, &b);
  if (rate) *rate = a;
  if (size) *size = b;
}
