// Fatal reports, traces and log lines: the one failure path of the engine and the game.
#pragma once

using QVFATALPRINTF = int (*)(const char* format, ...);
using QVTRACEPRINTF = void (*)(int level, const char* format, ...);
using QVFATALHOOK = void (*)(const char* text);

// Records caption and location ("file(line)") of a fatal report; returns qvFatalPrintf.
QVFATALPRINTF qvFatalAt(const char* caption, const char* location);
// Makes the fatal report (debugger output, the fatal log when its path is set, the hook) and ends
// the process with -1; returns 0 only when one is in progress.
int qvFatalPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Installs the hook that shows a finished report (null removes it).
void qvSetFatalHook(QVFATALHOOK hook);

// Records the location of a trace line; returns qvTracePrintf.
QVTRACEPRINTF qvTraceAt(const char* location);
// Prints one trace line to the debugger output when level is at most the trace level.
void qvTracePrintf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Sets the trace level; returns the previous one.
int qvSetTraceLevel(int level);

// Appends one formatted line to a text file, opened and closed each call.
void qvLogPrintf(const char* fileName, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The fatal log's path ("c:\nimbra.log" lives in the per-user state folder); empty: no log.
void qvSetFatalLogPath(const char* path);
const char* qvGetFatalLogPath();

// Ends the process after a fatal report that returned because another was in progress, so that no
// caller goes on with the state it reported as fatal: on the first report's thread through the
// exit functions (those not yet run), on any other thread at once.
[[noreturn]] void qvFatalEnd();

#define QV_STR2(x) #x
#define QV_STR(x) QV_STR2(x)
#define QV_LOC __FILE__ "(" QV_STR(__LINE__) ")"

// The usual two-step fatal call with caption "Fatal Error"; never returns.
#define QV_FATAL(...) (qvFatalAt("Fatal Error", QV_LOC), qvFatalPrintf(__VA_ARGS__), qvFatalEnd())
// The usual two-step trace call.
#define QV_TRACE(level, ...) (qvTraceAt(QV_LOC), qvTracePrintf((level), __VA_ARGS__))

// Forgets the report in progress, for a fuzz harness whose hook threw out of a fatal report and
// goes on with the next input; the program itself never continues after one.
void qvFatalRecover();
