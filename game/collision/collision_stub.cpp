// Stand-ins for the collision boxes and the car probe until they are built: no boxes, no cars hit.
#include "game/collision/collision.h"

int LoadEnvColBox(PARSER*) { return 0; }
int CarsSegmentHit(const VEC3*, const VEC3*, VEC3*, VEC3*, VEC3*, float* distance) {
  if (distance) *distance = 3.4028235e38f;
  return 0;
}
