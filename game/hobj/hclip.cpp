// The segment clipper: a segment against an axis-aligned box, with the face it entered by and the
// points where it enters and leaves, kept until the next clip.
#include <cmath>
#include <initializer_list>
#include <utility>

#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobjint.h"

namespace {
struct ClipState {
  VEC3 entry{}, exit{};
  int entryFace = 0, exitFace = 0;
  float entryDist2 = 0, exitDist2 = 0;
};
ClipState g_clip;

float dist2(const VEC3& a, const VEC3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

void transform(const MAT34* m, const VEC3* p, VEC3* out) {
  const VEC3 v = *p;
  out->x = v.x * m->x.x + v.y * m->y.x + v.z * m->z.x + m->t.x;
  out->y = v.x * m->x.y + v.y * m->y.y + v.z * m->z.y + m->t.y;
  out->z = v.x * m->x.z + v.y * m->y.z + v.z * m->z.z + m->t.z;
}
}  // namespace

int ClipSegmentToBox(const float* box, const VEC3* origin, const VEC3* from, const VEC3* to) {
  g_clip = ClipState{};
  const float a[3] = {from->x - origin->x, from->y - origin->y, from->z - origin->z};
  const float b[3] = {to->x - origin->x, to->y - origin->y, to->z - origin->z};
  // Parametric clipping from the start: t0 only grows (the entry), t1 only shrinks (the exit).
  float t0 = 0.0f, t1 = 1.0f;
  int face0 = 0, face1 = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const float lo = box[axis * 2], hi = box[axis * 2 + 1];
    const float d = b[axis] - a[axis];
    if (d == 0.0f) {
      // Parallel to the slab: inside it passes unchanged, outside it misses.
      if (a[axis] < lo || a[axis] > hi) return 0;
      continue;
    }
    float tLo = (lo - a[axis]) / d, tHi = (hi - a[axis]) / d;
    int fLo = axis * 2 + 1, fHi = axis * 2 + 2;
    if (d < 0.0f) {
      std::swap(tLo, tHi);
      std::swap(fLo, fHi);
    }
    if (tLo > t0) {
      t0 = tLo;
      face0 = fLo;
    }
    if (tHi < t1) {
      t1 = tHi;
      face1 = fHi;
    }
    if (t0 > t1) return 0;
  }
  const VEC3 start{a[0], a[1], a[2]};
  g_clip.entry = {a[0] + (b[0] - a[0]) * t0, a[1] + (b[1] - a[1]) * t0, a[2] + (b[2] - a[2]) * t0};
  g_clip.exit = {a[0] + (b[0] - a[0]) * t1, a[1] + (b[1] - a[1]) * t1, a[2] + (b[2] - a[2]) * t1};
  g_clip.entryFace = face0;
  g_clip.exitFace = face1;
  g_clip.entryDist2 = dist2(g_clip.entry, start);
  g_clip.exitDist2 = dist2(g_clip.exit, start);
  // Back about the box origin, as the segment was given.
  for (VEC3* p : {&g_clip.entry, &g_clip.exit}) {
    p->x += origin->x;
    p->y += origin->y;
    p->z += origin->z;
  }
  // An entry nearer than about 0.71 rounds to 0 and reads as no hit.
  return hobjRoundSat(g_clip.entryDist2);
}

int HitTestFrameBox(CRD* frame, const float* box, const VEC3* from, const VEC3* to) {
  VEC3 a, b;
  const MAT34* inv = qvcrdGetInverseMatrix(frame);
  transform(inv, from, &a);
  transform(inv, to, &b);
  const VEC3 zero{0, 0, 0};
  const int hit = ClipSegmentToBox(box, &zero, &a, &b);
  if (hit) {
    const MAT34* w = qvcrdGetWorldMatrix(frame);
    transform(w, &g_clip.entry, &g_clip.entry);
    transform(w, &g_clip.exit, &g_clip.exit);
  }
  return hit;
}

int GetBoxHitNormal(VEC3* out) {
  static const VEC3 kNormals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  if (g_clip.entryFace < 1 || g_clip.entryFace > 6) return 0;
  *out = kNormals[g_clip.entryFace - 1];
  return 1;
}

int GetBoxHitPoint(VEC3* out) {
  if (out) *out = g_clip.entry;
  return hobjRoundSat(g_clip.entryDist2);
}

void GetBoxExitPoint(VEC3* out) { *out = g_clip.exit; }
