// The single-instance lock: one copy of the game runs at a time.
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "game/general/apiinit.h"
#include "platform/sys/plsys.h"

namespace {
int g_mutex = 0;
}

void CreateAppMutex(const char* name, const char* message) {
  std::string detail;
  int token = plsysLockName(name, &detail);
  if (token == 0) {
    // The report keeps the caller's text (the game passes an empty one); this line says why.
    QV_TRACE(0, "CreateAppMutex: another copy of the game is running: it holds %s", detail.c_str());
    qvFatalAt("Fatal Error", QV_LOC);
    qvFatalPrintf("%s", message ? message : "");
    qvFatalEnd();
  }
  // Running without the lock would let two copies share one settings file and one log.
  if (token < 0) QV_FATAL("CreateAppMutex: cannot take the single-instance lock %s - %s", name, detail.c_str());
  g_mutex = token;
  qvAddExitFunction(&ReleaseAppMutex);
}

void ReleaseAppMutex() {
  if (g_mutex) plsysUnlockName(g_mutex);
  g_mutex = 0;
}
