// Sparks: the SPARK effect type. An emitter rides on its effect's frame and leaves a burst behind
// every 100 units of travel; a burst stores only a seed and regenerates its sparks each frame,
// drawn as small fading triangles in one batch with the material "spark".
#include <cstdint>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxparts.h"
#include "gamelibs/gseffects/fxsparkpool.h"
#include "platform/sys/plsys.h"

namespace {

constexpr uint32_t kFvf = 0x42;  // position, diffuse colour
constexpr float kBurstStep2 = 10000.0f;
constexpr float kFarAway2 = 2.5e7f;
// The most definitions, and sparks per burst, a script may ask for: far above any use, and low
// enough that the counts derived from them stay in range.
constexpr int kMaxDefs = 65536;
constexpr int kMaxSparks = 1 << 24;

struct SparkVert {
  float x, y, z;
  uint32_t colour;
};
static_assert(sizeof(SparkVert) == 16);

const FxBurstTexts kTexts = {"Failed to allocate spark defs", "xBeginSpark",
                             "xBeginSpark() : Spark scripts must start with MAXSPARKS",
                             "xBeginSpark() : Maximum number of spark definitions reached",
                             "xEndSpark() : Failed to find BEGINSPARK"};
FxDefTable<SPARKDEF> g_table;

FxPool<SPARKEMITTER, SPARK_MAX_EMITTERS> g_emitters;
FxPool<SPARKBURST, SPARK_MAX_BURSTS> g_bursts;
VERTEXBUFFER* g_vb = nullptr;
uint16_t g_indices[SPARK_BUFFER_VERTS];
MATERIAL g_material = nullptr;
bool g_up = false;
int g_drawn = 0;
FXMSCLOCK g_clock = plsysMilliseconds;

void freeTable() { g_table.clear(nullptr); }

void kwMaxDefs(PARSER* p) { g_table.make(parReadInt(p), kMaxDefs, kTexts, nullptr); }

void kwBegin(PARSER* p) {
  parNextToken(p);
  g_table.begin(p->token, kTexts);
}

SPARKDEF* openDef() { return g_table.openDef(kTexts); }

void kwLife(PARSER* p) { openDef()->life = parReadFloat(p); }
void kwSpread(PARSER* p) { openDef()->spread = parReadFloat(p); }
void kwGravity(PARSER* p) { openDef()->gravity = parReadFloat(p); }
void kwSpeed(PARSER* p) { openDef()->speed = parReadFloat(p); }
void kwThrust(PARSER* p) { openDef()->thrust = parReadFloat(p); }
void kwLength(PARSER* p) { openDef()->length = parReadFloat(p); }
void kwWidth(PARSER* p) { openDef()->width = parReadFloat(p); }

void kwSparkLife(PARSER* p) {
  SPARKDEF* d = openDef();
  d->sparkLife = parReadFloat(p);
  d->fade = d->sparkLife == 0.0f ? 0.0f : 255.0f / (d->sparkLife * d->sparkLife);
}

void kwMaxSparks(PARSER* p) {
  SPARKDEF* d = openDef();
  int32_t n = parReadInt(p);
  if (n > kMaxSparks) n = kMaxSparks;
  if (n < -kMaxSparks) n = -kMaxSparks;
  d->invCount = 1.0f / static_cast<float>(n);
  d->vertexCount = 3 * n;
}

void kwColour(PARSER* p) {
  SPARKDEF* d = openDef();
  int32_t r = parReadInt(p), g = parReadInt(p), b = parReadInt(p);
  d->colour = 0xFF000000u | ((static_cast<uint32_t>(r) & 0xFF) << 16) | ((static_cast<uint32_t>(g) & 0xFF) << 8) |
              (static_cast<uint32_t>(b) & 0xFF);
}

void kwEnd(PARSER*) {
  openDef();
  g_table.close();
}

const COMTABLE kKeywords[] = {
    {"MAX_SPARK_DEFS", kwMaxDefs}, {"BEGINSPARKS", kwBegin}, {"LIFE", kwLife},
    {"MAX_SPARKS", kwMaxSparks},   {"SPREAD", kwSpread},     {"GRAVITY", kwGravity},
    {"SPARK_LIFE", kwSparkLife},   {"SPEED", kwSpeed},       {"THRUST", kwThrust},
    {"LENGTH", kwLength},          {"COLOUR", kwColour},     {"WIDTH", kwWidth},
    {"ENDSPARKS", kwEnd},          {nullptr, nullptr},
};

float dist2(const VEC3& a, const VEC3& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

void updateEmitter(SPARKEMITTER* e, float dt) {
  VEC3 p = fxBurstEmitterPoint(e->inst);
  if (dist2(p, e->lastBurst) > kBurstStep2) {
    if (SPARKBURST* b = g_bursts.take()) {
      b->def = e->def;
      b->seed = g_clock();
      b->vertsLeft = e->def->vertexCount;
      b->origin = p;
      VEC3 back{e->lastBurst.x - p.x, e->lastBurst.y - p.y, e->lastBurst.z - p.z};
      qvVecNormalise(&b->dir, &back);
      if (dt != 0.0f) {
        b->carrierVel = {(p.x - e->prevPos.x) / dt, (p.y - e->prevPos.y) / dt, (p.z - e->prevPos.z) / dt};
      }
    }
    e->lastBurst = p;
  }
  e->prevPos = p;
}

// Regenerates one burst into out (room vertices at most); returns the vertices made.
int drawBurst(SPARKBURST* b, const VEC3& cam, SparkVert* out, int room) {
  const SPARKDEF* d = b->def;
  VEC3 toCam{cam.x - b->origin.x, cam.y - b->origin.y, cam.z - b->origin.z}, side;
  // direction x (camera - origin): with the head first, a spark thrown along its burst's direction
  // is wound towards the camera, so that the device's back-face culling keeps it.
  qvVecCross(&side, &b->dir, &toCam);
  // A camera on the burst's line leaves no side to spread the triangles along.
  if (side.x == 0.0f && side.y == 0.0f && side.z == 0.0f) return 0;
  qvVecNormalise(&side, &side);
  qvVecScale(&side, &side, d->width);

  FxBurstRng rng{b->seed};
  float t = b->firstTime;
  const float step = 2.0f * d->life * d->invCount;
  int todo = b->vertsLeft < room ? b->vertsLeft : room;
  int made = 0;
  const uint32_t rgb = d->colour & 0x00FFFFFFu;
  for (int k = 0; k + 3 <= todo; k += 3) {
    t += rng.next() * step;
    float a = b->age - t;
    if (a > d->sparkLife) {
      rng.next();
      rng.next();
      rng.next();
      b->seed = rng.s;
      b->firstTime = t;
      b->vertsLeft -= 3;
      continue;
    }
    if (!(a > 0.0f)) continue;
    VEC3 v;
    v.x = ((rng.next() - 0.5f) * d->spread + b->dir.x) * d->speed;
    v.y = ((rng.next() - 0.5f) * d->spread + b->dir.y) * d->speed;
    v.z = ((rng.next() - 0.5f) * d->spread + b->dir.z) * d->speed;
    v.y += d->thrust;
    VEC3 head{b->origin.x + v.x * a + b->carrierVel.x * t, b->origin.y + v.y * a + b->carrierVel.y * t,
              b->origin.z + v.z * a + b->carrierVel.z * t};
    head.y -= d->gravity * a * a;
    const uint32_t alpha = fxBurstAlpha(a, d->fade) << 24;
    VEC3 tail{head.x + v.x * d->length, head.y + (v.y - 2.0f * a * d->gravity) * d->length, head.z + v.z * d->length};
    out[made++] = {head.x, head.y, head.z, alpha | 0x00FFFFFFu};
    out[made++] = {tail.x + side.x, tail.y + side.y, tail.z + side.z, alpha | rgb};
    out[made++] = {tail.x - side.x, tail.y - side.y, tail.z - side.z, alpha | rgb};
  }
  return made;
}

}  // namespace

void fxSetSparkClock(FXMSCLOCK clock) { g_clock = clock ? clock : plsysMilliseconds; }

void fxInitSparks() {
  if (g_up) fxFreeSparks();
  freeTable();
  g_emitters.reset();
  g_bursts.reset();
  g_drawn = 0;
  if (!fxRunDefScript("fxInitSparks", "scripts\\sparks.txt", kKeywords, 0)) {
    freeTable();
    return;
  }
  g_table.open = nullptr;
  if (!qvvbCreate(kFvf, SPARK_BUFFER_VERTS, 0, &g_vb, nullptr, 0)) {
    QV_FATAL("fxInitSparks() : Cannot allocate spark vertex buffer.");
  }
  for (int i = 0; i < SPARK_BUFFER_VERTS; ++i) g_indices[i] = static_cast<uint16_t>(i);
  if (!qvmatLoad("spark", 0, &g_material)) QV_FATAL("Failed to load material : spark");
  g_up = true;
}

void fxFreeSparks() {
  // A table that a script cut short by a fatal report left behind goes as well.
  freeTable();
  if (!g_up) return;
  qvvbRelease(&g_vb);
  if (g_material) qvmatRelease(g_material);
  g_material = nullptr;
  g_up = false;
}

SPARKDEF* FindSparkDef(const char* name) { return g_table.find(name); }

SPARKEMITTER* CreateSparks(const char* name) {
  SPARKEMITTER* e = g_emitters.take();
  if (!e) return nullptr;
  e->def = FindSparkDef(name);
  if (!e->def) QV_FATAL("CreateSparks() : Unknown spark definition, %s", name);
  return e;
}

int fxTriggerSpark(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name, void**) {
  if (!g_up || !inst->frame) return 0;
  return fxBurstTrigger(CreateSparks(name), inst, stopSlot, endNotify, fxStopSparks);
}

void fxStopSparks(void* emitter) {
  if (!g_up) return;
  fxBurstStop(&g_emitters, static_cast<SPARKEMITTER*>(emitter));
}

void fxUpdateSparks(float dt) {
  if (!g_up) return;
  fxBurstUpdate(&g_emitters, &g_bursts, dt, updateEmitter);
}

void fxRenderSparks() {
  g_drawn = 0;
  if (!g_up || !g_bursts.used) return;
  VIEWPORT* vp = qvvpGetCurrent();
  if (!vp) return;
  MAT34 identity;
  qvMtxIdentity(&identity);
  rndrSetModelMatrix(&identity);
  int oldMode = qvvpSetLightMode(vp, 0);
  const VEC3 cam = qvvpGetInvViewMatrix(vp)->t;
  void* data = nullptr;
  int made = 0;
  if (qvvbInsert(g_vb, &data, 0, 0, SPARK_BUFFER_VERTS) && data) {
    auto* verts = static_cast<SparkVert*>(data);
    for (SPARKBURST* b = g_bursts.used; b && made < SPARK_BUFFER_VERTS;) {
      SPARKBURST* next = b->next;
      if (b->vertsLeft <= 0 || dist2(cam, b->origin) > kFarAway2) {
        g_bursts.give(b);
      } else {
        made += drawBurst(b, cam, verts + made, SPARK_BUFFER_VERTS - made);
      }
      b = next;
    }
    qvvbCommit(g_vb);
  }
  qvmatSelect(g_material, nullptr);
  if (made > 0) {
    d3dEnableAlphaSort(0);
    d3dDrawIndexedVB(g_vb, 0, static_cast<uint32_t>(made), g_indices, static_cast<uint32_t>(made), nullptr);
    d3dEnableAlphaSort(1);
  }
  qvvpSetLightMode(vp, oldMode);
  g_drawn = made;
}

int fxSparksUp() { return g_up ? 1 : 0; }
int fxSparkDefCount() { return g_table.count; }
SPARKBURST* fxFirstSparkBurst() { return g_bursts.used; }
SPARKEMITTER* fxFirstSparkEmitter() { return g_emitters.used; }
int fxSparkVertsDrawn() { return g_drawn; }
VERTEXBUFFER* fxSparkBuffer() { return g_vb; }
