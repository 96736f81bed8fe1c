// Stand-in for the physics queries until the world answers them: no contact, plain surfaces.
#include "game/collision/collision.h"

int CarGroundQuery(const float*, const float*, float*, float*, float*, float*) { return 0; }
void CarStrutBefore(uint32_t*) {}
void CarStrutAfter(uint32_t*) {}
void CarSurfaceFriction(const float*, float* friction, float* drag, GSSTRUT*) {
  if (friction) *friction = 1.0f;
  if (drag) *drag = 0.0f;
}
void CarSurfaceBumps(const float*, float* rate, float* size, GSSTRUT*) {
  if (rate) *rate = 0.0f;
  if (size) *size = 0.0f;
}
