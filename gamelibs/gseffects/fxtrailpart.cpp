// Trail particles: quads that a trail segment leaves behind, drawn from memory with their alpha
// rising and falling over their life.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvrand.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxmodules.h"
#include "gamelibs/gseffects/fxtrail.h"
#include "gamelibs/gseffects/fxtrailload.h"

using namespace fxtrailload;

namespace {

constexpr float kRandUnit = 3.051851e-5f;

struct PartVert {
  float x, y, z, nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(PartVert) == 36);

int g_on = 1;
float g_table[32];
int g_tableAt = 0;
TRAILPART* g_partDefs = nullptr;
TRAILPARTICLE* g_parts = nullptr;
TRAILPARTICLE* g_partSpare = nullptr;
TRAILPARTICLE* g_partWalk = nullptr;
PartVert g_quad[4];
// The template's corners run counter-clockwise as the camera sees them, and the device keeps
// only faces whose corners run clockwise: the two triangles are taken the other way round.
const uint16_t kQuadIndices[6] = {0, 2, 1, 0, 3, 2};
TwoPass g_partLd;

void kwTrailPart(PARSER* p) { passOpen(&g_partLd, p, "TRAILPART"); }
void kwEndTrailPart(PARSER* p) { passClose(&g_partLd, p, "ENDTRAILPART", "TRAILPART", &g_partDefs); }
void kwPartMaterial(PARSER* p) {
  TRAILPART* d = passDef<TRAILPART>(&g_partLd);
  if (!d) return;
  parNextToken(p);
  if (d->material) qvmatRelease(d->material);
  d->material = nullptr;
  if (!qvmatLoad(p->token, 0, &d->material)) {
    d->material = nullptr;
    QV_TRACE(4, "xPartMat() : Failed to load material %s", p->token);
    g_on = 0;
  }
}
#define PART_FIELD(fn, field)                                                     \
  void fn(PARSER* p) {                                                            \
    if (TRAILPART* d = passDef<TRAILPART>(&g_partLd)) d->field = parReadFloat(p); \
  }
PART_FIELD(kwPartSize, initialSize)
PART_FIELD(kwPartDispersion, dispersion)
PART_FIELD(kwPartInitAlpha, initialAlpha)
PART_FIELD(kwPartPeakAlpha, peakAlpha)
PART_FIELD(kwPartFadeIn, fadeIn)
PART_FIELD(kwPartFadeOut, fadeOut)
#undef PART_FIELD

const COMTABLE kPartKeywords[] = {
    {"TRAILPART", kwTrailPart},       {"ENDTRAILPART", kwEndTrailPart},
    {"MATERIAL", kwPartMaterial},     {"INITIAL_SIZE", kwPartSize},
    {"DISPERSION", kwPartDispersion}, {"INITIAL_ALPHA", kwPartInitAlpha},
    {"PEAK_ALPHA", kwPartPeakAlpha},  {"FADEIN_TIME", kwPartFadeIn},
    {"FADEOUT_TIME", kwPartFadeOut},  {nullptr, nullptr},
};

void clearPartEffect(void* arg) { static_cast<TRAILPARTICLE*>(arg)->effect = nullptr; }

void releasePartDefs() {
  for (TRAILPART* d = g_partDefs; d; d = d->next) {
    if (d->material) qvmatRelease(d->material);
    d->material = nullptr;
  }
  g_partDefs = nullptr;
}

}  // namespace

int fxTrailsOn() { return g_on; }
void fxSetTrailsOn(int on) { g_on = on ? 1 : 0; }

void InitTrailParts() {
  while (g_parts) FreeTrailParticle(g_parts);
  releasePartDefs();
  // The family starts on here, before the particle script, so that a missing material read from
  // it keeps the whole family off for the race.
  g_on = 1;
  for (float& r : g_table) r = static_cast<float>(qvRand()) * kRandUnit;
  g_tableAt = 0;
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) g_quad[i] = {0, 0, 0, 0, 0, -1, 0x00FFFFFFu, uv[i][0], uv[i][1]};
  LoadTrailPartDesc("TRLPARTS");
}

void LoadTrailPartDesc(const char* name) {
  g_partLd = TwoPass{};
  fxLoadDefScript("LoadTrailPartDesc", name, ".tpt", kPartKeywords);
  g_partLd = TwoPass{};
}

TRAILPART* FindTrailPartDef(const char* name) { return findByName(g_partDefs, name); }

void TrailPointBetween(DVEC3* out, const DVEC3* a, const DVEC3* b) {
  // Drawn whatever the sign of b's x: a choice by its sign would bunch trails on half the world.
  const double t = static_cast<double>(qvRand()) * kRandUnit;
  DVEC3 p{a->x + t * (b->x - a->x), a->y + t * (b->y - a->y), a->z + t * (b->z - a->z)};
  double* axes[3] = {&p.x, &p.y, &p.z};
  for (double* axis : axes) {
    const float r = g_table[g_tableAt];
    g_tableAt = (g_tableAt + 1) % 32;
    *axis += (r * 100.0f - 50.0f) * fxGetWorldScale();
  }
  *out = p;
}

