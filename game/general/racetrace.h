// The race's progress as trace lines, so that harness runs of the real program and of the
// headless race can be read and compared frame by frame: the cars' release, every lap, every
// finish, and at the higher level every car's pose, place and lap times each frame.
#pragma once

#include <cstdint>

struct CAR;

// The level the lines are made at: 0 none, 1 the start, laps and finishes, 2 and above also one
// line per car and frame. The game passes TORVANE_TRACE's level.
void SetRaceTraceLevel(int level);
int GetRaceTraceLevel();
// Forgets what the last race's lines said (a race is loaded or restarted).
void ResetRaceTrace();
// After a simulated frame: the lines of that frame, numbered as the caller counts frames.
void TraceRaceFrame(uint32_t frame);

// One car as the trace reports it.
struct RACETRACECAR {
  int index;        // car pool index
  int controller;   // 0 player, 1 computer driver, 2 network
  int started;
  float position[3];
  float heading;    // radians
  float speed;      // forward speed, signed
  int place;        // race position, 1-based; -1 before the start
  int lap;          // whole laps counted by the race rules; -1 before the first crossing
  float lapTime;    // of the lap under way
  float lastLap;    // seconds of the last whole lap (0: none)
  float bestLap;    // seconds of the best whole lap (0: none)
  float raceTime;   // the race clock when the car last counted (frozen at its finish)
  int finished;
};
// Reads a car of the pool as the trace reports it.
void GetRaceTraceCar(const CAR* car, RACETRACECAR* out);
// Formats the per-frame line of a car ("race frame F car I ..."); returns the characters written
// or that would have been.
int FormatRaceTraceCar(char* out, int size, uint32_t frame, const RACETRACECAR* car);
