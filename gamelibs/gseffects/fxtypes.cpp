// The effect-type registry, the composite effects of effects.sfx and the definition-script
// pattern that every module's loader shares.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/gseffects/fxparts.h"

namespace {

// Pairs effect type names with a trigger and a definition look-up, and runs scripts through
// keyword tables. A composite effect's block is read twice: the first pass counts its AT lines,
// ENDEFFECT allocates the effect and rewinds, and the second pass fills it, with g_ld carrying the
// state between them. Types must be registered before LoadEffectDesc, because AT looks up its
// trigger at once; fxResolveEffectEvents turns the stored definition names into pointers later.
struct FXTYPE {
  char* name;
  FXTRIGGER trigger;
  FXFINDDEF find;
};

FXTYPE g_types[FX_MAX_TYPES];
int g_typeCount = 0;
EFFECT* g_defs = nullptr;

// Loader state of the composite-effect script: 0 outside a block, 1 counting, 2 filling.
struct Loader {
  int state;
  int count;  // events counted (state 1) or the next index (state 2)
  char name[FX_EFFECT_NAME_MAX + 1];
  PARPOS after;
  EFFECT* def;
};
Loader g_ld;

void kwEffect(PARSER* p) {
  if (g_ld.state != 0) fxBlockFatalInside(p, "EFFECT");
  parNextToken(p);
  g_ld.state = 1;
  g_ld.count = 0;
  fxCopyName(g_ld.name, p->token, FX_EFFECT_NAME_MAX);
  // The second pass starts here, just after the name, so it does not meet EFFECT again, which
  // would be fatal inside the open block.
  parGetPos(p, &g_ld.after);
}

void setDefaultScale(FXRANGE s[3]) {
  for (int i = 0; i < 3; ++i) s[i] = {1.0f, 0.0f, 0.0f};
}

void kwAt(PARSER* p) {
  if (g_ld.state == 1) {
    ++g_ld.count;
    return;
  }
  if (g_ld.state != 2) return;
  // The counting pass saw these same lines; the check keeps the index inside the block anyway.
  if (g_ld.count >= g_ld.def->eventCount) return;
  EFFECTEVENT* ev = &g_ld.def->events[g_ld.count];
  ev->time = parReadFloat(p);
  parNextToken(p);
  ev->trigger = fxFindEffectType(p->token);
  if (!ev->trigger) QV_FATAL("Unknown effect type %s at %d", p->token, static_cast<int>(p->lineNumber));
  parNextToken(p);
  size_t len = strlen(p->token);
  ev->defName = static_cast<char*>(fxArenaAlloc(static_cast<int>(len + 1)));
  if (!ev->defName) QV_FATAL("Unable to alloc space for EFFECT event at %d", static_cast<int>(p->lineNumber));
  memcpy(ev->defName, p->token, len + 1);
  if (fxReadOptKeyword(p, "SCALE")) {
    fxReadScaleRanges(p, ev->scale);
  } else {
    setDefaultScale(ev->scale);
  }
  ++g_ld.count;
}

// kwAt itself takes a SCALE that follows an event's definition name, so one that arrives here
// applies to the whole effect.
void kwScale(PARSER* p) {
  if (g_ld.state == 2) fxReadScaleRanges(p, g_ld.def->scale);
}

void kwShatter(PARSER* p) {
  if (g_ld.state != 2) return;
  parNextToken(p);
  fxCopyName(g_ld.def->shatter, p->token, FX_SHATTER_NAME_SIZE - 1);
}

// Reached twice for each block. With three AT lines the first arrival finds count 3, makes room
// for three events and resets count to 0, so the second pass fills indices 0, 1 and 2. The second
// arrival only closes the block.
void kwEndEffect(PARSER* p) {
  int line = static_cast<int>(p->lineNumber);
  if (g_ld.state == 0) fxBlockFatalWithout(p, "ENDEFFECT", "EFFECT");
  if (g_ld.state == 2) {
    g_ld.state = 0;
    return;
  }
  if (g_ld.count == 0) QV_FATAL("EFFECT statement without any events at %d", line);
  EFFECT* def = fxNewBlockDef<EFFECTEVENT>(g_ld.name, g_ld.count, "EFFECT", line, &g_defs);
  def->eventCount = g_ld.count;
  def->events = reinterpret_cast<EFFECTEVENT*>(def + 1);
  // Set before the rewind, so that a SCALE line met in the second pass overrides it.
  setDefaultScale(def->scale);
  g_ld.def = def;
  g_ld.state = 2;
  g_ld.count = 0;
  parSetPos(p, &g_ld.after);
}

const COMTABLE kEffectKeywords[] = {
    {"EFFECT", kwEffect}, {"AT", kwAt}, {"SCALE", kwScale}, {"SHATTER", kwShatter}, {"ENDEFFECT", kwEndEffect},
    {nullptr, nullptr},
};

}  // namespace

// dst needs room for max + 1 bytes. Longer text is cut: with max 3, "SPARK" becomes "SPA" and a
// terminator.
void fxCopyName(char* dst, const char* src, int max) {
  size_t n = strnlen(src, static_cast<size_t>(max));
  memcpy(dst, src, n);
  dst[n] = '\0';
}

