// Bounding spheres shared by the meshes and the lights.
#include "engine/qvmodels/qvsphere.h"

#include <cmath>
#include <cstring>

namespace {
// Builds a bounding sphere in two passes over the points and carries spheres through matrices. The
// first pass takes the widest of three axis-extreme pairs as a starting diameter; the second grows
// the sphere for points still outside it. Points are read by memcpy, so stride and alignment are
// free.
struct P3 {
  float x, y, z;
};
float dist2(const P3& a, const P3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}
P3 pointAt(const void* points, size_t i, size_t stride) {
  P3 p;
  memcpy(&p, static_cast<const unsigned char*>(points) + i * stride, sizeof p);
  return p;
}
}  // namespace

void qvSphereFromPoints(const void* points, size_t count, size_t stride, SPHERE* out) {
  // Without points these start values survive: the pair is 2e8 apart, giving radius 1e8 and
  // squared radius 1e16 around 0.
  P3 minX{1e8f, 0, 0}, maxX{-1e8f, 0, 0}, minY{0, 1e8f, 0}, maxY{0, -1e8f, 0}, minZ{0, 0, 1e8f}, maxZ{0, 0, -1e8f};
  for (size_t i = 0; i < count; ++i) {
    const P3 p = pointAt(points, i, stride);
    if (p.x < minX.x) minX = p;
    if (p.x > maxX.x) maxX = p;
    if (p.y < minY.y) minY = p;
    if (p.y > maxY.y) maxY = p;
    if (p.z < minZ.z) minZ = p;
    if (p.z > maxZ.z) maxZ = p;
  }
  P3 a = minX, b = maxX;
  float span = dist2(minX, maxX);
  if (dist2(minY, maxY) > span) a = minY, b = maxY, span = dist2(minY, maxY);
  if (dist2(minZ, maxZ) > span) a = minZ, b = maxZ, span = dist2(minZ, maxZ);
  P3 c{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
  float r = std::sqrt(span) * 0.5f;
  float r2 = r * r;
  for (size_t i = 0; i < count; ++i) {
    const P3 p = pointAt(points, i, stride);
    const float d2 = dist2(p, c);
    if (d2 > r2) {
      const float d = std::sqrt(d2);
      // The new sphere reaches from the old far side to p. With centre 0, radius 2 and p at x = 4,
      // nr is 3 and the centre moves to 1, covering -2 to 4.
      const float nr = (r + d) * 0.5f;
      c = {((d - nr) * p.x + nr * c.x) / d, ((d - nr) * p.y + nr * c.y) / d, ((d - nr) * p.z + nr * c.z) / d};
      r = nr;
      r2 = r * r;
    }
  }
  *out = {c.x, c.y, c.z, r2};
}

void qvSphereTransform(SPHERE* out, const SPHERE* s, const MAT34* m) {
  const float x = s->x * m->x.x + s->y * m->y.x + s->z * m->z.x + m->t.x;
  const float y = s->x * m->x.y + s->y * m->y.y + s->z * m->z.y + m->t.y;
  const float z = s->x * m->x.z + s->y * m->y.z + s->z * m->z.z + m->t.z;
  // The X axis stands for all three, so the matrix is expected to scale evenly.
  const float scale2 = m->x.x * m->x.x + m->x.y * m->x.y + m->x.z * m->x.z;
  *out = {x, y, z, s->r2 * scale2};
}
