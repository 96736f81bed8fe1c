// The effects library's core: hooks and settings, the definitions arena, running composite
// effects and the per-frame phases that run every module in its fixed order.
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/gseffects/fxlive.h"
#include "gamelibs/gseffects/fxmodules.h"

namespace {

// Starts, ages and ends composite effects, and drives the effect modules through init, update,
// render and free in table-given orders. fxInitEffects must come first: it grants the arena that
// definitions are carved from, and without it the start calls return null. A started instance
// joins the live list, and fxUpdateEffectInst triggers its timed events, each part leaving a stop
// function in its own slot. When the events have run out and the slots are empty, or on an
// explicit stop, fxStopEffect unlinks, notifies and frees the instance. The settings record holds
// the hooks that convert between float and world coordinates.
struct FxState {
  float worldScale = 1.0f;
  FXFLOATTOWORLD toWorld = fxDefaultFloatToWorld;
  FXWORLDTOFLOAT toFloat = fxDefaultWorldToFloat;
  FXGROUNDHEIGHT height = fxDefaultGroundHeight;
  FXGROUNDPLANE plane = fxDefaultGroundPlane;
  SCENE* scene = nullptr;
  float wind[4] = {0, 0, 0, 0};
  DVEC3 viewPos = {0, 0, 0};
  float viewRange = 100000.0f;
};
FxState g_fx;

// The arena holds 64-bit records, so it is granted twice the 32-bit sizing and every block starts
// on a 16-byte boundary.
uint8_t* g_arena = nullptr;
int g_arenaSize = 0;
int g_arenaUsed = 0;

// The mesh-load hook that was in place before the library's start installed its own.
BMFLOADHOOK g_prevLoadHook = nullptr;
int g_loadHookInstalled = 0;

// Harmless to call twice: the flag makes the second call return, so both the end of a normal start
// and the shutdown can use it.
void restoreLoadHook() {
  if (!g_loadHookInstalled) return;
  bmfSetLoadHook(g_prevLoadHook);
  g_prevLoadHook = nullptr;
  g_loadHookInstalled = 0;
}

FxLiveList<EFFECTINST> g_live;

// Compares addresses only and never reads through inst, so it can be asked about an instance that
// has already been freed.
int isLive(const EFFECTINST* inst) {
  for (EFFECTINST* i = g_live.first; i; i = i->next) {
    if (i == inst) return 1;
  }
  return 0;
}

void unlink(EFFECTINST* inst) {
  g_live.unlink(inst);
  inst->next = inst->prev = nullptr;
}

// Instance and stop slots share one zeroed block, the slots starting right after the struct, so a
// single FreeMem releases both. A definition with 3 events gets 3 slots, indexed like its events.
EFFECTINST* startInst(EFFECT* def, const FXCALLBACK* end) {
  if (!def || !g_arena) return nullptr;
  uint32_t slots = def->eventCount > 0 ? static_cast<uint32_t>(def->eventCount) : 0;
  uint32_t size = static_cast<uint32_t>(sizeof(EFFECTINST) + sizeof(FXCALLBACK) * slots);
  auto* inst = static_cast<EFFECTINST*>(GetMem(size));
  memset(inst, 0, size);
  inst->def = def;
  inst->nextEvent = 0;
  if (slots) inst->stopSlots = reinterpret_cast<FXCALLBACK*>(inst + 1);
  g_live.push(inst);
  if (end) inst->end = *end;
  return inst;
}

void drawScale(EFFECTINST* inst) {
  for (int i = 0; i < 3; ++i) inst->scale[i] = fxDrawRange(&inst->def->scale[i]);
}

// An order table is a list of module ids closed by a negative one. The dt argument reaches only
// the update phase.
void runPhase(const int* order, int which, float dt) {
  for (const int* id = order; *id >= 0; ++id) {
    const FXMODULE& m = g_fxModules[*id];
    switch (which) {
      case 0: m.init(); break;
      case 1: m.update(dt); break;
      case 2: m.render(); break;
      default: m.free(); break;
    }
  }
}

}  // namespace

