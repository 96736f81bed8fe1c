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

struct SparkVert {
  float x, y, z;
  uint32_t colour;
};
// The stride must equal what kFvf describes: 12 bytes of position and 4 of colour.
static_assert(sizeof(SparkVert) == 16);

const FxBurstTexts kTexts = {"Failed to allocate spark defs", "xBeginSpark",
                             "xBeginSpark() : Spark scripts must start with MAXSPARKS",
                             "xBeginSpark() : Maximum number of spark definitions reached",
                             "xEndSpark() : Failed to find BEGINSPARK",
                             "CreateSparks() : Unknown spark definition"};
FxBurstFamily<SPARKDEF, SPARKEMITTER, SPARK_MAX_EMITTERS, SPARKBURST, SPARK_MAX_BURSTS> g;
uint16_t g_indices[SPARK_BUFFER_VERTS];
MATERIAL g_material = nullptr;
int g_drawn = 0;

// No release function is passed, here or in fxFreeSparks, because a spark definition holds no
// memory of its own.
void kwMaxDefs(PARSER* p) { g.table.make(parReadInt(p), FX_BURST_MAX_DEFS, kTexts, nullptr); }

void kwBegin(PARSER* p) {
  parNextToken(p);
  g.table.begin(p->token, kTexts);
}

// Each keyword inside a block goes through here, so one outside a block is a fatal report instead
// of a write through null.
SPARKDEF* openDef() { return g.table.openDef(kTexts); }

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
  // Chosen so that 255 - a^2 * fade reaches 0 just as a spark's age reaches its life: a life of 2
  // gives 63.75, hence alpha 191 at age 1 and 0 at age 2. A zero life would divide by zero.
  d->fade = d->sparkLife == 0.0f ? 0.0f : 255.0f / (d->sparkLife * d->sparkLife);
}

// Three vertices make one spark, so 20 sparks store 60 vertices and an inverse count of 0.05.
void kwMaxSparks(PARSER* p) { fxBurstSetPieces(openDef(), parReadInt(p), 3); }

void kwColour(PARSER* p) {
  SPARKDEF* d = openDef();
  // The local g hides the family's g for the rest of this function, so the definition is fetched
  // first.
  int32_t r = parReadInt(p), g = parReadInt(p), b = parReadInt(p);
  d->colour = 0xFF000000u | ((static_cast<uint32_t>(r) & 0xFF) << 16) | ((static_cast<uint32_t>(g) & 0xFF) << 8) |
              (static_cast<uint32_t>(b) & 0xFF);
}

void kwEnd(PARSER*) {
  // Called only for its check: close() counts a definition, so a stray end keyword must stop here.
  openDef();
  g.table.close();
}

const COMTABLE kKeywords[] = {
    {"MAX_SPARK_DEFS", kwMaxDefs}, {"BEGINSPARKS", kwBegin}, {"LIFE", kwLife},
    {"MAX_SPARKS", kwMaxSparks},   {"SPREAD", kwSpread},     {"GRAVITY", kwGravity},
    {"SPARK_LIFE", kwSparkLife},   {"SPEED", kwSpeed},       {"THRUST", kwThrust},
    {"LENGTH", kwLength},          {"COLOUR", kwColour},     {"WIDTH", kwWidth},
    {"ENDSPARKS", kwEnd},          {nullptr, nullptr},
};

