// Fatal reports and traces: two-step calls that record where a report comes from, then format it.
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvfatalfile.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/qvcore/qvmem.h"
#include "platform/sys/plsys.h"

namespace {
// Each thread has its own location line so that a two-step call is never torn by another thread.
thread_local char g_location[256];
// Set by the first report of the process and never cleared; atomic because the stream threads
// may fail too, and exactly one report may run.
std::atomic<bool> g_fatalInProgress{false};
// The thread that made the report in progress, and whether it has called the runtime's exit.
std::atomic<std::thread::id> g_fatalThread{};
std::atomic<bool> g_exitCalled{false};
QVFATALHOOK g_fatalHook = nullptr;
// Read by every thread that traces; set by the main thread.
std::atomic<int> g_traceLevel{4};
std::string g_fatalLogPath;

void copyBounded(char* dst, size_t size, const char* src) { snprintf(dst, size, "%s", src ? src : ""); }

// A new log file each report (mode "w"), holding the report unchanged; skipped when it cannot be made.
void writeFatalLog(const char* text) {
  if (g_fatalLogPath.empty()) return;
  if (FILE* f = fopen(g_fatalLogPath.c_str(), "w")) {
    fputs(text, f);
    fclose(f);
  }
}
std::atomic<QVFATALFILE> g_fileSource{nullptr};
// The last data file found damaged and let go without a report; set and read on the main thread.
char g_damaged[320] = {};

// The message as it stands, then the name of the file being read where the message does not hold
// it already.
void appendFileName(char* message, size_t size) {
  if (g_damaged[0]) {
    const char* cut = strrchr(g_damaged, '\\');
    if (!strcasestr(message, cut ? cut + 1 : g_damaged)) {
      const size_t used = strlen(message);
      snprintf(message + used, size - used, " (after the damaged %s)", g_damaged);
    }
    g_damaged[0] = 0;
  }
  const QVFATALFILE source = g_fileSource.load();
  char name[320];
  int open = 0;
  if (!source || !source(name, sizeof name, &open) || !name[0]) return;
  const char* cut = strrchr(name, '\\');
  const char* last = cut ? cut + 1 : name;
  if (strcasestr(message, last)) return;
  // A file read before is named only where the message names no file of its own.
  if (!open && strchr(message, '\\')) return;
  const size_t used = strlen(message);
  snprintf(message + used, size - used, open ? " (reading %s)" : " (after reading %s)", name);
}
// Ends the process after a report, on the thread that made it, so that the exit functions run.
[[noreturn]] void endReport() {
  // Already inside the process's exit (the report came from an exit function, or from what runs
  // after them): the runtime's exit may not be called again. The exit functions still waiting run
  // here; the one that reported never goes on.
  if (g_exitCalled.exchange(true) || qvExitFunctionsRunning()) {
    qvCallExitFunctions();
    _Exit(255);
  }
  exit(-1);
}
}  // namespace

void qvSetFatalFileSource(QVFATALFILE source) { g_fileSource.store(source); }

int qvFatalFileBeingRead(char* out, int size) {
  if (size <= 0) return 0;
  out[0] = 0;
  const QVFATALFILE source = g_fileSource.load();
  int open = 0;
  if (!source || !source(out, size, &open) || !open || !out[0]) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

void qvFatalNoteDamagedFile(const char* name) { copyBounded(g_damaged, sizeof g_damaged, name); }

QVFATALPRINTF qvFatalAt(const char* caption, const char* location) {
  snprintf(g_location, sizeof g_location, "%s : %s", location ? location : "", caption ? caption : "");
  return &qvFatalPrintf;
}

int qvFatalPrintf(const char* format, ...) {
  if (g_fatalInProgress.exchange(true)) return 0;
  g_fatalThread = std::this_thread::get_id();
  char message[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  appendFileName(message, sizeof message);
  char report[1024];
  snprintf(report, sizeof report, "%s : %s\n", g_location, message);
  plsysDebugOutput(report);
  // The log is written here rather than by the display, so that a report made before the display
  // is installed (the command line, the data folder, the first archive) reaches it too.
  writeFatalLog(report);
  if (g_fatalHook) g_fatalHook(report);
  endReport();
}

void qvFatalEnd() {
  // A second report on the thread of the first (from the display, or from an exit function that
  // the first one's exit runs) ends the process as the first would have: the exit functions run.
  // On another thread the reporting thread owns the process's end, and the exit functions belong
  // to it: this one stops the process at once rather than go on or run them beside it.
  if (g_fatalThread.load() == std::this_thread::get_id()) endReport();
  _Exit(255);
}

void qvSetFatalHook(QVFATALHOOK hook) { g_fatalHook = hook; }

QVTRACEPRINTF qvTraceAt(const char* location) {
  copyBounded(g_location, sizeof g_location, location);
  return &qvTracePrintf;
}

void qvTracePrintf(int level, const char* format, ...) {
  if (level > g_traceLevel.load(std::memory_order_relaxed)) return;
  thread_local char message[1024];
  thread_local char line[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  // One line a trace: a message that brings its own newline gets no second one.
  const size_t n = strlen(message);
  snprintf(line, sizeof line, "%s : %s%s", g_location, message, n && message[n - 1] == '\n' ? "" : "\n");
  plsysDebugOutput(line);
}

int qvSetTraceLevel(int level) {
  // The system's debugger lines that report no fault are traces too: a game at level 0 is quiet.
  plsysSetDebugTraces(level >= 1);
  return g_traceLevel.exchange(level, std::memory_order_relaxed);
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

void qvFatalRecover() {
  g_fatalThread = std::thread::id{};
  g_fatalInProgress = false;
}
