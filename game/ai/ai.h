// Computer drivers, racing lines, race rules, best times and replays.
#pragma once

// Race positions and rules.
void aiInitPositions();
void aiFreePositions();
void aiUpdateRace();
void aiSetNumLaps(int laps);
int aiGetNumLaps();
void aiBuildNeighbourLists();
void aiResetDrivers();
void aiUpdateVehicles();
void aiDrawDebug();
void DrawPositionBoard();
// Racing lines over the world's extent: tiles across and down and the tile sizes.
void LoadRacingLine(const char* trackPath, int tilesAcross, int tilesDown, float tileWidth, float tileDepth);
// Best times of a track, by its name.
void aiLoadTrackStats(const char* trackName);
void aiSaveTrackStats();
// Replays: 0 off, 1 single step, 2 paused, 3 recording, 4 playing.
void ResetReplay();
void SetReplayState(int state);
int GetReplayState();
