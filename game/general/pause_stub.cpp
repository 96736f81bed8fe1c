// Stand-ins for the names of the race logic, the replays and the front end that the pause menus
// call until those modules provide them: no message, the race never over, the replay never at its
// end; CONTINUE goes straight to the race-complete menu.
#include "game/car/car.h"
#include "game/general/controls.h"

void ResetCARDisplayFlags(CAR*) {}
