// Stand-in for the effects library until it is built: no effect ever runs.
#include "gamelibs/gseffects/fx.h"

void fxUpdateEffects(float) {}
void fxRenderEffects() {}
void fxReleaseNodeEffects(void*) {}
void fxShutdownEffects() {}
