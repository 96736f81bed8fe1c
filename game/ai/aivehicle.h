// The computer-driver record every car of a race owns, the player's included. The drivers steer
// with it; the race rules keep laps, splits and positions in it.
#pragma once

#include <cstdint>

#include "engine/qvmath/qvmath.h"

struct CRD;
struct LMLIST;
struct AIVEHICLE;

enum { AI_MAX_VEHICLES = 20, AI_NO_PLAYER = 255 };

// One other car as a driver sees it; a record's list is sorted ascending on the gap.
struct AINEIGHBOUR {
  float gap;            // along line 0 to the other car; 1,000,000 when it is over a car length behind
  float closing;        // previous gap minus the new gap (positive while closing in)
  float timeToContact;  // seconds
  float local[3];       // the other car's position in this car's frame: x side, y up, z ahead
  AIVEHICLE* other;
};

struct AIVEHICLE {
  CRD* frame;
  // Into the car's live state.
  VEC3* position;
  VEC3* localVelocity;  // in the car's axes: z is the forward speed
  VEC3* velocity;       // world
  VEC3* spin;           // y is the yaw rate in radians per second
  int16_t target[3];    // target point per racing line
  int8_t line;          // chosen line: 0 optimum, 1 overtaking
  int8_t racePosition;  // race position, 1-based; -1 before the start
  int8_t lap;           // -1 until the first crossing of the start line
  uint8_t id;           // index in the pool, 0..19
  uint8_t vehicleType;  // 0 race car, 1 safety car
  int8_t split;         // the next split point of line 0 to be passed, 0..4
  float fraction[3];    // covered part of the segment ending at each line's target point
  float distance;       // along line 0 in the current lap
  float prevDistance;
  float throttle;       // -0.7..1, positive accelerates
  float integrator;
  float steer;          // -1..1
  float reverseTimer;
  float lineOffset;     // signed side offset from the line at the previous step
  float targetSpeed;
  float progressTimer;
  float progressSum;
  float splitTimes[5];  // best time at each split of the lap; 0 = none yet
  float lapTime;
  float lastLapTime;
  float bestLapTime;    // starts at the largest float
  uint8_t cutState;     // 0 none, 1 cut to 0.85, 2 cut to 0.7
  float cutTimer;
  float lineHold;       // seconds a change of line still holds against the line choice
  AIVEHICLE* next;
  AIVEHICLE* prev;
  LMLIST* neighbours;   // of AINEIGHBOUR, or null
};

// The lap count last set by aiSetNumLaps; the race rules add the time trial's own.
int aiMissionLaps();
