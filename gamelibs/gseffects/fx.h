// The effects library: the game's hooks, the definitions arena, composite effects and their
// running instances, ranged script values, shared helpers and the screen-space drawing calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/qvmath/qvmath.h"
#include "engine/qvmats/qvmat.h"

struct CRD;
struct SCENE;
struct PARSER;
struct EFFECTINST;

// --- Ranged values ------------------------------------------------------------------------------

// A value with a random spread: base when spread is 0, else (r & 0x7FFE) * spread + offset + base.
struct FXRANGE {
  float base, spread, offset;
};

constexpr float FX_SPREAD_ONE_SIDED = 3.0519441e-5f;  // nearest float to 1/32766
constexpr float FX_SPREAD_TWO_SIDED = 6.1042607e-5f;  // nearest float to 2/32766

void fxReadRange(PARSER* parser, FXRANGE* out);
// As fxReadRange with both numbers multiplied by the world scale; without a sign word the spread
// and offset are left as they were.
void fxReadScaledRange(PARSER* parser, FXRANGE* out);
void fxReadScaledRangeVec(PARSER* parser, FXRANGE out[3]);
// One value (copied to all three) or three values.
void fxReadScaleRanges(PARSER* parser, FXRANGE out[3]);
// 1 when the next word equals keyword ignoring case; otherwise the word is put back.
int fxReadOptKeyword(PARSER* parser, const char* keyword);
float fxDrawRange(const FXRANGE* range);
void fxDrawRangeVec(const FXRANGE in[3], VEC3* out);

// --- Four-lane helpers (out may alias a or b) ----------------------------------------------------

void fxVec4Add(float out[4], const float a[4], const float b[4]);
void fxVec4Sub(float out[4], const float a[4], const float b[4]);
void fxVec4Mul(float out[4], const float a[4], const float b[4]);
void fxVec4Div(float out[4], const float a[4], const float b[4]);
void fxVec4AddScalar(float out[4], const float a[4], float s);
void fxVec4MulScalar(float out[4], const float a[4], float s);
void fxVec4Splat(float out[4], uint32_t bits);
void fxVec4Sqrt(float out[4], const float a[4]);
void fxVec4And(float out[4], const float a[4], const float b[4]);
void fxVec4GEScalarMask(float out[4], const float a[4], float s);
void fxVec4GTMask(float out[4], const float a[4], const float b[4]);
void fxVec4SinAngle(float out[4], const float a[4]);
void fxVec4Blend(float out[4], const float a[4], const float b[4]);
float fxGetGridConstant();

void fxTraceDataPath();
void fxCopyDVec3(DVEC3* out, const DVEC3* in);
// Turns a frame about its own z, then x, then y axis (each angle only when non-zero): the order in
// which particles and animated shapes take their three angles.
void fxRotateZXY(CRD* crd, ANGLE16 z, ANGLE16 x, ANGLE16 y);
// A level-of-detail model for a definition (the model module's load; a missing file is fatal there).
struct DMF* fxLoadDmf(const char* name);
// Draws a model at the current model matrix, its level chosen by the view depth of that matrix's
// origin in the current viewport.
int fxRenderDmf(struct DMF* dmf);

// --- Grid meshes -------------------------------------------------------------------------------

struct MUF;

// What a two-sided grid mesh is made from: its extents along x (width) and z (depth), its nodes
// across the width (nx) and along the depth (nz), its material and the texture extents U and V.
struct FXGRIDDESC {
  float width, depth;
  int32_t nx, nz;
  const char* material;
  float u, v;
};

// A flat grid of nx x nz shared vertices centred on the origin in the xz plane, one group with a
// top side facing +y and a bottom side facing -y, one strip per band of each side. Null (traced)
// when a count is below 2 or the grid does not fit a mesh's 16-bit indices; a material that
// cannot be loaded is fatal in the mesh module.
MUF* fxModelCreateGrid(const FXGRIDDESC* desc);
// Draws a mesh with the frame's world matrix as the model matrix; returns the groups drawn.
int fxRenderMuf(CRD* crd, MUF* muf);

