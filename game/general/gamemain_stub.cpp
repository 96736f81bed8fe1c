// Placeholder game main until the front end and the race loop exist: pumps messages and counts
// frames until the quit message.
#include "engine/qvcore/qvwin.h"
#include "game/general/gamemain.h"
#include "gamelibs/applib/app.h"
#include "platform/sys/plsys.h"

void GameMain(char**, int) {
  for (;;) {
    if (appPumpMessages()) break;
    qvDeviceReady();
    // Stands in for the page flip: about sixty passes a second.
    plsysSleep(16);
    plwinFramePresented();
  }
}
