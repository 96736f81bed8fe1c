// Point-in-triangle and segment tests over tile triangles, and the walk of a segment through the
// cells of a tile's quadtree.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/qvmodels/qvbmf.h"
#include "game/terrain/terrain.h"

namespace terrain_int {
// The contact hint's words and the last hit normal, shared with the ground queries.
extern uint32_t g_hint[4];
extern int g_hintValid;
}  // namespace terrain_int
using terrain_int::g_hint;

namespace {

// Holds a usable normal only while g_hasLastNormal is 1. Both quadtree queries clear that flag on
// entry and recordHit sets it, so after a miss no older normal can be read.
float g_lastNormal[4];
int g_hasLastNormal = 0;
std::vector<MATERIAL> g_materials;  // id - 1 -> material

using CROSSFN = int (*)(const VEC3*, const VEC3*, const BMFTRI*, const BMF*, VEC3*);
CROSSFN g_cross = &SegmentCrossesTrianglePlane;

float comp(const VEC3* p, int axis) { return axis == 0 ? p->x : (axis == 1 ? p->y : p->z); }
float compf(const float* v, int axis) { return v[axis]; }
// fmin and fmax as the library defines them (a NaN loses to a number), inline: the triangle
// tests run for every ground probe.
float minf(float a, float b) { return b < a || a != a ? b : a; }
float maxf(float a, float b) { return b > a || a != a ? b : a; }

// Flattens to the (u, v) plane: a bounding-box reject first, then one signed area per edge.
// Corners must run clockwise in (u, v) to pass, and a point exactly on an edge counts as inside
// because the comparison is strict. With a=(0,0), b=(0,4), c=(4,0) and p=(1,1) the three values
// are -4, -8 and -4, so the point is in.
int inProjected(const VEC3* p, const float* a, const float* b, const float* c, int u, int v) {
  const float pu = comp(p, u), pv = comp(p, v);
  const float au = compf(a, u), bu = compf(b, u), cu = compf(c, u);
  const float av = compf(a, v), bv = compf(b, v), cv = compf(c, v);
  if (minf(au, minf(bu, cu)) > pu || maxf(au, maxf(bu, cu)) < pu) return 0;
  if (minf(av, minf(bv, cv)) > pv || maxf(av, maxf(bv, cv)) < pv) return 0;
  auto e = [&](float qu0, float qv0, float qu1, float qv1) { return (qu1 - qu0) * (pv - qv1) - (qv1 - qv0) * (pu - qu1); };
  if (e(au, av, bu, bv) > 0 || e(bu, bv, cu, cv) > 0 || e(cu, cv, au, av) > 0) return 0;
  // When two corners coincide in projection, a point on the remaining line gives 0 for each edge,
  // so the sign test alone would accept it.
  if ((au == bu && av == bv) || (au == cu && av == cv) || (bu == cu && bv == cv)) return 0;
  return 1;
}

const float* vert(const BMF* m, const BMFTRI* t, int k) { return &m->vertices[t->v[k]].x; }
const BMFVEC4& normalOf(const BMF* m, const BMFTRI* t) { return m->normals[t->faceNormal]; }

int triIndex(const BMF* m, const BMFTRI* t) { return static_cast<int>(t - m->tris.data()); }

// Tests one triangle: crossing and inside.
int hits(const BMF* m, const BMFTRI* t, const VEC3* s, const VEC3* e, VEC3* at) {
  // The crossing point is written only when the plane is crossed, so the inside test that reads it
  // must come second.
  return g_cross(s, e, t, m, at) && PointInTriangle(at, t, m);
}

void recordHit(int tile, int32_t node, const BMF* m, const BMFTRI* t, const VEC3* s, const VEC3* at, VEC3* hit,
               float* distance) {
  // Hint words are stored one higher than the index so that 0 can mean none: node 0 is kept as 1.
  // Readers subtract one again. Word 0 is left as it is.
  g_hint[1] = static_cast<uint32_t>(node) + 1;
  g_hint[2] = static_cast<uint32_t>(triIndex(m, t)) + 1;
  g_hint[3] = GetTriangleMaterial(m, t);
  (void)tile;
  const BMFVEC4& n = normalOf(m, t);
  g_lastNormal[0] = n.x, g_lastNormal[1] = n.y, g_lastNormal[2] = n.z, g_lastNormal[3] = n.w;
  g_hasLastNormal = 1;
  *hit = *at;
  *distance = std::sqrt(VecDistanceSquared(s, at));
}

// Takes the first triangle in the cell's list that is hit, which need not be the nearest one along
// the segment.
int testCell(int tile, int32_t node, const BMF* m, const VEC3* s, const VEC3* e, VEC3* hit, float* distance) {
  const QTREE* tree = GetTerrainTree();
  const QTNODE& n = tree->nodes[static_cast<size_t>(node)];
  for (uint32_t i = 0; i < n.count; ++i) {
    // A hint handed back from outside may name another tile's cell.
    if (n.first + i >= tree->tris.size() || tree->tris[n.first + i] >= m->tris.size()) return 0;
    const BMFTRI* t = &m->tris[tree->tris[n.first + i]];
    VEC3 at;
    if (hits(m, t, s, e, &at)) {
      recordHit(tile, node, m, t, s, &at, hit, distance);
      return 1;
    }
  }
  return 0;
}

int32_t roundi(float v) {
  // The negated range check also catches a NaN, which must not reach the integer cast; it comes
  // out as -2000000000.
  if (!(v > -2.0e9f && v < 2.0e9f)) return v > 0 ? 2000000000 : -2000000000;
  // Halves away from zero as lround does, without its library call (exact in a double).
  const double d = static_cast<double>(v);
  // The cast truncates toward zero, so 2.5 becomes 3.0 and then 3, 2.4 becomes 2.9 and then 2, and
  // -2.5 becomes -3.
  return static_cast<int32_t>(d < 0.0 ? d - 0.5 : d + 0.5);
}

void clearHint3() { g_hint[1] = g_hint[2] = g_hint[3] = 0; }

}  // namespace

