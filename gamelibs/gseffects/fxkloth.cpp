// The grid cloth solver: a W x H grid of nodes joined by row and column springs, pushed by gravity
// and wind, held by anchors and kept above the ground, worked four nodes at a time and written back
// into its mesh every step.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmodels/qvmuf.h"
#include "engine/qvmodels/qvsphere.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxcloth.h"
#include "gamelibs/gseffects/fxparts.h"

namespace {

constexpr uint32_t kOn = 0xFFFFFFFFu;
// Where the game has no ground it answers 3.4028235e38; anything this high counts as none.
constexpr double kNoGround = 3.0e38;

KLOTHMASKS makeMasks(const char* xbend, const char* xstruct, const char* zstruct, const char* zbend) {
  KLOTHMASKS out{};
  const char* rows[4] = {xbend, xstruct, zstruct, zbend};
  for (int k = 0; k < 4; ++k) {
    for (int lane = 0; lane < 4; ++lane) {
      uint32_t bits = rows[k][lane] == '1' ? kOn : 0u;
      memcpy(&out.m[k][lane], &bits, sizeof bits);
    }
  }
  return out;
}

// Lane by lane: d = B - A, its length, then the velocity and position changes of both ends.
void klothSpring(KLOTH* k, int a, int b, const float* rest, float stiffness, const float* mask) {
  alignas(16) float ax[4], ay[4], az[4], dx[4], dy[4], dz[4], len[4], t[4], f[4], c[4], m[4];
  memcpy(ax, k->px + a, sizeof ax);
  memcpy(ay, k->py + a, sizeof ay);
  memcpy(az, k->pz + a, sizeof az);
  fxVec4Sub(dx, k->px + b, ax);
  fxVec4Sub(dy, k->py + b, ay);
  fxVec4Sub(dz, k->pz + b, az);
  for (int i = 0; i < 4; ++i) len[i] = qvSqrtFast(dx[i] * dx[i] + dy[i] * dy[i] + dz[i] * dz[i]);
  // f = k (L - rest) / (L + 0.01), masked.
  fxVec4AddScalar(t, len, 0.01f);
  fxVec4Sub(f, len, rest);
  fxVec4MulScalar(f, f, stiffness);
  fxVec4Div(f, f, t);
  fxVec4And(f, f, mask);
  // c = 0.5 ((L + 0.01) - 1.1 rest) / (L + 0.01) where L + 0.01 > 1.1 rest, masked.
  alignas(16) float limit[4];
  fxVec4MulScalar(limit, rest, 1.1f);
  fxVec4GTMask(m, t, limit);
  fxVec4Sub(c, t, limit);
  fxVec4MulScalar(c, c, 0.5f);
  fxVec4Div(c, c, t);
  fxVec4And(c, c, m);
  fxVec4And(c, c, mask);
  // Computed from the positions before this call; added in order to the overlapping windows.
  for (int i = 0; i < 4; ++i) {
    k->vx[a + i] += f[i] * dx[i];
    k->vy[a + i] += f[i] * dy[i];
    k->vz[a + i] += f[i] * dz[i];
  }
  for (int i = 0; i < 4; ++i) {
    k->vx[b + i] -= f[i] * dx[i];
    k->vy[b + i] -= f[i] * dy[i];
    k->vz[b + i] -= f[i] * dz[i];
  }
  for (int i = 0; i < 4; ++i) {
    k->px[a + i] += c[i] * dx[i];
    k->py[a + i] += c[i] * dy[i];
    k->pz[a + i] += c[i] * dz[i];
  }
  for (int i = 0; i < 4; ++i) {
    k->px[b + i] -= c[i] * dx[i];
    k->py[b + i] -= c[i] * dy[i];
    k->pz[b + i] -= c[i] * dz[i];
  }
}

void klothAccelerate(KLOTH* k, const VEC3* g) {
  const int n = k->nodesAcross * k->nodesDeep;
  for (int i = 0; i < n; i += 4) {
    fxVec4AddScalar(k->vx + i, k->vx + i, g->x);
    fxVec4AddScalar(k->vy + i, k->vy + i, g->y);
    fxVec4AddScalar(k->vz + i, k->vz + i, g->z);
    fxVec4MulScalar(k->vx + i, k->vx + i, k->damping);
    fxVec4MulScalar(k->vy + i, k->vy + i, k->damping);
    fxVec4MulScalar(k->vz + i, k->vz + i, k->damping);
  }
}

void klothIntegrate(KLOTH* k) {
  const int n = k->nodesAcross * k->nodesDeep;
  for (int i = 0; i < n; i += 4) {
    fxVec4Add(k->px + i, k->px + i, k->vx + i);
    fxVec4Add(k->py + i, k->py + i, k->vy + i);
    fxVec4Add(k->pz + i, k->pz + i, k->vz + i);
  }
}

// A world direction (wind, gravity) in the cloth frame's axes. The frame's turn in the world, not
// its turn from its parent: a flag on the knob of a turned pole would otherwise feel the wind as if
// the pole stood unturned, and stream across the wind or hang limp in it.
void toLocal(VEC3* out, const VEC3* v, CRD* frame) {
  if (frame) {
    qvVecInvRotate(out, v, qvcrdGetWorldMatrix(frame));
  } else {
    *out = *v;
  }
}

}  // namespace

