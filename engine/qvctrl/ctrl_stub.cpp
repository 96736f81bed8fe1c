// Placeholder input layer: remembers the mouse path and reads no devices.
#include "engine/qvctrl/ctrl.h"

namespace {
int g_windowsMouse = 1;
}

void ctrlInit() {}
void ctrlUseWindowsMouse(int useWindows) { g_windowsMouse = useWindows; }
