// Emitters: the EMITTER effect type. Each follows a schedule from emitters.emt, releasing
// particles from the place of its composite effect at a drawn rhythm.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxlive.h"
#include "gamelibs/gseffects/fxparts.h"

namespace {

// Reads emitter schedules from a script and plays them as parts of composite effects. Loading goes
// over each block twice: the first pass counts release lines, then ENDEMITTER allocates the
// definition and rewinds the parser so the second pass can fill it. At run time fxTriggerEmitter
// ties a new emitter to its effect instance, and the update releases particles, advances through
// the lines and ends the emitter when its life is over. Definitions are shared by the live
// emitters, which therefore have to be destroyed before the definition list is dropped.
EMITTERDEF* g_defs = nullptr;
FxLiveList<EMITTER> g_live;

// 0 outside a block, 1 counting, 2 filling.
struct Loader {
  int state;
  // Lines seen so far while counting; while filling, the index of the line being written.
  int count;
  char name[PTL_NAME_MAX + 1];
  PARPOS after;
  EMITTERDEF* def;
};
Loader g_ld;

void kwEmitter(PARSER* p) {
  if (g_ld.state != 0) fxBlockFatalInside(p, "EMITTER");
  parNextToken(p);
  // The marker comes before the name and is moved behind it: EMITTER KATMAI spark defines
  // sparkKATMAI.
  if (strcmp(p->token, "KATMAI") == 0) {
    parNextToken(p);
    char joined[PTL_NAME_MAX + 8];
    snprintf(joined, sizeof joined, "%.*sKATMAI", PTL_NAME_MAX, p->token);
    fxCopyName(g_ld.name, joined, PTL_NAME_MAX);
  } else {
    fxCopyName(g_ld.name, p->token, PTL_NAME_MAX);
  }
  g_ld.state = 1;
  g_ld.count = 0;
  // Saved just after the name, so the second pass starts at the block's first keyword without
  // reading the header again.
  parGetPos(p, &g_ld.after);
}

EMITTERDEF* filling() { return g_ld.state == 2 ? g_ld.def : nullptr; }
EMITLINE* currentLine() {
  EMITTERDEF* d = filling();
  // The counting pass saw these same lines; the check keeps the index inside the block anyway.
  if (!d || g_ld.count >= d->lineCount) return nullptr;
  return &d->lines[g_ld.count];
}

void readRelease(PARSER* p, EMITLINE* line) {
  parNextToken(p);
  line->particle = FindParticleDef(p->token);
  if (!line->particle) QV_FATAL("Unknown particle type %s, at %d", p->token, static_cast<int>(p->lineNumber));
  fxReadOptKeyword(p, "EVERY");
  fxReadRange(p, &line->interval);
  // Completing a release moves on to the next line, so an AT must stand before the EMIT or SPRAY
  // it times.
  ++g_ld.count;
}

void kwEmit(PARSER* p) {
  if (g_ld.state == 1) {
    ++g_ld.count;
    return;
  }
  if (EMITLINE* line = currentLine()) {
    // A zero count still releases one particle, because the loop in release runs at least once.
    line->count = {0.0f, 0.0f, 0.0f};
    readRelease(p, line);
  }
}

void kwSpray(PARSER* p) {
  if (g_ld.state == 1) {
    ++g_ld.count;
    return;
  }
  if (EMITLINE* line = currentLine()) {
    fxReadRange(p, &line->count);
    readRelease(p, line);
  }
}

void kwLife(PARSER* p) {
  if (EMITTERDEF* d = filling()) {
    d->life = parReadFloat(p);
    // Zero is replaced by 750, while -1 passes through and means that the emitter never expires by
    // age.
    if (d->life == 0.0f) d->life = 750.0f;
  }
}

void kwOffset(PARSER* p) {
  if (EMITTERDEF* d = filling()) fxReadScaledRangeVec(p, d->offset);
}

void kwAt(PARSER* p) {
  if (EMITLINE* line = currentLine()) line->time = parReadFloat(p);
}

void kwEndEmitter(PARSER* p) {
  int line = static_cast<int>(p->lineNumber);
  if (g_ld.state == 0) fxBlockFatalWithout(p, "ENDEMITTER", "EMITTER");
  // The second arrival here closes the block; the first falls through to allocate and rewind. Two
  // EMITs and a SPRAY give a count of 3, and so three lines stored right behind the definition.
  if (g_ld.state == 2) {
    g_ld.state = 0;
    g_ld.def = nullptr;
    return;
  }
  if (g_ld.count == 0) QV_FATAL("EMITTER statement without any EMITS at %d", line);
  EMITTERDEF* d = fxNewBlockDef<EMITLINE>(g_ld.name, g_ld.count, "EMITTER", line, &g_defs);
  d->lineCount = g_ld.count;
  d->lines = reinterpret_cast<EMITLINE*>(d + 1);
  g_ld.def = d;
  g_ld.state = 2;
  g_ld.count = 0;
  parSetPos(p, &g_ld.after);
}

const COMTABLE kEmitterKeywords[] = {
    {"EMITTER", kwEmitter}, {"LIFE", kwLife},   {"OFFSET", kwOffset},         {"AT", kwAt},
    {"EMIT", kwEmit},       {"SPRAY", kwSpray}, {"ENDEMITTER", kwEndEmitter}, {nullptr, nullptr},
};

void framePlace(CRD* frame, DVEC3* out) {
  float origin[4];
  qvcrdGetPosition(frame, nullptr, origin);
  VEC3 o{origin[0], origin[1], origin[2]};
  fxFloatToWorld(out, &o);
}

void release(EMITTER* e, const EMITLINE* line) {
  EFFECTINST* inst = e->inst;
  DVEC3 at;
  if (inst->frame) {
    VEC3 drawn, off;
    fxDrawRangeVec(e->def->offset, &drawn);
    // The effect's offset and the drawn one are added in the frame's own space before the
    // transform, so they turn with the object.
    qvVecAdd(&off, &inst->offset, &drawn);
    VEC3 world;
    qvcrdTransformPoint(inst->frame, &off, nullptr, &world);
    fxFloatToWorld(&at, &world);
  } else {
    // An effect at a world position releases there, whatever the offset says.
    at = inst->position;
  }
  float drawn = fxDrawRange(&line->count);
  // The count comes from the script: a release is held to a sane number of particles.
  constexpr float kMaxPerRelease = 1000.0f;
  // Written as a negated test so that a NaN is also held to the limit.
  if (!(drawn < kMaxPerRelease)) drawn = kMaxPerRelease;
  long n = std::lround(drawn);
  long made = 0;
  // Rounded counts of zero or less still make one particle: a draw of 2.4 gives two, and 0.3 gives
  // one.
  do {
    CreateParticle(inst->frame, &at, line->particle);
    ++made;
  } while (made < n);
}

void updateEmitter(EMITTER* e, float dt) {
  if (e->timer <= 0.0f) {
    const EMITLINE* line = &e->def->lines[e->line];
    DVEC3 place;
    if (e->inst->frame) {
      framePlace(e->inst->frame, &place);
    } else {
      place = e->inst->position;
    }
    if (fxIsNearView(&place)) release(e, line);
    // A far emitter keeps its rhythm without releasing.
    e->timer = fxDrawRange(&line->interval);
    // The schedule moves only when the timer fires, and by one line at a time.
    if (e->line < e->def->lineCount - 1 && e->age >= e->def->lines[e->line + 1].time) ++e->line;
  }
  e->timer -= dt;
  e->age += dt;
  // Must stay last, since it frees the emitter.
  if (e->age >= e->def->life && e->def->life != -1.0f) DestroyEmitter(e);
}

}  // namespace