void clothRefreshMesh(MUF* mesh) {
  MUFGROUP* g = mufGetGroup(mesh, 0);
  if (!g) return;
  if (!g->vb) {
    mufValidateVB(mesh, g);
    return;
  }
  // The corners keep their order and indices: only positions and normals are written again, in
  // place, so that a moving cloth costs no buffer or list per step.
  const size_t count = g->vert_recs.size();
  void* data = nullptr;
  if (!qvvbInsert(g->vb, &data, 0, 0, static_cast<uint32_t>(count)) || !data) return;
  const auto size = static_cast<size_t>(qvvbVertexSize(qvvbGetFVF(g->vb)));
  auto* out = static_cast<uint8_t*>(data);
  const size_t verts = mesh->verts.size();
  for (size_t i = 0; i < count; ++i) {
    const MUFVERTREC& r = g->vert_recs[i];
    if (r.vert_index >= verts) continue;
    const MUFVEC4& p = mesh->verts[r.vert_index];
    const float v[6] = {p.x, p.y, p.z, r.normal.x, r.normal.y, r.normal.z};
    memcpy(out + i * size, v, sizeof v);
  }
  SPHERE sphere{0, 0, 0, 0};
  qvSphereFromPoints(out, count, size, &sphere);
  qvvbCommit(g->vb);
  g->sphere[0] = sphere.x, g->sphere[1] = sphere.y, g->sphere[2] = sphere.z, g->sphere[3] = sphere.r2;
}

const KLOTHMASKS g_klothMasks[6] = {
    makeMasks("1111", "1111", "1111", "1111"), makeMasks("1100", "1110", "1111", "1111"),
    makeMasks("1111", "1111", "1111", "0000"), makeMasks("1100", "1110", "1111", "0000"),
    makeMasks("1111", "1111", "0000", "0000"), makeMasks("1100", "1110", "0000", "0000"),
};

const KLOTHKERNELS g_klothKernels = {klothSpring, klothAccelerate, klothIntegrate};

