// A headless race for tests, the bench and tools/racesim: the engine on the recording graphics
// back end, one race loaded from a data folder and stepped at a fixed step and seed, with nothing
// drawn. Scripted player inputs, every frame's state hashed, and the recorded replay played back.
#pragma once

#include <cstdint>

enum { RS_MAX_CARS = 20, RS_MAX_PLAYS = 4 };

// The player's controls for one frame.
struct RSINPUT {
  float drive;  // -1 full throttle .. +1 full brake or reverse
  float turn;   // -1 .. 1
  int handBrake, resetCar, view, gearUp, gearDown;
};
// Fills the player's controls of a frame (number from 0; time in seconds since the race loaded).
using RSINPUTFUNC = void (*)(int frame, float time, RSINPUT* in, void* user);

struct RSCONFIG {
  const char* dataFolder;  // the data folder (QENAPPDATA)
  uint32_t seed;
  float step;      // seconds per frame
  float seconds;   // simulated time to run
  int gameMode;    // GM_DEMO (every car computer-driven), GM_RACE or GM_TIMETRIAL
  const char* track;  // track name below "tracks\" (null: "trk2")
  RSINPUTFUNC input = nullptr;  // the player's controls (game modes with a player); null: none
  void* inputUser = nullptr;
  int replayPlays = 0;  // after the race, the recorded replay is played this many times (up to 4)
};

struct RSCAR {
  int laps;         // start-line crossings after the first, counted by the harness
  float lastLap;    // seconds of the last whole lap (0: none)
  float bestLap;    // seconds of the best whole lap (0: none)
  float distance;   // along line 0 in the current lap
  float x, y, z;    // final position
  // The race rules' own count at the end: place (-1 none), whole laps, last and best lap (0:
  // none), the race time and whether the car has finished.
  int controller;
  int place;
  int raceLaps;
  float raceLastLap, raceBestLap, raceTime;
  int finished;
};

struct RSRESULT {
  int cars;
  RSCAR car[RS_MAX_CARS];  // by car pool index
  int frames;
  uint64_t hash;  // over every frame's car states, race state and new replay frames together
  uint64_t stateHash;   // every frame's car positions, angles, velocities, spin, revs and commands
  uint64_t raceHash;    // every frame's places, laps, lap and race times, the race clock
  uint64_t replayHash;  // the replay buffer as the race left it
  int replayFrames;
  int raceComplete;
  int playerCar;  // pool index of the player's car (-1: none)
  int plays;
  uint64_t playHash[RS_MAX_PLAYS];   // every played frame's poses the replay gave its cars
  uint64_t shownHash[RS_MAX_PLAYS];  // every played frame's poses of those cars after their update
  float playDrift[RS_MAX_PLAYS];     // the farthest a car's updated pose strayed from the one given
  int playFrames[RS_MAX_PLAYS];
  double stepWallSeconds;  // wall-clock time of the stepping alone (no start-up, loading or unloading)
};

// Called after every simulated frame (frame number from 0); may be null.
using RSFRAMEFUNC = void (*)(int frame, void* user);

// Runs one race to the end of its time, plays its replay when asked and unloads it. Returns 1
// when the race ran. The engine is started and shut down inside: run it once per process. The
// audio engine is the one linked, on OpenAL's null device unless the environment names another;
// a caller that wants no sound device marks the drivers unavailable first.
int rsRunRace(const RSCONFIG* config, RSRESULT* result, RSFRAMEFUNC perFrame, void* user);

// The program's own start-up on the recording graphics back end, as rsRunRace makes it, for a
// caller that loads, runs and unloads races itself (LoadRace, the race loop's passes, UnloadRace),
// as the front end does between its menus: the data folder, the generator's seed and the fixed
// frame step. 1 when the game started. Once per process, ended by rsStopGame.
int rsStartGame(const char* dataFolder, uint32_t seed, float step);
// The race the next LoadRace loads: the car "BCAR" on "tracks\<track>" (null or a name that is not
// a plain track name: "trk2") in that game mode.
void rsSelectRace(const char* track, int gameMode);
// The game's shutdown and the engine's exit after rsStartGame.
void rsStopGame();

// The commands the player's own driver record gives this frame: what a computer driver would do
// with the player's car.
void rsDriverCommands(float* drive, float* turn);
// A scripted player: the commands of its own driver record, with the throttle held on the grid,
// a swerve, a stab of the brake, a handbrake tap and a change of view at set times.
void rsScriptedPlayer(int frame, float time, RSINPUT* in, void* user);
