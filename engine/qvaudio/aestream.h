// The streamed WAVE driver's file module: a WAVE file read piece by piece through the file
// system's streams (archives included), and the driver's test hooks.
#pragma once
#include <cstdint>

#include "engine/qvaudio/aewave.h"
#include "engine/qvio/qvfs.h"

// Results of the file module.
enum : int {
  aeWAVE_ERR_NOMEM = 0xE000,
  aeWAVE_ERR_CANNOTOPEN = 0xE100,
  aeWAVE_ERR_NOTWAVE = 0xE101,
  aeWAVE_ERR_CANNOTREAD = 0xE102,
  aeWAVE_ERR_CORRUPT = 0xE103,
};

// The I/O information of one open file, as the file module's I/O procedure keeps it: its entry in
// the table of open files, its stream, and where the last read or seek left it.
struct aeWaveIOInfo {
  int32_t entry = -1;
  FSHANDLE stream = 0;
  intptr_t diskOffset = 0;
};
// The messages of the I/O procedure.
enum : uint32_t { aeWAVEIO_OPEN = 0, aeWAVEIO_CLOSE = 1, aeWAVEIO_READ = 2, aeWAVEIO_SEEK = 3 };
// The file module's I/O procedure over the engine's file streams. Open (arg1 the file name): the
// stream goes into the first free entry of the table of open files (16 at first, doubled when
// full); 0, or -1 when the file does not open. Close: the stream is closed and its entry freed; 0.
// Read (arg1 the destination, arg2 the count): the stream's read, its result. Seek (arg1 the
// offset, arg2 the origin 0, 1 or 2): the new position, or -1. Any other message: -1.
intptr_t aeWaveIOProc(aeWaveIOInfo* io, uint32_t message, intptr_t arg1, intptr_t arg2);
// Frees the table of open files (the sample device's shutdown calls it).
void aeWaveFreeTable();
// Test-only: the entries of the table that hold an open file.
int aeWaveOpenFiles();

// One open streamed WAVE file.
struct aeWaveFile {
  aeWaveIOInfo io;
  aeWaveFormat format;
  uint32_t riffSize;   // the RIFF chunk's size: the file length less 8 as the file declares it
  uint32_t dataStart;  // first sample byte
  uint32_t dataSize;   // the data chunk's size, cut to the bytes the file holds
  uint32_t dataLeft;   // bytes of data not yet read
};

// Opens a WAVE file and reads its RIFF header and format: 0, aeWAVE_ERR_CANNOTOPEN,
// aeWAVE_ERR_NOTWAVE or aeWAVE_ERR_CANNOTREAD. On failure nothing stays open.
int aeWaveOpen(const char* path, aeWaveFile* out);
// Positions the file at the start of its data and refills dataLeft: 0, or aeWAVE_ERR_CANNOTREAD
// (traced "Start data read failed") when the file cannot be positioned after its form type. A file
// without a data chunk inside its RIFF chunk is fatal "Couldn't seek to data %d".
int aeWaveStartRead(aeWaveFile* f);
// The data chunk's search of aeWaveStartRead alone, for readers that must not end the program: 0,
// or aeWAVE_ERR_CORRUPT when there is no data chunk.
int aeWaveFindData(aeWaveFile* f);
// Reads up to bytes of data (never past the data chunk): 0 with *read set, or aeWAVE_ERR_CORRUPT
// when the file ends before its data chunk does.
int aeWaveRead(aeWaveFile* f, uint32_t bytes, void* destination, uint32_t* read);
// Closes the file.
void aeWaveClose(aeWaveFile* f);

// Test-only: how long a stream worker waits between looks at its stream, in milliseconds.
void aeStreamSetPollInterval(uint32_t ms);
// Test-only: the number of stream workers running now.
int aeStreamRunningWorkers();
// Test-only: the blocks an instance has queued and not yet played, or -1 without a stream.
struct SS;
int aeStreamQueuedBlocks(SS* ss, int32_t instance);
// Test-only: 1 while the instance's worker runs (has not ended by itself or been joined).
int aeStreamWorkerActive(SS* ss, int32_t instance);
// Test-only: every later stream worker fails to start (1), as when the system has no thread left,
// or starts again (0).
void aeStreamTestRefuseWorkers(int refuse);
// Test-only: forgets that the driver could not open the device, and starts workers again.
void aeStreamResetForTests();
