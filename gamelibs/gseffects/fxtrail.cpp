// Trails: the segments laid behind a point of an effect instance's frame, one every interval,
// and the module entries of the three trail families.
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

// Runs the trails that effect instances leave behind them: each lays a segment every interval and
// stretches its newest one on the updates between. Definitions come from a script through the
// two-pass loader, and since segment names are looked up while it is read, the segment definitions
// must be loaded first. A trigger takes a record from the spare list or the heap and links it into
// the running list, and stopping moves it back. Segments outlive their trail, so whichever side
// goes first clears the other's pointer to it.
TRAIL* g_trailDefs = nullptr;
TRAILINST* g_trails = nullptr;
TRAILINST* g_trailSpare = nullptr;
// The next trail UpdateTrails will visit. StopTrail moves it on when that very record is stopped,
// so an end callback may stop trails during the walk.
TRAILINST* g_trailWalk = nullptr;
TwoPass g_trailLd;

void kwTrail(PARSER* p) { passOpen(&g_trailLd, p, "TRAIL"); }
void kwEndTrail(PARSER* p) {
  // passClose returns the definition only at the first pass's close, so -1, no time limit, is in
  // place before the second pass reads a LIFE that may replace it.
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

void InitTrails() {
  while (g_trails) StopTrail(g_trails);
  // The trails are stopped first because each running record points at its definition.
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
  if (!fxTrailsOn()) return 0;
  // Segments are laid at a point of the instance's frame: without one there is nothing to follow.
  if (!inst || !inst->frame) return 0;
  // A filled cache skips the search by name, so it may be kept only as long as the definitions it
  // came from.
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
  // A spare record still carries its old age, timer and links.
  memset(t, 0, sizeof *t);
  t->effect = inst;
  t->def = d;
  if (endNotify) t->end = *endNotify;
  // The timer starts full, so the first update lays a segment: with interval 0.5 and dt 0.02 it
  // reaches 0.52.
  t->timer = d->interval;
  t->next = g_trails;
  if (g_trails) g_trails->prev = t;
  g_trails = t;
  if (stopSlot) *stopSlot = {stopTrailSlot, t};
  return 1;
}

void StopTrail(TRAILINST* t) {
  // A null def marks a record in the spare list, so a second stop does nothing.
  if (!t || !t->def) return;
  t->newest = nullptr;
  // The segments live on; none may point back at the record once it is reused.
  TRAILSEGINST* ring = fxTrailSegRing();
  for (int i = 0; i < TRAILSEG_RING; ++i) {
    if (ring[i].owner == t) ring[i].owner = nullptr;
  }
  // Copied out and called last, once both lists are whole again: the callback may start a trail
  // that reuses this record.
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
      // The excess is dropped: interval 0.1 and dt 0.25 give one segment, not two.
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
        // With updates this long no plain extension comes between two segments, so the new one
        // gets its direction here and the previous one is stretched to the current point. That
        // needs force, since StartTrailSeg has cleared its newest mark.
        if (dt >= d->interval) {
          SetTrailSegDirection(frame, s);
          if (previous && previous->live) ExtendTrailSeg(frame, previous, 1);
        }
        t->newest = s;
      }
    } else if (t->newest) {
      ExtendTrailSeg(frame, t->newest, 0);
    }
    // Tested after laying, so a life of 0 still leaves one segment.
    if (d->life != -1.0f && t->age >= d->life) StopTrail(t);
  }
  g_trailWalk = nullptr;
}

void FreeTrails() {
  while (g_trails) StopTrail(g_trails);
  // Stopping has put the running records here too, so this loop frees both kinds.
  while (g_trailSpare) {
    TRAILINST* t = g_trailSpare;
    g_trailSpare = t->next;
    FreeMem(t);
  }
  g_trailDefs = nullptr;
}

TRAILINST* fxFirstTrail() { return g_trails; }
void fxAbandonTrailLoad() {
  fxAbandonTrailPartLoad();
  fxAbandonTrailSegLoad();
  g_trailDefs = nullptr;
  g_trailLd = TwoPass{};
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