int PointInTriangleXY(const VEC3* p, const float* a, const float* b, const float* c) { return inProjected(p, a, b, c, 0, 1); }
int PointInTriangleYX(const VEC3* p, const float* a, const float* b, const float* c) { return inProjected(p, a, b, c, 1, 0); }
int PointInTriangleXZ(const VEC3* p, const float* a, const float* b, const float* c) { return inProjected(p, a, b, c, 0, 2); }
int PointInTriangleZX(const VEC3* p, const float* a, const float* b, const float* c) { return inProjected(p, a, b, c, 2, 0); }
int PointInTriangleYZ(const VEC3* p, const float* a, const float* b, const float* c) { return inProjected(p, a, b, c, 1, 2); }
int PointInTriangleZY(const VEC3* p, const float* a, const float* b, const float* c) { return inProjected(p, a, b, c, 2, 1); }

// Projects along the axis where the normal is largest, which keeps the flattened triangle from
// collapsing to a line. The normal's sign then picks the axis order in which the corners run
// clockwise, as inProjected needs, so they must follow the right-hand rule about the stored
// normal. On ties y wins over x, and z over both.
int PointInTriangle(const VEC3* p, const BMFTRI* t, const BMF* m) {
  const BMFVEC4& n = normalOf(m, t);
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  const float *a = vert(m, t, 0), *b = vert(m, t, 1), *c = vert(m, t, 2);
  if (ax > ay && ax > az) return n.x > 0 ? PointInTriangleZY(p, a, b, c) : PointInTriangleYZ(p, a, b, c);
  if (ay >= ax && ay > az) return n.y > 0 ? PointInTriangleXZ(p, a, b, c) : PointInTriangleZX(p, a, b, c);
  return n.z > 0 ? PointInTriangleYX(p, a, b, c) : PointInTriangleXY(p, a, b, c);
}

int SegmentCrossesTrianglePlane(const VEC3* s, const VEC3* e, const BMFTRI* t, const BMF* m, VEC3* crossing) {
  const BMFVEC4& n = normalOf(m, t);
  const float dx = e->x - s->x, dy = e->y - s->y, dz = e->z - s->z;
  // One-sided: a segment running the same way as the normal would pass through from behind and is
  // refused.
  if (dx * n.x + dy * n.y + dz * n.z > 0) return 0;
  const float s0 = n.x * s->x + n.y * s->y + n.z * s->z + t->d;
  const float s1 = n.x * e->x + n.y * e->y + n.z * e->z + t->d;
  // Zero belongs to neither side, so an end lying exactly on the plane still gives a crossing.
  if ((s0 > 0 && s1 > 0) || (s0 < 0 && s1 < 0)) return 0;
  // A segment lying in the plane has no single crossing point.
  if (s1 - s0 == 0.0f) return 0;
  // With s0 = 3 and s1 = -1, k = -3 / -4 = 0.75, three quarters of the way from s to e.
  const float k = -s0 / (s1 - s0);
  *crossing = VEC3{s->x + k * dx, s->y + k * dy, s->z + k * dz};
  return 1;
}

