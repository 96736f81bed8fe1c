// The single-instance lock: one copy of the game runs at a time.
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvwin.h"
#include "game/general/apiinit.h"
#include "platform/sys/plsys.h"

namespace {
int g_mutex = 0;
}

void CreateAppMutex(const char* name, const char* message) {
  std::string detail;
  int token = plsysLockName(name, &detail);
  if (token == 0) {
    // The report says the caller's words; this line says where the lock is held.
    QV_TRACE(0, "CreateAppMutex: another copy of the game is running: it holds %s", detail.c_str());
    // The game takes the lock before it shows anything: the report's box is shown from here.
    qvSetFatalHook(&qvFatalDisplay);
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
