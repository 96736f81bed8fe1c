// Exit functions: run once at process exit, last registered first.
#include <cstdlib>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"

namespace {
using EXITFN = void (*)();
struct EXITLIST {
  EXITFN* fns = nullptr;
  int count = 0;
  int capacity = 0;
  int needHook = 1;
  // Set while the list runs: a fatal report made by one of the functions must not call the
  // runtime's exit a second time (it runs the functions left itself, qvfatal).
  bool running = false;
} g_exit;
}  // namespace

int qvExitFunctionsRunning() { return g_exit.running; }

int qvAddExitFunction(void (*fn)()) {
  if (g_exit.needHook) {
    g_exit.needHook = 0;
    if (atexit(&qvCallExitFunctions) != 0) return 1;
  }
  if (g_exit.count == g_exit.capacity) {
    g_exit.fns = static_cast<EXITFN*>(
        ReallocMem(g_exit.fns, static_cast<uint32_t>((g_exit.capacity + 8) * sizeof(EXITFN))));
    g_exit.capacity += 8;
  }
  g_exit.fns[g_exit.count++] = fn;
  return 0;
}

void qvCallExitFunctions() {
  if (g_exit.count == 0) return;
  // Entered again from a fatal report inside an exit function: the functions left run from here.
  if (!g_exit.running) QV_TRACE(1, "%d functions called\n", g_exit.count);
  g_exit.running = true;
  while (g_exit.count > 0) {
    --g_exit.count;
    // A function registered from here lands at the current count and so runs next.
    g_exit.fns[g_exit.count]();
  }
  FreeMem(g_exit.fns);
  g_exit.fns = nullptr;
  g_exit.capacity = 0;
  g_exit.running = false;
}
