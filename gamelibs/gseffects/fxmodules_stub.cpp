// Stand-ins of the effect modules not built yet: nothing loads, steps, draws or starts.
// Each module, when built, deletes its names here and gives them bodies of its own.
#include "gamelibs/gseffects/fxmodules.h"

// Gives the module entry points bodies that do nothing, so that code calling them links and runs
// with no effects: steps return at once, triggers answer 0 and finders answer null.
void fxTrailPartsInit() {}
void fxTrailPartsUpdate(float) {}
void fxTrailPartsRender() {}
void fxTrailPartsFree() {}
void fxTrailSegsInit() {}
void fxTrailSegsUpdate(float) {}
void fxTrailSegsRender() {}
void fxTrailSegsFree() {}
void fxTrailsInit() {}
void fxTrailsUpdate(float) {}
void fxTrailsRender() {}
void fxTrailsFree() {}
void fxAnimsInit() {}
void fxAnimsUpdate(float) {}
void fxAnimsRender() {}
void fxAnimsFree() {}
void fxFlashesInit() {}
void fxFlashesUpdate(float) {}
void fxFlashesRender() {}
void fxFlashesFree() {}
void fxLightsInit() {}
void fxLightsUpdate(float) {}
void fxLightsRender() {}
void fxLightsFree() {}
void fxXplodesInit() {}
void fxXplodesUpdate(float) {}
void fxXplodesRender() {}
void fxXplodesFree() {}
void fxClothsInit() {}
void fxClothsUpdate(float) {}
void fxClothsRender() {}
void fxClothsFree() {}
void fxMorphsInit() {}
void fxMorphsUpdate(float) {}
void fxMorphsRender() {}
void fxMorphsFree() {}
void fxSparksInit() {}
void fxSparksUpdate(float) {}
void fxSparksRender() {}
void fxSparksFree() {}
void fxDebrisInit() {}
void fxDebrisUpdate(float) {}
void fxDebrisRender() {}
void fxDebrisFree() {}

// The triggers return 0, the answer fxTriggerLight also gives when it makes no light, and leave
// the stop slot, the end notification and the cached definition untouched.
int fxTrailTrigger(EFFECTINST*, FXCALLBACK*, FXCALLBACK*, const char*, void**) { return 0; }
int fxAnimTrigger(EFFECTINST*, FXCALLBACK*, FXCALLBACK*, const char*, void**) { return 0; }
// Null is also what a real finder such as FindMorphDef returns for a name it does not know.
void* fxAnimFind(const char*) { return nullptr; }
int fxFlashTrigger(EFFECTINST*, FXCALLBACK*, FXCALLBACK*, const char*, void**) { return 0; }
void* fxFlashFind(const char*) { return nullptr; }
int fxLightTrigger(EFFECTINST*, FXCALLBACK*, FXCALLBACK*, const char*, void**) { return 0; }
void* fxLightFind(const char*) { return nullptr; }
int fxMorphTrigger(EFFECTINST*, FXCALLBACK*, FXCALLBACK*, const char*, void**) { return 0; }
void* fxMorphFind(const char*) { return nullptr; }
int fxSparkTrigger(EFFECTINST*, FXCALLBACK*, FXCALLBACK*, const char*, void**) { return 0; }
void* fxSparkFind(const char*) { return nullptr; }
int fxBitzTrigger(EFFECTINST*, FXCALLBACK*, FXCALLBACK*, const char*, void**) { return 0; }
void* fxBitzFind(const char*) { return nullptr; }

// The medium module frees a node's medium and emitters here.
void fxReleaseNodeEffects(void*) {}

// Object-attribute effects: no medium, explosion or emitter is ever made.
FXMEDIUM* clothCreateMedium(float) { return nullptr; }
// Reports 0 and leaves the medium as it was.
int clothMediumAddLODByName(FXMEDIUM*, const char*) { return 0; }
void fxMediumSetTemplate(FXMEDIUM*, int) {}
// A null clone is also what the pool returns for a medium without a clone callback, so callers
// meet nothing new here.
FXMEDIUM* fxMediumClone(FXMEDIUM*) { return nullptr; }
void fxMediumFree(FXMEDIUM*) {}
XPLODEDEF* FindXplodeDef(const char*) { return nullptr; }
// The previous gravity is not kept, so a caller that saves the result to restore it later holds 0.
float xplodeSetGravity(float) { return 0.0f; }
// 0 matches the pool's answer for a null medium; neither frame nor position is read.
int fxMediumPlace(FXMEDIUM*, CRD*, const DVEC3*) { return 0; }
