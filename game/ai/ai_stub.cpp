// Stand-in for the computer drivers, race rules and replays until they are built: the replay
// is off and every call does nothing; the number of laps is kept.
#include "game/ai/ai.h"

namespace {
int g_laps = 0;
}

void aiInitPositions() {}
void aiFreePositions() {}
void aiUpdateRace() {}
void aiSetNumLaps(int laps) { g_laps = laps; }
int aiGetNumLaps() { return g_laps; }
void aiBuildNeighbourLists() {}
void aiResetDrivers() {}
void aiUpdateVehicles() {}
void aiDrawDebug() {}
void DrawPositionBoard() {}
void ResetReplay() {}
void SetReplayState(int) {}
int GetReplayState() { return 0; }
