// The engine file system: the one door through which every module reads and writes files.
#pragma once
#include <cstdint>
#include <string>

// A file handle: bit 30 set = a plain file, clear = an archive descriptor; 0 = failure.
using FSHANDLE = uint32_t;

// Open modes.
enum { QVFS_READ = 1, QVFS_WRITE = 2, QVFS_APPEND = 4 };

// The longest name, terminator included.
constexpr int QVFS_MAXNAME = 256;

// Clears the file-name table, starts the plain-file and archive layers with the main archive.
void qvfsInit(const char* archiveName);
// Pushes every archive named in a list file; 1, or 0 when the list cannot be read.
int qvfsPushDatFileList(const char* listName);
// Opens a file (mode 1 read, 2 write, 4 append); 0 when it is nowhere or its name is refused.
FSHANDLE qvfsOpen(const char* name, int mode);
// Closes a handle of qvfsOpen; a write reaches its file now. 1, or 0 when the handle was not open
// or what was written could not replace the file (which then stays as it was): nothing was saved.
int qvfsClose(FSHANDLE h);
// Reads up to count bytes; returns the count read.
int qvfsRead(FSHANDLE h, void* buffer, int count);
// Writes count bytes to a plain file; 0 for an archive member.
int qvfsWrite(FSHANDLE h, const void* buffer, int count);
// Writes formatted text (up to 3071 characters) to a plain file; returns the bytes written.
int qvfsPrintf(FSHANDLE h, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Moves the position (origin 0 start, 1 current, 2 end); the new position or -1.
int qvfsSeek(FSHANDLE h, int offset, int origin);
// Opens a file for piecewise reading (stored archive members are read from the archive itself).
FSHANDLE qvfsStreamOpen(const char* name, int mode);
// Reads from a stream; safe on a stream worker thread for the stream it owns.
int qvfsStreamRead(FSHANDLE h, void* buffer, int count);
// Moves a stream's position within its file; the new position or -1.
int qvfsStreamSeek(FSHANDLE h, int offset, int origin);
// Closes a stream.
void qvfsStreamClose(FSHANDLE h);
// The size of a file in bytes, or -1 when it is nowhere.
int qvfsFileSize(const char* name);
// The whole file followed by extra zeroed bytes in one memory block (shared by name while the
// file database is on), or null when it is nowhere.
void* qvfsLoad(const char* name, int extra);
// Gives back a block of qvfsLoad; 1, or 0 when the address is not a loaded file.
int qvfsUnloadAddr(void* address);
// Switches the file database on or off; returns the previous setting.
int qvfsSetFdb(int on);
// The reference count of a loaded name (0 when not loaded or the database is off).
int qvfsGetRefCount(const char* name);
// The block of a loaded name, or null.
void* qvfsGetLoadedAddr(const char* name);
// Registers a caller's block under a name (if it has none) and counts a reference; the new count.
int qvfsAddRefName(const char* name, void* address);
// Drops one reference of a registered block without freeing it; the remaining count.
int qvfsReleaseAddr(void* address);
// The reference count of a registered block.
int qvfsGetRefCountAddr(void* address);
// 0 selects the application data folder (and clears the current folder), 1 the local folder when
// the engine key asks for it; returns the previous root mode (1 application, 0 local).
int qvfsSetLocalDir(int mode);
// The name of the variable (and engine-key value) that holds the data folder.
void qvfsSetAppDataVar(const char* name);
const char* qvfsGetAppDataVar();
// Sets the data root and the current folder below it; the process's own folder never changes.
void qvfsSetDataDir(const char* root, const char* subDirectory);
// The two strings of qvfsSetDataDir: the root as given, the sub-directory lower-cased.
void qvfsGetDataDir(const char** outRoot, const char** outSubDirectory);
// Writes the full operating-system path of a data file (its overlay copy when there is one);
// fatal when it does not fit.
void qvfsBuildPath(char* target, const char* name, int targetSize);
// Reads a string value of a key below the user's settings into out (512 bytes); "" when missing.
void qvfsRegGetString(const char* key, const char* value, char* out);
// The name of the opened-files log ("-d"), or null to stop logging.
void qvfsSetLogName(const char* fileName);

// Opens one of the fixed Windows paths ("c:\out.txt", "c:\grab000.bmp") in the per-user state
// folder under its own file name; 0 when it cannot be opened.
FSHANDLE qvfsOpenState(const char* fixedName, int mode);
// Makes the canonical name of a file: the current folder and the name, lower-cased, with "\"
// separators, "." and ".." resolved. 0 (with a trace) for a name that is absolute, has a drive
// letter, climbs above the data root or does not fit in QVFS_MAXNAME characters.
int qvfsMakeKey(const char* name, char* key);
// Empties the current folder (the archive layer's start).
void qvfsClearSubDirectory();
// The operating-system paths of a canonical name in the data folder and in the overlay.
std::string qvfsDataFilePath(const char* key);
std::string qvfsOverlayFilePath(const char* key);
// Ends the file system so that it can be started again (tests).
void qvfsShutdown();
