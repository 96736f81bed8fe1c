// The trail family: trail particles drawn from memory, trail segments in a fixed ring drawn from
// one shared vertex buffer, one draw per definition, and trails that lay the segments behind a
// point of an effect instance's frame.
#include "gamelibs/gseffects/fxtrail.h"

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

namespace {

constexpr int kNameMax = 255;
constexpr float kRandUnit = 3.051851e-5f;

// --- Shared two-pass block reading -------------------------------------------------------------

// Every block is read twice: the first pass only notes the name and where the block starts; its
// close makes the definition and goes back; the second pass fills it.
struct TwoPass {
  int state;  // 0 outside, 1 first pass, 2 second pass
  char name[kNameMax + 1];
  PARPOS after;
  void* def;
};

void passOpen(TwoPass* t, PARSER* p, const char* keyword) {
  if (t->state != 0) QV_FATAL("%s defined inside %s block at %d", keyword, keyword, static_cast<int>(p->lineNumber));
  parNextToken(p);
  fxCopyName(t->name, p->token, kNameMax);
  t->state = 1;
  parGetPos(p, &t->after);
}

// At the first pass's close: the new definition (its name behind it), and back to the block's start.
template <typename T>
T* passClose(TwoPass* t, PARSER* p, const char* close, const char* open, T** list) {
  const int line = static_cast<int>(p->lineNumber);
  if (t->state == 0) QV_FATAL("%s without %s block at %d", close, open, line);
  if (t->state == 2) {
    t->state = 0;
    t->def = nullptr;
    return nullptr;
  }
  const size_t len = strlen(t->name);
  auto* d = static_cast<T*>(fxArenaAlloc(static_cast<int>(sizeof(T) + len + 1)));
  if (!d) QV_FATAL("unable to create %s definition at %d", open, line);
  memset(d, 0, sizeof(T));
  d->name = reinterpret_cast<char*>(d + 1);
  memcpy(d->name, t->name, len + 1);
  d->next = *list;
  if (*list) (*list)->prev = d;
  *list = d;
  t->def = d;
  t->state = 2;
  parSetPos(p, &t->after);
  return d;
}

template <typename T>
T* passDef(TwoPass* t) {
  return t->state == 2 ? static_cast<T*>(t->def) : nullptr;
}

template <typename T>
T* findByName(T* list, const char* name) {
  if (!name) return nullptr;
  for (T* d = list; d; d = d->next) {
    if (strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

void worldPoint(CRD* frame, const float offset[3], DVEC3* out) {
  const VEC3 in{offset[0], offset[1], offset[2]};
  VEC3 o;
  qvcrdTransformPoint(frame, &in, nullptr, &o);
  fxFloatToWorld(out, &o);
}

// --- Trail particles ----------------------------------------------------------------------------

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
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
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

// --- Trail segments -----------------------------------------------------------------------------

struct SegVert {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(SegVert) == 24);

TRAILSEG* g_segDefs = nullptr;
TRAILSEGINST g_ring[TRAILSEG_RING];
int g_ringAt = 0;
TRAILSEGINST* g_segs = nullptr;
TRAILSEGINST* g_segWalk = nullptr;
VERTEXBUFFER* g_vb = nullptr;
uint16_t g_segIndices[6 * TRAILSEG_RING];
SegVert g_lastVerts[TRAILSEG_VERTICES];
TwoPass g_segLd;

void kwTrailSeg(PARSER* p) { passOpen(&g_segLd, p, "TRAILSEG"); }
void kwEndTrailSeg(PARSER* p) { passClose(&g_segLd, p, "ENDTRAILSEG", "TRAILSEG", &g_segDefs); }
#define SEG_FIELD(fn, field)                                                   \
  void fn(PARSER* p) {                                                         \
    if (TRAILSEG* d = passDef<TRAILSEG>(&g_segLd)) d->field = parReadFloat(p); \
  }
SEG_FIELD(kwSegLife, life)
SEG_FIELD(kwSegSize, initialSize)
SEG_FIELD(kwSegDispersion, dispersion)
SEG_FIELD(kwSegAlpha, initialAlpha)
SEG_FIELD(kwSegLatency, latency)
#undef SEG_FIELD
void kwSegNum(PARSER* p) {
  if (TRAILSEG* d = passDef<TRAILSEG>(&g_segLd)) {
    const int n = parReadInt(p);
    // Each is a particle per update while the segment is the newest: a count is kept sane.
    d->particleNum = n < 0 ? 0 : (n > 1000 ? 1000 : n);
  }
}
void loadSegMaterial(PARSER* p, MATERIAL* out, const char* fatal) {
  parNextToken(p);
  if (*out) qvmatRelease(*out);
  *out = nullptr;
  if (!qvmatLoad(p->token, 0, out)) {
    *out = nullptr;
    QV_FATAL("%s", fatal);
  }
}
void kwSegMain(PARSER* p) {
  if (TRAILSEG* d = passDef<TRAILSEG>(&g_segLd))
    loadSegMaterial(p, &d->mainMaterial, "MAINMATERIAL: Failed to load trail section MAINMATERIAL.");
}
void kwSegEnd(PARSER* p) {
  if (TRAILSEG* d = passDef<TRAILSEG>(&g_segLd))
    loadSegMaterial(p, &d->endMaterial, "ENDMATERIAL: Failed to load trail section ENDMATERIAL.");
}
void kwSegTrailPart(PARSER* p) {
  if (TRAILSEG* d = passDef<TRAILSEG>(&g_segLd)) {
    parNextToken(p);
    d->trailParticle = FindTrailPartDef(p->token);
    if (!d->trailParticle) QV_FATAL("Unknown trail particle type %s, at %d", p->token, static_cast<int>(p->lineNumber));
  }
}
void kwSegEmit(PARSER* p) {
  if (TRAILSEG* d = passDef<TRAILSEG>(&g_segLd)) {
    parNextToken(p);
    d->emitParticle = FindParticleDefByID(GenID(p->token));
    if (!d->emitParticle)
      QV_FATAL("Unknown trail emitted particle type %s, at %d", p->token, static_cast<int>(p->lineNumber));
  }
}

const COMTABLE kSegKeywords[] = {
    {"TRAILSEG", kwTrailSeg},
    {"ENDTRAILSEG", kwEndTrailSeg},
    {"LIFE", kwSegLife},
    {"INITIAL_SIZE", kwSegSize},
    {"DISPERSION", kwSegDispersion},
    {"INITIAL_ALPHA", kwSegAlpha},
    {"PARTICLE_LATENCY", kwSegLatency},
    {"PARTICLE_NUM", kwSegNum},
    {"MAIN_MATERIAL", kwSegMain},
    {"END_MATERIAL", kwSegEnd},
    {"TRAILSEG_PARTICLE", kwSegTrailPart},
    {"EMIT_PARTICLE", kwSegEmit},
    {nullptr, nullptr},
};

void releaseSegDefs() {
  for (TRAILSEG* d = g_segDefs; d; d = d->next) {
    if (d->mainMaterial) qvmatRelease(d->mainMaterial);
    if (d->endMaterial) qvmatRelease(d->endMaterial);
    d->mainMaterial = d->endMaterial = nullptr;
  }
  g_segDefs = nullptr;
}

void unlinkLive(TRAILSEGINST* s) {
  if (g_segWalk == s) g_segWalk = s->next;
  if (s->prev) {
    s->prev->next = s->next;
  } else {
    g_segs = s->next;
  }
  if (s->next) s->next->prev = s->prev;
  s->next = s->prev = nullptr;
  s->live = 0;
}

// A trail's newest pointer must never name a record that left or was taken again.
void forgetOwner(TRAILSEGINST* s) {
  if (s->owner && s->owner->newest == s) s->owner->newest = nullptr;
  s->owner = nullptr;
}

TRAILSEGINST* allocSeg(TRAILSEG* def) {
  if (!def) QV_FATAL("ALLOCTRAILSEG - Unknown TrailSeg def %s", "");
  TRAILSEGINST* s = &g_ring[g_ringAt];
  g_ringAt = (g_ringAt + 1) % TRAILSEG_RING;
  if (s->live) {
    // A full ring takes its oldest record back, silently: out of its chain and the live list.
    if (s->newer) s->newer->older = s->older;
    if (s->older) s->older->newer = s->newer;
    forgetOwner(s);
    unlinkLive(s);
  }
  memset(s, 0, sizeof *s);
  s->def = def;
  s->live = 1;
  s->next = g_segs;
  if (g_segs) g_segs->prev = s;
  g_segs = s;
  return s;
}

void setDirection(TRAILSEGINST* s) {
  s->direction[0] = static_cast<float>(2.0 * (s->endPoint.x - s->start.x));
  s->direction[1] = static_cast<float>(2.0 * (s->endPoint.y - s->start.y));
  s->direction[2] = static_cast<float>(2.0 * (s->endPoint.z - s->start.z));
}

int isZero(const float d[3]) { return d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f; }

VEC3 unit(VEC3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0.0f ? VEC3{v.x / l, v.y / l, v.z / l} : VEC3{0, 0, 0};
}

// The two vertices of an edge at p: p - w and p + w.
void edge(const TRAILSEGINST* s, const DVEC3* at, float age, const float dir[3], float factor, VEC3* minus,
          VEC3* plus) {
  const TRAILSEG* d = s->def;
  const DVEC3* view = fxGetViewPos();
  VEC3 p;
  fxWorldToFloat(&p, at);
  const DVEC3 eyeW{view->x + s->localOffset[0], view->y + s->localOffset[1], view->z + s->localOffset[2]};
  VEC3 eye;
  fxWorldToFloat(&eye, &eyeW);
  const VEC3 toP = unit({p.x - eye.x, p.y - eye.y, p.z - eye.z});
  const VEC3 along = unit({dir[0], dir[1], dir[2]});
  VEC3 w;
  qvVecCross(&w, &toP, &along);
  w = unit(w);
  const float size = (age * d->dispersion + d->initialSize) * fxGetWorldScale() * 100.0f * factor;
  *minus = {p.x - w.x * size, p.y - w.y * size, p.z - w.z * size};
  *plus = {p.x + w.x * size, p.y + w.y * size, p.z + w.z * size};
}

// --- Trails -------------------------------------------------------------------------------------

TRAIL* g_trailDefs = nullptr;
TRAILINST* g_trails = nullptr;
TRAILINST* g_trailSpare = nullptr;
TRAILINST* g_trailWalk = nullptr;
TwoPass g_trailLd;

void kwTrail(PARSER* p) { passOpen(&g_trailLd, p, "TRAIL"); }
void kwEndTrail(PARSER* p) {
  if (TRAIL* d = passClose(&g_trailLd, p, "ENDTRAIL", "TRAIL", &g_trailDefs)) d->life = -1.0f;
}
void kwInterval(PARSER* p) {
  if (TRAIL* d = passDef<TRAIL>(&g_trailLd)) d->interval = parReadFloat(p);
}
void kwTrailSegName(PARSER* p) {
  if (TRAIL* d = passDef<TRAIL>(&g_trailLd)) {
    parNextToken(p);
    d->seg = FindTrailSegDef(p->token);
    if (!d->seg) QV_FATAL("Unknown trail segment type %s, at %d", p->token, static_cast<int>(p->lineNumber));
  }
}
void kwTrailOffset(PARSER* p) {
  if (TRAIL* d = passDef<TRAIL>(&g_trailLd)) {
    for (float& f : d->offset) f = parReadFloat(p);
  }
}
void kwTrailLife(PARSER* p) {
  if (TRAIL* d = passDef<TRAIL>(&g_trailLd)) d->life = parReadFloat(p);
}

const COMTABLE kTrailKeywords[] = {
    {"TRAIL", kwTrail},        {"ENDTRAIL", kwEndTrail}, {"INTERVAL", kwInterval}, {"TRAILSEG", kwTrailSegName},
    {"OFFSET", kwTrailOffset}, {"LIFE", kwTrailLife},    {nullptr, nullptr},
};

void stopTrailSlot(void* arg) { StopTrail(static_cast<TRAILINST*>(arg)); }

}  // namespace

// --- Trail particles ----------------------------------------------------------------------------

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
  // Its effect must not write into the record once it is reused.
  if (p->effect) fxStopEffect(p->effect);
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
    qvmatSetAlpha(d->material, TrailPartAlpha(d, p->age));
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

// --- Trail segments -----------------------------------------------------------------------------

void InitTrailSegs() {
  FreeTrailSegs();
  // Without a device (the library started headless) the buffer is made at the first draw.
  if (!qvvbCreate(TRAILSEG_FVF, TRAILSEG_VERTICES, QVVB_SYSTEMMEMORY, &g_vb, nullptr, 0)) g_vb = nullptr;
  for (int q = 0; q < TRAILSEG_RING; ++q) {
    const auto b = static_cast<uint16_t>(4 * q);
    const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 2),
                              b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1)};
    memcpy(&g_segIndices[6 * q], quad, sizeof quad);
  }
  LoadTrailSegDesc("TRLSEGS");
}

