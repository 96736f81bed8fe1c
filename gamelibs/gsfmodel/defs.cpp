// The loaded physics definitions (models and engines) with their look-ups, and the tyre table's
// trilinear look-up.
#include <strings.h>

#include <cstring>

#include "engine/qvcore/qvmem.h"
#include "gamelibs/gsfmodel/gsfmodel_int.h"

GSTYRETABLE g_gsTyres;
int g_gsLoaded = 0;
GSDEFS g_gsDefs;

void* gsDefAlloc(uint32_t size) {
  auto* block = static_cast<GSDEFBLOCK*>(GetMem(static_cast<uint32_t>(sizeof(GSDEFBLOCK)) + size));
  memset(block, 0, sizeof(GSDEFBLOCK) + size);
  block->next = g_gsDefs.blocks;
  g_gsDefs.blocks = block;
  return block + 1;
}

void gsFreeDefinitions() {
  for (GSDEFBLOCK* b = g_gsDefs.blocks; b;) {
    GSDEFBLOCK* next = b->next;
    FreeMem(b);
    b = next;
  }
  if (g_gsDefs.engines) FreeMem(g_gsDefs.engines);
  g_gsDefs = GSDEFS{};
}

void gsResetModels() { g_gsLoaded = 0; }

GSENGINEDEF* gsFindEngine(const char* name) {
  for (int i = 0; i < g_gsDefs.engineCount; ++i) {
    GSENGINEDEF* e = &g_gsDefs.engines[i];
    if (e->inUse && strcasecmp(e->name, name) == 0) return e;
  }
  return nullptr;
}

GSMODELDEF* gsFindModelDef(const char* name) {
  if (!g_gsLoaded) return nullptr;
  for (GSMODELDEF* m = g_gsDefs.models; m; m = m->next)
    if (strcmp(m->name, name) == 0) return m;
  return nullptr;
}

int gsGetNumEngines() {
  int n = 0;
  for (int i = 0; i < g_gsDefs.engineCount; ++i) n += g_gsDefs.engines[i].inUse ? 1 : 0;
  return n;
}

namespace {
// Clamps v onto an axis; gives the segment index and the fraction within it.
int segment(const float* axis, int count, float& v, float& frac) {
  if (v < axis[0]) v = axis[0];
  if (v > axis[count - 1]) v = axis[count - 1];
  int k = 0;
  while (k < count - 2 && !(v <= axis[k + 1])) ++k;
  float width = axis[k + 1] - axis[k];
  frac = width > 0.0f ? (v - axis[k]) / width : 0.0f;
  return k;
}
// Exact at both ends, so that a grid point gives its own value.
float lerp(float a, float b, float f) { return a * (1.0f - f) + b * f; }
}  // namespace

float gsTyreLookup(float load, float angle, float third) {
  const GSTYRETABLE& t = g_gsTyres;
  float fl, fs, fk;
  int l = segment(t.load, 7, load, fl);
  int s = segment(t.angle, 17, angle, fs);
  int k = segment(t.third, 5, third, fk);
  float plane[2] = {0.0f, 0.0f};
  // On a grid plane of the third axis (the tyres always ask at its first) the plane beyond it
  // weighs nothing: it is not looked up.
  const int planes = fk == 0.0f ? 1 : 2;
  for (int dk = 0; dk < planes; ++dk) {
    const float(*v)[7] = t.value[k + dk];
    float lo = lerp(v[s][l], v[s][l + 1], fl);
    float hi = lerp(v[s + 1][l], v[s + 1][l + 1], fl);
    plane[dk] = lerp(lo, hi, fs);
  }
  return planes == 1 ? plane[0] : lerp(plane[0], plane[1], fk);
}
