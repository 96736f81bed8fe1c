// Stand-ins of the effect modules not built yet: nothing loads, steps, draws or starts.
// Each module, when built, deletes its names here and gives them bodies of its own.
#include "gamelibs/gseffects/fxmodules.h"

void fxFlashesInit() {}
void fxFlashesUpdate(float) {}
void fxFlashesRender() {}
void fxFlashesFree() {}
void fxLightsInit() {}
void fxLightsUpdate(float) {}
void fxLightsRender() {}
void fxLightsFree() {}
void fxSparksInit() {}
void fxSparksUpdate(float) {}
void fxSparksRender() {}
void fxSparksFree() {}
void fxDebrisInit() {}
void fxDebrisUpdate(float) {}
void fxDebrisRender() {}
void fxDebrisFree() {}

int fxFlashTrigger(EFFECTINST*, FXCALLBACK*, FXCALLBACK*, const char*, void**) { return 0; }
void* fxFlashFind(const char*) { return nullptr; }
int fxLightTrigger(EFFECTINST*, FXCALLBACK*, FXCALLBACK*, const char*, void**) { return 0; }
void* fxLightFind(const char*) { return nullptr; }
int fxSparkTrigger(EFFECTINST*, FXCALLBACK*, FXCALLBACK*, const char*, void**) { return 0; }
void* fxSparkFind(const char*) { return nullptr; }
int fxBitzTrigger(EFFECTINST*, FXCALLBACK*, FXCALLBACK*, const char*, void**) { return 0; }
void* fxBitzFind(const char*) { return nullptr; }

// The medium module frees a node's medium and emitters here.
void fxReleaseNodeEffects(void*) {}
