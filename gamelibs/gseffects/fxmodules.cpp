// The module table and the four phase orders over it.
#include "gamelibs/gseffects/fxmodules.h"

// Ties the effect modules to one table of init, update, render and free functions, and to lists
// that say in which order each phase visits them. The small functions at the top fill table places
// for modules that have no such step, or adapt a function whose signature differs. A second table
// maps the type words of effects to their trigger and find functions. The order lists hold
// FXMODULEID values that index g_fxModules, so the rows must stay in the order of that enum.
void fxNoInit() {}
void fxNoUpdate(float) {}
void fxNoRender() {}
void fxNoFree() {}
void fxWindsInit() { windInit("winddef.txt"); }
// Colliders are read with the particles and nothing places them; their list is emptied (and its
// blocks freed) so that each race starts without them.
void fxCollidersInit() { fxEmptyColliders(); }
// The finders below only turn a typed definition pointer into the void pointer of the table. A
// trigger such as fxTriggerLight casts its cached pointer straight back, so the type must match
// its own definition.
void* fxEmitterFind(const char* name) { return FindEmitterDef(name); }
void* fxFlashFind(const char* name) { return FindFlashDef(name); }
void* fxLightFind(const char* name) { return FindLightDef(name); }
void* fxSparkFind(const char* name) { return FindSparkDef(name); }
void* fxBitzFind(const char* name) { return FindBitzDef(name); }

// Builds a row from a shared prefix: fxMorphs gives fxMorphsInit, fxMorphsUpdate, fxMorphsRender
// and fxMorphsFree.
#define FX_MODULE_ROW(name, prefix) {name, prefix##Init, prefix##Update, prefix##Render, prefix##Free}

const FXMODULE g_fxModules[FXM_COUNT] = {
    {"volumes", volInit, fxNoUpdate, fxNoRender, volShutdown},
    {"particles", fxInitParticles, fxUpdateParticles, fxRenderParticles, fxFreeParticles},
    {"emitters", fxInitEmitters, fxUpdateEmitters, fxNoRender, fxFreeEmitters},
    FX_MODULE_ROW("trail particles", fxTrailParts),
    FX_MODULE_ROW("trail segments", fxTrailSegs), FX_MODULE_ROW("trails", fxTrails),
    FX_MODULE_ROW("animated shapes", fxAnims),
    {"screen flashes", fxInitFlashes, fxFlashesStep, fxNoRender, fxFreeFlashes},
    {"effect sounds", soundInit, soundUpdate, fxNoRender, soundShutdown},
    {"effect lights", fxInitLights, fxUpdateLights, fxNoRender, fxFreeLights},
    FX_MODULE_ROW("explosions", fxXplodes),  FX_MODULE_ROW("cloth media", fxCloths),
    {"particle colliders", fxCollidersInit, fxNoUpdate, fxNoRender, fxNoFree},
    FX_MODULE_ROW("morphs", fxMorphs),
    {"sparks", fxInitSparks, fxUpdateSparks, fxRenderSparks, fxFreeSparks},
    {"debris", fxInitBitz, fxUpdateBitz, fxRenderBitz, fxFreeBitz},
    {"wind emitters", fxWindsInit, windStep, fxNoRender, fxNoFree},
};

// The trail type has no definitions of its own to look up.
const FXTYPEENTRY g_fxTypes[] = {
    {"EMITTER", fxTriggerEmitter, fxEmitterFind}, {"TRAIL", fxTrailTrigger, nullptr},
    {"ANIM", fxAnimTrigger, fxAnimFind},          {"FLASH", fxTriggerFlash, fxFlashFind},
    {"SOUND", fxTriggerSound, FindSoundDef},       {"LIGHT", fxTriggerLight, fxLightFind},
    {"MORPH", fxMorphTrigger, fxMorphFind},       {"SPARK", fxTriggerSpark, fxSparkFind},
    {"BITZ", fxTriggerBitz, fxBitzFind},
};
// Taken from the array, so a new row needs no other change here.
const int g_fxTypeCount = static_cast<int>(sizeof g_fxTypes / sizeof g_fxTypes[0]);

// Emitters can name particles because particles load first; the wind emitters come last.
const int g_fxInitOrder[] = {FXM_VOLUMES, FXM_PARTICLES, FXM_EMITTERS, FXM_TRAILPARTS, FXM_TRAILSEGS, FXM_TRAILS,
                             FXM_ANIMS,   FXM_FLASHES,   FXM_SOUNDS,   FXM_LIGHTS,     FXM_XPLODES,   FXM_CLOTHS,
                             FXM_COLLIDERS, FXM_MORPHS,  FXM_SPARKS,   FXM_DEBRIS,     FXM_WINDS,     -1};
// Volumes and explosions have no place in this list; fxUpdateMedia calls xplodeStep itself.
const int g_fxUpdateOrder[] = {FXM_TRAILS, FXM_TRAILSEGS, FXM_TRAILPARTS, FXM_EMITTERS,  FXM_PARTICLES,
                               FXM_ANIMS,  FXM_FLASHES,   FXM_SOUNDS,     FXM_LIGHTS,    FXM_CLOTHS,
                               FXM_COLLIDERS, FXM_MORPHS, FXM_WINDS,      FXM_SPARKS,    FXM_DEBRIS, -1};
// A module absent here is not drawn through this list even if its row has a render function, as
// with trails, explosions and cloth.
const int g_fxRenderOrder[] = {FXM_PARTICLES, FXM_ANIMS, FXM_TRAILSEGS, FXM_TRAILPARTS,
                               FXM_MORPHS,    FXM_SPARKS, FXM_DEBRIS,   -1};
// Emitters go before particles, the reverse of their start. Colliders and winds are absent, and
// their rows hold fxNoFree.
const int g_fxFreeOrder[] = {FXM_MORPHS, FXM_CLOTHS,  FXM_XPLODES,   FXM_LIGHTS,  FXM_SOUNDS,
                             FXM_EMITTERS, FXM_PARTICLES, FXM_TRAILS, FXM_TRAILSEGS, FXM_TRAILPARTS,
                             FXM_FLASHES, FXM_ANIMS,  FXM_VOLUMES,   FXM_SPARKS,  FXM_DEBRIS, -1};