void LoadTrailSegDesc(const char* name) {
  g_segLd = TwoPass{};
  fxLoadDefScript("LoadTrailSegDesc", name, ".tsg", kSegKeywords);
  g_segLd = TwoPass{};
}

TRAILSEG* FindTrailSegDef(const char* name) { return findByName(g_segDefs, name); }

TRAILSEGINST* StartTrailSeg(CRD* frame, TRAILSEG* def, TRAILSEGINST* older, const float offset[3], TRAILINST* owner) {
  if (!frame) return nullptr;
  TRAILSEGINST* s = allocSeg(def);
  // The record taken may have been the older one itself: then this segment starts a chain of its own.
  if (older == s || (older && !older->live)) older = nullptr;
  s->frame = frame;
  memcpy(s->localOffset, offset, sizeof s->localOffset);
  s->owner = owner;
  s->newest = 1;
  const float* wind = fxGetWind();
  for (int i = 0; i < 3; ++i) s->drift[i] = wind[i];
  DVEC3 p;
  worldPoint(frame, s->localOffset, &p);
  if (older) {
    older->newest = 0;
    older->newer = s;
    s->older = older;
    s->start = older->endPoint;
  } else {
    s->start = p;
  }
  s->endPoint = p;
  return s;
}

void ExtendTrailSeg(CRD* frame, TRAILSEGINST* s, int force) {
  if (!s || !frame || !(s->newest || force)) return;
  s->frame = frame;
  worldPoint(frame, s->localOffset, &s->endPoint);
  const float* wind = fxGetWind();
  for (int i = 0; i < 3; ++i) s->drift[i] = wind[i];
  setDirection(s);
  const float len = std::sqrt(s->direction[0] * s->direction[0] + s->direction[1] * s->direction[1] +
                              s->direction[2] * s->direction[2]);
  s->tiling = std::rint(len * 0.0003f) + 1.0f;
}

