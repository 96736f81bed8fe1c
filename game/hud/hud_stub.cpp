// Stand-in for the race display until it is built: nothing is drawn.
#include "game/hud/hud.h"

void hudInit() {}
void hudShutdown() {}
void hudDraw() {}
void hudDrawMessage() {}
void hudDrawBigLogo(float, float, float, float) {}
void FreeTracks() {}
