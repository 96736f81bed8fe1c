// The plain-file layer: ordinary files below the data folder, the per-user data overlay and the
// state folder, by descriptor.
#pragma once
#include <cstdint>

// A plain-file handle: the descriptor plus one, so that 0 always means failure.
using HFSHANDLE = uint32_t;

// Starts the plain-file layer; 1.
int hfsInit();
// Opens a data file by its canonical name (mode 1 read, 2 write, 4 append; 4 wins over 2).
// Reads look in the data overlay first, then the data folder; writes go to the overlay through a
// temporary file that replaces the target when the handle is closed. 0 when it cannot be opened.
HFSHANDLE hfsOpenFile(const char* key, int mode);
// Reads only: the overlay copy of a data file, or the data folder's own; 0 when absent.
HFSHANDLE hfsOpenOverlay(const char* key);
HFSHANDLE hfsOpenData(const char* key);
// hfsOpenFile with the open traces.
HFSHANDLE hfsOpen(const char* key, int mode);
// Opens a file by its operating-system path, with the same mode rules (writes stay atomic).
HFSHANDLE hfsOpenPath(const char* path, int mode);
// Closes a handle; a pending write replaces its target now. 1, or 0 when the handle was not open
// or its write could not replace the target (the old file then stays as it was).
int hfsClose(HFSHANDLE h);
// Reads up to count bytes at the file position; fewer at the end; a failing read is fatal.
int hfsRead(HFSHANDLE h, void* buffer, int count);
// hfsRead with the arguments in the decompressor's order.
int hfsReadBlock(void* buffer, int count, HFSHANDLE h);
// Reads up to count bytes at an absolute offset without moving the file position (any thread).
int hfsReadAt(HFSHANDLE h, void* buffer, int count, int64_t offset);
// Writes count bytes; a failing write is fatal.
int hfsWrite(HFSHANDLE h, const void* buffer, int count);
// Moves the file position (origin 0 start, 1 current, 2 end); returns it from the start.
int hfsSeek(HFSHANDLE h, int offset, int origin);
// The size of an open file in bytes, -1 for a bad handle.
int64_t hfsSizeOf(HFSHANDLE h);
// The whole file followed by extra zeroed bytes in one memory block, or 0.
void* hfsLoad(const char* key, int extra);
// Reads an open file whole into a block with extra zeroed bytes and closes it (name for messages).
void* hfsLoadHandle(HFSHANDLE h, int extra, const char* name);
// The size of a data file, or -1 when it cannot be opened.
int hfsFileSize(const char* key);
