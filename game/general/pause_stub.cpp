// Stand-ins for the names of the cars, the race logic, the replays and the front end that the
// pause menus call until those modules provide them: one focus car, no message, the race never
// over; CONTINUE goes straight to the race-complete menu.
#include "game/car/car.h"
#include "game/general/controls.h"

namespace {
CAR* g_focus = nullptr;
}

CAR* GetFocusCAR() { return g_focus; }
void SetFocusCAR(CAR* car) { g_focus = car; }
void ResetCARDisplayFlags(CAR*) {}
int IsRaceMessageShowing() { return 0; }
void ClearRaceMessage() {}
int IsRaceOver() { return 0; }
void ContinueAfterFinish() { ShowRaceCompleteMenu(); }
void RequestInGameOptions() {}
