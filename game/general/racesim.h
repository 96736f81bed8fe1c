// A headless race for tests, the bench and tools/racesim: the engine on the recording graphics
// back end with silent audio, one race loaded from a data folder and stepped at a fixed step and
// seed, with nothing drawn.
#pragma once

#include <cstdint>

enum { RS_MAX_CARS = 20 };

struct RSCONFIG {
  const char* dataFolder;  // the data folder (QENAPPDATA)
  uint32_t seed;
  float step;      // seconds per frame
  float seconds;   // simulated time to run
  int gameMode;    // GM_DEMO (every car computer-driven), GM_RACE or GM_TIMETRIAL
  const char* track;  // track name below "tracks\" (null: "trk2")
};

struct RSCAR {
  int laps;         // start-line crossings after the first, counted by the harness
  float lastLap;    // seconds of the last whole lap (0: none)
  float bestLap;    // seconds of the best whole lap (0: none)
  float distance;   // along line 0 in the current lap
  float x, y, z;    // final position
};

struct RSRESULT {
  int cars;
  RSCAR car[RS_MAX_CARS];  // by car pool index
  int frames;
  uint64_t hash;  // over every frame's car positions, angles and driver commands
  double stepWallSeconds;  // wall-clock time of the stepping alone (no start-up, loading or unloading)
};

// Called after every simulated frame (frame number from 0); may be null.
using RSFRAMEFUNC = void (*)(int frame, void* user);

// Runs one race to the end of its time and unloads it. Returns 1 when the race ran. The engine is
// started and shut down inside: run it once per process.
int rsRunRace(const RSCONFIG* config, RSRESULT* result, RSFRAMEFUNC perFrame, void* user);
