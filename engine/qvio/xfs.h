// Archives and the search stack: "KUV DAT" archives (with an optional second file), old-style
// archives with an ".ndx" index, and the plain data folder, searched from the last pushed down.
#pragma once
#include <cstdint>

#include "engine/qvio/hfs.h"
#include "engine/qvio/xfsformat.h"

constexpr int XFS_MAX_LAYERS = 16;

// One record of an archive's hash index: the member path's hash and its entry's offset.
struct DATINDEXENTRY {
  uint32_t hash;
  uint32_t offset;
};

// Reads up to count bytes at an absolute offset of an archive image; returns how many.
using XFSREADFN = int (*)(void* context, void* buffer, int count, int64_t offset);

// What the reader of an archive image finds: its sections, index and second-file reference.
struct XFSARCHIVE {
  uint32_t checksum;
  uint32_t sectionCount;
  uint32_t* sections;  // sectionCount {type, offset} pairs, GetMem block
  uint32_t count;      // entry count n
  uint32_t info[2];    // the two further words of the information section (kept, not used)
  DATINDEXENTRY* index;  // count + 1 records, GetMem block
  uint32_t dataOffset;
  int extended;
  uint32_t splitSize;
  char secondName[256];  // the second file's name as stored (up to 255 bytes)
};

// Parses a new-style archive image of size bytes; 1, or 0 with the reason in message (which
// holds "%s" for the archive's name). On success the caller owns the two blocks.
int xfsParseArchive(XFSREADFN read, void* context, int64_t size, XFSARCHIVE* out, const char** message);
// Frees what xfsParseArchive allocated.
void xfsFreeArchive(XFSARCHIVE* a);
// Binary search of a sorted index (signed order); the record or null.
const DATINDEXENTRY* xfsFindEntry(const DATINDEXENTRY* index, uint32_t count, uint32_t hash);
// Reads one member of an image given its entry offset (already mapped) into a block of size +
// extra zeroed bytes; null when it is corrupt. outSize and outMethod may be null.
void* xfsReadMember(XFSREADFN read, void* context, int64_t imageSize, uint32_t offset, int extra,
                    uint32_t* outSize, uint32_t* outMethod);

// Starts the archive layer with the folder layer and, when named, the main archive; 1.
int xfsInit(const char* archiveName);
// Pushes an archive (or the folder layer for a null or empty name); 1 pushed, 0 failed.
int qvFsPushDatFile(const char* name);
// Opens a canonical name through the stack (whole member in memory, or a plain handle).
uint32_t xfsOpen(const char* key, int mode, int* outIsArchive);
// Opens a canonical name for piecewise reading.
uint32_t xfsStreamOpen(const char* key, int mode, int* outIsArchive);
// The whole file with extra zeroed bytes, or null.
void* xfsLoad(const char* key, int extra);
// The size of a file, or -1.
int xfsFileSize(const char* key);
// Member descriptor operations.
int xfsRead(uint32_t h, void* buffer, int count);
int xfsSeek(uint32_t h, int offset, int origin);
// 1, or 0 when the handle was not an open member.
int xfsClose(uint32_t h);
// Stream descriptor operations; read and seek may run on stream worker threads.
int xfsStreamRead(uint32_t h, void* buffer, int count);
int xfsStreamSeek(uint32_t h, int offset, int origin);
void xfsStreamClose(uint32_t h);
// The number of layers on the stack and the descriptor table's capacity (for tests).
int xfsLayerCount();
int xfsDescriptorCapacity();
// Ends the archive layer: closes archives and frees what the layers hold (tests restart it).
void xfsShutdown();
