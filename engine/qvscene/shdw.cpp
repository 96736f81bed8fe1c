// Projected shadows: casters linked with their boxes, and the shadow volume recomputed from them
// along the light direction (a box reaching 250 units past the casters, closed on the caster
// side by a plane through the silhouette corners).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvhook.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvscene/scnlocal.h"

namespace {

constexpr float kShadowReach = 250.0f;
constexpr uint32_t kShadowVertices = 768;

QVSHDWBUFFERHOOKS g_buffers;

// Unit normal of (q1 - q2) x (q3 - q2), d = -normal . q2; a degenerate triple gives a zero plane
// rather than a NaN one.
void planeFromPoints(QVPLANE* out, const VEC3& q2, const VEC3& q1, const VEC3& q3) {
  const VEC3 u{q1.x - q2.x, q1.y - q2.y, q1.z - q2.z};
  const VEC3 v{q3.x - q2.x, q3.y - q2.y, q3.z - q2.z};
  VEC3 n;
  qvVecCross(&n, &u, &v);
  const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (len > 0.0f) n = {n.x / len, n.y / len, n.z / len};
  else n = {0.0f, 0.0f, 0.0f};
  *out = {n.x, n.y, n.z, -(n.x * q2.x + n.y * q2.y + n.z * q2.z)};
}

VEC3 cornerOf(const BOXCORNERS& c, int i) { return {c.c[i].x, c.c[i].y, c.c[i].z}; }

VEC3 axisOf(CRD* crd, char axis) {
  float v[4];
  qvcrdGetAxis(crd, qvscnGetRootCrd(crd->scene), v, axis);
  return {v[0], v[1], v[2]};
}

float lengthSq(const VEC3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

VEC3 unit(const VEC3& v) {
  const float l = std::sqrt(lengthSq(v));
  return {v.x / l, v.y / l, v.z / l};
}

// X' for the light basis: F x L, or, when the light runs along the caster's Z axis (the cross
// product vanishes), the caster's X axis and then its Y axis crossed with L, so that the basis is
// never built from a zero vector.
VEC3 basisX(CRD* caster, const VEC3& f, const VEC3& l) {
  constexpr float kTiny = 1e-12f;
  VEC3 x;
  qvVecCross(&x, &f, &l);
  if (lengthSq(x) > kTiny) return unit(x);
  const VEC3 cx = axisOf(caster, 'x');
  qvVecCross(&x, &cx, &l);
  if (lengthSq(x) > kTiny) return unit(x);
  const VEC3 cy = axisOf(caster, 'y');
  qvVecCross(&x, &cy, &l);
  if (lengthSq(x) > kTiny) return unit(x);
  // The light direction itself is zero or the caster's axes are: any fixed axis will do.
  return {1.0f, 0.0f, 0.0f};
}
}  // namespace

QVSHDWBUFFERHOOKS* qvshdwBufferHooks() { return &g_buffers; }

SHDW* qvshdwCreate(SCENE* scene, CRD* crd, int strength) {
  SHDW* s = qvscnAllocShdw(scene);
  s->scene = scene;
  s->crd = crd;
  s->casters = nullptr;
  s->caster_count = 0;
  s->changed = 0;
  s->material = nullptr;
  s->vb = nullptr;
  s->strength = static_cast<uint8_t>(strength < 0 ? 0 : strength > 255 ? 255 : strength);
  return s;
}

SHDW* qvshdwCreateFixed(SCENE* scene, CRD* crd, int strength, const char* textureName) {
  static int s_counter = 0;
  SHDW* s = qvshdwCreate(scene, crd, strength);
  char name[QVMAT_NAMELEN];
  snprintf(name, sizeof name, "SHDW_F_%d", s_counter++);
  const MATDESCRIPTION description = {name, 0x6C9, 1, 0};
  MATERIAL material = nullptr;
  VERTEXBUFFER* vb = nullptr;
  // The shadow's texture is wanted whole whatever detail the player chose.
  qvmatSetTexturesFullDetail(1);
  bool ok = qvmatCreate(&description, &material) != 0 && material;
  ok = ok && qvmatSetStageTexName(material, 1, textureName ? textureName : "") != 0;
  qvmatSetTexturesFullDetail(0);
  ok = ok && qvmatSetStageFlags(material, 1, 36) != 0;
  auto* create = ok ? qvHookEntry(g_buffers.create, "QVSHDWBUFFERHOOKS", "create") : nullptr;
  ok = ok && create && create(0x102, kShadowVertices, &vb) != 0;
  if (!ok) {
    if (material) qvmatRelease(material);
    qvscnFreeShdw(scene, s);
    return nullptr;
  }
  qvmatSetAlpha(material, static_cast<float>(s->strength) * 0.003921569f);
  s->material = material;
  s->vb = vb;
  return s;
}

SHDWCASTER* qvshdwAddCaster(SHDW* shdw, CRD* crd, void* model, const float* min, const float* max,
                            void (*draw)(void* model)) {
  auto* c = static_cast<SHDWCASTER*>(GetMem(sizeof(SHDWCASTER)));
  memset(static_cast<void*>(c), 0, sizeof *c);
  c->shadow = shdw;
  c->crd = crd;
  c->model = model;
  memcpy(c->min, min, 3 * sizeof(float));
  memcpy(c->max, max, 3 * sizeof(float));
  c->draw = draw;
  c->next = shdw->casters;
  if (shdw->casters) shdw->casters->prev = c;
  shdw->casters = c;
  shdw->changed = 1;
  ++shdw->caster_count;
  return c;
}

void qvshdwDestroy(SHDW* shdw) {
  if (shdw->vb && g_buffers.release) g_buffers.release(&shdw->vb);
  if (shdw->material) qvmatRelease(shdw->material);
  shdw->material = nullptr;
  while (SHDWCASTER* c = shdw->casters) {
    shdw->casters = c->next;
    if (shdw->casters) shdw->casters->prev = nullptr;
    --shdw->caster_count;
    shdw->changed = 1;
    FreeMem(c);
  }
  qvscnFreeShdw(shdw->scene, shdw);
}

int qvshdwDynamicEnabled() { return 0; }

void qvshdwProjectFixed(SHDW* shdw) {
  SHDWCASTER* c0 = shdw->casters;
  if (!c0) return;
  // 1. The union of the casters' boxes in the newest caster's space.
  memcpy(shdw->caster_min, c0->min, sizeof shdw->caster_min);
  memcpy(shdw->caster_max, c0->max, sizeof shdw->caster_max);
  const MAT34 c0inv = *qvcrdGetInverseMatrix(c0->crd);
  for (SHDWCASTER* c = c0->next; c; c = c->next) {
    MAT34 m;
    qvMtxMultiply(&m, qvcrdGetWorldMatrix(c->crd), &c0inv);
    BOXCORNERS k;
    const VEC3 mn{c->min[0], c->min[1], c->min[2]}, mx{c->max[0], c->max[1], c->max[2]};
    qvBoxCorners(&k, &mn, &mx);
    qvBoxCornersTransform(&k, &m);
    const float lo[3] = {qvBoxCornersMinX(&k), qvBoxCornersMinY(&k), qvBoxCornersMinZ(&k)};
    const float hi[3] = {qvBoxCornersMaxX(&k), qvBoxCornersMaxY(&k), qvBoxCornersMaxZ(&k)};
    for (int i = 0; i < 3; ++i) {
      if (lo[i] < shdw->caster_min[i]) shdw->caster_min[i] = lo[i];
      if (hi[i] > shdw->caster_max[i]) shdw->caster_max[i] = hi[i];
    }
  }
  // 2. The light basis: rows X', Y', L and the caster's origin.
  const VEC3 l = axisOf(shdw->crd, 'z');
  const VEC3 f = axisOf(c0->crd, 'z');
  const VEC3 xp = basisX(c0->crd, f, l);
  VEC3 yp;
  qvVecCross(&yp, &l, &xp);
  const float ylen = std::sqrt(lengthSq(yp));
  yp = ylen > 0.0f ? VEC3{yp.x / ylen, yp.y / ylen, yp.z / ylen} : VEC3{0.0f, 1.0f, 0.0f};
  MAT34 t;
  t.x = xp;
  t.y = yp;
  t.z = l;
  t.t = qvcrdGetWorldMatrix(c0->crd)->t;
  qvMtxInvert(&shdw->to_light, &t);
  // 3. The caster box's corners in light space.
  BOXCORNERS k;
  const VEC3 mn{shdw->caster_min[0], shdw->caster_min[1], shdw->caster_min[2]};
  const VEC3 mx{shdw->caster_max[0], shdw->caster_max[1], shdw->caster_max[2]};
  qvBoxCorners(&k, &mn, &mx);
  MAT34 toLight;
  qvMtxMultiply(&toLight, qvcrdGetWorldMatrix(c0->crd), &shdw->to_light);
  qvBoxCornersTransform(&k, &toLight);
  // 4. Silhouette corners.
  const int kk = qvBoxCornersMinXIndex(&k);
  const int ka = qvBoxOppositeCorner(kk);
  int m;
  if (kk == 0 || kk == 2 || kk == 5 || kk == 7) {
    m = k.c[1].y >= k.c[3].y ? 3 : 1;
    if (k.c[4].y < k.c[m].y) m = 4;
    if (k.c[6].y < k.c[m].y) m = 6;
  } else {
    m = k.c[0].y >= k.c[2].y ? 2 : 0;
    if (k.c[7].y < k.c[m].y) m = 7;
    if (k.c[5].y < k.c[m].y) m = 5;
  }
  // 5. Winding of the caster plane.
  const BOXCORNER &Kk = k.c[kk], &Ka = k.c[ka], &Km = k.c[m];
  const float cross = (Km.y - Ka.y) * (Kk.x - Ka.x) - (Kk.y - Ka.y) * (Km.x - Ka.x);
  VEC3 q1 = cornerOf(k, cross > 0.0f ? ka : m);
  VEC3 q2 = cornerOf(k, kk);
  VEC3 q3 = cornerOf(k, cross > 0.0f ? m : ka);
  // 6. The box in light space, reaching past the casters along the light.
  shdw->box_min[0] = qvBoxCornersMinX(&k);
  shdw->box_min[1] = qvBoxCornersMinY(&k);
  shdw->box_min[2] = qvBoxCornersMinZ(&k);
  shdw->box_max[0] = qvBoxCornersMaxX(&k);
  shdw->box_max[1] = qvBoxCornersMaxY(&k);
  shdw->box_max[2] = qvBoxCornersMaxZ(&k) + kShadowReach;
  // 7. The caster plane in world space.
  qvVecTransform(&q1, &q1, &t);
  qvVecTransform(&q2, &q2, &t);
  qvVecTransform(&q3, &q3, &t);
  planeFromPoints(&shdw->planes[0], q2, q1, q3);
  // 8. The box's corners and faces in world space.
  const VEC3 bmn{shdw->box_min[0], shdw->box_min[1], shdw->box_min[2]};
  const VEC3 bmx{shdw->box_max[0], shdw->box_max[1], shdw->box_max[2]};
  qvBoxCorners(&shdw->corners, &bmn, &bmx);
  qvBoxCornersTransform(&shdw->corners, &t);
  static const int kFaces[5][3] = {{6, 4, 7}, {0, 4, 6}, {1, 3, 7}, {6, 7, 3}, {4, 0, 1}};
  for (int i = 0; i < 5; ++i)
    planeFromPoints(&shdw->planes[i + 1], cornerOf(shdw->corners, kFaces[i][0]), cornerOf(shdw->corners, kFaces[i][1]),
                    cornerOf(shdw->corners, kFaces[i][2]));
}
