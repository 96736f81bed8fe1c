// The streamed WAVE driver's file module: a WAVE file read piece by piece through its own I/O
// procedure over the engine's file streams (archives included), with the table of open files.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/qvaudio/aestream.h"
#include "engine/qvcore/qvfatal.h"

namespace {

// One entry per open file; a free entry is null. The main thread opens and closes files, so only
// it touches the table; the workers read through the stream their file's I/O information holds.
std::vector<FSHANDLE> g_table;

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool readExact(aeWaveIOInfo* io, void* out, uint32_t n) {
  return aeWaveIOProc(io, aeWAVEIO_READ, reinterpret_cast<intptr_t>(out), static_cast<intptr_t>(n)) ==
         static_cast<intptr_t>(n);
}
int seekTo(aeWaveIOInfo* io, uint64_t offset) {
  if (offset > 0x7FFFFFFFu) return -1;
  return static_cast<int>(aeWaveIOProc(io, aeWAVEIO_SEEK, static_cast<intptr_t>(offset), 0));
}

// Walks the chunks after the form type for one id inside the RIFF chunk's end; leaves the file at
// the chunk's data. Chunk sizes are cut to the file; an odd chunk's pad byte is stepped over where
// the writer put one.
bool findChunk(aeWaveIOInfo* io, uint32_t riffEnd, const char id[4], uint32_t* offset, uint32_t* size) {
  int pos = seekTo(io, 12);
  while (pos >= 0 && static_cast<uint32_t>(pos) + 8 <= riffEnd) {
    uint8_t head[8];
    if (!readExact(io, head, 8)) return false;
    const uint32_t declared = le32(head + 4);
    const uint32_t start = static_cast<uint32_t>(pos) + 8;
    const uint64_t end = static_cast<uint64_t>(start) + declared;
    if (std::memcmp(head, id, 4) == 0) {
      *offset = start;
      *size = end > riffEnd ? riffEnd - start : declared;
      return true;
    }
    uint64_t next = end;
    if ((declared & 1u) && end < riffEnd) {
      uint8_t after[4] = {};
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(4, riffEnd - end));
      const bool read = seekTo(io, end) == static_cast<int>(end) && readExact(io, after, n);
      if (!read || aeRiffHasPadByte(after, n)) ++next;
    }
    if (next >= riffEnd || next > 0x7FFFFFFFu) return false;
    pos = seekTo(io, next);
  }
  return false;
}

// The bytes of the file, as far as a seek to the end tells.
uint32_t fileLength(aeWaveIOInfo* io) {
  const intptr_t end = aeWaveIOProc(io, aeWAVEIO_SEEK, 0, 2);
  seekTo(io, 0);
  return end > 0 ? static_cast<uint32_t>(end) : 0;
}

uint32_t riffEndOf(aeWaveFile* f) {
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{f->riffSize} + 8, fileLength(&f->io)));
}

}  // namespace

intptr_t aeWaveIOProc(aeWaveIOInfo* io, uint32_t message, intptr_t arg1, intptr_t arg2) {
  if (!io) return -1;
  switch (message) {
    case aeWAVEIO_OPEN: {
      const FSHANDLE h = qvfsStreamOpen(reinterpret_cast<const char*>(arg1), QVFS_READ);
      if (!h) return -1;
      if (g_table.empty()) g_table.assign(16, 0);
      auto free = std::find(g_table.begin(), g_table.end(), FSHANDLE{0});
      if (free == g_table.end()) {
        const size_t n = g_table.size();
        g_table.resize(n * 2, 0);
        free = g_table.begin() + static_cast<std::ptrdiff_t>(n);
      }
      *free = h;
      io->entry = static_cast<int32_t>(free - g_table.begin());
      io->stream = h;
      io->diskOffset = 0;
      return 0;
    }
    case aeWAVEIO_CLOSE:
      if (io->stream) qvfsStreamClose(io->stream);
      if (io->entry >= 0 && static_cast<size_t>(io->entry) < g_table.size() && g_table[static_cast<size_t>(io->entry)] == io->stream)
        g_table[static_cast<size_t>(io->entry)] = 0;
      io->stream = 0;
      io->entry = -1;
      return 0;
    case aeWAVEIO_READ: {
      const int got = io->stream ? qvfsStreamRead(io->stream, reinterpret_cast<void*>(arg1), static_cast<int>(arg2)) : -1;
      io->diskOffset += arg2;
      return got;
    }
    case aeWAVEIO_SEEK: {
      const int pos = io->stream ? qvfsStreamSeek(io->stream, static_cast<int>(arg1), static_cast<int>(arg2)) : -1;
      io->diskOffset = pos;
      return pos;
    }
    default:
      return -1;
  }
}