// --- Hooks and settings -------------------------------------------------------------------------

void fxDefaultFloatToWorld(DVEC3* out, const VEC3* in) { *out = {in->x, in->y, in->z}; }
void fxDefaultWorldToFloat(VEC3* out, const DVEC3* in) {
  *out = {static_cast<float>(in->x), static_cast<float>(in->y), static_cast<float>(in->z)};
}
double fxDefaultGroundHeight(const DVEC3*) { return 0.0; }
int fxDefaultGroundPlane(float plane[4]) {
  plane[0] = 0.0f;
  plane[1] = 1.0f;
  plane[2] = 0.0f;
  return 1;
}

// fxScaleLoadedBMF reads this while fxInitEffects loads meshes, so set it before that call; a
// later change does not resize meshes already read.
void fxSetWorldScale(float scale) { g_fx.worldScale = scale; }
float fxGetWorldScale() { return g_fx.worldScale; }
void fxSetFloatToWorldFn(FXFLOATTOWORLD fn) { g_fx.toWorld = fn; }
void fxSetWorldToFloatFn(FXWORLDTOFLOAT fn) { g_fx.toFloat = fn; }
void fxSetGroundHeightFn(FXGROUNDHEIGHT fn) { g_fx.height = fn; }
void fxSetGroundPlaneFn(FXGROUNDPLANE fn) { g_fx.plane = fn; }
void fxSetScene(SCENE* scene) { g_fx.scene = scene; }
SCENE* fxGetScene() { return g_fx.scene; }
// Copies four floats, so the caller's array must hold at least four.
void fxSetWind(const float* wind) { memcpy(g_fx.wind, wind, sizeof g_fx.wind); }
const float* fxGetWind() { return g_fx.wind; }
void fxSetViewPos(const DVEC3* pos) { g_fx.viewPos = *pos; }
void fxSetViewRange(float range) { g_fx.viewRange = range; }

// Tests a square in x and z and ignores height. With a range of 100, offsets of 99 and -99 count
// as near although the distance is about 140; an offset of exactly 100 does not.
int fxIsNearView(const DVEC3* pos) {
  double dx = pos->x - g_fx.viewPos.x, dz = pos->z - g_fx.viewPos.z;
  double r = g_fx.viewRange;
  return (dx < r && -dx < r && dz < r && -dz < r) ? 1 : 0;
}

void fxFloatToWorld(DVEC3* out, const VEC3* in) { g_fx.toWorld(out, in); }
void fxWorldToFloat(VEC3* out, const DVEC3* in) { g_fx.toFloat(out, in); }
double fxGroundHeight(const DVEC3* pos) { return g_fx.height(pos); }
int fxGroundPlane(float plane[4]) { return g_fx.plane(plane); }

// --- Arena --------------------------------------------------------------------------------------

void* fxArenaAlloc(int n) {
  if (!g_arena || n < 0) return nullptr;
  // Rounds the start up to a multiple of 16: with 20 bytes used, a request for 10 starts at 32 and
  // leaves 42 used.
  int start = (g_arenaUsed + 15) & ~15;
  // Comparing n with the remaining room, rather than adding it to start, keeps a huge n from
  // overflowing the sum.
  if (start > g_arenaSize || n > g_arenaSize - start) return nullptr;
  g_arenaUsed = start + n;
  return g_arena + start;
}
int fxArenaSize() { return g_arenaSize; }
// Padding is not deducted, so a block of exactly this size can still be refused when the next
// start has to be rounded up.
int fxArenaLeft() { return g_arenaSize - g_arenaUsed; }

// --- Instances ----------------------------------------------------------------------------------