// --- Composite effects and their registry -------------------------------------------------------

// A {function, argument} pair; calling it means function(argument).
struct FXCALLBACK {
  void (*fn)(void* arg);
  void* arg;
};

// Starts one part of an effect for an instance; 1 when it started one, 0 otherwise.
using FXTRIGGER = int (*)(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name,
                          void** cachedDef);
// A module's definition for a name, or null.
using FXFINDDEF = void* (*)(const char* name);

struct EFFECTEVENT {
  float time;
  FXTRIGGER trigger;
  char* defName;
  FXRANGE scale[3];
  void* cachedDef;
};

constexpr int FX_EFFECT_NAME_MAX = 259;
constexpr int FX_SHATTER_NAME_SIZE = 32;
constexpr int FX_MAX_TYPES = 20;

struct EFFECT {
  int32_t eventCount;
  EFFECTEVENT* events;
  char* name;
  EFFECT* next;
  EFFECT* prev;
  FXRANGE scale[3];
  char shatter[FX_SHATTER_NAME_SIZE];
};

int fxRegisterEffectType(const char* name, FXTRIGGER trigger, FXFINDDEF find);
FXTRIGGER fxFindEffectType(const char* name);
FXFINDDEF fxFindDefLookup(FXTRIGGER trigger);
void LoadEffectDesc(const char* name);
EFFECT* fxFindEffectDef(const char* name);
void fxResolveEffectEvents();
void fxFreeEffectDefs();
void fxResetEffectDefs();
uint32_t GenID(const char* name);
// The newest definition (head of the list), for walking with next.
EFFECT* fxFirstEffectDef();

// The definition-script pattern every module loader follows: opens "scripts\<name><ext>", sets the
// keyword table, folds to upper case and dispatches every line; routine names the loader in the
// fatal messages.
void fxLoadDefScript(const char* routine, const char* name, const char* ext, const struct COMTABLE* table);
// The same over a whole path; a missing file is fatal when missingFatal is set, else it returns 0
// (1 when the script was read).
int fxRunDefScript(const char* routine, const char* path, const struct COMTABLE* table, int missingFatal);
// Closes the script a loader left open when a fatal hook threw out of it (tests and fuzzing only:
// the game never goes on after a fatal report).
void fxAbandonScriptForRecovery();
// The block messages: an opening keyword inside its block, a closing one outside.
[[noreturn]] void fxBlockFatalInside(PARSER* parser, const char* open);
[[noreturn]] void fxBlockFatalWithout(PARSER* parser, const char* close, const char* open);
// Copies at most max characters of src into dst (which holds max + 1) and terminates it.
void fxCopyName(char* dst, const char* src, int max);

// --- The core -----------------------------------------------------------------------------------

using FXFLOATTOWORLD = void (*)(DVEC3* out, const VEC3* in);
using FXWORLDTOFLOAT = void (*)(VEC3* out, const DVEC3* in);
using FXGROUNDHEIGHT = double (*)(const DVEC3* pos);
using FXGROUNDPLANE = int (*)(float plane[4]);

struct EFFECTINST {
  DVEC3 position;
  VEC3 offset;
  CRD* frame;
  EFFECT* def;
  float age;
  int32_t nextEvent;
  float scale[3];
  FXCALLBACK* stopSlots;
  FXCALLBACK end;
  EFFECTINST* next;
  EFFECTINST* prev;
};

void fxSetWorldScale(float scale);
float fxGetWorldScale();
void fxSetFloatToWorldFn(FXFLOATTOWORLD fn);
void fxSetWorldToFloatFn(FXWORLDTOFLOAT fn);
void fxSetGroundHeightFn(FXGROUNDHEIGHT fn);
void fxSetGroundPlaneFn(FXGROUNDPLANE fn);
void fxSetScene(SCENE* scene);
SCENE* fxGetScene();
void fxSetWind(const float* wind);
const float* fxGetWind();
void fxSetViewPos(const DVEC3* pos);
void fxSetViewRange(float range);
// The shared near test of the culling modules: |dx| and |dz| each below the view range.
int fxIsNearView(const DVEC3* pos);
void fxFloatToWorld(DVEC3* out, const VEC3* in);
void fxWorldToFloat(VEC3* out, const DVEC3* in);
double fxGroundHeight(const DVEC3* pos);
int fxGroundPlane(float plane[4]);
void fxDefaultFloatToWorld(DVEC3* out, const VEC3* in);
void fxDefaultWorldToFloat(VEC3* out, const DVEC3* in);
double fxDefaultGroundHeight(const DVEC3* pos);
int fxDefaultGroundPlane(float plane[4]);