void aeWaveFreeTable() {
  g_table.clear();
  g_table.shrink_to_fit();
}

int aeWaveOpenFiles() {
  return static_cast<int>(std::count_if(g_table.begin(), g_table.end(), [](FSHANDLE h) { return h != 0; }));
}

int aeWaveOpen(const char* path, aeWaveFile* out) {
  *out = aeWaveFile{};
  aeWaveFile f{};
  if (!path || aeWaveIOProc(&f.io, aeWAVEIO_OPEN, reinterpret_cast<intptr_t>(path), 0) != 0) return aeWAVE_ERR_CANNOTOPEN;
  const uint32_t length = fileLength(&f.io);
  uint8_t riff[12];
  int r = 0;
  uint32_t fmtAt = 0, fmtSize = 0;
  uint8_t fmt[16];
  if (!readExact(&f.io, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    r = aeWAVE_ERR_NOTWAVE;
  } else {
    f.riffSize = le32(riff + 4);
    const uint64_t riffEnd = std::min<uint64_t>(uint64_t{f.riffSize} + 8, length);
    if (!findChunk(&f.io, static_cast<uint32_t>(riffEnd), "fmt ", &fmtAt, &fmtSize) || fmtSize < 16) r = aeWAVE_ERR_NOTWAVE;
    else if (!readExact(&f.io, fmt, 16)) r = aeWAVE_ERR_CANNOTREAD;
  }
  if (r == 0) {
    f.format.formatTag = le16(fmt);
    f.format.channels = le16(fmt + 2);
    f.format.samplesPerSec = le32(fmt + 4);
    f.format.avgBytesPerSec = le32(fmt + 8);
    f.format.blockAlign = le16(fmt + 12);
    f.format.bitsPerSample = le16(fmt + 14);
    // Only what a stream can play: the block alignment must be that of whole 8- or 16-bit samples.
    const aeWaveFormat& w = f.format;
    if (w.formatTag == 1 && (w.channels < 1 || w.channels > 2 || (w.bitsPerSample != 8 && w.bitsPerSample != 16) ||
                             w.blockAlign != w.channels * (w.bitsPerSample / 8) || w.samplesPerSec < 100 ||
                             w.samplesPerSec > 200000))
      r = aeWAVE_ERR_NOTWAVE;
  }
  if (r != 0) {
    aeWaveIOProc(&f.io, aeWAVEIO_CLOSE, 0, 0);
    return r;
  }
  *out = f;
  return 0;
}

int aeWaveFindData(aeWaveFile* f) {
  if (!f || !f->io.stream) return aeWAVE_ERR_CORRUPT;
  uint32_t at = 0, size = 0;
  if (!findChunk(&f->io, riffEndOf(f), "data", &at, &size)) return aeWAVE_ERR_CORRUPT;
  // Whole sample frames only.
  if (f->format.blockAlign) size -= size % f->format.blockAlign;
  f->dataStart = at;
  f->dataSize = size;
  f->dataLeft = size;
  return 0;
}

int aeWaveStartRead(aeWaveFile* f) {
  // The first chunk after the form type.
  if (!f || !f->io.stream || seekTo(&f->io, 12) != 12) {
    QV_TRACE(0, "%s", "Start data read failed");
    return aeWAVE_ERR_CANNOTREAD;
  }
  if (const int r = aeWaveFindData(f)) QV_FATAL("Couldn't seek to data %d", r);
  return 0;
}

int aeWaveRead(aeWaveFile* f, uint32_t bytes, void* destination, uint32_t* read) {
  *read = 0;
  if (!f || !f->io.stream) return aeWAVE_ERR_CORRUPT;
  const uint32_t count = bytes < f->dataLeft ? bytes : f->dataLeft;
  if (count == 0) return 0;
  const intptr_t got = aeWaveIOProc(&f->io, aeWAVEIO_READ, reinterpret_cast<intptr_t>(destination), count);
  if (got <= 0) return aeWAVE_ERR_CORRUPT;
  f->dataLeft -= static_cast<uint32_t>(got);
  *read = static_cast<uint32_t>(got);
  return 0;
}

void aeWaveClose(aeWaveFile* f) {
  if (!f) return;
  if (f->io.stream) aeWaveIOProc(&f->io, aeWAVEIO_CLOSE, 0, 0);
  *f = aeWaveFile{};
}