KLOTH* klothCreate(CLOTHDEF* def) {
  if (!def) return nullptr;
  const int w = def->nodesAcross, h = def->nodesDeep;
  // The reader lets only multiples of 4 from 4 up through; anything else cannot be worked.
  if (w < 4 || h < 4 || w % 4 != 0 || h % 4 != 0) {
    QV_TRACE(2, "klothCreate() : a cloth of %d x %d nodes cannot be simulated", w, h);
    return nullptr;
  }
  MUF* mesh = nullptr;
  if (def->initialMuf[0] == '\0') {
    const FXGRIDDESC desc{def->width, def->depth, w, h, def->material, def->repeatX, def->repeatZ};
    mesh = fxModelCreateGrid(&desc);
    if (!mesh) return nullptr;
  } else {
    char path[CLOTH_MUF_NAME_SIZE + 8];
    snprintf(path, sizeof path, "muf\\%s", def->initialMuf);
    mesh = mufLoad(path);
    const char* root = getenv(qvfsGetAppDataVar());
    if (!mesh) QV_FATAL("Failed to load MUF: %s%s", root ? root : "", path);
    // The nodes are the mesh's first W x H points: a mesh with fewer cannot give them.
    if (mufGetNumVerts(mesh) < w * h) {
      mufDestroy(mesh);
      QV_FATAL("MUF %s holds fewer than %d x %d points", path, w, h);
    }
  }
  auto* k = static_cast<KLOTH*>(GetMem(sizeof(KLOTH)));
  memset(k, 0, sizeof *k);
  k->nodesAcross = w;
  k->nodesDeep = h;
  // Two spare rows after the last, so that the four-lane reads of springs past the last rows stay
  // inside; zeroed, so that their masked-off lanes add nothing.
  const size_t floats = static_cast<size_t>(w) * static_cast<size_t>(h) + 2 * static_cast<size_t>(w);
  float** arrays[6] = {&k->px, &k->py, &k->pz, &k->vx, &k->vy, &k->vz};
  for (float** a : arrays) {
    *a = static_cast<float*>(GetMem(static_cast<uint32_t>(floats * sizeof(float))));
    memset(*a, 0, floats * sizeof(float));
  }
  for (int i = 0; i < w * h; ++i) {
    const MUFVEC4* v = mufGetVert(mesh, i);
    k->px[i] = v->x;
    k->py[i] = v->y;
    k->pz[i] = v->z;
  }
  k->mesh = mesh;
  k->def = def;
  if (def->anchorCount > 0) {
    const size_t bytes = sizeof(CLOTHANCHOR) * static_cast<size_t>(def->anchorCount);
    k->anchors = static_cast<CLOTHANCHOR*>(GetMem(static_cast<uint32_t>(bytes)));
    memcpy(k->anchors, def->anchors, bytes);
    k->anchorCount = def->anchorCount;
  }
  const float dx = def->width / static_cast<float>(w - 1), dz = def->depth / static_cast<float>(h - 1);
  const float rest[4] = {2 * dx, dx, dz, 2 * dz};
  for (int r = 0; r < 4; ++r) {
    for (float& lane : k->rest[r]) lane = rest[r];
  }
  return k;
}

void klothSetStiffness(KLOTH* k, float stiffness) {
  if (k) k->stiffness = stiffness;
}
void klothSetDamping(KLOTH* k, float damping) {
  if (k) k->damping = damping;
}

void klothRowSprings(KLOTH* k, int row, const KLOTHMASKS* inner, const KLOTHMASKS* last, float stiffness) {
  const int w = k->nodesAcross;
  for (int col = 0; col < w; col += 4) {
    const KLOTHMASKS* m = col + 4 >= w ? last : inner;
    const int a = row * w + col;
    g_klothKernels.spring(k, a, a + 1, k->rest[1], stiffness, m->m[KLOTH_MASK_XSTRUCT]);
    g_klothKernels.spring(k, a, a + 2, k->rest[0], stiffness, m->m[KLOTH_MASK_XBEND]);
    g_klothKernels.spring(k, a, a + w, k->rest[2], stiffness, m->m[KLOTH_MASK_ZSTRUCT]);
    g_klothKernels.spring(k, a, a + 2 * w, k->rest[3], stiffness, m->m[KLOTH_MASK_ZBEND]);
  }
}

void klothWind(KLOTH* k, CRD* frame) {
  VEC3 w{0, 0, 0};
  if (frame) {
    float o[4];
    qvcrdGetPosition(frame, nullptr, o);
    VEC3 of{o[0], o[1], o[2]};
    DVEC3 at;
    fxFloatToWorld(&at, &of);
    w = windField(&at);
  }
  const float* lib = fxGetWind();
  VEC3 sum{w.x + lib[0], w.y + lib[1], w.z + lib[2]};
  toLocal(&w, &sum, frame);
  MUFGROUP* g = mufGetGroup(k->mesh, 0);
  if (!g) return;
  const int n = k->nodesAcross * k->nodesDeep;
  for (int s = 0; s < mufGetNumStrips(g); ++s) {
    const uint32_t* pts = nullptr;
    const uint32_t* recs = nullptr;
    const int tris = mufGetStrip(g, s, &pts, &recs);
    for (int t = 0; t < tris; ++t) {
      if (pts[t] >= g->points.size()) continue;
      const MUFVEC4& nrm = g->points[pts[t]];
      const float len = std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);
      // A degenerate face has no normal to push along.
      if (!(len > 0.0f)) continue;
      const float push = (w.x * nrm.x + w.y * nrm.y + w.z * nrm.z) / len;
      for (int c = 0; c < 3; ++c) {
        const uint32_t r = recs[t + c];
        if (r >= g->vert_recs.size()) continue;
        const int node = static_cast<int>(g->vert_recs[r].vert_index);
        if (node >= n) continue;
        k->vx[node] += push * nrm.x;
        k->vy[node] += push * nrm.y;
        k->vz[node] += push * nrm.z;
      }
    }
  }
}