EFFECTINST* fxStartEffectOffset(CRD* frame, const FXCALLBACK* end, EFFECT* def, const VEC3* offset) {
  EFFECTINST* inst = startInst(def, end);
  if (!inst) return nullptr;
  // A null frame is accepted and leaves the position at zero. The offset is stored beside the
  // position, not added to it; an emitter applies it in the frame's own space at each release.
  inst->frame = frame;
  if (frame) {
    // The frame call writes x, y, z and a fourth 1.
    float origin[4];
    qvcrdGetPosition(frame, nullptr, origin);
    VEC3 o{origin[0], origin[1], origin[2]};
    fxFloatToWorld(&inst->position, &o);
  }
  drawScale(inst);
  if (offset) inst->offset = *offset;
  return inst;
}

EFFECTINST* fxStartEffectOnObject(CRD* frame, const FXCALLBACK* end, EFFECT* def) {
  return fxStartEffectOffset(frame, end, def, nullptr);
}

EFFECTINST* fxStartNamedEffectOnObject(CRD* frame, const FXCALLBACK* end, const char* name) {
  if (!g_arena || !name) return nullptr;
  return fxStartEffectOnObject(frame, end, fxFindEffectDef(name));
}

EFFECTINST* fxStartEffectAtPos(const DVEC3* pos, const FXCALLBACK* end, EFFECT* def) {
  EFFECTINST* inst = startInst(def, end);
  if (!inst) return nullptr;
  // The frame stays null, which tells a part such as an emitter to work from this fixed position.
  inst->position = *pos;
  drawScale(inst);
  return inst;
}

EFFECTINST* fxStartNamedEffectAtPos(const DVEC3* pos, const FXCALLBACK* end, const char* name) {
  if (!g_arena || !name) return nullptr;
  return fxStartEffectAtPos(pos, end, fxFindEffectDef(name));
}

void fxStopEffect(EFFECTINST* inst) {
  if (!inst || !isLive(inst)) return;
  // Unlinked first: a stop function or end callback that stops this instance again finds it gone.
  unlink(inst);
  // Parts stop in reverse event order. The slot is copied first because the stopped part may clear
  // it through fxPartEnded during the call, which is also why the instance is freed only at the
  // end.
  for (int i = inst->def->eventCount - 1; i >= 0; --i) {
    FXCALLBACK slot = inst->stopSlots[i];
    if (slot.fn && slot.arg) slot.fn(slot.arg);
  }
  if (inst->end.fn) inst->end.fn(inst->end.arg);
  FreeMem(inst);
}

// The effect runs on, but its end callback will no longer be called; use it when the callback's
// argument is about to go away.
void fxDetachEffect(EFFECTINST* inst) {
  if (!inst || !isLive(inst)) return;
  inst->end = FXCALLBACK{};
}

// Given to a part as its end notification. Emptying the slot keeps fxStopEffect from stopping a
// part that is already gone and lets the instance see that it has finished.
void fxPartEnded(void* stopSlot) {
  auto* slot = static_cast<FXCALLBACK*>(stopSlot);
  slot->fn = nullptr;
  slot->arg = nullptr;
}

void fxUpdateEffectInst(EFFECTINST* inst, float dt) {
  inst->age += dt;
  EFFECT* def = inst->def;
  // Catches up on events that have come due, in table order. With times 0, 20 and 50 and an age of
  // 30, the first two fire and nextEvent rests at 2; after the last event it becomes -1.
  while (inst->nextEvent != -1 && def->events[inst->nextEvent].time <= inst->age) {
    int i = inst->nextEvent;
    EFFECTEVENT* ev = &def->events[i];
    FXCALLBACK notify = {fxPartEnded, &inst->stopSlots[i]};
    ev->trigger(inst, &inst->stopSlots[i], &notify, ev->defName, &ev->cachedDef);
    inst->nextEvent = i + 1 >= def->eventCount ? -1 : i + 1;
  }
  if (inst->nextEvent != -1) return;
  for (int i = 0; i < def->eventCount; ++i) {
    // One part still holding a stop function keeps the whole effect alive.
    if (inst->stopSlots[i].fn) return;
  }
  // This frees inst, so nothing may touch it afterwards.
  fxStopEffect(inst);
}

