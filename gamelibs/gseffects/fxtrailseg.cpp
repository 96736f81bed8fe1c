// Trail segments: a fixed ring of quads laid edge to edge behind a point, drawn from one shared
// vertex buffer, one draw per definition.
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

// Lays the ribbon pieces of trails in a fixed ring of records and draws them as quads that turn
// towards the viewer. A started segment joins two lists: the live list, which updating and drawing
// walk, and the older/newer chain of its trail, along which each piece begins where the older one
// ends. While a segment is the newest of its chain its end follows the frame; afterwards it drifts
// with the wind until its life is over. Drawing fills one vertex buffer grouped by definition,
// then issues one indexed draw for each definition that has quads and a main material. Particle
// definitions must be loaded before the segment script, which looks them up by name.
struct SegVert {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(SegVert) == 24);

TRAILSEG* g_segDefs = nullptr;
TRAILSEGINST g_ring[TRAILSEG_RING];
// The next record to take. It moves on by one at each start, so the record it names is the one
// started longest ago.
int g_ringAt = 0;
TRAILSEGINST* g_segs = nullptr;
// The next segment UpdateTrailSegs will visit; unlinkLive moves it on if that segment leaves the
// list meanwhile.
TRAILSEGINST* g_segWalk = nullptr;
VERTEXBUFFER* g_vb = nullptr;
uint16_t g_segIndices[6 * TRAILSEG_RING];
SegVert g_lastVerts[TRAILSEG_VERTICES];
TwoPass g_segLd;

void kwTrailSeg(PARSER* p) { passOpen(&g_segLd, p, "TRAILSEG"); }
void kwEndTrailSeg(PARSER* p) { passClose(&g_segLd, p, "ENDTRAILSEG", "TRAILSEG", &g_segDefs); }
// Each handler stores its number only in the second pass; in the first, passDef gives null because
// the definition does not exist yet.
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
  // A material keyword repeated in one block replaces the earlier material, whose reference is
  // given back first.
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
    // Cleared so that the same definition is not released twice.
    d->mainMaterial = d->endMaterial = nullptr;
  }
  g_segDefs = nullptr;
}

// Takes a segment off the live list only. The older/newer chain and the owner's pointer are the
// caller's to mend, and must be mended before the record is reused.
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
  // The owner may already have moved on to a newer segment; that pointer must stay.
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
  // Only after the unlinking above, which still needs the old links.
  memset(s, 0, sizeof *s);
  s->def = def;
  s->live = 1;
  s->next = g_segs;
  if (g_segs) g_segs->prev = s;
  g_segs = s;
  return s;
}

// Twice the vector from start to end. The difference is taken in double and narrowed afterwards,
// so a short segment far from the world's origin keeps its precision.
void setDirection(TRAILSEGINST* s) {
  s->direction[0] = static_cast<float>(2.0 * (s->endPoint.x - s->start.x));
  s->direction[1] = static_cast<float>(2.0 * (s->endPoint.y - s->start.y));
  s->direction[2] = static_cast<float>(2.0 * (s->endPoint.z - s->start.z));
}

int isZero(const float d[3]) { return d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f; }

// A zero vector stays zero instead of being divided by its length.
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
  // The width runs across both the line of sight and the trail, which turns the ribbon's flat side
  // to the viewer. Seen exactly end on, the product is zero and both vertices fall on p.
  qvVecCross(&w, &toP, &along);
  w = unit(w);
  // Half the ribbon's width. With age 2, dispersion 0.5, initial size 1 and world scale 1 it is (1
  // + 1) * 100 = 200 on each side; the 0.4 used for a tail makes that 80.
  const float size = (age * d->dispersion + d->initialSize) * fxGetWorldScale() * 100.0f * factor;
  *minus = {p.x - w.x * size, p.y - w.y * size, p.z - w.z * size};
  *plus = {p.x + w.x * size, p.y + w.y * size, p.z + w.z * size};
}

}  // namespace

void InitTrailSegs() {
  // Ends the live segments and releases the old buffer and definitions, so that a repeated init
  // starts from an empty ring.
  FreeTrailSegs();
  // Without a device (the library started headless) the buffer is made at the first draw.
  if (!qvvbCreate(TRAILSEG_FVF, TRAILSEG_VERTICES, QVVB_SYSTEMMEMORY, &g_vb, nullptr, 0)) g_vb = nullptr;
  for (int q = 0; q < TRAILSEG_RING; ++q) {
    // The highest vertex is 4 * 1999 + 3 = 7999, well inside 16 bits. Quad 1 gets 4, 7, 6 and 4,
    // 6, 5, running against the order in which its corners are written.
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
  // Checked before allocSeg, so that a failed start does not use up a ring record.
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
    // The end as it stands now, which closes the gap between the two pieces. Without an older
    // segment both ends are the same point, and nothing is drawn until an extension gives a
    // direction.
    s->start = older->endPoint;
  } else {
    s->start = p;
  }
  s->endPoint = p;
  return s;
}

