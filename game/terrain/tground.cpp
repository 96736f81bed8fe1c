// Ground height, segment hits over the tiles, line of sight and the vehicle physics' probe.
#include <cmath>
#include <cstring>

#include "engine/qvmodels/qvbmf.h"
#include "game/terrain/terrain.h"

namespace terrain_int {
// Answers ground height queries and walks segments tile by tile over the terrain, for hits, line
// of sight and the vehicle physics. Height queries look in one quadtree leaf and remember the
// plane that won, which GetGroundPlane hands out afterwards. The segment functions share walk(),
// which moves the segment into each tile's own coordinates and steps to the neighbour it leaves
// through. Contact walks also use the hint words, which a caller can save after one probe and set
// again before the next.
uint32_t g_hint[4];
// Set by SetTerrainContactHint and cleared by the first tile test of a contact walk, so each hint
// set serves one test at most.
int g_hintValid;
}  // namespace terrain_int
using terrain_int::g_hint;
using terrain_int::g_hintValid;

namespace {

const BMF* g_lastModel;
// Despite its name this points at a plane, an entry of the tile model's normals table, so it
// depends on that model staying loaded.
const BMFVEC4* g_lastTriangle;

enum WalkKind { WALK_HIT, WALK_BLOCKED, WALK_CONTACT };

// The origin is the centre of tile (0, 0), so with originX 0 and tileW 8192, tile column 2 is
// centred at x = 16384.
VEC3 tileCentre(const WORLDDESC* d, int tx, int tz) {
  return VEC3{static_cast<float>(d->originX + tx * d->tileW), 0.0f, static_cast<float>(d->originZ + tz * d->tileD)};
}

// Walks the tiles along the segment; 1 on a hit, 0 on none, -1 when the start is off the grid.
int walk(WalkKind kind, const VEC3* start, const VEC3* end, VEC3* hit, float normal[4], float* distance) {
  const WORLDDESC* d = GetWorldDesc();
  int index = -1;
  if (!GetTerrainTileAt(start, nullptr, &index)) {
    g_lastModel = nullptr;
    return -1;
  }
  int tx = index % d->tilesX, tz = index / d->tilesX;
  VEC3 centre = tileCentre(d, tx, tz);
  VEC3 clipped;
  // The limit keeps rounding at tile edges from looping for ever; a 4 by 3 grid allows 9 steps.
  for (int guard = 0; guard < d->tilesX + d->tilesZ + 2; ++guard) {
    BMF* m = kind == WALK_BLOCKED ? GetTileDrawMesh(index) : GetTileCollisionModel(index);
    if (!m) return 0;
    // Line-of-sight walks test the draw mesh and leave the last collision model as it was.
    g_lastModel = kind == WALK_BLOCKED ? g_lastModel : m;
    // Tile models are centred on their tile, so only x and z shift; a hit is shifted back by the
    // same centre.
    VEC3 s{start->x - centre.x, start->y, start->z - centre.z};
    VEC3 e{end->x - centre.x, end->y, end->z - centre.z};
    VEC3 at;
    float dist = 0.0f;
    int got = 0;
    if (kind == WALK_BLOCKED) {
      got = SegmentHitsModel(m, &s, &e, &at);
    } else if (kind == WALK_CONTACT) {
      // The hint is used only if its tile is the one being tested; word 0 holds the tile index
      // plus one, so 0 can mean none.
      const bool hinted = g_hintValid && g_hint[0] == static_cast<uint32_t>(index) + 1;
      g_hintValid = 0;
      got = hinted ? SegmentHitsQuadTreeHinted(index, &s, &e, &at, &dist) : SegmentHitsQuadTree(index, &s, &e, &at, &dist);
      if (got) {
        GetLastHitNormal(normal);
        g_hint[0] = static_cast<uint32_t>(index) + 1;
      }
    } else {
      got = SegmentHitsQuadTree(index, &s, &e, &at, &dist);
    }
    if (got) {
      if (hit) *hit = VEC3{at.x + centre.x, at.y, at.z + centre.z};
      if (distance) *distance = dist;
      return 1;
    }
    // Most probes are short and hit in their first tile: the way out is found only when needed.
    const int side = GetTileExitSide(start, end, &clipped, static_cast<int>(centre.x), static_cast<int>(centre.z));
    // No side is reported when the segment ends inside this tile, and the walk is over.
    if (side == 0) break;
    if (side & 2) ++tz, centre.z += static_cast<float>(d->tileD);
    if (side & 8) --tz, centre.z -= static_cast<float>(d->tileD);
    if (side & 1) --tx, centre.x -= static_cast<float>(d->tileW);
    if (side & 4) ++tx, centre.x += static_cast<float>(d->tileW);
    if (tx < 0 || tx >= d->tilesX || tz < 0 || tz >= d->tilesZ) {
      if (kind != WALK_BLOCKED) g_lastModel = nullptr;
      break;
    }
    index = tz * d->tilesX + tx;
  }
  // A contact walk that finds nothing drops the hint's tile word, so the old tile is not offered
  // again.
  if (kind == WALK_CONTACT) g_hint[0] = 0;
  return 0;
}

}  // namespace