void SetTrailSegDirection(CRD*, TRAILSEGINST* s) {
  if (s) setDirection(s);
}

void UpdateTrailSegs(float dt) {
  for (TRAILSEGINST* s = g_segs; s; s = g_segWalk) {
    g_segWalk = s->next;
    s->age += dt;
    s->endPoint.x += s->drift[0];
    s->endPoint.y += s->drift[1];
    s->endPoint.z += s->drift[2];
    if (!s->older) {
      s->start.x += s->drift[0];
      s->start.y += s->drift[1];
      s->start.z += s->drift[2];
    }
    const TRAILSEG* d = s->def;
    if (s->newest && s->older) {
      if (d->trailParticle) {
        for (int i = 0; i < d->particleNum; ++i) CreateTrailParticle(d->trailParticle, &s->endPoint, &s->start);
      }
      if (d->emitParticle) {
        for (int i = 0; i < d->particleNum; ++i) {
          DVEC3 at;
          TrailPointBetween(&at, &s->endPoint, &s->start);
          CreateParticle(s->frame, &at, d->emitParticle);
        }
      }
    }
    if (s->age >= d->life) {
      if (s->newer) {
        s->newer->older = s->older;
        s->newer->start = s->endPoint;
      }
      if (s->older) s->older->newer = s->newer;
      forgetOwner(s);
      const FXCALLBACK end = s->end;
      unlinkLive(s);
      if (end.fn) end.fn(end.arg);
    }
  }
  g_segWalk = nullptr;
}

