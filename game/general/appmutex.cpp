// The single-instance lock: one copy of the game runs at a time.
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "game/general/apiinit.h"
#include "platform/sys/plsys.h"

namespace {
int g_mutex = 0;
}

void CreateAppMutex(const char* name, const char* message) {
  int token = plsysLockName(name);
  if (token == 0) {
    // The message is the report's whole format; the game passes an empty one.
    qvFatalAt("Fatal Error", QV_LOC);
    qvFatalPrintf("%s", message ? message : "");
    qvFatalEnd();
  }
  if (token < 0) {
    // Without a runtime folder the lock cannot be taken; the game still runs.
    QV_TRACE(0, "CreateAppMutex: cannot make the lock file for %s", name);
    return;
  }
  g_mutex = token;
  qvAddExitFunction(&ReleaseAppMutex);
}

void ReleaseAppMutex() {
  if (g_mutex) plsysUnlockName(g_mutex);
  g_mutex = 0;
}
