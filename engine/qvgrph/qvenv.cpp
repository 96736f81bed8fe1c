// Environment-map reflectors and the stored environment texture transform.
#include "engine/qvgrph/qvenv.h"

namespace {
// Keeps one process-wide texture transform, all zeros until it is first set; the getter hands out
// this array itself, so later sets show through the pointer. Both reflector calls just return
// null.
float g_transform[6];
}  // namespace

REFLECTOR* qvenvCreateReflector(MATREC*, uint32_t, uint32_t, uint32_t, const VEC3*, SCENE*) { return nullptr; }

VIEWPORT* qvenvGetReflectorViewport(const REFLECTOR*) { return nullptr; }

void qvenvSetTextureTransform(const MAT34* m) {
  g_transform[0] = m->x.x;
  g_transform[1] = m->x.y;
  g_transform[2] = m->x.z;
  g_transform[3] = m->y.x;
  g_transform[4] = m->y.y;
  g_transform[5] = m->y.z;
}

const float* qvenvGetTextureTransform() { return g_transform; }
