// The race's mission file ("<track path>.mis": laps, cars and grid positions) and the cars made
// on the grid from it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int MAX_GRID_POSITIONS = 16;

struct GRIDPOS {
  float x, y, z;    // world units
  int32_t heading;  // 16-bit angle: the file's degrees x 182
};

// Reads the mission file of the track path and makes the cars; returns the player car's index
// (-1 when no car was made). A missing file, a 17th position, NUMCARS below 1 and more cars than
// positions are fatal.
int LoadGridPositions(const char* trackPath);
// Outcomes of the reader's non-fatal entry.
enum { MISSION_OK = 0, MISSION_MISSING = 1, MISSION_REFUSED = 2 };
// Reads the mission file into the grid, the number of cars and the laps, without making cars: a
// missing file or one that LoadGridPositions refuses comes back with the report in error.
int ReadMissionFile(const char* trackPath, char* error, size_t errorSize);
// Makes the race's cars on the grid read last; returns the player car's index.
int CreateRaceCARs();
// One player of a network race as the network layer reports it.
struct NETRACEPLAYER {
  uint32_t id;
  int car;        // the car description the player chose (from the peer: any value)
  char name[64];  // terminated
};
// The network race's cars on the grid read last, one per player; returns the local player's index.
int CreateNetRaceCARs(const NETRACEPLAYER* players, int count, uint32_t localId);
// The grid as read last: the number of positions and one of them (null beyond the count).
int GetNumGridPositions();
const GRIDPOS* GetGridPosition(int index);
// The number of cars the mission file asked for.
int GetMissionNumCars();