void LoadEmitterDesc(const char* name) {
  g_ld = Loader{};
  fxLoadDefScript("LoadEmitterDesc", name, ".emt", kEmitterKeywords);
  g_ld = Loader{};
}

EMITTERDEF* FindEmitterDef(const char* name) {
  for (EMITTERDEF* d = g_defs; d; d = d->next) {
    if (strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

// The definition found is kept in the caller's cache slot, so later triggers of the same event
// skip the name search. The new emitter has no instance yet; the caller must set inst before the
// next update reads it.
EMITTER* ALLOCEMITTER(const char* name, void** cachedDef) {
  auto* def = static_cast<EMITTERDEF*>(cachedDef ? *cachedDef : nullptr);
  if (!def) {
    def = FindEmitterDef(name);
    if (cachedDef) *cachedDef = def;
  }
  if (!def) QV_FATAL("ALLOCEMITTER - Unknown Emitter def %s", name);
  auto* e = static_cast<EMITTER*>(GetMem(sizeof(EMITTER)));
  memset(e, 0, sizeof *e);
  e->def = def;
  g_live.push(e);
  return e;
}

// The stop slot lets the effect end the emitter, and the end notification lets the emitter report
// back when it expires on its own.
int fxTriggerEmitter(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name,
                     void** cachedDef) {
  EMITTER* e = ALLOCEMITTER(name, cachedDef);
  if (!e) return 0;
  e->inst = inst;
  *stopSlot = {fxStopEmitter, e};
  if (endNotify) e->end = *endNotify;
  return 1;
}

void fxStopEmitter(void* emitter) { DestroyEmitter(static_cast<EMITTER*>(emitter)); }

void DestroyEmitter(EMITTER* e) {
  if (!e) return;
  // Unlinked before the notification, so nothing it runs can reach this emitter again.
  g_live.unlink(e);
  // Copied out because the emitter is freed before its callback runs.
  FXCALLBACK end = e->end;
  FreeMem(e);
  if (end.fn) end.fn(end.arg);
}

// Particle definitions have to be loaded by now, as a release line naming an unknown particle is
// fatal.
void fxInitEmitters() {
  while (g_live.first) DestroyEmitter(g_live.first);
  g_defs = nullptr;
  LoadEmitterDesc("emitters");
}

void fxUpdateEmitters(float dt) {
  g_live.walk([&](EMITTER* e) {
    updateEmitter(e, dt);
  });
}

void fxFreeEmitters() {
  while (g_live.first) DestroyEmitter(g_live.first);
  g_defs = nullptr;
}

EMITTER* fxFirstEmitter() { return g_live.first; }