void updateEmitter(SPARKEMITTER* e, float dt) {
  VEC3 p = fxBurstEmitterPoint(e->inst);
  // Distances are compared squared, which saves a root. However far the emitter moved in the
  // frame, it leaves one burst at most.
  if (fxBurstDist2(p, e->lastBurst) > kBurstStep2) {
    // With the pool empty no burst is made, yet lastBurst still moves on, so that stretch of path
    // stays bare.
    if (SPARKBURST* b = g.bursts.take()) {
      b->def = e->def;
      b->seed = g.clock();
      b->vertsLeft = e->def->vertexCount;
      b->origin = p;
      // The burst's direction points back along the path, from the new point to the last one.
      VEC3 back{e->lastBurst.x - p.x, e->lastBurst.y - p.y, e->lastBurst.z - p.z};
      qvVecNormalise(&b->dir, &back);
      if (dt != 0.0f) {
        // The emitter's velocity over this frame; with a zero dt it stays at the zero that take()
        // left.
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
  // The side is added to one tail corner and taken from the other, so the tail is twice the width
  // across.
  qvVecScale(&side, &side, d->width);

  // The generator is a copy: the burst's own seed changes only when sparks expire, so each frame
  // repeats the same sparks.
  FxBurstRng rng{b->seed};
  float t = b->firstTime;
  // The generator averages a half, so the doubled step spaces births life / count apart on
  // average: life 1 with 20 sparks gives steps of up to 0.1, about 0.05 each.
  const float step = 2.0f * d->life * d->invCount;
  int todo = b->vertsLeft < room ? b->vertsLeft : room;
  int made = 0;
  const uint32_t rgb = d->colour & 0x00FFFFFFu;
  for (int k = 0; k + 3 <= todo; k += 3) {
    t += rng.next() * step;
    float a = b->age - t;
    // With a step that is not negative, birth times only grow along the loop, so expired sparks
    // come before the living ones and can be cut from the front.
    if (a > d->sparkLife) {
      // These three draws stand for the direction the spark would have taken; skipping them would
      // give every later spark different numbers.
      rng.next();
      rng.next();
      rng.next();
      // The next frame resumes at the following spark, from this generator state and birth time.
      // Once vertsLeft reaches 0, spent() lets the burst go back to the pool.
      b->seed = rng.s;
      b->firstTime = t;
      b->vertsLeft -= 3;
      continue;
    }
    // Not born yet. Its direction draws can be left out, since the sparks after it are born no
    // earlier and nothing is saved from here on.
    if (!(a > 0.0f)) continue;
    VEC3 v;
    v.x = ((rng.next() - 0.5f) * d->spread + b->dir.x) * d->speed;
    v.y = ((rng.next() - 0.5f) * d->spread + b->dir.y) * d->speed;
    v.z = ((rng.next() - 0.5f) * d->spread + b->dir.z) * d->speed;
    // Added after the speed factor, so the thrust is the same whatever the speed.
    v.y += d->thrust;
    // The carrier term moves the starting point to where the emitter would be at birth time t had
    // it kept its velocity; the spark then flies from there for its age a.
    VEC3 head{b->origin.x + v.x * a + b->carrierVel.x * t, b->origin.y + v.y * a + b->carrierVel.y * t,
              b->origin.z + v.z * a + b->carrierVel.z * t};
    head.y -= d->gravity * a * a;
    const uint32_t alpha = fxBurstAlpha(a, d->fade) << 24;
    // The fall is gravity * a^2, so the vertical speed loses twice a * gravity: with gravity 10 at
    // age 0.5 the drop is 2.5 and the loss 10. The streak therefore follows the curved path.
    VEC3 tail{head.x + v.x * d->length, head.y + (v.y - 2.0f * a * d->gravity) * d->length, head.z + v.z * d->length};
    out[made++] = {head.x, head.y, head.z, alpha | 0x00FFFFFFu};
    out[made++] = {tail.x + side.x, tail.y + side.y, tail.z + side.z, alpha | rgb};
    out[made++] = {tail.x - side.x, tail.y - side.y, tail.z - side.z, alpha | rgb};
  }
  return made;
}

}  // namespace

void fxSetSparkClock(FXMSCLOCK clock) { g.setClock(clock); }

void fxInitSparks() {
  // A second start first gives back the buffer and material of the one before.
  if (g.up) fxFreeSparks();
  g_drawn = 0;
  if (!g.start("fxInitSparks", "scripts\\sparks.txt", kKeywords, nullptr, kFvf, SPARK_BUFFER_VERTS,
               "fxInitSparks() : Cannot allocate spark vertex buffer.")) {
    return;
  }
  // Triangles share no vertices, so the indices simply count up and are filled once.
  for (int i = 0; i < SPARK_BUFFER_VERTS; ++i) g_indices[i] = static_cast<uint16_t>(i);
  if (!qvmatLoad("spark", 0, &g_material)) QV_FATAL("Failed to load material : spark");
  // Set last: triggering, updating and drawing all test it, and without a script the family stays
  // down.
  g.up = true;
}

void fxFreeSparks() {
  if (!g.end(nullptr)) return;
  if (g_material) qvmatRelease(g_material);
  g_material = nullptr;
}

SPARKDEF* FindSparkDef(const char* name) { return g.table.find(name); }

// The record has no effect instance yet; fxBurstTrigger must set one before the next update, which
// reads the emitter's point through it.
SPARKEMITTER* CreateSparks(const char* name) { return g.create(name, kTexts); }

int fxTriggerSpark(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name, void**) {
  // The frame is tested before a record is taken, since the emitter's position is found through
  // it.
  if (!g.up || !inst->frame) return 0;
  return fxBurstTrigger(CreateSparks(name), inst, stopSlot, endNotify, fxStopSparks);
}

// Only the emitter goes back to its pool; bursts it has left play on until they are spent.
void fxStopSparks(void* emitter) { g.stop(emitter); }

// Emitters run before bursts age, so a burst left in this frame already has age dt when it is
// drawn.
void fxUpdateSparks(float dt) { g.update(dt, updateEmitter); }

void fxRenderSparks() {
  g_drawn = 0;
  int oldMode = 0;
  VEC3 cam;
  VIEWPORT* vp = g.beginDraw(&oldMode, &cam);
  if (!vp) return;
  void* data = nullptr;
  int made = 0;
  if (qvvbInsert(g.vb, &data, 0, 0, SPARK_BUFFER_VERTS) && data) {
    auto* verts = static_cast<SparkVert*>(data);
    for (SPARKBURST* b = g.bursts.used; b && made < SPARK_BUFFER_VERTS;) {
      // Kept beforehand, because give() reuses the link for the free list.
      SPARKBURST* next = b->next;
      if (g.spent(b, cam)) {
        g.bursts.give(b);
      } else {
        // Bursts are drawn oldest first into the room that is left, so when the buffer fills it is
        // the newest that go undrawn.
        made += drawBurst(b, cam, verts + made, SPARK_BUFFER_VERTS - made);
      }
      b = next;
    }
    qvvbCommit(g.vb);
  }
  qvmatSelect(g_material, nullptr);
  if (made > 0) {
    d3dEnableAlphaSort(0);
    d3dDrawIndexedVB(g.vb, 0, static_cast<uint32_t>(made), g_indices, static_cast<uint32_t>(made), nullptr);
    d3dEnableAlphaSort(1);
  }
  // beginDraw switched lighting off, so the mode is put back even when nothing was drawn.
  qvvpSetLightMode(vp, oldMode);
  g_drawn = made;
}

int fxSparksUp() { return g.up ? 1 : 0; }
int fxSparkDefCount() { return g.table.count; }
SPARKBURST* fxFirstSparkBurst() { return g.bursts.used; }
SPARKEMITTER* fxFirstSparkEmitter() { return g.emitters.used; }
int fxSparkVertsDrawn() { return g_drawn; }
VERTEXBUFFER* fxSparkBuffer() { return g.vb; }
