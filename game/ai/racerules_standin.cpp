// Stand-in for the race rules the drivers call, until those are built: nothing happens at a
// split or a lap, no car is put back, the race clock stays at 0 and no car finishes.
#include "game/ai/ai.h"

void aiSplitCrossed(AIVEHICLE*) {}
void aiLapCrossed(AIVEHICLE*) {}
void aiResetCarToLine(uint8_t) {}
float aiGetRaceClock() { return 0.0f; }
int aiHasFinished(const AIVEHICLE*) { return 0; }
