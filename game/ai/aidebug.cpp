// The drivers' debug view. Nothing in the game turns a debug page on (the engine's debug overlay
// stays disabled), so the view has nothing to draw: the race calls it each frame all the same,
// where a debugging build would hang its page of driver states.
#include "game/ai/ai.h"

void aiDrawDebug() {}