void DrawTrailSegs() {
  if (!g_on || !g_segs) return;
  if (!g_vb && (!qvvbCreate(TRAILSEG_FVF, TRAILSEG_VERTICES, QVVB_SYSTEMMEMORY, &g_vb, nullptr, 0) || !g_vb))
    QV_FATAL("Cannot allocate trail segment vertex buffer.");
  MAT34 id;
  qvMtxIdentity(&id);
  rndrSetModelMatrix(&id);
  void* data = nullptr;
  if (!qvvbInsert(g_vb, &data, 0, 0, 0) || !data) return;
  auto* out = static_cast<SegVert*>(data);
  int verts = 0, indices = 0;
  for (TRAILSEG* d = g_segDefs; d; d = d->next) {
    d->firstVertex = static_cast<uint16_t>(verts);
    d->indexStart = indices;
    for (TRAILSEGINST* s = g_segs; s; s = s->next) {
      if (s->def != d || verts + 4 > TRAILSEG_VERTICES) continue;
      const TRAILSEGINST* o = s->older;
      const float* olderDir = o ? o->direction : s->direction;
      if (isZero(olderDir) || isZero(s->direction)) continue;
      VEC3 om, op, nm, np;
      if (o) {
        edge(s, &o->endPoint, o->age, o->direction, 1.0f, &om, &op);
      } else {
        edge(s, &s->start, s->age, s->direction, 0.4f, &om, &op);
      }
      edge(s, &s->endPoint, s->age, s->direction, 1.0f, &nm, &np);
      const float life = d->life != 0.0f ? d->life : 1.0f;
      float a = std::rint((1.0f - s->age / life) * d->initialAlpha * 255.0f);
      if (!(a > 0.0f)) a = 0.0f;
      if (a > 255.0f) a = 255.0f;
      const uint32_t newerColour = static_cast<uint32_t>(a) << 24 | 0x00FFFFFFu;
      // The oldest segment of a chain fades in from a transparent tail.
      const uint32_t olderColour = o ? newerColour : 0x00FFFFFFu;
      const SegVert quad[4] = {{om.x, om.y, om.z, olderColour, 0, 0},
                               {nm.x, nm.y, nm.z, newerColour, 1, 0},
                               {np.x, np.y, np.z, newerColour, 1, 1},
                               {op.x, op.y, op.z, olderColour, 0, 1}};
      memcpy(out + verts, quad, sizeof quad);
      memcpy(g_lastVerts + verts, quad, sizeof quad);
      verts += 4;
      indices += 6;
    }
    d->vertexCount = static_cast<uint16_t>(verts - d->firstVertex);
    d->indexCount = indices - d->indexStart;
  }
  qvvbCommit(g_vb);
  for (TRAILSEG* d = g_segDefs; d; d = d->next) {
    if (d->indexCount <= 0 || !d->mainMaterial) continue;
    qvmatSelect(d->mainMaterial, nullptr);
    // The shared index list counts from the buffer's first vertex.
    d3dDrawIndexedVB(g_vb, 0, static_cast<uint32_t>(verts), g_segIndices + d->indexStart,
                     static_cast<uint32_t>(d->indexCount), nullptr);
  }
}

