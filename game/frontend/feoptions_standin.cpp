// Stand-ins for the options screens and the car physics editor until they are built: nothing is
// registered and neither window opens.
#include "game/frontend/frontend.h"

void feRegisterOptionScreens() {}
void feOpenOptions() {}
void feOpenCarEditor() {}
