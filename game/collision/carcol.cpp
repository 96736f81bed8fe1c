// Cars against cars: swept-sphere overlaps and the segment test against every other car's box.
#include <cfloat>
#include <cmath>

#include "engine/qvcore/qvhook.h"
#include "engine/qvscene/qvscene.h"
#include "game/collision/collision.h"
#include "game/hobj/hobj.h"

namespace {
// Queries without cars meet none. The cars install their readers as the program starts, so each
// built-in entry notes that it was reached.
constexpr char kTable[] = "CARQUERYHOOKS";
constexpr CARQUERYHOOKS kNoCars{
    .next = [](CAR*) -> CAR* { qvHookNotFilled(kTable, "next"); return nullptr; },
    .read = [](CAR*, CARCOLLISION*) { qvHookNotFilled(kTable, "read"); return 0; },
    .updated = []() -> CAR* { qvHookNotFilled(kTable, "updated"); return nullptr; },
};

// Take the given table's set entries over a base.
CARQUERYHOOKS over(const CARQUERYHOOKS& base, const CARQUERYHOOKS* hooks) {
  CARQUERYHOOKS h = base;
  if (!hooks) return h;
  if (hooks->next) h.next = hooks->next;
  if (hooks->read) h.read = hooks->read;
  if (hooks->updated) h.updated = hooks->updated;
  return h;
}

// Constant-initialised, so that the cars' readers installed while the program starts stay.
constinit CARQUERYHOOKS g_defaults = kNoCars;
constinit CARQUERYHOOKS g_hooks = kNoCars;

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

void SetCarQueryDefaults(const CARQUERYHOOKS* hooks) {
  g_defaults = over(kNoCars, hooks);
  g_hooks = g_defaults;
}

void SetCarQueryHooks(const CARQUERYHOOKS* hooks) { g_hooks = over(g_defaults, hooks); }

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