void ExtendTrailSeg(CRD* frame, TRAILSEGINST* s, int force) {
  // Segments that are no longer the newest stay where they were laid; force lets UpdateTrails
  // stretch the previous one once more.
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

// Works from the two points as they stand; unlike ExtendTrailSeg it does not move the end to the
// frame.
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
    // A segment with an older one is drawn from that one's end, which drifts by itself. Only the
    // tail of a chain is drawn from its own start, so only that start has to move.
    if (!s->older) {
      s->start.x += s->drift[0];
      s->start.y += s->drift[1];
      s->start.z += s->drift[2];
    }
    const TRAILSEG* d = s->def;
    // Particles come only from the piece still being stretched, scattered between its two ends: a
    // count of 3 gives three of each kind named, at every update.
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
        // The newer segment may now become the tail and be drawn from its own start, so that start
        // is set to the edge the two shared.
        s->newer->start = s->endPoint;
      }
      if (s->older) s->older->newer = s->newer;
      forgetOwner(s);
      // Copied before the record leaves the list and called last, since the callback may start a
      // segment that takes this record.
      const FXCALLBACK end = s->end;
      unlinkLive(s);
      if (end.fn) end.fn(end.arg);
    }
  }
  g_segWalk = nullptr;
}

void DrawTrailSegs() {
  if (!fxTrailsOn() || !g_segs) return;
  if (!g_vb && (!qvvbCreate(TRAILSEG_FVF, TRAILSEG_VERTICES, QVVB_SYSTEMMEMORY, &g_vb, nullptr, 0) || !g_vb))
    QV_FATAL("Cannot allocate trail segment vertex buffer.");
  MAT34 id;
  qvMtxIdentity(&id);
  rndrSetModelMatrix(&id);
  void* data = nullptr;
  if (!qvvbInsert(g_vb, &data, 0, 0, 0) || !data) return;
  auto* out = static_cast<SegVert*>(data);
  int verts = 0, indices = 0;
  // One pass over the live list for each definition keeps its quads together, so that a single
  // index range covers them.
  for (TRAILSEG* d = g_segDefs; d; d = d->next) {
    d->firstVertex = static_cast<uint16_t>(verts);
    d->indexStart = indices;
    for (TRAILSEGINST* s = g_segs; s; s = s->next) {
      if (s->def != d || verts + 4 > TRAILSEG_VERTICES) continue;
      const TRAILSEGINST* o = s->older;
      const float* olderDir = o ? o->direction : s->direction;
      // Without a direction an edge has no width. A skipped segment adds neither vertices nor
      // indices, which keeps the two counts in step at 4 to 6.
      if (isZero(olderDir) || isZero(s->direction)) continue;
      VEC3 om, op, nm, np;
      if (o) {
        // The older segment's own end, age and direction give the edge that segment ends with, so
        // neighbours of the same definition and offset join without a seam.
        edge(s, &o->endPoint, o->age, o->direction, 1.0f, &om, &op);
      } else {
        edge(s, &s->start, s->age, s->direction, 0.4f, &om, &op);
      }
      edge(s, &s->endPoint, s->age, s->direction, 1.0f, &nm, &np);
      // Keeps a life of 0 from dividing by zero.
      const float life = d->life != 0.0f ? d->life : 1.0f;
      // Fades in a straight line with age: age 1 of life 4 at initial alpha 0.5 gives 0.75 * 0.5 *
      // 255 = 95.6, so 96.
      float a = std::rint((1.0f - s->age / life) * d->initialAlpha * 255.0f);
      // Written as a negated test so that a NaN also becomes 0 before the cast to an integer.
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
      // A copy that can still be read through fxTrailSegVertices after the buffer is committed.
      memcpy(g_lastVerts + verts, quad, sizeof quad);
      verts += 4;
      indices += 6;
    }
    d->vertexCount = static_cast<uint16_t>(verts - d->firstVertex);
    d->indexCount = indices - d->indexStart;
  }
  qvvbCommit(g_vb);
  for (TRAILSEG* d = g_segDefs; d; d = d->next) {
    // A definition with no quads this time, or without a main material, is passed over.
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
    // The owning trail may go on running, so its newest pointer must be cleared before the ring is
    // wiped.
    forgetOwner(s);
    const FXCALLBACK end = s->end;
    unlinkLive(s);
    if (end.fn) end.fn(end.arg);
  }
  // Also clears the older/newer links, which unlinkLive leaves in place.
  memset(g_ring, 0, sizeof g_ring);
  g_ringAt = 0;
  // Last, because live segments point at these definitions.
  releaseSegDefs();
}

TRAILSEGINST* fxTrailSegRing() { return g_ring; }
TRAILSEGINST* fxFirstTrailSeg() { return g_segs; }
const uint8_t* fxTrailSegVertices() { return reinterpret_cast<const uint8_t*>(g_lastVerts); }

void fxAbandonTrailSegLoad() {
  releaseSegDefs();
  g_segLd = TwoPass{};
}
