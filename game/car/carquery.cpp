// The cars as the collision room's car queries read them by default: the race's car list, each car
// its record's frame and positions, without a box. Linked as objects with the queries, it
// installs them as the program starts; the race installs its own readers over them.
#include "game/car/car.h"
#include "game/collision/collision.h"

namespace {

int recordReader(CAR* car, CARCOLLISION* out) {
  *out = CARCOLLISION{car->frame, car->position, car->prevPosition, VEC3{0, 0, 0}, nullptr, 0.0f};
  return 1;
}
CAR* noUpdatedCar() { return nullptr; }

void installCarRecords() {
  const CARQUERYHOOKS records{&NextCAR, &recordReader, &noUpdatedCar};
  SetCarQueryDefaults(&records);
}

const bool g_installed = (installCarRecords(), true);

}  // namespace
