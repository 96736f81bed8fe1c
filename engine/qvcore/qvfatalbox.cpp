// The engine's fatal display: the report in a box, then the device closed while the process ends.
#include "engine/qvcore/qvwin.h"
#include "platform/sys/plsys.h"
#include "platform/window/plwin.h"

void qvFatalDisplay(const char* text) {
  int choice = plwinMessageBox(text, "Fatal error in Nimbra", PLMB_ABORTRETRYIGNORE | PLMB_ICONEXCLAMATION);
  if (choice == PLID_RETRY && plsysBreakIntoDebugger()) return;
  // Without a debugger Retry ends the process as Abort does.
  qvStartHooks()->qvdevClose();
  qvClearDeviceEnabled();
}
