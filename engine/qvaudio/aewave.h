// RIFF WAVE files: the wave format record, the RIFF chunk walker and the reader over bytes.
#pragma once
#include <cstdint>

// The first 16 bytes of a "fmt " chunk, parsed (little-endian in the file).
struct aeWaveFormat {
  uint16_t formatTag;  // 1 = PCM
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
};

// One chunk found by the walker. size is the declared size cut to the bytes the file still holds;
// truncated says the file ends before the declared size does.
struct aeRiffChunk {
  char id[4];
  uint32_t offset;  // first byte of the chunk's data
  uint32_t size;
  uint32_t declaredSize;
  bool truncated;
};

// After a chunk of odd size the RIFF rule puts a pad byte, which some writers leave out: next
// (bytes of it, up to 4) is what follows the chunk. True when its first byte is the pad byte: a 0,
// or anything that does not begin a chunk id of four printable characters.
bool aeRiffHasPadByte(const uint8_t* next, uint32_t bytes);
// Reads the chunk header at *pos of a block of size bytes and moves *pos past the chunk and its
// pad byte where it has one (aeRiffHasPadByte), never beyond size; 1 when a chunk was read, 0 at
// the end (fewer than 8 bytes left).
int aeRiffNextChunk(const uint8_t* data, uint32_t size, uint32_t* pos, aeRiffChunk* out);

// Results of the reader over bytes.
enum : int { aeWAVE_OK = 0, aeWAVE_BAD_FILE = 1, aeWAVE_NO_DATA = 2 };

// What the reader found in a WAVE file.
struct aeWaveInfo {
  uint8_t riff[12];       // "RIFF", the RIFF size, "WAVE"
  aeWaveFormat format;
  uint32_t afterFormat;   // offset where the search for the data chunk starts
  uint32_t dataOffset;    // first sample byte
  uint32_t dataSize;      // bytes of samples, cut to the end of the file
};

// Checks the RIFF header and reads the format of a whole file in memory: aeWAVE_OK, or
// aeWAVE_BAD_FILE for anything but a WAVE file with a usable format. Reads only size bytes.
int aeParseWaveHeader(const uint8_t* data, uint32_t size, aeWaveInfo* out);
// aeParseWaveHeader, then the data chunk: aeWAVE_OK, aeWAVE_BAD_FILE or aeWAVE_NO_DATA. The reader
// that the file loader and the fuzz harness share; it never reports a fatal error.
int aeParseWave(const uint8_t* data, uint32_t size, aeWaveInfo* out);
