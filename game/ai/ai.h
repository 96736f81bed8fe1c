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

// ---- Names the cars call (stand-ins until the drivers are built).
#include <cstdint>
#include "engine/qvmath/qvmath.h"
struct CRD;
// Binds a driver record to a car's live state; its id (1..20).
uint8_t aiBindVehicle(CRD* frame, VEC3* position, VEC3* localVelocity, VEC3* velocity, VEC3* spin,
                      uint32_t vehicleType);
void aiFreeVehicle(uint8_t id);
// The player drives the car of that driver.
void aiReleaseVehicle(uint8_t id);
float aiGetSteer(uint8_t id);
float aiGetDrive(uint8_t id);
// A point of the racing line behind the driver and a heading towards the next (radians).
void aiPlaceOnRacingLine(VEC3* position, VEC3* angles, uint8_t id);
void SetRaceStartFlag();
// Replay playback and recording steps of the race's frame, and the replay's start.
void UpdateReplayPlayback();
void UpdateReplayRecording();
void StartReplay();
