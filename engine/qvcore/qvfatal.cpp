// Fatal reports and traces: two-step calls that record where a report comes from, then format it.
#include "engine/qvcore/qvfatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qvcore/qvwin.h"
#include "engine/qvddoo/qvdev.h"
#include "platform/sys/plsys.h"
#include "platform/window/plwin.h"

namespace {
// Each thread has its own location line so that a two-step call is never torn by another thread.
thread_local char g_location[256];
int g_fatalInProgress = 0;
QVFATALHOOK g_fatalHook = nullptr;
int g_traceLevel = 4;
std::string g_fatalLogPath;

void copyBounded(char* dst, size_t size, const char* src) { snprintf(dst, size, "%s", src ? src : ""); }
}  // namespace

QVFATALPRINTF qvFatalAt(const char* caption, const char* location) {
  snprintf(g_location, sizeof g_location, "%s : %s", location ? location : "", caption ? caption : "");
  return &qvFatalPrintf;
}

int qvFatalPrintf(const char* format, ...) {
  if (g_fatalInProgress) return 0;
  g_fatalInProgress = 1;
  char message[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  char report[1024];
  snprintf(report, sizeof report, "%s : %s\n", g_location, message);
  plsysDebugOutput(report);
  if (g_fatalHook) g_fatalHook(report);
  exit(-1);
}

void qvFatalEnd() { _Exit(255); }

void qvSetFatalHook(QVFATALHOOK hook) { g_fatalHook = hook; }

QVTRACEPRINTF qvTraceAt(const char* location) {
  copyBounded(g_location, sizeof g_location, location);
  return &qvTracePrintf;
}

void qvTracePrintf(int level, const char* format, ...) {
  if (level > g_traceLevel) return;
  thread_local char message[1024];
  thread_local char line[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  snprintf(line, sizeof line, "%s : %s\n", g_location, message);
  plsysDebugOutput(line);
}

int qvSetTraceLevel(int level) {
  int old = g_traceLevel;
  g_traceLevel = level;
  return old;
}

void qvLogPrintf(const char* fileName, const char* format, ...) {
  if (!fileName) return;
  FILE* f = fopen(fileName, "a");
  if (!f) return;
  setvbuf(f, nullptr, _IONBF, 0);
  char message[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  fprintf(f, "%s\n", message);
  fflush(f);
  fclose(f);
}

void qvSetFatalLogPath(const char* path) { g_fatalLogPath = path ? path : ""; }
const char* qvGetFatalLogPath() { return g_fatalLogPath.c_str(); }

void qvFatalDisplay(const char* text) {
  if (!g_fatalLogPath.empty()) {
    if (FILE* f = fopen(g_fatalLogPath.c_str(), "w")) {
      fputs(text, f);
      fclose(f);
    }
  }
  int choice = plwinMessageBox(text, "Fatal error in Nimbra", PLMB_ABORTRETRYIGNORE | PLMB_ICONEXCLAMATION);
  if (choice == PLID_RETRY && plsysBreakIntoDebugger()) return;
  // Without a debugger Retry ends the process as Abort does.
  qvdevClose();
  qvClearDeviceEnabled();
}