float VecDistanceSquared(const VEC3* a, const VEC3* b) {
  const float dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  return dx * dx + dy * dy + dz * dz;
}

int GetLastHitNormal(float out[4]) {
  if (!g_hasLastNormal) return 0;
  memcpy(out, g_lastNormal, sizeof g_lastNormal);
  return 1;
}

// Leaves the hint and the last normal alone, unlike the quadtree queries. A plane crossing outside
// its triangle also writes crossing, so its value counts only when 1 is returned.
int SegmentHitsModel(const BMF* m, const VEC3* s, const VEC3* e, VEC3* crossing) {
  // The model's counted triangles, in order, as walking it finds them.
  const size_t count = static_cast<size_t>(bmfGetTriCount(m));
  for (size_t i = 0; i < count; ++i)
    if (hits(m, &m->tris[i], s, e, crossing)) return 1;
  return 0;
}

// Clips the end point against the borders in turn and reports the one crossed: 1 for low x, 2 for
// high z, 4 for high x, 8 for low z. An end inside the cell gives 0. Each clip starts again from s
// and e, so c stays on the segment's line. For a cell 0..10 both ways, with s=(5,5) and e=(25,9)
// in x and z, k = 5/20 = 0.25 puts c at (10,6) and gives 4.
int GetCellExitSide(const VEC3* s, const VEC3* e, VEC3* c, float x0, float z0, float x1, float z1) {
  *c = *e;
  int side = 0;
  const float dx = e->x - s->x, dz = e->z - s->z;
  auto atX = [&](float x) {
    const float k = dx != 0.0f ? (x - s->x) / dx : 0.0f;
    c->z = s->z + k * dz;
    c->y = s->y + k * (e->y - s->y);
    c->x = x;
  };
  auto atZ = [&](float z) {
    const float k = dz != 0.0f ? (z - s->z) / dz : 0.0f;
    c->x = s->x + k * dx;
    c->y = s->y + k * (e->y - s->y);
    c->z = z;
  };
  if (c->x >= x1) {
    atX(x1);
    if (c->z >= z0 && c->z < z1) side += 4;
  }
  if (c->z >= z1) {
    atZ(z1);
    if (c->x >= x0 && c->x < x1) side += 2;
  }
  if (c->x < x0) {
    atX(x0);
    if (c->z >= z0 && c->z < z1) side += 1;
  }
  if (c->z < z0) {
    atZ(z0);
    if (c->x >= x0 && c->x < x1) side += 8;
  }
  return side;
}

// Moves the exit point one unit past the border along the segment's slope, so the next lookup
// lands beyond it. Leaving at (10,6) by side 4 with dx = 20 and dz = 4 gives (11, 6.2), looked up
// as (11,6). The height is not adjusted, as the walk looks up cells by x and z alone.
void StepAcrossCellEdge(VEC3* p, const VEC3* s, const VEC3* e, int side) {
  const float dx = e->x - s->x, dz = e->z - s->z;
  // A segment along an edge has no slope across it: step straight out.
  const float zPerX = dx != 0.0f ? dz / dx : 0.0f, xPerZ = dz != 0.0f ? dx / dz : 0.0f;
  switch (side) {
    case 1: p->x -= 1, p->z -= zPerX; break;
    case 2: p->z += 1, p->x += xPerZ; break;
    case 4: p->x += 1, p->z += zPerX; break;
    case 8: p->z -= 1, p->x -= xPerZ; break;
    case 3: p->x -= 1, p->z += 1; break;
    case 6: p->x += 1, p->z += 1; break;
    case 9: p->x -= 1, p->z -= 1; break;
    case 12: p->x += 1, p->z -= 1; break;
    default: break;
  }
}

