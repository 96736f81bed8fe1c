// The system service layer: debugger output, processor identification and control word,
// clocks, the single-instance lock, user and host names, and the per-user folders.
#pragma once
#include <cstdint>
#include <string>

// Writes text to the debugger output (standard error here), unless it was silenced.
void plsysDebugOutput(const char* text);
// Silences the debugger output (quiet != 0) or lets it through again; fuzz targets silence it.
void plsysSetDebugOutputQuiet(int quiet);
// Writes a debugger line that reports no fault (a value not yet stored, a key made, a display
// without gamma control): like plsysDebugOutput, but only while such traces are on (the default).
void plsysDebugTrace(const char* text);
void plsysSetDebugTraces(int on);

// Breaks into an attached debugger; returns 0 (doing nothing) when none is attached.
int plsysBreakIntoDebugger();

// Executes CPUID for a leaf; returns 0 when the instruction is unavailable.
int plsysCpuid(uint32_t leaf, uint32_t regs[4]);

// Reads and writes the SSE control and status register (0 where there is none).
uint32_t plsysGetMxcsr();
void plsysSetMxcsr(uint32_t value);

// Unmasks the given exception bits (invalid 0x01, denormal 0x02, zero-divide 0x04, overflow 0x08,
// underflow 0x10, inexact 0x20) in the x87 control word, and all but underflow and denormal in
// the SSE control register (the compiler's float arithmetic is SSE's; an underflow there gives
// zero and a denormal operand is taken as it is).
void plsysUnmaskFpuExceptions(uint32_t bits);
// Turns traps of unmasked floating-point exceptions (and integer divides by zero) into calls of
// hook, on the thread that traps, with every exception masked again: where names the instruction
// (the function when the module's symbols know it, the module and the offset in it), what the
// exception. Only the program's own code reaches the hook: a floating-point trap in a system
// library (the graphics driver's shader compiler divides by zero as part of its work) runs that
// one instruction masked and goes on with the masks as they were. A hook is expected to end the
// process; when it returns, the process dies of the signal as before. Null removes it.
using PLSYSFPUTRAP = void (*)(const char* where, const char* what);
void plsysSetFpuTrapHook(PLSYSFPUTRAP hook);

// A monotonic counter in seconds, the performance counter of the engine.
double plsysSeconds();
// Milliseconds of the monotonic clock, the multimedia clock of the engine.
uint32_t plsysMilliseconds();
// Sleeps for at least the given milliseconds.
void plsysSleep(uint32_t ms);

// Takes an exclusive advisory lock on a named lock file in the user's runtime folder, or in the
// state folder when the runtime folder cannot hold it. Returns a positive token, 0 when another
// process holds it, -1 when no lock file can be made or locked. *detail (optional) gets the lock
// file's path, and on -1 the reason for each folder tried.
int plsysLockName(const char* name, std::string* detail = nullptr);
// Releases a lock of plsysLockName.
void plsysUnlockName(int token);

// The user's login name and the machine's host name (empty when unknown).
std::string plsysUserName();
std::string plsysHostName();

// Per-user folders, created on demand: state ($XDG_STATE_HOME/torvane), data overlay
// ($XDG_DATA_HOME/torvane), configuration ($XDG_CONFIG_HOME) and runtime ($XDG_RUNTIME_DIR
// or the temporary folder). Each ends without a separator.
std::string plsysStateDir();
std::string plsysDataOverlayDir();
std::string plsysConfigDir();
std::string plsysRuntimeDir();

// Creates a folder and its parents; returns 1 when it exists afterwards.
int plsysMakeDirs(const std::string& path);

// An atomic rewrite in progress: a temporary file "<target>.tmp<pid>.<n>" beside the file it
// replaces. A symlinked target is followed, so the link stays a link and its target is replaced.
struct PLSYSATOMICFILE {
  int fd = -1;          // the temporary file, open for reading and writing
  std::string temp;     // its path
  std::string target;   // the file it replaces on commit (the link's target for a symlink)
};
// Begins a rewrite of path: makes its folder, resolves symlinks and opens the temporary file with
// the existing file's mode (0644 for a new file). Returns the descriptor, or -1 (errno set).
int plsysAtomicBegin(const std::string& path, PLSYSATOMICFILE* w);
// Appends bytes to the temporary file; 1 when all were written.
int plsysAtomicWrite(PLSYSATOMICFILE* w, const void* data, size_t size);
// Flushes the temporary file to the disk and renames it over the target, so that a crash leaves
// the old file or the whole new one. Returns 1 on success; on failure the temporary file is
// removed and the target left as it was. The record is closed either way.
int plsysAtomicCommit(PLSYSATOMICFILE* w);
// Drops the rewrite: closes and removes the temporary file.
void plsysAtomicAbort(PLSYSATOMICFILE* w);
// The path a write of path lands on: path itself, or the final target of a symlink chain.
std::string plsysResolveLinks(const std::string& path);
// Removes the temporary files of path ("<path>.tmp<pid>" or "<path>.tmp<pid>.<n>") whose process
// no longer runs; returns how many were removed.
int plsysRemoveStaleTemps(const std::string& path);

// Writes a whole file atomically over the writer above, first removing the stale temporary files
// of earlier writers of path. Returns 1 on success; on failure the old file is left as it was.
int plsysWriteFileAtomic(const std::string& path, const void* data, size_t size);
