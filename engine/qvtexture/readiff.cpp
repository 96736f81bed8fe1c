// ILBM: big-endian chunks after "FORM" <size> "ILBM"; the body holds, per picture row, one
// ByteRun1-packed row per plane, each padded to 16 pixels. Every chunk size, run and plane row is
// checked against the bytes the file has, so a damaged file is a fatal report, never a stray read.
#include "engine/qvtexture/readiff.h"

#include <cstring>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"

namespace {

uint32_t be32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
uint32_t be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

bool isHeader(const uint8_t* data, size_t size) {
  return size >= 12 && memcmp(data, "FORM", 4) == 0 && memcmp(data + 8, "ILBM", 4) == 0;
}

struct Chunk {
  const uint8_t* data;
  size_t size;
};

// The first chunk of that id from byte 12; fatal when the file ends first or a size overruns it.
Chunk findChunk(const uint8_t* data, size_t size, const char* id) {
  size_t at = 12;
  while (at + 8 <= size) {
    size_t length = be32(data + at + 4);
    if (length > size - at - 8) QV_FATAL("invalid iff file");
    if (memcmp(data + at, id, 4) == 0) return {data + at + 8, length};
    at += 8 + length + (length & 1);
  }
  QV_FATAL("iff:couldn't find chunk");
}

struct Header {
  uint32_t width, height, planes, rowBytes;
};

Header readHeader(const uint8_t* data, size_t size) {
  Chunk c = findChunk(data, size, "BMHD");
  if (c.size < 20) QV_FATAL("invalid iff file");
  Header h{be16(c.data), be16(c.data + 2), c.data[8], 0};
  h.rowBytes = (h.width + 15) / 16 * 2;
  return h;
}

// One ByteRun1 plane row of n bytes from the body at *at; a run past the row's end is cut at it.
void unpackRow(const Chunk& body, size_t* at, uint8_t* row, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (*at >= body.size) QV_FATAL("invalid iff file");
    auto control = static_cast<int8_t>(body.data[(*at)++]);
    if (control == -128) continue;
    if (control >= 0) {
      size_t count = static_cast<size_t>(control) + 1;
      if (count > body.size - *at) QV_FATAL("invalid iff file");
      size_t take = count < n - done ? count : n - done;
      memcpy(row + done, body.data + *at, take);
      *at += count;
      done += take;
    } else {
      size_t count = static_cast<size_t>(1 - control);
      if (*at >= body.size) QV_FATAL("invalid iff file");
      size_t take = count < n - done ? count : n - done;
      memset(row + done, body.data[(*at)++], take);
      done += take;
    }
  }
}

}  // namespace

bool iffParseSize(const uint8_t* data, size_t size, uint16_t* width, uint16_t* height) {
  if (!isHeader(data, size)) return false;
  Header h = readHeader(data, size);
  *width = static_cast<uint16_t>(h.width);
  *height = static_cast<uint16_t>(h.height);
  return true;
}

int iffParsePalette(const uint8_t* data, size_t size, uint32_t* palette) {
  if (size < 12) QV_FATAL("invalid iff file");
  Chunk c = findChunk(data, size, "CMAP");
  size_t colours = c.size / 3;
  if (colours < 1 || colours > 256) QV_FATAL("iff:too many colours in lbm");
  for (size_t i = 0; i < colours; ++i) {
    const uint8_t* rgb = c.data + i * 3;
    palette[i] = (static_cast<uint32_t>(rgb[0]) << 16) | (rgb[1] << 8) | rgb[2];
  }
  return 1;
}

void iffDecode(const uint8_t* data, size_t size, const char* name, int x, int y, int width, int height, uint8_t* dest) {
  if (!isHeader(data, size)) QV_FATAL("%s has incorrect header", name);
  Header h = readHeader(data, size);
  if (h.planes < 1 || h.planes > 8) QV_FATAL("invalid iff file");
  if (width <= 0 || height <= 0) return;
  memset(dest, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
  Chunk body = findChunk(data, size, "BODY");
  // One picture row of every plane, and its pixels.
  std::vector<uint8_t> planes(static_cast<size_t>(h.rowBytes) * h.planes);
  std::vector<uint8_t> pixels(h.rowBytes * 8u);
  // The part of the rectangle that lies on the picture.
  int64_t left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
  int64_t right = static_cast<int64_t>(x) + width, bottom = static_cast<int64_t>(y) + height;
  if (right > h.width) right = h.width;
  if (bottom > h.height) bottom = h.height;
  if (left >= right || top >= bottom) return;
  size_t at = 0;
  for (int64_t row = 0; row < bottom; ++row) {
    for (uint32_t p = 0; p < h.planes; ++p) unpackRow(body, &at, planes.data() + p * h.rowBytes, h.rowBytes);
    if (row < top) continue;
    for (uint32_t px = 0; px < h.width; ++px) {
      uint8_t value = 0;
      for (uint32_t p = 0; p < h.planes; ++p) {
        if (planes[p * h.rowBytes + px / 8] & (0x80 >> (px & 7))) value |= static_cast<uint8_t>(1u << p);
      }
      pixels[px] = value;
    }
    uint8_t* out = dest + static_cast<size_t>(row - y) * static_cast<size_t>(width) + static_cast<size_t>(left - x);
    memcpy(out, pixels.data() + left, static_cast<size_t>(right - left));
  }
}

namespace {
// The whole file for one call, given back when the call ends.
struct Loaded {
  explicit Loaded(const char* name) : size(qvfsFileSize(name)) {
    if (size > 0) data = static_cast<uint8_t*>(qvfsLoad(name, 0));
  }
  ~Loaded() {
    if (data && !qvfsUnloadAddr(data)) FreeMem(data);
  }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  int size;
  uint8_t* data = nullptr;
};
}  // namespace

bool iffGetSize(const char* name, uint16_t* width, uint16_t* height) {
  Loaded f(name);
  if (!f.data) return false;
  return iffParseSize(f.data, static_cast<size_t>(f.size), width, height);
}

int iffGetPalette(const char* name, uint32_t* palette) {
  Loaded f(name);
  if (!f.data) return 0;
  return iffParsePalette(f.data, static_cast<size_t>(f.size), palette);
}

void iffLoad(const char* name, int x, int y, int width, int height, uint8_t* dest) {
  Loaded f(name);
  if (!f.data) QV_FATAL("Unable to load iff file %s", name);
  iffDecode(f.data, static_cast<size_t>(f.size), name, x, y, width, height, dest);
}