// Ids are 1-based places in g_materials, handed out as materials are first seen; 0 means no group
// or no material. Group ranges are half-open: firstTri 10 with triCount 5 owns triangles 10 to 14.
uint32_t GetTriangleMaterial(const BMF* m, const BMFTRI* t) {
  const uint32_t i = static_cast<uint32_t>(triIndex(m, t));
  for (const BMFGROUP& g : m->groups) {
    if (i >= g.firstTri && i < g.firstTri + g.triCount) {
      if (!g.material) return 0;
      for (size_t k = 0; k < g_materials.size(); ++k)
        if (g_materials[k] == g.material) return static_cast<uint32_t>(k) + 1;
      g_materials.push_back(g.material);
      return static_cast<uint32_t>(g_materials.size());
    }
  }
  return 0;
}

MATERIAL TerrainMaterialFromId(uint32_t id) {
  return id >= 1 && id <= g_materials.size() ? g_materials[id - 1] : nullptr;
}

// Ids start again at 1 afterwards, so one kept from before may name a different material or none.
void ForgetTerrainMaterials() { g_materials.clear(); }

int SegmentHitsQuadTree(int tile, VEC3* s, VEC3* e, VEC3* hit, float* distance) {
  g_hasLastNormal = 0;
  const BMF* m = GetTileCollisionModel(tile);
  const int32_t root = GetTileQuadTree(tile);
  if (!m || root < 0) {
    clearHint3();
    return 0;
  }
  // Changes the caller's segment: x and z become whole units, so the triangle tests use the same
  // line as the integer cell lookups.
  s->x = static_cast<float>(roundi(s->x)), s->z = static_cast<float>(roundi(s->z));
  e->x = static_cast<float>(roundi(e->x)), e->z = static_cast<float>(roundi(e->z));
  VEC3 p;
  // The ends are swapped on purpose, so the start is the point being clipped: p is the start
  // itself when that lies inside the model's box. The returned side is not needed.
  GetCellExitSide(e, s, &p, m->boxMin[0], m->boxMin[2], m->boxMax[0], m->boxMax[2]);
  const QTREE* tree = GetTerrainTree();
  int32_t cell = qtFindCell(tree, root, m, roundi(p.x), roundi(p.z));
  int32_t previous = -1;
  // The repeated-cell check and the step cap keep the walk finite when a step fails to reach a new
  // cell.
  for (int steps = 0; cell >= 0 && cell != previous && steps < QT_WALK_CAP; ++steps) {
    if (testCell(tile, cell, m, s, e, hit, distance)) return 1;
    const QTCELL r = *qtGetLastCell();
    VEC3 c;
    const int side = GetCellExitSide(s, e, &c, static_cast<float>(r.x0), static_cast<float>(r.z0),
                                     static_cast<float>(r.x1), static_cast<float>(r.z1));
    if (side == 0) break;
    StepAcrossCellEdge(&c, s, e, side);
    previous = cell;
    cell = qtFindCell(tree, root, m, roundi(c.x), roundi(c.z));
  }
  // With these words at 0, the next hinted query goes straight to the full walk.
  clearHint3();
  return 0;
}

// Tries the remembered triangle, then the rest of its cell, and only then the full walk. The two
// quick tries use the segment as given; only the walk rounds it.
int SegmentHitsQuadTreeHinted(int tile, VEC3* s, VEC3* e, VEC3* hit, float* distance) {
  g_hasLastNormal = 0;
  const BMF* m = GetTileCollisionModel(tile);
  const QTREE* tree = GetTerrainTree();
  const uint32_t node = g_hint[1], tri = g_hint[2];
  // These are range checks only, because the words may come from another model. The geometry tests
  // below still decide whether there is a hit.
  if (m && node >= 1 && node <= tree->nodes.size() && tri >= 1 && tri <= m->tris.size()) {
    const BMFTRI* t = &m->tris[tri - 1];
    VEC3 at;
    if (hits(m, t, s, e, &at)) {
      recordHit(tile, static_cast<int32_t>(node - 1), m, t, s, &at, hit, distance);
      return 1;
    }
    if (testCell(tile, static_cast<int32_t>(node - 1), m, s, e, hit, distance)) return 1;
  }
  return SegmentHitsQuadTree(tile, s, e, hit, distance);
}
