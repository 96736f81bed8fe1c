// Cars against cars: swept-sphere overlaps and the segment test against every other car's box.
#include <cfloat>
#include <cmath>

#include "engine/qvscene/qvscene.h"
#include "game/car/car.h"
#include "game/collision/collision.h"
#include "game/hobj/hobj.h"

namespace {
// Until the car module installs its reader, a car is its frame and positions, without a box.
int defaultReader(CAR* car, CARCOLLISION* out) {
  *out = CARCOLLISION{car->frame, car->position, car->prevPosition, VEC3{0, 0, 0}, nullptr, 0.0f};
  return 1;
}
CAR* noUpdatedCar() { return nullptr; }

const CARQUERYHOOKS kDefaults{&NextCAR, &defaultReader, &noUpdatedCar};
CARQUERYHOOKS g_hooks = kDefaults;

float distance(const VEC3& a, const VEC3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool overlap(const CARCOLLISION& a, const CARCOLLISION& b) {
  const VEC3 c{(a.prevPosition.x + a.position.x) * 0.5f, (a.prevPosition.y + a.position.y) * 0.5f,
               (a.prevPosition.z + a.position.z) * 0.5f};
  const float r = (distance(c, a.prevPosition) + 2.0f * a.radius) * 0.5f;
  return r + b.radius > distance(c, b.position);
}
}  // namespace

void SetCarQueryHooks(const CARQUERYHOOKS* hooks) {
  g_hooks = kDefaults;
  if (!hooks) return;
  if (hooks->next) g_hooks.next = hooks->next;
  if (hooks->read) g_hooks.read = hooks->read;
  if (hooks->updated) g_hooks.updated = hooks->updated;
}

int CarsSegmentHit(const VEC3* a, const VEC3* b, VEC3* hit, VEC3* normal, VEC3* velocity, float* result) {
  if (result) *result = FLT_MAX;
  if (!a || !b) return 0;
  CAR* skip = g_hooks.updated();
  int best = 0;
  for (CAR* car = g_hooks.next(nullptr); car; car = g_hooks.next(car)) {
    if (car == skip) continue;
    CARCOLLISION c;
    if (!g_hooks.read(car, &c) || !c.frame || !c.bounds) continue;
    const int r = HitTestFrameBox(c.frame, c.bounds, a, b);
    if (r == 0 || (best != 0 && r >= best)) continue;
    // The box test keeps only its last clip: the winner's values are taken now.
    best = r;
    VEC3 n{0, 0, 0};
    GetBoxHitNormal(&n);
    VEC3 w;
    qvcrdTransformVector(c.frame, &n, nullptr, &w);
    w.y = 0.0f;
    if (normal) *normal = w;
    if (velocity) *velocity = c.velocity;
    if (hit) GetBoxHitPoint(hit);
  }
  if (best == 0) return 0;
  if (result) *result = static_cast<float>(best);
  return 1;
}

int CarSegmentBlocked(CAR* car, const VEC3* a, const VEC3* b) {
  if (!car || !a || !b) return 0;
  CARCOLLISION c;
  if (!g_hooks.read(car, &c) || !c.frame || !c.bounds) return 0;
  return HitTestFrameBox(c.frame, c.bounds, a, b) != 0 ? 1 : 0;
}

int CarsOverlap(CAR* a, CAR* b) {
  if (!a || !b) return 0;
  CARCOLLISION ca, cb;
  if (!g_hooks.read(a, &ca) || !g_hooks.read(b, &cb)) return 0;
  return overlap(ca, cb) ? 1 : 0;
}

int CarOverlapsAny(CAR* car) {
  if (!car) return 0;
  for (CAR* other = g_hooks.next(nullptr); other; other = g_hooks.next(other))
    if (other != car && CarsOverlap(car, other)) return 1;
  return 0;
}
