// The one stand-in left of the effect modules: what a freed hierarchy node's effects need.
#include "gamelibs/gseffects/fxmodules.h"

// The medium module frees a node's medium and emitters here.
void fxReleaseNodeEffects(void*) {}
