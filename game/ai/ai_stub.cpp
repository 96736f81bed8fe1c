// Stand-in for the computer drivers and the race rules until they are built: every call does
// nothing; the number of laps is kept.
#include "game/ai/ai.h"

void aiBuildNeighbourLists() {}
void aiResetDrivers() {}
void aiUpdateVehicles() {}
void aiDrawDebug() {}

// The cars' names: drivers bound by a counting id, steering and driving nothing.
namespace {
uint8_t g_nextDriver = 0;
}
uint8_t aiBindVehicle(CRD*, VEC3*, VEC3*, VEC3*, VEC3*, uint32_t) {
  g_nextDriver = static_cast<uint8_t>(g_nextDriver % 20 + 1);
  return g_nextDriver;
}
void aiFreeVehicle(uint8_t) {}
void aiReleaseVehicle(uint8_t) {}
float aiGetSteer(uint8_t) { return 0.0f; }
float aiGetDrive(uint8_t) { return 0.0f; }
void aiPlaceOnRacingLine(VEC3*, VEC3*, uint8_t) {}
void SetRaceStartFlag() {}
