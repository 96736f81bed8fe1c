// The shape table: 500 records naming every model of a race, each held as a level-of-detail model.
#include <strings.h>

#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvmodels/qvdmf.h"
#include "game/hobj/hobjint.h"

namespace {
SHAPE g_shapes[SHAPE_COUNT];
SHAPE* g_free = nullptr;
SHAPE* g_used = nullptr;

SHAPE* AllocShape() {
  SHAPE* s = g_free;
  if (!s) return nullptr;
  hobjUnlink(&g_free, s);
  hobjPushHead(&g_used, s);
  s->model = nullptr;
  return s;
}

// Drops the record's reference of its model; a mesh-made model shared under its description's
// name stays while a reader of that description still holds it.
void releaseModel(SHAPE* s) {
  if (!s->model) return;
  dmfDestroy(s->model);
  s->model = nullptr;
}

void FreeShape(SHAPE* s) {
  hobjUnlink(&g_used, s);
  hobjPushHead(&g_free, s);
  releaseModel(s);
  s->name.clear();
  s->kind = 0;
}

DMF* readDmf(const std::string& file, const char* name) {
  DMF* d = LoadDmf(file.c_str());
  if (!d) QV_FATAL("unable to load dmf shape %s", name);
  return d;
}
}  // namespace

void InitShapes() {
  g_free = g_used = nullptr;
  // Pushed from the last so that the free list runs in array order.
  for (int i = SHAPE_COUNT - 1; i >= 0; --i) {
    SHAPE* s = &g_shapes[i];
    s->name.clear();
    s->kind = 0;
    s->model = nullptr;
    s->index = i;
    hobjPushHead(&g_free, s);
  }
}

int FindShape(const char* name) {
  for (SHAPE* s = g_used; s; s = s->next)
    if (strcasecmp(s->name.c_str(), name) == 0) return s->index;
  return -1;
}

int LoadShape(const char* name) {
  const int found = FindShape(name);
  if (found >= 0) return found;
  const std::string file = std::string("bmf\\") + name + ".bmf";
  BMF* mesh = LoadBmf(file.c_str());
  if (!mesh) return -1;
  SHAPE* s = AllocShape();
  if (!s) QV_FATAL("LoadShape() - Too many different shape types");
  s->model = dmfCreate();
  s->name = name;
  s->kind = SHAPE_KIND_BMF;
  dmfAddALod(s->model, mesh, 0.0f);
  // Shared under the description's name, so that a later read of "dmf\<name>.dmf" (a hierarchy
  // script, say) finds this model instead of a file that may not exist.
  const std::string key = std::string("dmf\\") + name + ".dmf";
  dmfShareAs(key.c_str(), s->model);
  return s->index;
}

int LoadDmfShape(const char* name, int addPathAndExtension) {
  const int found = FindShape(name);
  if (found >= 0) {
    SHAPE* s = &g_shapes[found];
    if (s->kind == SHAPE_KIND_DMF) return found;
    // The upgrade reads the description under its usual name whatever the flag says.
    releaseModel(s);
    s->model = readDmf(std::string("dmf\\") + name + ".dmf", name);
    s->name = name;
    s->kind = SHAPE_KIND_DMF;
    return found;
  }
  SHAPE* s = AllocShape();
  if (!s) QV_FATAL("LoadDmfShape() - Too many different shape types");
  const std::string file = addPathAndExtension ? std::string("dmf\\") + name + ".dmf" : std::string(name);
  s->model = readDmf(file, name);
  s->name = name;
  s->kind = SHAPE_KIND_DMF;
  return s->index;
}

void FreeShapes() {
  while (g_used) FreeShape(g_used);
}

SHAPE* GetShape(int index) { return index >= 0 && index < SHAPE_COUNT ? &g_shapes[index] : nullptr; }

DMF* GetShapeModel(int index) {
  SHAPE* s = GetShape(index);
  return s ? s->model : nullptr;
}