int fxInitEffects(int arenaSize);
// Advances every running effect by dt seconds.
void fxUpdateEffects(float dt);
void fxRenderEffects();
void fxShutdownEffects();
// The mesh-load hook while the library loads its scripts: scales a mesh by the world scale.
void fxScaleLoadedBMF(struct BMF* mesh);

// A 16-byte aligned block of n bytes of the definitions arena, or null when too little is left.
void* fxArenaAlloc(int n);
int fxArenaSize();
int fxArenaLeft();

// Fatal, naming the block and its line, when a block's definition finds no room in the arena.
[[noreturn]] void fxDefNoRoom(const char* block, int line);
// A block's definition in one piece of the arena: the record, its count items (of Item) behind it
// and its name behind them, zeroed, the name copied in, put at the head of its list.
template <typename Item, typename D>
D* fxNewBlockDef(const char* name, int count, const char* block, int line, D** list) {
  const size_t nameLen = strlen(name);
  const size_t size = sizeof(D) + sizeof(Item) * static_cast<size_t>(count) + nameLen + 1;
  auto* d = static_cast<D*>(size < 0x7FFFFFFF ? fxArenaAlloc(static_cast<int>(size)) : nullptr);
  if (!d) fxDefNoRoom(block, line);
  memset(static_cast<void*>(d), 0, size);
  d->name = reinterpret_cast<char*>(reinterpret_cast<Item*>(d + 1) + count);
  memcpy(d->name, name, nameLen + 1);
  d->next = *list;
  if (*list) (*list)->prev = d;
  *list = d;
  return d;
}

EFFECTINST* fxStartEffectOffset(CRD* frame, const FXCALLBACK* end, EFFECT* def, const VEC3* offset);
EFFECTINST* fxStartEffectOnObject(CRD* frame, const FXCALLBACK* end, EFFECT* def);
EFFECTINST* fxStartNamedEffectOnObject(CRD* frame, const FXCALLBACK* end, const char* name);
EFFECTINST* fxStartEffectAtPos(const DVEC3* pos, const FXCALLBACK* end, EFFECT* def);
EFFECTINST* fxStartNamedEffectAtPos(const DVEC3* pos, const FXCALLBACK* end, const char* name);
void fxStopEffect(EFFECTINST* inst);
// Lets a running effect go on alone: its end callback is forgotten, so that its end no longer
// reaches the record that started it. An instance that is no longer running is left alone.
void fxDetachEffect(EFFECTINST* inst);
// The end notification of a part: clears the stop slot it points at.
void fxPartEnded(void* stopSlot);
void fxUpdateEffectInst(EFFECTINST* inst, float dt);
EFFECTINST* fxFirstEffectInst();

// --- Screen-space drawing -----------------------------------------------------------------------

struct FXSCREENVERT {
  float x, y, u, v;
  uint32_t colour;
};
struct FXSCREENPOINT {
  float x, y;
};

void DrawMatTriangle(const FXSCREENVERT* a, const FXSCREENVERT* b, const FXSCREENVERT* c, MATERIAL material);
void DrawFlatTriangle(const FXSCREENPOINT* a, const FXSCREENPOINT* b, const FXSCREENPOINT* c, uint32_t colour);
void DrawFlatRect(uint32_t colour, int x, int y, int width, int height);
void DrawFlatRectAt(int x, int y, int width, int height, uint32_t colour);

// The view position the culling modules measure from (fxSetViewPos).
const DVEC3* fxGetViewPos();
