// The system service layer: debugger output, processor identification and control word,
// clocks, the single-instance lock, user and host names, and the per-user folders.
#pragma once
#include <cstdint>
#include <string>

// Writes text to the debugger output (standard error here).
void plsysDebugOutput(const char* text);

// Breaks into an attached debugger; returns 0 (doing nothing) when none is attached.
int plsysBreakIntoDebugger();

// Executes CPUID for a leaf; returns 0 when the instruction is unavailable.
int plsysCpuid(uint32_t leaf, uint32_t regs[4]);

// Reads and writes the SSE control and status register (0 where there is none).
uint32_t plsysGetMxcsr();
void plsysSetMxcsr(uint32_t value);

// Unmasks the given x87 exception bits (zero-divide 0x04, overflow 0x08, underflow 0x10, denormal 0x02).
void plsysUnmaskFpuExceptions(uint32_t bits);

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

// Writes a whole file atomically: a temporary file beside it, flushed, then renamed over it.
// Returns 1 on success; on failure the old file is left as it was.
int plsysWriteFileAtomic(const std::string& path, const void* data, size_t size);