void FreeTrailSegs() {
  if (g_vb) qvvbRelease(&g_vb);
  g_vb = nullptr;
  while (g_segs) {
    TRAILSEGINST* s = g_segs;
    forgetOwner(s);
    const FXCALLBACK end = s->end;
    unlinkLive(s);
    if (end.fn) end.fn(end.arg);
  }
  memset(g_ring, 0, sizeof g_ring);
  g_ringAt = 0;
  releaseSegDefs();
}

TRAILSEGINST* fxTrailSegRing() { return g_ring; }
TRAILSEGINST* fxFirstTrailSeg() { return g_segs; }
const uint8_t* fxTrailSegVertices() { return reinterpret_cast<const uint8_t*>(g_lastVerts); }

// --- Trails -------------------------------------------------------------------------------------

void InitTrails() {
  while (g_trails) StopTrail(g_trails);
  g_trailDefs = nullptr;
  LoadTrailDesc("TRAILS");
}

void LoadTrailDesc(const char* name) {
  g_trailLd = TwoPass{};
  fxLoadDefScript("LoadTrailDesc", name, ".trl", kTrailKeywords);
  g_trailLd = TwoPass{};
}

TRAIL* FindTrailDef(const char* name) { return findByName(g_trailDefs, name); }

int fxTriggerTrail(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name, void** cachedDef) {
  if (!g_on) return 0;
  // Segments are laid at a point of the instance's frame: without one there is nothing to follow.
  if (!inst || !inst->frame) return 0;
  TRAIL* d = cachedDef && *cachedDef ? static_cast<TRAIL*>(*cachedDef) : nullptr;
  if (!d) {
    d = FindTrailDef(name);
    if (!d) QV_FATAL("ALLOCTRAIL - Unknown Trail def %s", name ? name : "");
    if (cachedDef) *cachedDef = d;
  }
  TRAILINST* t = g_trailSpare;
  if (t) {
    g_trailSpare = t->next;
  } else {
    t = static_cast<TRAILINST*>(GetMem(sizeof(TRAILINST)));
  }
  memset(t, 0, sizeof *t);
  t->effect = inst;
  t->def = d;
  if (endNotify) t->end = *endNotify;
  t->timer = d->interval;
  t->next = g_trails;
  if (g_trails) g_trails->prev = t;
  g_trails = t;
  if (stopSlot) *stopSlot = {stopTrailSlot, t};
  return 1;
}

