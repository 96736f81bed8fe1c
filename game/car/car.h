// Cars of the race: the pool of CAR records, their descriptions, their per-frame update and drawing.
#pragma once
#include <cstdint>

#include "engine/qvmath/qvmath.h"

struct CRD;

constexpr int MAXCARS = 10;

// One car of the race. The fields below are the ones the race loop and the loader use.
struct CAR {
  CAR* next;
  CAR* prev;
  char driverName[80];
  char descName[32];      // the description the car was made from
  int32_t descIndex;
  int32_t controller;     // 0 player, 1 computer driver, 2 network
  int32_t poolIndex;      // 0..9
  CRD* frame;
  VEC3 position;
  VEC3 prevPosition;
  float angles[3];        // radians
  int32_t angles16[3];    // 16-bit angle units; [1] is the heading
  int32_t started;
  uint32_t netPlayerId;
  int32_t remoteBlend;
  int32_t stepper;        // the physics model's integrator
  float blendTime;
  uint32_t paused;
};

// The pool of cars: 10 free records.
void InitCARs();
// Makes a car from a description name; fatal "MAXCARS %d reached" when the pool is empty.
CAR* MakeCAR(const char* descName);
// Releases every car and empties both lists.
void ReleaseAllCARs();
int GetNumCARs();
// The car of a pool index 0..9, else null.
CAR* GetCARByIndex(int index);
// The next used car (null gives the first).
CAR* NextCAR(CAR* car);
// Puts the car at a position, turned by its 16-bit angles.
void PlaceCAR(CAR* car, float x, float y, float z);
// Puts the car's pose into its physics model and stops it.
void ResetCarMotion(CAR* car);
// Pushes the car out of other cars' way at the grid.
void SetCAREdgePush(CAR* car);
// Per frame: every car's controls and physics step; network cars even while paused.
void UpdateCars();
void UpdateNetCars();
void SetAllCARsStarted(int flag);

// Car descriptions read from the "vehicles" script.
void LoadVehicleDesc(const char* scriptName);
int GetNumCarDescs();
// The description name of an index; fatal beyond the count.
const char* GETCARNAME(int index);

// Car drawing, lights and name tags.
void PrepareCarDrawing();
void DrawCars();
void DrawNameTags();
// Puts the cars back on the grid, the player's under control unless it is the demonstration.
void RestartRace(int playerControl);