EFFECTINST* fxFirstEffectInst() { return g_live.first; }

// --- Life of the library ------------------------------------------------------------------------

int fxInitEffects(int n) {
  int size = n > 4096 ? n : 4096;
  // The cap keeps the doubled size within a signed int: 2 * 0x3FFFFFFF is 0x7FFFFFFE. The lower
  // bound of 4096 gives an arena of at least 8192 bytes.
  if (size > 0x3FFFFFFF) size = 0x3FFFFFFF;
  g_arena = static_cast<uint8_t*>(qvTryGetMem(static_cast<uint32_t>(2 * size)));
  if (!g_arena) {
    QV_TRACE(4, " Failed to allocate memory for effects system");
    return 0;
  }
  g_arenaSize = 2 * size;
  g_arenaUsed = 0;
  g_live.first = nullptr;
  // Meshes that the scripts load are made to the world's size as they are read.
  g_prevLoadHook = bmfSetLoadHook(fxScaleLoadedBMF);
  g_loadHookInstalled = 1;
  g_fx.viewPos = {0, 0, 0};
  g_fx.viewRange = 100000.0f;
  fxResetEffectDefs();
  // Types are registered before the effect script is read, and events are resolved only after
  // module init, which is where definitions such as the emitters' are loaded.
  for (int i = 0; i < g_fxTypeCount; ++i) fxRegisterEffectType(g_fxTypes[i].name, g_fxTypes[i].trigger, g_fxTypes[i].find);
  LoadEffectDesc("effects");
  runPhase(g_fxInitOrder, 0, 0.0f);
  fxResolveEffectEvents();
  restoreLoadHook();
  return 1;
}

void fxUpdateEffects(float dt) {
  // Instances go before modules, so a part triggered here can get its first module update in the
  // same frame.
  g_live.walk([&](EFFECTINST* inst) {
    fxUpdateEffectInst(inst, dt);
  });
  runPhase(g_fxUpdateOrder, 1, dt);
}

void fxRenderEffects() { runPhase(g_fxRenderOrder, 2, 0.0f); }

void fxShutdownEffects() {
  // A start that a fatal report cut short (harnesses go on after one) still gives the hook back.
  restoreLoadHook();
  if (!g_arena) return;
  // Modules are freed while the instances still exist, since an ending part writes to its
  // instance's stop slot. Definitions follow the instances, because stopping one reads its event
  // count, and the arena goes last.
  runPhase(g_fxFreeOrder, 3, 0.0f);
  while (g_live.first) fxStopEffect(g_live.first);
  fxFreeEffectDefs();
  fxResetEffectDefs();
  FreeMem(g_arena);
  g_arena = nullptr;
  g_arenaSize = g_arenaUsed = 0;
}

void fxScaleLoadedBMF(BMF* mesh) {
  const float s = g_fx.worldScale;
  if (!mesh || s == 1.0f) return;
  for (BMFVEC4& v : mesh->vertices) {
    v.x *= s;
    v.y *= s;
    v.z *= s;
  }
  for (int i = 0; i < 3; ++i) {
    mesh->boxMin[i] *= s;
    mesh->boxMax[i] *= s;
  }
  // Uniform scaling leaves plane normals alone but moves the planes, so only the distance changes:
  // at scale 2, a distance of 3 becomes 6.
  for (BMFTRI* t = bmfNextTri(mesh, nullptr); t; t = bmfNextTri(mesh, t)) t->d *= s;
  // The bounding sphere is derived from the scaled vertices when the mesh's draw records are built.
}

const DVEC3* fxGetViewPos() { return &g_fx.viewPos; }
