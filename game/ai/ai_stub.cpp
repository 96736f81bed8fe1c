// Stand-in for the drivers' debugging overlay, which draws nothing.
#include "game/ai/ai.h"

void aiDrawDebug() {}