namespace {
// The mesh's face and vertex normals from the nodes' new places: the cloth's own computation.
void klothCalcNormals(MUF* mesh) { clothCalcNormals(mesh); }
}  // namespace

void klothWriteMuf(KLOTH* k) {
  const int n = k->nodesAcross * k->nodesDeep;
  for (int i = 0; i < n; ++i) {
    MUFVEC4* v = mufGetVert(k->mesh, i);
    v->x = k->px[i];
    v->y = k->py[i];
    v->z = k->pz[i];
  }
  // The box only grows, so the visibility test is never too strict.
  mufCalcBounds(k->mesh, 1);
  klothCalcNormals(k->mesh);
  clothRefreshMesh(k->mesh);
}

void klothStep(KLOTH* k, CRD* frame) {
  if (!k) return;
  if (frame) {
    VIEWPORT* vp = qvvpGetCurrent();
    const float* lo = mufGetBoxMin(k->mesh);
    const float* hi = mufGetBoxMax(k->mesh);
    VEC3 bmin{lo[0], lo[1], lo[2]}, bmax{hi[0], hi[1], hi[2]};
    // Out of view the cloth keeps its shape and velocities and goes on from there later.
    if (vp && qvvpBoxVisible(vp, qvcrdGetWorldMatrix(frame), &bmin, &bmax) == 0) return;
  }
  const int h = k->nodesDeep;
  for (int r = 0; r < h - 2; ++r) klothRowSprings(k, r, &g_klothMasks[0], &g_klothMasks[1], k->stiffness);
  klothRowSprings(k, h - 2, &g_klothMasks[2], &g_klothMasks[3], k->stiffness);
  klothRowSprings(k, h - 1, &g_klothMasks[4], &g_klothMasks[5], k->stiffness);
  klothWind(k, frame);
  const VEC3 down{0.0f, fxGetGridConstant(), 0.0f};
  VEC3 g;
  toLocal(&g, &down, frame);
  g_klothKernels.accelerate(k, &g);
  g_klothKernels.integrate(k);
  if (frame) {
    float o[4];
    qvcrdGetPosition(frame, nullptr, o);
    VEC3 of{o[0], o[1], o[2]};
    DVEC3 at;
    fxFloatToWorld(&at, &of);
    const double originY = at.y;
    at.y = 3.4028234663852886e38;
    const double ground = fxGroundHeight(&at);
    // With no ground under the frame there is no floor (it would lift the cloth to the sky).
    if (ground < kNoGround) {
      const auto floor = static_cast<float>(ground + 20.0 - originY);
      for (int i = k->nodesAcross * h - 1; i >= 0; --i) {
        if (k->py[i] < floor) {
          k->py[i] = floor;
          k->vy[i] = 0.0f;
        }
      }
    }
  }
  for (int i = 0; i < k->anchorCount; ++i) {
    const CLOTHANCHOR& a = k->anchors[i];
    if (a.node < 0 || a.node >= k->nodesAcross * h) continue;
    k->px[a.node] = a.x;
    k->py[a.node] = a.y;
    k->pz[a.node] = a.z;
  }
  klothWriteMuf(k);
}

void klothDestroy(KLOTH* k) {
  if (!k) return;
  mufDestroy(k->mesh);
  if (k->anchors) FreeMem(k->anchors);
  for (float* a : {k->px, k->py, k->pz, k->vx, k->vy, k->vz}) FreeMem(a);
  FreeMem(k);
}
