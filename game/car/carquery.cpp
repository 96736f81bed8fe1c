// The cars as the collision room's car queries read them by default: the race's car list, each car
// its record's frame and positions, without a box. Linked as objects with the queries, it
// installs them as the program starts; the race installs its own readers over them.
#include "engine/qvcore/qvhook.h"
#include "game/car/car.h"
#include "game/collision/collision.h"

namespace {

// The race installs its readers over these as the game starts, so each notes that it was reached.
constexpr char kTable[] = "CARQUERYHOOKS";

void installCarRecords() {
  const CARQUERYHOOKS records{
      .next = [](CAR* car) { qvHookNotFilled(kTable, "next"); return NextCAR(car); },
      .read =
          [](CAR* car, CARCOLLISION* out) {
            qvHookNotFilled(kTable, "read");
            *out = CARCOLLISION{car->frame, car->position, car->prevPosition, VEC3{0, 0, 0}, nullptr, 0.0f};
            return 1;
          },
      .updated = []() -> CAR* { qvHookNotFilled(kTable, "updated"); return nullptr; },
  };
  SetCarQueryDefaults(&records);
}

const bool g_installed = (installCarRecords(), true);

}  // namespace
