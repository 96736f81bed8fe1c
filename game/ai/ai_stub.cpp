// Stand-in for the computer drivers and the race rules until they are built: every call does
// nothing; the number of laps is kept.
#include "game/ai/ai.h"

namespace {
int g_laps = 0;
}

void aiInitPositions() {}
void aiFreePositions() {}
void aiUpdateRace() {}
void aiSetNumLaps(int laps) { g_laps = laps; }
int aiGetNumLaps() { return g_laps; }
void aiDrawDebug() {}
void DrawPositionBoard() {}

void SetRaceStartFlag() {}
