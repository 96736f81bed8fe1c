// Drawing meshes and level-of-detail models through the engine's indexed draw call.
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/d3dvp.h"
#include "engine/qvmodels/qvrender.h"

namespace {
MAT34 g_model{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
}

void rndrSetModelMatrix(const MAT34* m) {
  g_model = *m;
  // Row vectors: each axis is a row, the translation the last.
  const float world[16] = {m->x.x, m->x.y, m->x.z, 0, m->y.x, m->y.y, m->y.z, 0,
                           m->z.x, m->z.y, m->z.z, 0, m->t.x, m->t.y, m->t.z, 1};
  d3dSetWorldTransform(world);
}

const MAT34* rndrGetModelMatrix() { return &g_model; }

int bmfRender(BMF* bmf) {
  if (!bmf || bmf->prims.empty()) return 0;
  int drawn = 0;
  for (size_t i = 0; i + 1 < bmf->prims.size(); ++i) {
    BMFPRIM& p = bmf->prims[i];
    if (!p.vb || p.index_count == 0) continue;
    qvmatSelect(p.material, nullptr);
    if (d3dDrawIndexedVB(p.vb, 0, p.vertex_count, p.indices.data(), p.index_count, p.sphere)) ++drawn;
  }
  return drawn;
}

int dmfRenderAtDepth(DMF* dmf, float depth) {
  const int level = dmfChooseLod(dmf, depth);
  if (level < 0) return -1;
  BMF* mesh = dmf->lod_bmf[level];
  if (mesh) bmfRender(mesh);
  return level;
}
