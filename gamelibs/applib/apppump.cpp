// The message pump the game's loops call once per pass.
#include "engine/qvcore/qvwin.h"
#include "gamelibs/applib/app.h"

int appPumpMessages() {
  int quit = 0;
  PLMSG msg;
  while (plwinPeekMessage(&msg, 1)) {
    if (msg.message == WM_QUIT) quit = 1;
    if (!qvTranslateAccel(&msg)) plwinDispatchMessage(&msg);
  }
  return quit;
}