void fxBlockFatalInside(PARSER* p, const char* open) {
  QV_FATAL("%s defined inside %s block at %d", open, open, static_cast<int>(p->lineNumber));
}

void fxBlockFatalWithout(PARSER* p, const char* close, const char* open) {
  QV_FATAL("%s without %s block at %d", close, open, static_cast<int>(p->lineNumber));
}

void fxDefNoRoom(const char* block, int line) { QV_FATAL("unable to create %s definition at %d", block, line); }

namespace {
// The script being read, so that a harness whose fatal hook threw out of a loader can close it.
PARSER* g_openParser = nullptr;
FSHANDLE g_openFile = 0;
}  // namespace

// The handles are set only while fxRunDefScript is reading and are cleared here after closing, so
// a second call closes nothing twice.
void fxAbandonScriptForRecovery() {
  if (g_openParser) parClose(g_openParser);
  if (g_openFile) qvfsClose(g_openFile);
  g_openParser = nullptr;
  g_openFile = 0;
  g_ld = Loader{};
  fxAbandonParticleLoad();
}

int fxRunDefScript(const char* routine, const char* path, const COMTABLE* table, int missingFatal) {
  FSHANDLE f = qvfsOpen(path, 1);
  if (!f) {
    if (missingFatal) QV_FATAL("%s - unable to read file %s", routine, path);
    return 0;
  }
  g_openFile = f;
  PARSER* p = parOpen(f);
  if (!p) QV_FATAL("%s - unable to open parser library", routine);
  g_openParser = p;
  // Pushed rather than set, so that a loader can push a block's own table above it.
  parPushCom(p, table);
  parSetUpperCase(p);
  for (;;) {
    parReadLine(p);
    if (p->line[0] == '\0') break;
    parNextCom(p);
  }
  parClose(p);
  qvfsClose(f);
  g_openParser = nullptr;
  g_openFile = 0;
  return 1;
}

void fxLoadDefScript(const char* routine, const char* name, const char* ext, const COMTABLE* table) {
  char path[300];
  snprintf(path, sizeof path, "scripts\\%s%s", name, ext);
  fxRunDefScript(routine, path, table, 1);
}

// Returns the table index, or -1 when the table is full; a duplicate name is fatal even then, as
// it is tested first. The name is copied, so the caller's string need not outlive the call.
int fxRegisterEffectType(const char* name, FXTRIGGER trigger, FXFINDDEF find) {
  if (fxFindEffectType(name)) QV_FATAL("Effect type %s already registered", name);
  if (g_typeCount >= FX_MAX_TYPES) return -1;
  size_t len = strlen(name);
  auto* copy = static_cast<char*>(fxArenaAlloc(static_cast<int>(len + 1)));
  if (!copy) QV_FATAL("Unable to alloc space for effect type %s", name);
  memcpy(copy, name, len + 1);
  g_types[g_typeCount] = {copy, trigger, find};
  return g_typeCount++;
}

FXTRIGGER fxFindEffectType(const char* name) {
  for (int i = 0; i < g_typeCount; ++i) {
    if (strcmp(g_types[i].name, name) == 0) return g_types[i].trigger;
  }
  return nullptr;
}

// If several types share a trigger, the first one registered supplies the look-up.
FXFINDDEF fxFindDefLookup(FXTRIGGER trigger) {
  for (int i = 0; i < g_typeCount; ++i) {
    if (g_types[i].trigger == trigger) return g_types[i].find;
  }
  return nullptr;
}

void LoadEffectDesc(const char* name) {
  g_ld = Loader{};
  fxLoadDefScript("LoadEffectDesc", name, ".sfx", kEffectKeywords);
  g_ld = Loader{};
}

EFFECT* fxFindEffectDef(const char* name) {
  for (EFFECT* d = g_defs; d; d = d->next) {
    if (strcasecmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

EFFECT* fxFirstEffectDef() { return g_defs; }

void fxResolveEffectEvents() {
  for (EFFECT* d = g_defs; d; d = d->next) {
    for (int i = 0; i < d->eventCount; ++i) {
      EFFECTEVENT* ev = &d->events[i];
      FXFINDDEF find = fxFindDefLookup(ev->trigger);
      if (find) ev->cachedDef = find(ev->defName);
    }
  }
}

// Only drops the list and keeps the registered types, whereas fxResetEffectDefs empties the type
// table too, so types must be registered again before the next load.
void fxFreeEffectDefs() { g_defs = nullptr; }

void fxResetEffectDefs() {
  g_defs = nullptr;
  g_typeCount = 0;
  memset(g_types, 0, sizeof g_types);
}

// Sums (c0 + i) * (c1 + 7) over neighbouring characters, wrapping at 32 bits. "AB" gives 65 * 73 =
// 4745, and "ABC" adds (66 + 1) * (67 + 7) = 4958 for 9703. Names shorter than two characters give
// 0, case matters, and different names can share a sum.
uint32_t GenID(const char* name) {
  size_t len = strlen(name);
  if (len < 2) return 0;
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < len; ++i) {
    auto c0 = static_cast<int32_t>(static_cast<signed char>(name[i]));
    auto c1 = static_cast<int32_t>(static_cast<signed char>(name[i + 1]));
    sum += static_cast<uint32_t>(c0 + static_cast<int32_t>(i)) * static_cast<uint32_t>(c1 + 7);
  }
  return sum;
}
