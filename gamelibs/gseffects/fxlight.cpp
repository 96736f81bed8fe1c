// Effect lights: the LIGHT effect type. A coloured omni light of the effects scene that follows
// a sequence of timed phases of colour, range and height above its effect, read from light.lts.
#include <cmath>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxlive.h"
#include "gamelibs/gseffects/fxparts.h"

namespace {

// Reads light definitions from a script and runs the live lights made from them. The loader goes
// over a LIGHT block twice: the first ENDLIGHT allocates the definition with room for its phases
// and rewinds the parser, the second closes the block. fxTriggerLight turns a definition into a
// record on g_live, fxUpdateLights blends that record between phases and moves it, and
// DestroyEffectLight releases it and notifies the effect. Live records point at their definitions,
// so a definition must last as long as its lights are updated.
constexpr float kDefaultLife = 750.0f;

LIGHTDEF* g_defs = nullptr;
FxLiveList<EFFECTLIGHT> g_live;

// 0 outside a block, 1 counting, 2 filling.
struct Loader {
  int state;
  int count;  // phases counted (state 1)
  int phase;  // the phase being filled (state 2)
  char name[FX_EFFECT_NAME_MAX + 1];
  // Parser position just past the block's name, where the filling pass starts again.
  PARPOS after;
  LIGHTDEF* def;
};
Loader g_ld;

void kwLight(PARSER* p) {
  if (g_ld.state != 0) fxBlockFatalInside(p, "LIGHT");
  parNextToken(p);
  g_ld.state = 1;
  g_ld.count = 0;
  fxCopyName(g_ld.name, p->token, FX_EFFECT_NAME_MAX);
  parGetPos(p, &g_ld.after);
}

LIGHTPHASE* currentPhase() {
  // Null in the counting pass and before the first AT of the filling pass (phase is -1), so
  // COLOUR, ATTEN and HEIGHT change nothing there.
  if (g_ld.state != 2 || g_ld.phase < 0 || g_ld.phase >= g_ld.def->phaseCount) return nullptr;
  return &g_ld.def->phases[g_ld.phase];
}

void kwAt(PARSER* p) {
  if (g_ld.state == 1) {
    ++g_ld.count;
    return;
  }
  if (g_ld.state != 2) return;
  // The counting pass saw these same lines; the check keeps the index inside the block anyway.
  if (g_ld.phase + 1 >= g_ld.def->phaseCount) return;
  ++g_ld.phase;
  LIGHTPHASE* ph = &g_ld.def->phases[g_ld.phase];
  // A later phase starts as a copy of the one before, so a value it does not give carries on: with
  // ATTEN 100 50 in the first phase and no ATTEN in the second, both have range 100 and second 50.
  if (g_ld.phase == 0) {
    *ph = LIGHTPHASE{};
  } else {
    *ph = ph[-1];
  }
  ph->time = parReadFloat(p);
}

void kwColour(PARSER* p) {
  if (LIGHTPHASE* ph = currentPhase()) {
    for (float& c : ph->colour) c = parReadFloat(p);
  }
}

void kwAtten(PARSER* p) {
  if (LIGHTPHASE* ph = currentPhase()) {
    ph->range = parReadFloat(p);
    ph->second = parReadFloat(p);
  }
}

void kwHeight(PARSER* p) {
  if (LIGHTPHASE* ph = currentPhase()) ph->height = parReadFloat(p) * fxGetWorldScale();
}

void kwLife(PARSER* p) {
  if (g_ld.state != 2) return;
  g_ld.def->life = parReadFloat(p);
  if (g_ld.def->life == 0.0f) g_ld.def->life = kDefaultLife;
}

void kwAttached(PARSER*) {
  if (g_ld.state == 2) g_ld.def->attached = 1;
}

void kwEndLight(PARSER* p) {
  int line = static_cast<int>(p->lineNumber);
  if (g_ld.state == 0) fxBlockFatalWithout(p, "ENDLIGHT", "LIGHT");
  if (g_ld.state == 2) {
    // Covers a block in which no LIFE line set a life; an explicit LIFE 0 was already replaced in
    // kwLife.
    if (g_ld.def->life == 0.0f) g_ld.def->life = kDefaultLife;
    g_ld.state = 0;
    g_ld.def = nullptr;
    return;
  }
  // At least one phase must exist, because the trigger reads phases[0] without a test.
  if (g_ld.count == 0) QV_FATAL("LIGHT statement without any PHASES at %d", line);
  LIGHTDEF* d = fxNewBlockDef<LIGHTPHASE>(g_ld.name, g_ld.count, "LIGHT", line, &g_defs);
  d->phaseCount = g_ld.count;
  // The phases lie in the same block as the definition, straight after it.
  d->phases = reinterpret_cast<LIGHTPHASE*>(d + 1);
  g_ld.def = d;
  g_ld.state = 2;
  // The first AT of the filling pass raises this to 0 before it writes.
  g_ld.phase = -1;
  parSetPos(p, &g_ld.after);
}

const COMTABLE kKeywords[] = {
    {"LIGHT", kwLight},   {"LIFE", kwLife},         {"AT", kwAt},
    {"COLOUR", kwColour}, {"ATTEN", kwAtten},       {"HEIGHT", kwHeight},
    {"ATTACHED", kwAttached}, {"ENDLIGHT", kwEndLight}, {nullptr, nullptr},
};

void takePhase(EFFECTLIGHT* l, const LIGHTPHASE* ph) {
  memcpy(l->colour, ph->colour, sizeof l->colour);
  l->range = ph->range;
  l->second = ph->second;
  l->height = ph->height;
}

// Puts the light at its effect's position raised by its height along the world's y. An attached
// light first takes its effect's position from the effect's frame, so that it follows its object.
void place(EFFECTLIGHT* l) {
  EFFECTINST* inst = l->inst;
  // This overwrites the effect's own position, so other readers of inst->position see the frame's
  // place too.
  if (l->def->attached && inst->frame) {
    float origin[4];
    qvcrdGetPosition(inst->frame, nullptr, origin);
    VEC3 o{origin[0], origin[1], origin[2]};
    fxFloatToWorld(&inst->position, &o);
  }
  VEC3 at;
  fxWorldToFloat(&at, &inst->position);
  at.y += l->height;
  qvcrdSetPosition(l->frame, nullptr, &at);
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

void updateLight(EFFECTLIGHT* l, float dt) {
  const LIGHTDEF* d = l->def;
  // The scan starts at the stored phase and stops at the first phase still in the future: i is the
  // phase being approached, i - 1 the one last reached.
  int i = l->phase;
  while (i < d->phaseCount && !(d->phases[i].time > l->age)) ++i;
  // Past the last phase nothing is blended; the light keeps its last colour, range and height.
  if (i == d->phaseCount) {
    place(l);
  } else if (i == 0) {
    takePhase(l, &d->phases[0]);
  } else {
    const LIGHTPHASE* a = &d->phases[i - 1];
    const LIGHTPHASE* b = &d->phases[i];
    // Phase i - 1 has been reached and phase i has not, so the divisor is above zero. With times 0
    // and 200 and age 50, t is 0.25, and a height going from 3 to 13 gives a difference of 2.5,
    // rounded to 2 in the default mode, so 5.
    float t = (l->age - a->time) / (b->time - a->time);
    for (int k = 0; k < 3; ++k) l->colour[k] = lerp(a->colour[k], b->colour[k], t);
    l->range = lerp(a->range, b->range, t);
    l->second = lerp(a->second, b->second, t);
    // The blended difference is rounded to whole units, not the height itself.
    l->height = a->height + std::nearbyint((b->height - a->height) * t);
    qvlightSetColour(l->light, l->colour[0], l->colour[1], l->colour[2]);
    qvlightSetRange(l->light, l->range);
    place(l);
  }
  // Moves on by one phase at most per update; the scan above makes up for a step that jumps
  // several.
  if (l->phase < d->phaseCount - 1 && l->age >= d->phases[l->phase + 1].time) ++l->phase;
  // The life is tested before the age grows, and the record is freed here, so l must not be
  // touched after the call.
  if (l->age >= l->life) {
    DestroyEffectLight(l);
  } else {
    l->age += dt;
  }
}

}  // namespace

void LoadLightDesc(const char* name) {
  // Cleared before and after, so that a script ending inside a block leaves no state for the next
  // load.
  g_ld = Loader{};
  fxLoadDefScript("LoadLightDesc", name, ".lts", kKeywords);
  g_ld = Loader{};
}

void fxInitLights() {
  while (g_live.first) DestroyEffectLight(g_live.first);
  g_defs = nullptr;
  LoadLightDesc("light");
}

// The match is case-sensitive, and name must not be null.
LIGHTDEF* FindLightDef(const char* name) {
  for (LIGHTDEF* d = g_defs; d; d = d->next) {
    if (strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

int fxTriggerLight(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name,
                   void** cachedDef) {
  auto* def = static_cast<LIGHTDEF*>(cachedDef ? *cachedDef : nullptr);
  if (!def) {
    def = FindLightDef(name);
    // A failed lookup stores null, so the next trigger searches again.
    if (cachedDef) *cachedDef = def;
  }
  SCENE* scene = fxGetScene();
  // No light made, nothing started: the event counts as ended.
  if (!def || !scene) return 0;
  CRD* frame = crdCreate(qvscnGetRootCrd(scene));
  if (!frame) return 0;
  auto* l = static_cast<EFFECTLIGHT*>(GetMem(sizeof(EFFECTLIGHT)));
  // Besides age and phase, the zeroes set prev, which FxLiveList::push does not write and unlink
  // relies on.
  memset(l, 0, sizeof *l);
  l->frame = frame;
  l->def = def;
  l->inst = inst;
  l->life = def->life;
  // Must come before the light is created, since colour, range and height are read from the record
  // below.
  takePhase(l, &def->phases[0]);
  qvcrdSetLocalMatrix(frame, nullptr);
  VEC3 at;
  fxWorldToFloat(&at, &inst->position);
  qvcrdTranslate(frame, at.x, at.y + l->height, at.z);
  l->light = qvlightCreateOmni(frame, l->colour[0], l->colour[1], l->colour[2], l->range, 1);
  // Nothing has been linked or handed to the effect yet, so freeing the frame and the record
  // undoes it all.
  if (!l->light) {
    qvcrdDestroy(frame);
    FreeMem(l);
    return 0;
  }
  *stopSlot = {fxStopLight, l};
  if (endNotify) l->end = *endNotify;
  g_live.push(l);
  return 1;
}

void fxStopLight(void* light) { DestroyEffectLight(static_cast<EFFECTLIGHT*>(light)); }

void DestroyEffectLight(EFFECTLIGHT* l) {
  if (!l) return;
  g_live.unlink(l);
  // Copied out because the record is freed before the callback runs.
  FXCALLBACK end = l->end;
  if (l->light) qvlightDestroy(l->light);
  if (l->frame) qvcrdDestroy(l->frame);
  FreeMem(l);
  if (end.fn) end.fn(end.arg);
}

void fxUpdateLights(float dt) {
  // updateLight may destroy the light it is given; the walk has already noted the next record.
  g_live.walk([&](EFFECTLIGHT* l) {
    updateLight(l, dt);
  });
}

void fxFreeLights() {
  // DestroyEffectLight does not read the definition, so the list can be emptied first.
  g_defs = nullptr;
  while (g_live.first) DestroyEffectLight(g_live.first);
}

EFFECTLIGHT* fxFirstEffectLight() { return g_live.first; }
LIGHTDEF* fxFirstLightDef() { return g_defs; }
