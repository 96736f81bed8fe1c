// Drawing models through the engine's indexed draw call: the model matrix, culling by sphere,
// the level-of-detail walk with its sprite kinds, and projected fixed shadows in batches.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/d3dvp.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvpshdw.h"
#include "engine/qvmodels/qvfvf.h"
#include "engine/qvmodels/qvhmf.h"
#include "engine/qvmodels/qvmuf.h"
#include "engine/qvgrph/qvenv.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvmodels/qvsphere.h"


namespace {

// Draws models from one current model matrix, from which the model-view matrix, the world-space
// spheres and the shadow mapping are derived. The matrix has to be set first; a mesh draw then
// carries the sphere of the whole mesh into world space, culls it, which also switches the lights,
// and sends the groups one by one. Level-of-detail draws measure depth from that matrix and may
// replace it with one turned to the camera. Projected shadows come last, over the mesh just drawn,
// and reuse a scratch array and a fixed index list between calls.
enum { kShadowBatch = 768 };

// One instance serves all draws, so a call depends on what was set last. The matrices start as
// identity, so spheres pass through unchanged until the first rndrSetModelMatrix.
struct State {
  MAT34 model{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  MAT34 modelView{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  uint32_t cull = QVVP_CULL_NOSPHERE;
  SPHERE sphere{0, 0, 0, 0};
  // Per-vertex shadow coordinates u, v, w and the outcode, grown to the largest mesh seen.
  std::vector<float> scratch;
} g;

// Shadow triangles share no vertices, so index i simply names vertex i. A partly filled batch uses
// the front of the same list.
const uint16_t* batchIndices() {
  static uint16_t indices[kShadowBatch];
  static bool made = false;
  if (!made) {
    for (int i = 0; i < kShadowBatch; ++i) indices[i] = static_cast<uint16_t>(i);
    made = true;
  }
  return indices;
}

SPHERE sphereOf(const float s[4]) { return SPHERE{s[0], s[1], s[2], s[3]}; }

void transformed(const float s[4], SPHERE* out) {
  const SPHERE in = sphereOf(s);
  qvSphereTransform(out, &in, &g.model);
}

// A material without vertex info counts as opaque.
bool semiTransparent(MATERIAL m) {
  MATVERTEXINFO* info = nullptr;
  return qvmatGetVertexInfo(m, &info) && info && info->semiTransparent;
}

// Projects every selected shadow of the viewport onto the mesh just drawn.
void receiveShadows(BMF* bmf, VIEWPORT* vp) {
  const int count = qvvpGetNumObjectShadows(vp);
  if (count <= 0) return;
  d3dEnableAlphaSort(0);
  MAT34 inverse;
  qvMtxInvert(&inverse, &g.model);
  for (int i = 0; i < count; ++i) {
    SHDW* s = qvvpGetObjectShadow(vp, i);
    // The projected triangles are written into the shadow's own vertex buffer, so a shadow without
    // one is passed over.
    if (!s || !s->vb) continue;
    if (s->material) qvmatSelect(s->material, nullptr);
    float axis[4];
    qvcrdGetAxis(s->crd, nullptr, axis, 'z');
    const VEC3 world{axis[0], axis[1], axis[2]};
    VEC3 light;
    MAT34 rot = inverse;
    // The frame's z axis is a direction and must not be shifted, so the inverse loses its
    // translation before it brings the axis into model space, where the face normals are.
    rot.t = VEC3{0, 0, 0};
    qvVecTransform(&light, &world, &rot);
    MAT34 m;
    // Maps model space to light space and then to the unit box of the shadow. With box_min x = -2
    // and box_max x = 6, a light-space x of 0 becomes 2 after the shift and 2 / 8 = 0.25 after the
    // scale.
    qvMtxMultiply(&m, &g.model, &s->to_light);
    qvMtxTranslate(&m, -s->box_min[0], -s->box_min[1], -s->box_min[2]);
    const float sx = s->box_max[0] - s->box_min[0], sy = s->box_max[1] - s->box_min[1],
                sz = s->box_max[2] - s->box_min[2];
    // A box with no extent along an axis gets scale 0 instead of a division by zero; the
    // coordinate becomes 0, which still counts as inside.
    qvMtxScaleX(&m, sx != 0 ? 1.0f / sx : 0.0f);
    qvMtxScaleY(&m, sy != 0 ? 1.0f / sy : 0.0f);
    qvMtxScaleZ(&m, sz != 0 ? 1.0f / sz : 0.0f);
    const int old = qvvpSetLightMode(vp, 1);
    bmfBlendSlowShadow(bmf, s, &light, &m, &g.model);
    qvvpSetLightMode(vp, old);
  }
  d3dEnableAlphaSort(1);
}

void modelTowardsCamera(VIEWPORT* vp, const MAT34& base, uint32_t kind, float depth, float lightsrcScale) {
  const MAT34& cam = vp->invView;
  // The change is made on a copy, because base is g.model itself in dmfRender and an unhandled
  // kind must leave it alone.
  MAT34 m = base;
  if (kind == DMF_KIND_BILLBOARD || kind == DMF_KIND_LIGHTSRC) {
    // Taking over the camera's axes drops the model's own rotation and scale, while its
    // translation stays.
    qvMtxCopy3x3(&m, &cam);
    if (kind == DMF_KIND_LIGHTSRC) {
      // The sprite keeps its size on screen and grows with distance by the model's scale.
      const float s = (std::fabs(depth) * lightsrcScale + 1.0f) * vp->fovH * 1.0610329f;
      // With a depth of -50 and lightsrcScale 0.02 the bracket is 50 * 0.02 + 1 = 2, twice its
      // value at the camera.
      qvMtxScaleLocal(&m, s, s, s);
    }
  } else if (kind == DMF_KIND_CROWD) {
    // Dropping y turns the figure about the vertical only, so it stays upright when the camera
    // looks up or down.
    const VEC3 dir{cam.z.x, 0, cam.z.z};
    // Looking straight down leaves no horizontal direction: the figure keeps its heading.
    if (dir.x != 0 || dir.z != 0) qvMtxAlignZ(&m, &dir);
  } else {
    return;
  }
  rndrSetModelMatrix(&m);
}

}  // namespace

void rndrSetModelMatrix(const MAT34* m) {
  g.model = *m;
  // Row vectors: each axis is a row, the translation the last.
  const float world[16] = {m->x.x, m->x.y, m->x.z, 0, m->y.x, m->y.y, m->y.z, 0,
                           m->z.x, m->z.y, m->z.z, 0, m->t.x, m->t.y, m->t.z, 1};
  d3dSetWorldTransform(world);
  VIEWPORT* vp = qvvpGetCurrent();
  if (vp) {
    // The product is taken here and kept, so after a change of viewport the model matrix must be
    // set again for modelView to follow.
    qvMtxMultiply(&g.modelView, m, &vp->view);
  } else {
    g.modelView = *m;
  }
  qvenvSetTextureTransform(&g.modelView);
}

void rndrSetModelCrd(CRD* crd) { rndrSetModelMatrix(qvcrdGetWorldMatrix(crd)); }
const MAT34* rndrGetModelMatrix() { return &g.model; }
const MAT34* rndrGetModelViewMatrix() { return &g.modelView; }
uint32_t rndrGetCullResult() { return g.cull; }

uint32_t rndrSetShadowReceiver(uint32_t on) { return qvvpSetShadowReceiving(on); }

uint32_t rndrCullSphere(const SPHERE* sphere) {
  VIEWPORT* vp = qvvpGetCurrent();
  if (!sphere) {
    g.cull = QVVP_CULL_NOSPHERE;
    qvvpSetObjectCull(QVVP_CULL_NOSPHERE, nullptr);
    // With no sphere to measure against, d3dLightsSelect leaves on the directional lights that are
    // switched on and turns off omni and spot lights.
    d3dLightsSelect(nullptr);
    if (vp) qvvpSelectObjectShadows(vp);
    return g.cull;
  }
  // Without a viewport there is no frustum: everything counts as crossing.
  uint32_t result = QVVP_CULL_CROSS;
  if (vp) {
    const float r = std::sqrt(sphere->r2);
    bool inside = true;
    for (const QVPLANE& p : vp->planes) {
      // The planes face outwards, so a positive distance lies outside. For r2 = 9 the radius is 3:
      // a distance of 4 rejects the sphere at once, -2 makes it crossing, and -5 is inside as far
      // as this plane goes.
      const float s = p.a * sphere->x + p.b * sphere->y + p.c * sphere->z + p.d;
      if (s > r) {
        g.cull = QVVP_CULL_OUT;
        qvvpSetObjectCull(QVVP_CULL_OUT, sphere);
        // This return comes before d3dLightsSelect, so the lights stay as the previous model left
        // them; the caller is expected to draw nothing.
        qvvpSelectObjectShadows(vp);
        return g.cull;
      }
      if (!(s < -r)) inside = false;
    }
    result = inside ? QVVP_CULL_IN : QVVP_CULL_CROSS;
  }
  g.cull = result;
  g.sphere = *sphere;
  qvvpSetObjectCull(static_cast<int>(result), sphere);
  d3dLightsSelect(sphere);
  if (vp) qvvpSelectObjectShadows(vp);
  return g.cull;
}

int bmfRender(BMF* bmf) {
  if (!bmf) return 0;
  uint32_t first;
  // The first 32-bit word tells the two model types apart: zero marks a vertex-buffer model, which
  // fvfRender handles without the culling below.
  memcpy(&first, bmf, sizeof first);
  if (first == 0) return fvfRender(reinterpret_cast<FVFMODEL*>(bmf));
  if (bmf->prims.empty()) return 0;
  SPHERE whole;
  transformed(bmf->prims.back().sphere, &whole);
  if (rndrCullSphere(&whole) == QVVP_CULL_OUT) return 0;
  // The last record carries the sphere of the whole mesh and is not drawn, so a mesh with a single
  // record has no groups.
  const size_t groups = bmf->prims.size() - 1;
  if (groups > 0) qvmatPreLoad(bmf->prims[0].material);
  int drawn = 0;
  for (size_t i = 0; i < groups; ++i) {
    BMFPRIM& p = bmf->prims[i];
    // The next group's material is requested before this group is drawn, even if this group turns
    // out to be empty.
    if (i + 1 < groups) qvmatPreLoad(bmf->prims[i + 1].material);
    if (!p.vb || p.index_count == 0) continue;
    qvmatSelect(p.material, nullptr);
    SPHERE s;
    transformed(p.sphere, &s);
    if (d3dDrawIndexedVB(p.vb, 0, p.vertex_count, p.indices.data(), p.index_count, &s.x)) ++drawn;
  }
  VIEWPORT* vp = qvvpGetCurrent();
  if (qvvpGetShadowReceiving() == 1 && vp) receiveShadows(bmf, vp);
  return drawn;
}

void bmfRenderPrims(void* model) {
  auto* bmf = static_cast<BMF*>(model);
  if (!bmf || bmf->prims.empty()) return;
  // Writing i + 1 < size leaves out the closing whole-mesh record.
  for (size_t i = 0; i + 1 < bmf->prims.size(); ++i) {
    BMFPRIM& p = bmf->prims[i];
    if (!p.vb || p.index_count == 0) continue;
    uint32_t semi = 0;
    if (qvmatIsSemiTransparent(p.material, &semi) && semi) continue;
    d3dDrawIndexedVB(p.vb, 0, p.vertex_count, p.indices.data(), p.index_count, nullptr);
  }
}

// Classifies all vertices against the shadow box first, then copies the surviving triangles into
// the shadow's buffer as separate corners and draws them in batches. It relies on m and model
// belonging to the same model matrix that the device has.
int bmfBlendSlowShadow(BMF* bmf, SHDW* shadow, const VEC3* light, const MAT34* m, const MAT34* model) {
  const size_t n = bmf->vertices.size();
  if (g.scratch.size() < 4 * n) g.scratch.resize(4 * n);
  float* sc = g.scratch.data();
  for (size_t i = 0; i < n; ++i) {
    const VEC3 p{bmf->vertices[i].x, bmf->vertices[i].y, bmf->vertices[i].z};
    VEC3 q;
    qvVecTransform(&q, &p, m);
    uint32_t code = 0;
    if (q.x < 0) code |= 1;
    if (q.x > 1) code |= 2;
    if (q.y < 0) code |= 4;
    if (q.y > 1) code |= 8;
    if (q.z < 0) code |= 16;
    if (q.z > 1) code |= 32;
    sc[4 * i] = q.x, sc[4 * i + 1] = q.y, sc[4 * i + 2] = q.z;
    // The outcode's bits are copied unchanged into the fourth float slot and must be read back the
    // same way, not as a number.
    memcpy(&sc[4 * i + 3], &code, 4);
  }
  auto outcode = [sc](uint32_t v) {
    uint32_t c;
    memcpy(&c, &sc[4 * v + 3], 4);
    return c;
  };
  void* data = nullptr;
  // An insert opens the buffer for writing and has to be followed by a commit before the draw.
  if (!qvvbInsert(shadow->vb, &data, 0, 0, 0) || !data) QV_FATAL("bmfBlendSlowShadow() - qvvbInsert() failed!");
  float* out = static_cast<float*>(data);
  int used = 0, drawn = 0;
  const QVPLANE& caster = shadow->planes[0];
  for (const BMFGROUP& grp : bmf->groups) {
    if (semiTransparent(grp.material)) continue;
    for (uint32_t t = 0; t < grp.triCount; ++t) {
      const BMFTRI& tri = bmf->tris[grp.firstTri + t];
      // A shared bit means that all three corners lie beyond the same side of the box, so the
      // triangle cannot touch it. Codes 1, 5 and 1 share bit 1 and are skipped; codes 1, 2 and 0
      // share none and are kept, since the triangle may span the box.
      if (outcode(tri.v[0]) & outcode(tri.v[1]) & outcode(tri.v[2])) continue;
      const BMFVEC4& fn = bmf->normals[tri.faceNormal];
      // The light vector points the way the light travels, so a lit face has a negative product.
      // Only the sign counts, so the vector need not have unit length.
      if (fn.x * light->x + fn.y * light->y + fn.z * light->z >= 0) continue;
      bool behind = true;
      for (uint16_t v : tri.v) {
        const VEC3 p{bmf->vertices[v].x, bmf->vertices[v].y, bmf->vertices[v].z};
        VEC3 w;
        qvVecTransform(&w, &p, model);
        // The caster plane is in world space, unlike the box test. One corner on its negative side
        // is enough to keep the triangle.
        if (caster.a * w.x + caster.b * w.y + caster.c * w.z + caster.d < 0) behind = false;
      }
      if (behind) continue;
      for (uint16_t v : tri.v) {
        float* o = out + 5 * used++;
        // Positions stay in model space, because the device still applies the model's world
        // transform; the box x and y become the texture coordinates.
        o[0] = bmf->vertices[v].x, o[1] = bmf->vertices[v].y, o[2] = bmf->vertices[v].z;
        o[3] = sc[4 * v], o[4] = sc[4 * v + 1];
      }
      ++drawn;
      // 768 is a multiple of 3, so a batch fills exactly at the end of its 256th triangle and no
      // triangle is split.
      if (used == kShadowBatch) {
        if (!qvvbCommit(shadow->vb)) QV_FATAL("bmfBlendSlowShadow() - qvvbCommit() failed!");
        d3dDrawIndexedVB(shadow->vb, 0, kShadowBatch, batchIndices(), kShadowBatch, nullptr);
        if (!qvvbInsert(shadow->vb, &data, 0, 0, 0) || !data) QV_FATAL("bmfBlendSlowShadow() - qvvbInsert() failed!");
        out = static_cast<float*>(data);
        used = 0;
      }
    }
  }
  // Closes the insert that is still open, even when no triangle is waiting.
  if (!qvvbCommit(shadow->vb)) QV_FATAL("bmfBlendSlowShadow() - qvvbCommit() failed!");
  if (used > 0) d3dDrawIndexedVB(shadow->vb, 0, static_cast<uint32_t>(used), batchIndices(), static_cast<uint32_t>(used), nullptr);
  return drawn;
}

int dmfRender(DMF* dmf) {
  // A model without levels would read the slot before the first: it draws nothing.
  if (!dmf || dmf->lod_count == 0) return -1;
  VIEWPORT* vp = qvvpGetCurrent();
  const VEC3 origin = g.model.t;
  // The depth is that of the model's origin, not of its nearest point.
  const float depth = vp ? qvVecTransformZ(&origin, &vp->view) : origin.z;
  const int level = dmfChooseLod(dmf, depth);
  BMF* mesh = dmf->lod_bmf[level];
  if (!mesh) return level;
  // For the sprite kinds this replaces the current model matrix and nothing puts the old one back,
  // so a caller drawing again must set its matrix anew.
  if (vp) modelTowardsCamera(vp, g.model, dmf->lod_kind[level], depth, dmf->lightsrc_scale);
  bmfRender(mesh);
  return level;
}

int dmfRenderAtDepth(DMF* dmf, float depth) {
  const int level = dmfChooseLod(dmf, depth);
  if (level < 0) return -1;
  BMF* mesh = dmf->lod_bmf[level];
  if (mesh) bmfRender(mesh);
  return level;
}

// Frames hold complete world matrices, so the recursion needs no matrix stack.
int hmfRender(HMFOBJECT* first) {
  int last = -1;
  for (HMFOBJECT* o = first; o; o = o->next) {
    if (o->dmf) {
      // A set loaded without frames is drawn where the current model matrix puts it.
      if (o->crd) rndrSetModelCrd(o->crd);
      last = dmfRender(o->dmf);
    }
    if (o->child) {
      const int inner = hmfRender(o->child);
      // A subtree that drew nothing returns -1 and must not hide a level found earlier.
      if (inner >= 0) last = inner;
    }
  }
  return last;
}

int mufRender(MUF* muf) {
  if (!muf) return 0;
  SPHERE whole;
  // Here the whole sphere has its own field, so all groups are candidates for drawing, unlike the
  // records of a BMF.
  transformed(muf->sphere, &whole);
  if (rndrCullSphere(&whole) == QVVP_CULL_OUT) return 0;
  int drawn = 0;
  for (auto& gp : muf->groups) {
    MUFGROUP* grp = gp.get();
    if (!grp->vb || grp->index_count == 0) continue;
    qvmatSelect(grp->material, nullptr);
    SPHERE s;
    transformed(grp->sphere, &s);
    if (d3dDrawIndexedVB(grp->vb, 0, static_cast<uint32_t>(grp->vert_recs.size()), grp->indices.data(),
                         grp->index_count, &s.x))
      ++drawn;
  }
  return drawn;
}
