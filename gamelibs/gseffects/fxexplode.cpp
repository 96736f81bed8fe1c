// Explosion definitions from xplodes.txt, found by name for object attributes, and the count-down
// of explosion media.
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvpar.h"
#include "gamelibs/gseffects/fxcloth.h"
#include "gamelibs/gseffects/fxmodules.h"

namespace {

// Reads explosion definitions from a script into one table and finds them again by the ID that
// GenID makes from a name. The keyword handlers share the index of the open definition:
// BEGINXPLODE sets it, field lines write through it and ENDXPLODE clears it. MAXPLODES has to come
// first, as it allocates the table. Pointers given out by the lookup point into that table, so
// they die when it is freed. Apart from this, a step function counts down the timers of explosion
// media once a load has finished.
XPLODEDEF* g_defs = nullptr;
int g_max = 0;
int g_count = 0;
int g_loaded = 0;
// Index of the definition being read, or -1 between definitions.
int g_open = -1;
float g_gravity = -7.5f;

XPLODEDEF* openDef(const char* keyword) {
  if (g_open < 0) QV_FATAL("%s keyword outside section in xplode script", keyword);
  return &g_defs[g_open];
}

void kwMax(PARSER* p) {
  if (g_defs) QV_FATAL("Second MAXPLODES keyword found in xplodes script. Only one allowed!");
  int n = parReadInt(p);
  if (n < 0) n = 0;
  if (n > 4096) n = 4096;
  g_max = n;
  g_count = 0;
  // Room for at least one entry, so that even MAXPLODES 0 leaves a table pointer that marks the
  // keyword as seen; the first BEGINXPLODE then stops at the limit.
  const size_t bytes = sizeof(XPLODEDEF) * static_cast<size_t>(n > 0 ? n : 1);
  g_defs = static_cast<XPLODEDEF*>(GetMem(static_cast<uint32_t>(bytes)));
  memset(g_defs, 0, bytes);
}
// The number is read only to move the parser past it.
void kwMaxTotalTris(PARSER* p) { (void)parReadInt(p); }
void kwBegin(PARSER* p) {
  if (!g_defs) QV_FATAL("MAXPLODES value must be set at start of xplodes script");
  if (g_count >= g_max) QV_FATAL("Maximum xplode definitions reached, increase MAXPLODES value in xplode script");
  parNextToken(p);
  const auto id = static_cast<int32_t>(GenID(p->token));
  for (int i = 0; i < g_count; ++i) {
    if (g_defs[i].id == id) QV_FATAL("Xplode definition name ID conflict, prehaps duplicate name?");
  }
  // A second BEGINXPLODE before the ENDXPLODE starts the open definition again.
  g_open = g_count;
  g_defs[g_open] = XPLODEDEF{};
  g_defs[g_open].id = id;
}

#define XPLODE_FIELD(fn, keyword, field) \
  void fn(PARSER* p) { openDef(keyword)->field = parReadFloat(p); }
XPLODE_FIELD(kwMass, "MASS", mass)
XPLODE_FIELD(kwSpin, "SPIN", spin)
XPLODE_FIELD(kwSpeed, "SPEED", speed)
XPLODE_FIELD(kwTransVar, "TRANSVAR", speedVar)
XPLODE_FIELD(kwSpinVar, "SPINVAR", spinVar)
XPLODE_FIELD(kwMaxWait, "MAXWAIT", maxWait)
XPLODE_FIELD(kwClumpVar, "CLUMPVAR", clumpVar)
XPLODE_FIELD(kwUpthrust, "UPTHRUST", upthrust)
XPLODE_FIELD(kwMaxEdge, "MAXEDGE", maxEdge)
#undef XPLODE_FIELD
void kwClumpSize(PARSER* p) {
  XPLODEDEF* d = openDef("CLUMPSIZE");
  d->clumpSize = parReadFloat(p) * fxGetWorldScale();
  d->clumpSize2 = d->clumpSize * d->clumpSize;
}
void kwMaxTris(PARSER* p) { openDef("MAXTRIS")->maxTris = parReadInt(p); }
void kwEnd(PARSER*) {
  // Outside a definition there is nothing to close: the line changes nothing.
  if (g_open < 0) return;
  // An entry counts only from here, so the lookup and the duplicate check pass over one still
  // open.
  ++g_count;
  g_open = -1;
}

const COMTABLE kKeywords[] = {
    {"MAXPLODES", kwMax},     {"MAXTOTALTRIS", kwMaxTotalTris},
    {"BEGINXPLODE", kwBegin}, {"MASS", kwMass},
    {"SPIN", kwSpin},         {"SPEED", kwSpeed},
    {"TRANSVAR", kwTransVar}, {"SPINVAR", kwSpinVar},
    {"MAXWAIT", kwMaxWait},   {"CLUMPSIZE", kwClumpSize},
    {"CLUMPVAR", kwClumpVar}, {"UPTHRUST", kwUpthrust},
    {"MAXTRIS", kwMaxTris},   {"MAXEDGE", kwMaxEdge},
    {"ENDXPLODE", kwEnd},     {nullptr, nullptr},
};

}  // namespace

void LoadXplodeDesc(const char* name) {
  g_open = -1;
  fxLoadDefScript("LoadXplodeDesc", name, ".txt", kKeywords);
  if (g_open >= 0) QV_FATAL("Could not find ENDXPLODE at end of script");
}

void xplodeFree() {
  if (g_defs) FreeMem(g_defs);
  g_defs = nullptr;
  g_max = g_count = 0;
  g_loaded = 0;
  g_open = -1;
}

void xplodeAbandonLoad() { xplodeFree(); }

void xplodeInit() {
  // The old table must go first, or the script's MAXPLODES line would be refused as a second one.
  xplodeFree();
  LoadXplodeDesc("xplodes");
  g_loaded = 1;
}

XPLODEDEF* FindXplodeDef(const char* name) {
  if (!name) return nullptr;
  const auto id = static_cast<int32_t>(GenID(name));
  for (int i = 0; i < g_count; ++i) {
    if (g_defs[i].id == id) return &g_defs[i];
  }
  return nullptr;
}

int xplodeDefCount() { return g_count; }

float xplodeSetGravity(float g) {
  const float before = g_gravity;
  g_gravity = -g;
  return before;
}

void xplodeStep(float step) {
  if (!g_loaded) return;
  for (FXMEDIUM* m = fxMediumFindFirst(FXMEDIUM_XPLODE); m;) {
    // Fetched before the medium may be freed below.
    FXMEDIUM* next = fxMediumFindNext(FXMEDIUM_XPLODE, m);
    auto* slot = static_cast<XPLODESLOT*>(m->slotData[0]);
    if (slot) {
      slot->timer -= step;
      // Zero itself survives: a timer of 0.5 with steps of 0.25 goes to 0.25, 0, then -0.25, and
      // is freed on the third step.
      if (slot->timer < 0.0f) fxMediumFree(m);
    }
    m = next;
  }
}

void fxXplodesInit() { xplodeInit(); }
void fxXplodesUpdate(float) {}
void fxXplodesRender() {}
void fxXplodesFree() { xplodeFree(); }
