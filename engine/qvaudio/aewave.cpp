// The WAVE reader: the RIFF chunk walk and the format, over bytes and over the file system.
#include "engine/qvaudio/aewave.h"

#include <algorithm>
#include <cstring>

#include "engine/qvaudio/ae.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"

namespace {
uint16_t u16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32At(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
bool idIs(const char* id, const char* want) { return memcmp(id, want, 4) == 0; }

// After a chunk of odd size at end, whether the next byte is its pad byte: see aeRiffHasPadByte.
bool padAt(const uint8_t* data, uint32_t size, uint64_t end) {
  if (end >= size) return true;
  const uint32_t left = size - static_cast<uint32_t>(end);
  return aeRiffHasPadByte(data + end, left < 4 ? left : 4);
}

// Walks from *pos to the first chunk with the id; false at the end of the file.
bool findChunk(const uint8_t* data, uint32_t size, uint32_t* pos, const char* id, aeRiffChunk* out) {
  while (aeRiffNextChunk(data, size, pos, out)) {
    if (idIs(out->id, id)) return true;
  }
  return false;
}

// Drops a block the reader refused, so that the caller's variable never holds a freed block.
void dropBlock(void** outBlock, void* block) {
  qvfsUnloadAddr(block);
  if (outBlock) *outBlock = nullptr;
}

// Loads the file and parses its header; every refusal is fatal with the path.
void* loadHeader(const char* path, uint32_t* size, aeWaveInfo* info, void** outBlock) {
  const char* name = path ? path : "";
  int fileSize = qvfsFileSize(name);
  void* block = fileSize >= 0 ? qvfsLoad(name, 0) : nullptr;
  if (!block) QV_FATAL("Error reading %s", name);
  // The block may be shorter than the size asked for if the file changed in between.
  *size = std::min(static_cast<uint32_t>(fileSize), qvMemSize(block));
  if (aeParseWaveHeader(static_cast<const uint8_t*>(block), *size, info) != aeWAVE_OK) {
    dropBlock(outBlock, block);
    QV_FATAL("Error reading %s", name);
  }
  return block;
}
}  // namespace

bool aeRiffHasPadByte(const uint8_t* next, uint32_t bytes) {
  if (!next || bytes == 0 || next[0] == 0) return true;
  if (bytes < 4) return true;
  for (uint32_t i = 0; i < 4; ++i)
    if (next[i] < 0x20 || next[i] > 0x7E) return true;
  return false;
}

int aeRiffNextChunk(const uint8_t* data, uint32_t size, uint32_t* pos, aeRiffChunk* out) {
  if (!data || !pos || !out || *pos > size || size - *pos < 8) return 0;
  const uint8_t* h = data + *pos;
  memcpy(out->id, h, 4);
  out->declaredSize = u32At(h + 4);
  out->offset = *pos + 8;
  uint32_t left = size - out->offset;
  out->truncated = out->declaredSize > left;
  out->size = std::min(out->declaredSize, left);
  const uint64_t end = static_cast<uint64_t>(out->offset) + out->declaredSize;
  const uint64_t next = end + ((out->declaredSize & 1u) && padAt(data, size, end) ? 1 : 0);
  *pos = static_cast<uint32_t>(std::min<uint64_t>(next, size));
  return 1;
}

int aeParseWaveHeader(const uint8_t* data, uint32_t size, aeWaveInfo* out) {
  if (!data || !out || size < 12) return aeWAVE_BAD_FILE;
  *out = {};
  memcpy(out->riff, data, 12);
  if (memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0) return aeWAVE_BAD_FILE;
  uint32_t pos = 12;
  aeRiffChunk fmt;
  if (!findChunk(data, size, &pos, "fmt ", &fmt)) return aeWAVE_BAD_FILE;
  // A format chunk that claims more than the file holds is as broken as a short one.
  if (fmt.truncated || fmt.size < 16) return aeWAVE_BAD_FILE;
  const uint8_t* f = data + fmt.offset;
  aeWaveFormat& w = out->format;
  w.formatTag = u16At(f);
  w.channels = u16At(f + 2);
  w.samplesPerSec = u32At(f + 4);
  w.avgBytesPerSec = u32At(f + 8);
  w.blockAlign = u16At(f + 12);
  w.bitsPerSample = u16At(f + 14);
  // The players divide by these; a file that gives 0 cannot be played.
  if (w.channels == 0 || w.samplesPerSec == 0 || w.avgBytesPerSec == 0 || w.blockAlign == 0) return aeWAVE_BAD_FILE;
  out->afterFormat = pos;
  if (w.formatTag != 1 && fmt.size >= 18) {
    // An extended format: its extra bytes follow the 18 bytes; they must lie inside the file.
    uint64_t after = static_cast<uint64_t>(fmt.offset) + 18 + u16At(f + 16);
    if (after > size) return aeWAVE_BAD_FILE;
    if ((after & 1u) && padAt(data, size, after)) ++after;
    out->afterFormat = static_cast<uint32_t>(std::min<uint64_t>(after, size));
  }
  return aeWAVE_OK;
}

int aeParseWave(const uint8_t* data, uint32_t size, aeWaveInfo* out) {
  int r = aeParseWaveHeader(data, size, out);
  if (r != aeWAVE_OK) return r;
  uint32_t pos = out->afterFormat;
  aeRiffChunk chunk;
  if (!findChunk(data, size, &pos, "data", &chunk)) return aeWAVE_NO_DATA;
  // A data chunk longer than the file is played as far as the file goes.
  out->dataOffset = chunk.offset;
  out->dataSize = chunk.size;
  return aeWAVE_OK;
}

int aeReadWaveHeader(const char* path, void** outBlock, uint32_t* outSize, aeWaveFormat* outFormat, uint8_t* outRiff,
                     uint32_t* outAfterFormat) {
  uint32_t size = 0;
  aeWaveInfo info;
  void* block = loadHeader(path, &size, &info, outBlock);
  if (outBlock) *outBlock = block;
  if (outSize) *outSize = size;
  if (outFormat) *outFormat = info.format;
  if (outRiff) memcpy(outRiff, info.riff, sizeof info.riff);
  if (outAfterFormat) *outAfterFormat = info.afterFormat;
  return 0;
}

int aeLoadWave(const char* path, void** outBlock, uint32_t* outFileSize, uint32_t* outDataSize, void*,
               aeWaveFormat* outFormat, const uint8_t** outData) {
  uint32_t size = 0;
  aeWaveInfo info;
  void* block = loadHeader(path, &size, &info, outBlock);
  const auto* bytes = static_cast<const uint8_t*>(block);
  if (aeParseWave(bytes, size, &info) != aeWAVE_OK) {
    dropBlock(outBlock, block);
    QV_FATAL("Can't find data chunk in %s", path ? path : "");
  }
  if (outBlock) *outBlock = block;
  if (outFileSize) *outFileSize = size;
  if (outDataSize) *outDataSize = info.dataSize;
  if (outFormat) *outFormat = info.format;
  if (outData) *outData = bytes + info.dataOffset;
  return 0;
}
