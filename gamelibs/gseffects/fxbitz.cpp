// Debris ("bitz"): the BITZ effect type. Works as the sparks do, with camera-facing textured
// squares thrown in the definition's direction at the carrier's speed, one material per
// definition and one draw per run of bursts that share a material.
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

constexpr uint32_t kFvf = 0x142;  // position, diffuse colour, one texture coordinate pair
// Upper limit, in seconds, for the time over which one burst's pieces are born.
constexpr float kMaxWindow = 2.0f;
constexpr float kMaxSize = 25.0f;
// Each square has four vertices and takes two triangles, or six indices.
constexpr int kIndexCount = BITZ_BUFFER_VERTS / 4 * 6;

struct BitzVert {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// Must match kFvf: 12 bytes of position, 4 of colour and 8 of texture coordinates.
static_assert(sizeof(BitzVert) == 24);

const FxBurstTexts kTexts = {"Failed to allocate bitz defs", "xBeginBitz",
                             "xBeginBitz() : Bitz scripts must start with MAXBITZ",
                             "xBeginBitz() : Maximum number of bitz definitions reached", "Failed to find BEGINBITZ",
                             "CreateBitz() : Unknown bitz definition"};
FxBurstFamily<BITZDEF, BITZEMITTER, BITZ_MAX_EMITTERS, BITZBURST, BITZ_MAX_BURSTS> g;
// Set by FADE, cleared by BEGINBITZ and read at ENDBITZ, so FADE may stand before or after
// BITZ_LIFE in a block.
bool g_fadeOn = false;
uint16_t g_indices[kIndexCount];
// Consecutive vertices that share a material; a run's first vertex is the sum of the counts before
// it.
BITZRUN g_runs[BITZ_MAX_RUNS];
int g_runCount = 0;

// A definition's material reference goes back with its table.
void releaseDef(BITZDEF* d) {
  if (d->material) qvmatRelease(d->material);
}

void kwMaxDefs(PARSER* p) { g.table.make(parReadInt(p), FX_BURST_MAX_DEFS, kTexts, releaseDef); }

void kwBegin(PARSER* p) {
  parNextToken(p);
  g.table.begin(p->token, kTexts);
  g_fadeOn = false;
}

BITZDEF* openDef() { return g.table.openDef(kTexts); }

void kwDistance(PARSER* p) { openDef()->distance = parReadFloat(p); }
void kwGravity(PARSER* p) { openDef()->gravity = parReadFloat(p); }
void kwJitter(PARSER* p) { openDef()->jitter = parReadFloat(p); }
// The script gives a percentage: 50 becomes 0.5 of the carrier's speed.
void kwSpread(PARSER* p) { openDef()->spread = parReadFloat(p) * 0.01f; }

void kwLife(PARSER* p) {
  BITZDEF* d = openDef();
  d->life = parReadFloat(p);
  // Scaled so that fade times age squared reaches 255 at the end of life: a life of 2 gives 63.75,
  // and 63.75 * 4 = 255. The test avoids dividing by a zero life.
  d->fade = d->life == 0.0f ? 0.0f : 255.0f / (d->life * d->life);
}

void kwSize(PARSER* p) {
  BITZDEF* d = openDef();
  float s = parReadFloat(p);
  d->size = s < kMaxSize ? s : kMaxSize;
}

void kwMaxBitz(PARSER* p) {
  fxBurstSetPieces(openDef(), parReadInt(p), 4);
}

void kwIvel(PARSER* p) {
  BITZDEF* d = openDef();
  // Percentages of the carrier's speed along the axes of its frame; updateEmitter turns the vector
  // into the world.
  d->dir.x = parReadFloat(p) * 0.01f;
  d->dir.y = parReadFloat(p) * 0.01f;
  d->dir.z = parReadFloat(p) * 0.01f;
}

void kwMat(PARSER* p) {
  BITZDEF* d = openDef();
  parNextToken(p);
  MATERIAL m = nullptr;
  // Loaded before the old one is released, so naming the same material again does not let go of
  // its last reference.
  if (!qvmatLoad(p->token, 0, &m)) QV_FATAL("xMat() : Failed to load material '%s'", p->token);
  // A second MAT line in a block replaces the first, which gives its reference back.
  if (d->material) qvmatRelease(d->material);
  d->material = m;
}

void kwFade(PARSER*) {
  openDef();
  g_fadeOn = true;
}

void kwEnd(PARSER*) {
  BITZDEF* d = openDef();
  if (!g_fadeOn) d->fade = 0.0f;
  g.table.close();
}

const COMTABLE kKeywords[] = {
    {"MAX_BITZ_DEFS", kwMaxDefs}, {"BEGINBITZ", kwBegin}, {"DISTANCE", kwDistance}, {"MAX_BITZ", kwMaxBitz},
    {"SPREAD", kwSpread},         {"GRAVITY", kwGravity}, {"BITZ_LIFE", kwLife},    {"MAT", kwMat},
    {"FADE", kwFade},             {"SIZE", kwSize},       {"POS_XZ_VAR", kwJitter}, {"IVEL", kwIvel},
    {"ENDBITZ", kwEnd},           {nullptr, nullptr},
};

VEC3 sub(const VEC3& a, const VEC3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Leaves a burst whenever the carrier has gone further than `distance` since the last one, at most
// one per update however far it moved.
void updateEmitter(BITZEMITTER* e, float dt) {
  const BITZDEF* d = e->def;
  VEC3 p = fxBurstEmitterPoint(e->inst);
  VEC3 moved = sub(p, e->lastBurst);
  if (qvVecLength(&moved) > d->distance) {
    if (BITZBURST* b = g.bursts.take()) {
      b->def = e->def;
      b->origin = p;
      qvcrdTransformVector(e->inst->frame, &d->dir, nullptr, &b->dir);
      if (dt != 0.0f) {
        VEC3 step = sub(p, e->prevPos);
        qvVecScale(&b->carrierVel, &step, 1.0f / dt);
      }
      b->carrierSpeed = qvVecLength(&b->carrierVel);
      // The time the carrier needs to cover the distance at this speed: 5 units at 10 per second
      // give 0.5 seconds. Standing still gives 0.
      b->window = b->carrierSpeed == 0.0f ? 0.0f : d->distance / b->carrierSpeed;
      if (b->window > kMaxWindow) b->window = kMaxWindow;
      // The seed is all that is stored of the single pieces; drawBurst makes the same ones again
      // from it each frame.
      b->seed = g.clock();
      b->vertsLeft = d->vertexCount;
    }
    // Moved on even when the pool had no burst to give, so a missed burst leaves a gap and is not
    // made up for later.
    e->lastBurst = p;
  }
  // Kept at every update, unlike lastBurst, because the carrier's velocity is measured over the
  // latest step only.
  e->prevPos = p;
}

// Regenerates one burst into out (room vertices at most; null writes nothing but still drops the
// finished pieces); returns the vertices made.
int drawBurst(BITZBURST* b, const VEC3& U, const VEC3& V, BitzVert* out, int room) {
  // Every piece uses six random numbers in a fixed order: one for its birth, three for its
  // velocity and two for its place. Adding or leaving out a draw would change all the pieces after
  // it from one frame to the next.
  const BITZDEF* d = b->def;
  FxBurstRng rng{b->seed};
  float t = b->firstTime;
  // The factor 2 makes up for random numbers that average a half: with a window of 0.5 and an
  // invCount of 0.1 the step is 0.1, the mean gap 0.05, and ten gaps fill the window.
  const float step = 2.0f * b->window * d->invCount;
  int todo = b->vertsLeft < room ? b->vertsLeft : room;
  int made = 0;
  for (int k = 0; k + 4 <= todo; k += 4) {
    t += rng.next() * step;
    float a = b->age - t;
    // Birth times only grow, so finished pieces are at the front. The burst's seed and start time
    // are moved past them for good, after the five numbers the piece would have used are skipped.
    if (a > d->life) {
      for (int i = 0; i < 5; ++i) rng.next();
      b->seed = rng.s;
      b->firstTime = t;
      b->vertsLeft -= 4;
      continue;
    }
    // Not born yet. The pieces after it are born no earlier, so they stop here too and the unused
    // numbers do not matter.
    if (!(a > 0.0f)) continue;
    VEC3 v;
    v.x = ((rng.next() - 0.5f) * d->spread + b->dir.x) * b->carrierSpeed;
    v.y = ((rng.next() - 0.5f) * d->spread + b->dir.y) * b->carrierSpeed;
    v.z = ((rng.next() - 0.5f) * d->spread + b->dir.z) * b->carrierSpeed;
    const float r4 = rng.next(), r5 = rng.next();
    // Tested after the random draws, which must happen whether or not the piece is written.
    if (!out) continue;
    VEC3 c;
    // The piece starts where the carrier was at time t and flies on for its age a. The fall has no
    // factor of a half: a gravity of 5 gives 5 units after one second and 20 after two.
    c.x = (r4 - 0.5f) * d->jitter + v.x * a + b->carrierVel.x * t + b->origin.x;
    c.y = v.y * a + b->carrierVel.y * t + b->origin.y - d->gravity * a * a;
    c.z = (r5 - 0.5f) * d->jitter + v.z * a + b->carrierVel.z * t + b->origin.z;
    const uint32_t colour = (fxBurstAlpha(a, d->fade) << 24) | 0x00FFFFFFu;
    out[made++] = {c.x + U.x, c.y + U.y, c.z + U.z, colour, 0.0f, 0.0f};
    out[made++] = {c.x + V.x, c.y + V.y, c.z + V.z, colour, 1.0f, 0.0f};
    out[made++] = {c.x - U.x, c.y - U.y, c.z - U.z, colour, 1.0f, 1.0f};
    out[made++] = {c.x - V.x, c.y - V.y, c.z - V.z, colour, 0.0f, 1.0f};
  }
  return made;
}

}  // namespace

void fxSetBitzClock(FXMSCLOCK clock) { g.setClock(clock); }

void fxInitBitz() {
  if (g.up) fxFreeBitz();
  g_runCount = 0;
  if (!g.start("fxInitBitz", "scripts\\bitz.txt", kKeywords, releaseDef, kFvf, BITZ_BUFFER_VERTS,
               "fxInitBitz() : Cannot allocate bitz vertex buffer.")) {
    return;
  }
  // The first square gets 0, 1, 2 and 0, 2, 3, the next 4, 5, 6 and 4, 6, 7. The pattern never
  // changes, so it is built once and each run uses it from the start.
  for (int k = 0, i = 0; i < kIndexCount; k += 4, i += 6) {
    const uint16_t q = static_cast<uint16_t>(k);
    const uint16_t tri[6] = {q, static_cast<uint16_t>(q + 1), static_cast<uint16_t>(q + 2),
                             q, static_cast<uint16_t>(q + 2), static_cast<uint16_t>(q + 3)};
    memcpy(&g_indices[i], tri, sizeof tri);
  }
  g.up = true;
}

void fxFreeBitz() { g.end(releaseDef); }

BITZDEF* FindBitzDef(const char* name) { return g.table.find(name); }

BITZEMITTER* CreateBitz(const char* name) { return g.create(name, kTexts); }

int fxTriggerBitz(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name, void**) {
  // The carrier's frame is required because updateEmitter turns the throw direction through it.
  if (!g.up || !inst->frame) return 0;
  return fxBurstTrigger(CreateBitz(name), inst, stopSlot, endNotify, fxStopBitz);
}

void fxStopBitz(void* emitter) { g.stop(emitter); }

void fxUpdateBitz(float dt) { g.update(dt, updateEmitter); }

void fxRenderBitz() {
  g_runCount = 0;
  int oldMode = 0;
  VEC3 cam;
  VIEWPORT* vp = g.beginDraw(&oldMode, &cam);
  if (!vp) return;
  void* data = nullptr;
  int made = 0;
  if (qvvbInsert(g.vb, &data, 0, 0, BITZ_BUFFER_VERTS) && data) {
    auto* verts = static_cast<BitzVert*>(data);
    for (BITZBURST* b = g.bursts.used; b && made < BITZ_BUFFER_VERTS;) {
      // Read before the burst may go back to the pool, which relinks it.
      BITZBURST* next = b->next;
      if (g.spent(b, cam)) {
        g.bursts.give(b);
        b = next;
        continue;
      }
      MATERIAL mat = b->def->material;
      // Only neighbours in the list are joined: materials A, A, B, A make three runs.
      const bool joins = g_runCount > 0 && g_runs[g_runCount - 1].material == mat;
      // A full run table leaves the remaining bursts for the next frame.
      if (mat && !joins && g_runCount >= BITZ_MAX_RUNS) break;
      // The square is turned towards the camera once per burst, from the burst's origin, and all
      // its pieces share U and V.
      VEC3 T = sub(cam, b->origin), U, V;
      const VEC3 xAxis{1.0f, 0.0f, 0.0f};
      qvVecCross(&U, &xAxis, &T);
      // A camera straight along x from the burst leaves no square to face it with.
      if (U.x == 0.0f && U.y == 0.0f && U.z == 0.0f) {
        b = next;
        continue;
      }
      qvVecNormalise(&U, &U);
      // U and V reach from the centre to a corner, so size is half the square's diagonal.
      qvVecScale(&U, &U, b->def->size);
      // T x U rather than U x T: the square's two triangles are then wound towards the camera,
      // so that the device's back-face culling keeps them.
      qvVecCross(&V, &T, &U);
      qvVecNormalise(&V, &V);
      qvVecScale(&V, &V, b->def->size);
      // Without a material no run could count the pieces: they age and end, but draw nothing.
      int n = drawBurst(b, U, V, mat ? verts + made : nullptr, BITZ_BUFFER_VERTS - made);
      if (n > 0) {
        if (!joins) g_runs[g_runCount++] = {mat, 0};
        g_runs[g_runCount - 1].count += n;
        made += n;
      }
      b = next;
    }
    qvvbCommit(g.vb);
  }
  if (g_runCount > 0) {
    d3dEnableAlphaSort(0);
    uint32_t first = 0;
    for (int i = 0; i < g_runCount; ++i) {
      const uint32_t count = static_cast<uint32_t>(g_runs[i].count);
      qvmatSelect(g_runs[i].material, nullptr);
      // Four vertices make six indices, hence count / 2 * 3.
      d3dDrawIndexedVB(g.vb, first, count, g_indices, count / 2 * 3, nullptr);
      first += count;
    }
    d3dEnableAlphaSort(1);
  }
  // Gives back the light mode that beginDraw reported, also when nothing was drawn.
  qvvpSetLightMode(vp, oldMode);
}

int fxBitzUp() { return g.up ? 1 : 0; }
int fxBitzDefCount() { return g.table.count; }
BITZBURST* fxFirstBitzBurst() { return g.bursts.used; }
BITZEMITTER* fxFirstBitzEmitter() { return g.emitters.used; }
int fxBitzRunCount() { return g_runCount; }
const BITZRUN* fxBitzRuns() { return g_runs; }
VERTEXBUFFER* fxBitzBuffer() { return g.vb; }
