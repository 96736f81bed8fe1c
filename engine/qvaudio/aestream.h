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

// One open streamed WAVE file.
struct aeWaveFile {
  FSHANDLE stream;
  aeWaveFormat format;
  uint32_t riffSize;   // the RIFF chunk's size: the file length less 8 as the file declares it
  uint32_t dataStart;  // first sample byte
  uint32_t dataSize;   // the data chunk's size, cut to the bytes the file holds
  uint32_t dataLeft;   // bytes of data not yet read
};

// Opens a WAVE file and reads its RIFF header and format: 0, aeWAVE_ERR_CANNOTOPEN,
// aeWAVE_ERR_NOTWAVE or aeWAVE_ERR_CANNOTREAD. On failure nothing stays open.
int aeWaveOpen(const char* path, aeWaveFile* out);
// Positions the file at the start of its data chunk and refills dataLeft: 0 or aeWAVE_ERR_CORRUPT
// (no data chunk inside the RIFF chunk).
int aeWaveStartRead(aeWaveFile* f);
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
// Test-only: forgets that the driver could not open the device.
void aeStreamResetForTests();