// Finds the edge by which the segment leaves the tile centred on (cx, cz): 1 low x, 2 high z, 4
// high x, 8 low z, 0 for none. An edge counts only if the crossing lies within the tile's other
// extent. With edges at -4096 and 4096, a line from (0, 0) to (5000, 10000) meets x = 4096 at z =
// 8192, which is rejected, then z = 4096 at x = 2048, which gives 2.
int GetTileExitSide(const VEC3* s, const VEC3* e, VEC3* c, int cx, int cz) {
  const WORLDDESC* d = GetWorldDesc();
  const float lx = static_cast<float>(cx - (d->tileW >> 1)), hx = lx + static_cast<float>(d->tileW);
  const float lz = static_cast<float>(cz - (d->tileD >> 1)), hz = lz + static_cast<float>(d->tileD);
  *c = *e;
  const float dx = e->x - s->x, dz = e->z - s->z;
  auto atX = [&](float x) {
    const float k = dx != 0.0f ? (x - s->x) / dx : 0.0f;
    c->z = s->z + k * dz, c->y = s->y + k * (e->y - s->y), c->x = x;
  };
  auto atZ = [&](float z) {
    const float k = dz != 0.0f ? (z - s->z) / dz : 0.0f;
    c->x = s->x + k * dx, c->y = s->y + k * (e->y - s->y), c->z = z;
  };
  int side = 0;
  if (c->x >= hx) {
    atX(hx);
    // The high edge belongs to the next tile, so the clipped point is pulled one unit back inside.
    c->x = hx - 1.0f;
    if (c->z >= lz && c->z < hz) side += 4;
  }
  if (c->z >= hz) {
    atZ(hz);
    c->z = hz - 1.0f;
    if (c->x >= lx && c->x < hx) side += 2;
  }
  if (c->x < lx) {
    atX(lx);
    if (c->z >= lz && c->z < hz) side += 1;
  }
  if (c->z < lz) {
    atZ(lz);
    if (c->x >= lx && c->x < hx) side += 8;
  }
  return side;
}

// Solves the plane equation for y, using the first vertex as a point on the plane: normal (0, 1,
// 0) through a vertex at y = 50 gives 50. A vertical plane has no single height and returns
// 100000.
float GetTrianglePlaneHeight(const VEC3* p, const BMFTRI* t, const BMF* m) {
  const BMFVEC4& n = m->normals[t->faceNormal];
  if (n.y == 0.0f) return 100000.0f;
  const BMFVEC4& a = m->vertices[t->v[0]];
  return -(n.x * p->x + n.z * p->z - (n.x * a.x + n.y * a.y + n.z * a.z)) / n.y;
}

float GetGroundHeightV(const VEC3* point) {
  VEC3 local;
  int index = -1;
  BMF* m = GetTerrainTileAt(point, &local, &index);
  g_lastModel = m;
  if (!m) return TERRAIN_NO_GROUND;
  // Cleared before the search, so GetGroundPlane answers 0 if no triangle lies under the point.
  g_lastTriangle = nullptr;
  // The no-ground value is the largest float, which no height can exceed, so the loop has to
  // accept the first height by testing for equality.
  float best = TERRAIN_NO_GROUND;
  const QTREE* tree = GetTerrainTree();
  const int32_t cell = qtFindCell(tree, GetTileQuadTree(index), m, static_cast<int>(local.x), static_cast<int>(local.z));
  if (cell < 0) return best;
  const QTNODE& n = tree->nodes[static_cast<size_t>(cell)];
  for (uint32_t i = 0; i < n.count; ++i) {
    const BMFTRI* t = &m->tris[tree->tris[n.first + i]];
    if (!PointInTriangleXZ(&local, &m->vertices[t->v[0]].x, &m->vertices[t->v[1]].x, &m->vertices[t->v[2]].x)) continue;
    const float h = GetTrianglePlaneHeight(&local, t, m);
    // The plane reported is the one that gave the height.
    if (best == TERRAIN_NO_GROUND || h > best) {
      best = h;
      g_lastTriangle = &m->normals[t->faceNormal];
    }
  }
  return best;
}

