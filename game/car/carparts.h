// The cars' moving parts (a pool of 10) and strut extensions (a pool of 100), and the settling
// of a car's physics model on its suspension.
#pragma once
#include <cstdint>

struct CAR;
struct HOBJECT;

constexpr int MAXMOVPARTS = 10;
constexpr int MAXSTRUTEXTS = 100;

struct MOVPART {
  MOVPART* next;
  HOBJECT* node;
  CAR* car;
  void (*update)(MOVPART* part);
  int32_t inUse;
};

struct STRUTEXT {
  uint32_t word0;
  HOBJECT* node;
  uint32_t word2;
  float limits[3];
  float restHeight;  // the node's y position at creation
  float spinRate;    // the description's value x 2 pi
  float spinStep;
  int32_t steers;
  int8_t wheel;
  STRUTEXT* next;
};

void InitMovParts();
// The first of n records linked in a chain; fatal "AllocMovPart() - Insufficient Moving Parts".
MOVPART* AllocMovPart(int n);
void FreeMovParts(MOVPART* chain);
// Calls the routine of every record in use that has one.
void UpdateMovParts();
// The car's moving parts from its description; fatal on a missing inside shape or node.
void CreateMovParts(CAR* car);
// The routine of the kind "STEERING": turns the part by the car's steering x -14000.
void SteerMovPart(MOVPART* part);
// Records in use (tests).
int GetMovPartsInUse();

void InitExts();
// The first of n records linked in a chain; fatal "AllocExt() - Insufficient Strut extensions".
STRUTEXT* AllocExt(int n);
void FreeExts(STRUTEXT* chain);
// The car's strut extensions: one record per strut entry, chain position = attachment index.
void CreateExts(CAR* car);
// The node's update hook: its frame at its position and angles relative to its parent.
void SetHOBJECTPose(HOBJECT* node);

// Places the car's model at the car's pose and runs it one second with the brakes on, then reads
// the pose back; fatal "CAR has no complex model defined *" without a model.
void SettleCARModel(CAR* car);