void StopTrail(TRAILINST* t) {
  if (!t || !t->def) return;
  t->newest = nullptr;
  // The segments live on; none may point back at the record once it is reused.
  for (TRAILSEGINST& s : g_ring) {
    if (s.owner == t) s.owner = nullptr;
  }
  const FXCALLBACK end = t->end;
  if (g_trailWalk == t) g_trailWalk = t->next;
  if (t->prev) {
    t->prev->next = t->next;
  } else {
    g_trails = t->next;
  }
  if (t->next) t->next->prev = t->prev;
  t->def = nullptr;
  t->prev = nullptr;
  t->next = g_trailSpare;
  g_trailSpare = t;
  if (end.fn) end.fn(end.arg);
}

void UpdateTrails(float dt) {
  for (TRAILINST* t = g_trails; t; t = g_trailWalk) {
    g_trailWalk = t->next;
    const TRAIL* d = t->def;
    CRD* frame = t->effect ? t->effect->frame : nullptr;
    t->timer += dt;
    t->age += dt;
    if (t->timer >= d->interval) {
      t->timer = 0.0f;
      float off[3] = {d->offset[0], d->offset[1], d->offset[2]};
      if (t->effect) {
        off[0] += t->effect->offset.x;
        off[1] += t->effect->offset.y;
        off[2] += t->effect->offset.z;
      }
      TRAILSEGINST* previous = t->newest;
      TRAILSEGINST* s = d->seg ? StartTrailSeg(frame, d->seg, previous, off, t) : nullptr;
      if (s) {
        if (dt >= d->interval) {
          SetTrailSegDirection(frame, s);
          if (previous && previous->live) ExtendTrailSeg(frame, previous, 1);
        }
        t->newest = s;
      }
    } else if (t->newest) {
      ExtendTrailSeg(frame, t->newest, 0);
    }
    if (d->life != -1.0f && t->age >= d->life) StopTrail(t);
  }
  g_trailWalk = nullptr;
}

void FreeTrails() {
  while (g_trails) StopTrail(g_trails);
  while (g_trailSpare) {
    TRAILINST* t = g_trailSpare;
    g_trailSpare = t->next;
    FreeMem(t);
  }
  g_trailDefs = nullptr;
}

TRAILINST* fxFirstTrail() { return g_trails; }

void fxAbandonTrailLoad() {
  releasePartDefs();
  releaseSegDefs();
  g_trailDefs = nullptr;
  g_partLd = g_segLd = g_trailLd = TwoPass{};
}

// --- Module entries -----------------------------------------------------------------------------

void fxTrailPartsInit() { InitTrailParts(); }
void fxTrailPartsUpdate(float dt) { UpdateTrailParts(dt); }
void fxTrailPartsRender() { DrawTrailParts(); }
void fxTrailPartsFree() { FreeTrailParts(); }
void fxTrailSegsInit() { InitTrailSegs(); }
void fxTrailSegsUpdate(float dt) { UpdateTrailSegs(dt); }
void fxTrailSegsRender() { DrawTrailSegs(); }
void fxTrailSegsFree() { FreeTrailSegs(); }
void fxTrailsInit() { InitTrails(); }
void fxTrailsUpdate(float dt) { UpdateTrails(dt); }
void fxTrailsRender() {}
void fxTrailsFree() { FreeTrails(); }
int fxTrailTrigger(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name, void** cachedDef) {
  return fxTriggerTrail(inst, stopSlot, endNotify, name, cachedDef);
}