float GetGroundHeight(const float* position) {
  const VEC3 p{position[0], position[1], position[2]};
  return GetGroundHeightV(&p);
}

float GetGroundHeightD(const DVEC3* point) {
  VEC3 p;
  qvDVecToVec(&p, point);
  return GetGroundHeightV(&p);
}

int GetGroundPlane(float out[4]) {
  if (!g_lastModel || !g_lastTriangle) return 0;
  out[0] = g_lastTriangle->x, out[1] = g_lastTriangle->y, out[2] = g_lastTriangle->z, out[3] = g_lastTriangle->w;
  return 1;
}

// Passes on walk()'s -1 for a start off the grid, so a caller must compare with 1 rather than test
// for non-zero.
int TerrainSegmentHit(const VEC3* start, const VEC3* end, VEC3* hit) {
  float n[4], dist;
  return walk(WALK_HIT, start, end, hit, n, &dist);
}

int TerrainLineBlocked(const VEC3* start, const VEC3* end) {
  VEC3 hit;
  float n[4], dist;
  return walk(WALK_BLOCKED, start, end, &hit, n, &dist);
}

int TerrainSegmentContact(const VEC3* start, const VEC3* end, VEC3* hit, float normal[4], float* distance) {
  return walk(WALK_CONTACT, start, end, hit, normal, distance) == 1 ? 1 : 0;
}

// Tries terrain, then cars, then dynamic objects, and the first to answer wins even if a later one
// would be nearer.
int WorldSegmentProbe(const VEC3* start, const VEC3* end, VEC3* hit, VEC3* normal, VEC3* velocity, float* distance) {
  *distance = TERRAIN_NO_GROUND;
  // The caller's units are 100 times larger than the terrain's: 2.5 becomes 250 here, and the hit
  // is scaled back by 0.01.
  const VEC3 s{start->x * 100.0f, start->y * 100.0f, start->z * 100.0f};
  const VEC3 e{end->x * 100.0f, end->y * 100.0f, end->z * 100.0f};
  VEC3 at{0, 0, 0};
  float n4[4] = {0, 0, 0, 0};
  float d = 0.0f;
  int got = TerrainSegmentContact(&s, &e, &at, n4, &d);
  if (got) {
    *normal = VEC3{n4[0], n4[1], n4[2]};
    *velocity = VEC3{0, 0, 0};
  } else {
    const WORLDHOOKS* hooks = GetWorldHooks();
    const int contact = hooks->carContact ? hooks->carContact() : 1;
    if (contact && hooks->carsSegmentHit) got = hooks->carsSegmentHit(&s, &e, &at, normal, velocity, &d);
    if (!got) got = ProbeDynamicEnvObjects(&s, &e, &at, normal, velocity, &d);
    // The hit was not on terrain, so no tile, node or triangle may be left for the next probe's
    // hint.
    if (got) memset(g_hint, 0, sizeof g_hint);
  }
  if (!got) return 0;
  *hit = VEC3{at.x * 0.01f, at.y * 0.01f, at.z * 0.01f};
  *distance = std::sqrt(VecDistanceSquared(start, hit));
  return 1;
}

int GetTerrainContactHint(uint32_t out[4]) {
  memcpy(out, g_hint, sizeof g_hint);
  return 1;
}

int SetTerrainContactHint(const uint32_t words[4]) {
  memcpy(g_hint, words, sizeof g_hint);
  // The first three words must be non-zero, while the material word may be 0: {5, 12, 3, 0} is
  // valid and names tile 4.
  g_hintValid = words[0] && words[1] && words[2] ? 1 : 0;
  return 1;
}

// The track effects' names for the ground plane and the line of sight: a line that starts off
// the terrain is not blocked by it.
int trnGetGroundPlane(float* plane) { return GetGroundPlane(plane); }

int trnLineBlocked(const float* from, const float* to) {
  const VEC3 a{from[0], from[1], from[2]}, b{to[0], to[1], to[2]};
  return TerrainLineBlocked(&a, &b) == 1 ? 1 : 0;
}
