// The terrain type database: each distinct {material, sub-id} pair the track's terrain effects
// name gets a small index, the terrain kind, so a wheel finds its terrain definition quickly.
#include "engine/qvcore/qvfatal.h"
#include "engine/qvmats/qvmat.h"
#include "game/terrain/terrain.h"

namespace {

struct TERRAINDBENTRY {
  MATERIAL material;  // null: empty, and the end of the used part
  int32_t subId;
};

TERRAINDBENTRY gTerraindb[TERRAINDB_SIZE];

}  // namespace

void ClearTerraindb() {
  for (TERRAINDBENTRY& e : gTerraindb) e = {};
}

int UpdateTerraindb(MATERIAL material, int32_t subId) {
  for (int i = 0; i < TERRAINDB_SIZE; ++i) {
    TERRAINDBENTRY& e = gTerraindb[i];
    if (e.material == material && e.subId == subId && material != nullptr) return i;
    if (e.material == nullptr) {
      e.material = material;
      e.subId = subId;
      if (i + 1 < TERRAINDB_SIZE) gTerraindb[i + 1] = {};
      return i;
    }
  }
  QV_FATAL("UpdateTerraindb() - No more space for terrain in database");
}

int FindTerraindb(MATERIAL material, int32_t subId) {
  for (int i = 0; i < TERRAINDB_SIZE && gTerraindb[i].material != nullptr; ++i)
    if (gTerraindb[i].material == material && gTerraindb[i].subId == subId) return i;
  return -1;
}

void FreeTerraindb() {
  for (TERRAINDBENTRY& e : gTerraindb) {
    if (e.material != nullptr) qvmatRelease(e.material);
    e = {};
  }
}

void GetWheelSurfaceBlend(const WHEELSURFACE* wheel, float* first, float* second) {
  if (!wheel || !wheel->current) {
    *first = 1.0f;
    *second = 0.0f;
    return;
  }
  const TERRAINSURFACE& n = *wheel->current;
  if (wheel->previous && wheel->blendTime > 0.0f) {
    const TERRAINSURFACE& p = *wheel->previous;
    const float d = p.blendLength - wheel->blendTime;
    const float w = d * d * p.blendFactor;
    *first = (1.0f - w) * p.b + w * n.b;
    *second = (1.0f - w) * p.a + w * n.a;
    return;
  }
  *first = n.b;
  *second = n.a;
}

void GetWheelSurfacePair(const WHEELSURFACE* wheel, float* first, float* second) {
  if (!wheel || !wheel->current) {
    *first = *second = 0.0f;
    return;
  }
  *first = wheel->current->c;
  *second = wheel->current->d;
}