TRAILPARTICLE* CreateTrailParticle(TRAILPART* def, const DVEC3* a, const DVEC3* b) {
  if (!def) QV_FATAL("ALLOCTRAILPART - Unknown TrailPart def %s", "");
  TRAILPARTICLE* p = g_partSpare;
  if (p) {
    g_partSpare = p->next;
  } else {
    p = static_cast<TRAILPARTICLE*>(GetMem(sizeof(TRAILPARTICLE)));
  }
  memset(p, 0, sizeof *p);
  p->def = def;
  p->next = g_parts;
  if (g_parts) g_parts->prev = p;
  g_parts = p;
  TrailPointBetween(&p->position, a, b);
  const float* wind = fxGetWind();
  for (int i = 0; i < 3; ++i) p->drift[i] = wind[i];
  // Started once the particle has its place, so that the effect starts there too.
  if (EFFECT* e = fxFindEffectDef(def->name)) {
    const FXCALLBACK end{clearPartEffect, p};
    p->effect = fxStartEffectAtPos(&p->position, &end, e);
  }
  return p;
}

void FreeTrailParticle(TRAILPARTICLE* p) {
  if (!p) return;
  // Its effect runs its own course, but must not write into the record once it is reused.
  if (p->effect) fxDetachEffect(p->effect);
  p->effect = nullptr;
  if (p->end.fn) p->end.fn(p->end.arg);
  if (g_partWalk == p) g_partWalk = p->next;
  if (p->prev) {
    p->prev->next = p->next;
  } else {
    g_parts = p->next;
  }
  if (p->next) p->next->prev = p->prev;
  p->prev = nullptr;
  p->def = nullptr;
  p->next = g_partSpare;
  g_partSpare = p;
}

void UpdateTrailParts(float dt) {
  for (TRAILPARTICLE* p = g_parts; p; p = g_partWalk) {
    g_partWalk = p->next;
    p->age += dt;
    p->position.x += p->drift[0];
    p->position.y += p->drift[1];
    p->position.z += p->drift[2];
    if (p->age >= p->def->fadeIn + p->def->fadeOut) FreeTrailParticle(p);
  }
  g_partWalk = nullptr;
}

float TrailPartAlpha(const TRAILPART* d, float age) {
  const float span = d->peakAlpha - d->initialAlpha;
  if (age < d->fadeIn) return d->initialAlpha + span * age / d->fadeIn;
  const float out = d->fadeOut > 0.0f ? (age - d->fadeIn) / d->fadeOut : 1.0f;
  return d->initialAlpha + span * (1.0f - out);
}

void DrawTrailParts() {
  if (!g_on) return;
  VIEWPORT* vp = qvvpGetCurrent();
  for (TRAILPARTICLE* p = g_parts; p; p = p->next) {
    const TRAILPART* d = p->def;
    const float s = (d->dispersion * p->age + d->initialSize) * 100.0f;
    const float corner[4][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
    PartVert v[4];
    for (int i = 0; i < 4; ++i) {
      v[i] = g_quad[i];
      v[i].x = corner[i][0];
      v[i].y = corner[i][1];
    }
    MAT34 m;
    qvMtxIdentity(&m);
    if (vp) qvMtxCopy3x3(&m, qvvpGetInvViewMatrix(vp));
    VEC3 at;
    fxWorldToFloat(&at, &p->position);
    m.t = at;
    rndrSetModelMatrix(&m);
    // A part without a material has nothing to draw with.
    if (!d->material) continue;
    const float alpha = TrailPartAlpha(d, p->age);
    // Unlit, as the race draws its effects, the device takes a vertex's alpha from the vertex
    // alone: the puff fades through its vertices as well as through its material.
    const float a8 = std::rint(std::fmin(1.0f, std::fmax(0.0f, alpha)) * 255.0f);
    for (PartVert& c : v) c.colour = static_cast<uint32_t>(a8) << 24 | 0x00FFFFFFu;
    qvmatSetAlpha(d->material, alpha);
    qvmatSelect(d->material, nullptr);
    rndrCullSphere(nullptr);
    d3dDrawIndexedTriList(TRAILPART_FVF, v, 4, kQuadIndices, 6);
  }
}

void FreeTrailParts() {
  while (g_parts) FreeTrailParticle(g_parts);
  releasePartDefs();
  while (g_partSpare) {
    TRAILPARTICLE* p = g_partSpare;
    g_partSpare = p->next;
    FreeMem(p);
  }
}

TRAILPARTICLE* fxFirstTrailParticle() { return g_parts; }

void fxAbandonTrailPartLoad() {
  releasePartDefs();
  g_partLd = TwoPass{};
}
