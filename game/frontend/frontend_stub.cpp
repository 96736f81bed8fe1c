// Stand-in for the front end until it is built: it chooses to quit and shows no loading window.
#include "game/frontend/frontend.h"

void InitFrontEnd() {}
int RunFrontEnd(const char*) { return 0; }
LOADERSCREEN* OpenLoaderScreen(const char*) { return nullptr; }
void UpdateLoaderScreen(LOADERSCREEN*, int, const char*, int) {}
void CloseLoaderScreen(LOADERSCREEN*) {}
void RunInGameWindows() {}
