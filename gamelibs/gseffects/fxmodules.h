// The table of effect modules and effect types that the core runs in its fixed phase orders.
#pragma once
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/gseffects/fxparts.h"

struct FXMODULE {
  const char* name;
  void (*init)();
  void (*update)(float dt);
  void (*render)();
  void (*free)();
};

struct FXTYPEENTRY {
  const char* name;
  FXTRIGGER trigger;
  FXFINDDEF find;
};

enum FXMODULEID {
  FXM_VOLUMES,
  FXM_PARTICLES,
  FXM_EMITTERS,
  FXM_TRAILPARTS,
  FXM_TRAILSEGS,
  FXM_TRAILS,
  FXM_ANIMS,
  FXM_FLASHES,
  FXM_SOUNDS,
  FXM_LIGHTS,
  FXM_XPLODES,
  FXM_CLOTHS,
  FXM_COLLIDERS,
  FXM_MORPHS,
  FXM_SPARKS,
  FXM_DEBRIS,
  FXM_WINDS,
  FXM_COUNT
};

extern const FXMODULE g_fxModules[FXM_COUNT];
extern const FXTYPEENTRY g_fxTypes[];
extern const int g_fxTypeCount;

// The phase orders, each a list of module ids ending with -1.
extern const int g_fxInitOrder[];
extern const int g_fxUpdateOrder[];
extern const int g_fxRenderOrder[];
extern const int g_fxFreeOrder[];

// --- Module entry points ---------------------------------------------------------------------------
#define FX_MODULE_DECL(prefix)  \
  void prefix##Init();          \
  void prefix##Update(float dt); \
  void prefix##Render();        \
  void prefix##Free();
FX_MODULE_DECL(fxTrailParts)
FX_MODULE_DECL(fxTrailSegs)
FX_MODULE_DECL(fxTrails)
FX_MODULE_DECL(fxAnims)
FX_MODULE_DECL(fxXplodes)
FX_MODULE_DECL(fxCloths)
FX_MODULE_DECL(fxMorphs)
#undef FX_MODULE_DECL
// The built modules' steps that have no function of their own.
void fxNoInit();
void fxNoUpdate(float dt);
void fxNoRender();
void fxNoFree();
// The wind emitters' start with their script, and the colliders' start, which empties their list.
void fxWindsInit();
void fxCollidersInit();
// The find-definition callbacks of the built types, in the registry's form.
void* fxEmitterFind(const char* name);
void* fxFlashFind(const char* name);
void* fxLightFind(const char* name);
void* fxSparkFind(const char* name);
void* fxBitzFind(const char* name);

#define FX_TYPE_DECL(prefix)                                                                  \
  int prefix##Trigger(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name, \
                      void** cachedDef);                                                      \
  void* prefix##Find(const char* name);
int fxTrailTrigger(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name,
                   void** cachedDef);
FX_TYPE_DECL(fxAnim)
FX_TYPE_DECL(fxMorph)
#undef FX_TYPE_DECL

// --- Media, cloth, emitters and explosions that object attributes hold ---------------------------
struct FXMEDIUM;
struct XPLODEDEF;
FXMEDIUM* clothCreateMedium(float lodScale);
int clothMediumAddLODByName(FXMEDIUM* medium, const char* name);
// Marks a medium as a pattern for clones only (never stepped, drawn or given a level).
void fxMediumSetTemplate(FXMEDIUM* medium, int on);
FXMEDIUM* fxMediumClone(FXMEDIUM* medium);
void fxMediumFree(FXMEDIUM* medium);
XPLODEDEF* FindXplodeDef(const char* name);
// The wind and perturbation emitters an attribute names are the particle modules' own.
#include "gamelibs/gseffects/fxparts.h"
// The explosions' gravity (the previous value back) and the placing of a cloth medium on its
// frame at a world position (null: where it is); 0 for a null medium.
float xplodeSetGravity(float gravity);
int fxMediumPlace(FXMEDIUM* medium, CRD* frame, const DVEC3* position);
