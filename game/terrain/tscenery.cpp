// Scenery that stops cars. The objects of the STATIC layers stand in the dynamic grid; a node
// whose model carries collision boxes (its description's COLBOX) is solid there, in the node's
// frame and at its hierarchy's scale. The cars' physics only feels the ground under its struts,
// so without this a car would drive through a tyre wall or a tree.
#include <algorithm>
#include <cmath>

#include "engine/qvmodels/qvcolbox.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"
#include "gamelibs/gsfmodel/gsfmodel.h"

namespace {

// How far a solid box may reach from its hierarchy's origin, which alone decides its cell: the
// longest scenery piece (a gantry, a run of tyre wall) stays within this.
constexpr float kReach = 3000.0f;

// p carried through m (row vectors: p · axes + t).
VEC3 through(const MAT34& m, const VEC3& p) {
  return VEC3{p.x * m.x.x + p.y * m.y.x + p.z * m.z.x + m.t.x, p.x * m.x.y + p.y * m.y.y + p.z * m.z.y + m.t.y,
              p.x * m.x.z + p.y * m.y.z + p.z * m.z.z + m.t.z};
}

// A direction of the node's xz plane turned into world space, kept level and of unit length.
VEC3 levelWorld(const MAT34& w, float lx, float lz) {
  VEC3 d{lx * w.x.x + lz * w.z.x, 0.0f, lx * w.x.z + lz * w.z.z};
  const float len = std::sqrt(d.x * d.x + d.z * d.z);
  if (len > 0.0f) d.x /= len, d.z /= len;
  return d;
}

// Pushes the circle out of one box (node space, already scaled); true when it overlapped.
bool pushOutOfBox(const COLLISIONBOX& b, float s, CRD* frame, VEC3* position, VEC3* velocity, float radius,
                  float height, float bounce) {
  const float mn[3] = {b.min[0] * s, b.min[1] * s, b.min[2] * s}, mx[3] = {b.max[0] * s, b.max[1] * s, b.max[2] * s};
  const VEC3 p = through(*qvcrdGetInverseMatrix(frame), *position);
  if (p.y + height <= mn[1] || p.y >= mx[1]) return false;
  const float qx = std::clamp(p.x, mn[0], mx[0]), qz = std::clamp(p.z, mn[2], mx[2]);
  const float dx = p.x - qx, dz = p.z - qz, d2 = dx * dx + dz * dz;
  if (d2 >= radius * radius) return false;
  float nx = 0.0f, nz = 0.0f, depth = 0.0f;
  if (d2 > 1e-6f) {
    const float d = std::sqrt(d2);
    nx = dx / d, nz = dz / d;
    depth = radius - d;
  } else {
    // The centre is inside: out through the nearest side.
    const float sides[4] = {p.x - mn[0], mx[0] - p.x, p.z - mn[2], mx[2] - p.z};
    const float dirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    int k = 0;
    for (int i = 1; i < 4; ++i)
      if (sides[i] < sides[k]) k = i;
    nx = dirs[k][0], nz = dirs[k][1];
    depth = sides[k] + radius;
  }
  const VEC3 n = levelWorld(*qvcrdGetWorldMatrix(frame), nx, nz);
  position->x += n.x * depth;
  position->z += n.z * depth;
  const float into = velocity->x * n.x + velocity->z * n.z;
  if (into < 0.0f) {
    velocity->x -= (1.0f + bounce) * into * n.x;
    velocity->z -= (1.0f + bounce) * into * n.z;
  }
  return true;
}

}  // namespace

int PushOutOfScenery(VEC3* position, VEC3* velocity, float radius, float height, float bounce) {
  if (!position || !velocity || !(radius > 0.0f) || !std::isfinite(position->x) || !std::isfinite(position->z))
    return 0;
  const float reach = radius + kReach;
  if (std::fabs(position->x) > 4.0e5f || std::fabs(position->z) > 4.0e5f) return 0;
  const int c0 = GridCellOf(static_cast<int32_t>(std::floor(position->x - reach)));
  const int c1 = GridCellOf(static_cast<int32_t>(std::floor(position->x + reach)));
  const int r0 = GridCellOf(static_cast<int32_t>(std::floor(position->z - reach)));
  const int r1 = GridCellOf(static_cast<int32_t>(std::floor(position->z + reach)));
  // A reach beyond the grid's edge clamps to it; a circle wholly outside meets nothing.
  const int cLo = c0 < 0 ? 0 : c0, cHi = c1 < 0 ? GRID_CELLS - 1 : c1;
  const int rLo = r0 < 0 ? 0 : r0, rHi = r1 < 0 ? GRID_CELLS - 1 : r1;
  if ((c0 < 0 && c1 < 0) || (r0 < 0 && r1 < 0)) return 0;
  int pushed = 0;
  for (int r = rLo; r <= rHi; ++r)
    for (int c = cLo; c <= cHi; ++c) {
      HOBJ** head = GetDynamicGridCell(c, r);
      for (HOBJ* h = head ? *head : nullptr; h; h = NextInDynamicGridCell(h)) {
        if (std::fabs(static_cast<float>(h->position[0]) - position->x) > reach ||
            std::fabs(static_cast<float>(h->position[2]) - position->z) > reach)
          continue;
        const float s = h->scale > 0.0f && std::isfinite(h->scale) ? h->scale : 1.0f;
        for (HOBJECT* n = h->nodes; n; n = n->nextSibling) {
          if (!n->frame || !n->model) continue;
          for (const COLLISIONBOX* b = n->model->col_boxes; b; b = b->next)
            if (pushOutOfBox(*b, s, n->frame, position, velocity, radius, height, bounce)) pushed = 1;
        }
      }
    }
  return pushed;
}

int PushModelOutOfScenery(GSMODEL* model, float along, float radius, float height, float bounce) {
  if (!model) return 0;
  const float* R = model->rot;
  VEC3 p{}, v{};
  gsGetPosition(model, &p);
  gsGetVelocity(model, &v);
  int pushed = 0;
  for (const float a : {along, -along}) {
    // The circle's centre: the body's z axis (the third column of body-to-world) out from the origin.
    VEC3 c{p.x + R[2] * a, p.y, p.z + R[8] * a};
    const VEC3 before = c;
    if (!PushOutOfScenery(&c, &v, radius, height, bounce)) continue;
    p.x += c.x - before.x;
    p.z += c.z - before.z;
    pushed = 1;
  }
  if (!pushed) return 0;
  gsSetPosition(model, &p);
  // The model takes its velocity in body axes: the world velocity turned by the transpose.
  const VEC3 local{R[0] * v.x + R[3] * v.y + R[6] * v.z, R[1] * v.x + R[4] * v.y + R[7] * v.z,
                   R[2] * v.x + R[5] * v.y + R[8] * v.z};
  gsSetLocalVelocity(model, &local);
  return 1;
}
