// Small file writers the generators share.
#include "tools/sampledata/sdfiles.h"

#include <cstdio>

#include "engine/qvmats/matfile.h"
#include "tools/sampledata/sampledata.h"

namespace {
// Stores the low 16 bits of v, low byte first whatever the host's byte order. It never grows b, so
// at + 1 must already lie inside it.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
// Rebuilds the row stride from the width and bit depth in the header, so it works only on a buffer
// whose header is already filled in, as sdBmpBlank leaves it.
uint32_t strideOf(const std::vector<uint8_t>& b) {
  const uint32_t w = b[18] | b[19] << 8 | b[20] << 16 | static_cast<uint32_t>(b[21]) << 24;
  return (w * (b[28] / 8u) + 3) & ~3u;
}
}  // namespace

std::vector<uint8_t> sdBmpBlank(int width, int height, int bits) {
  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  // Adding 3 and clearing the low two bits rounds up to four bytes: 5 pixels at 24 bits take 15
  // bytes, stored as 16. strideOf must round the same way, or sdBmpRow would point into the wrong
  // row.
  const uint32_t stride = (w * static_cast<uint32_t>(bits / 8) + 3) & ~3u;
  std::vector<uint8_t> b(54 + stride * h, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, 54);
  put32(b, 14, 40);
  put32(b, 18, w);
  put32(b, 22, h);  // positive: bottom row first
  put16(b, 26, 1);
  put16(b, 28, static_cast<uint32_t>(bits));
  put32(b, 34, stride * h);
  return b;
}

// The pointer goes into the vector's own storage, so resizing bmp invalidates it. The row isn't
// checked against the height.
uint8_t* sdBmpRow(std::vector<uint8_t>& bmp, int row) { return bmp.data() + 54 + static_cast<size_t>(row) * strideOf(bmp); }

int sdWriteFlatMaterial(const std::string& path, uint32_t type, const float colour[3]) {
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  d.type = type;
  d.priority = 10;
  for (int i = 0; i < 3; ++i) d.info.diffuse[i] = d.info.ambient[i] = d.info.emissive[i] = colour[i];
  d.info.diffuse[3] = 1.0f;
  d.info.opacity = 1.0f;
  d.info.power = 10.0f;
  d.info.blendFactor = 128;
  const std::vector<uint8_t> bytes = matfileWrite(&d);
  return sdWriteFile(path, bytes.data(), bytes.size());
}

int sdWriteMaterial(const std::string& outDir, const SDMATERIAL& m) {
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  d.type = m.type;
  d.priority = m.priority;
  for (int i = 0; i < 3; ++i) {
    d.info.diffuse[i] = m.diffuse[i];
    d.info.ambient[i] = m.diffuse[i];
    d.info.emissive[i] = (m.type & QVMAT_TYPE_NOLIGHT) ? m.diffuse[i] : 0.0f;
  }
  d.info.diffuse[3] = m.opacity;
  d.info.opacity = m.opacity;
  d.info.power = 10.0f;
  d.info.blendFactor = 128;
  // Mask bit 0 and a count of 1 both describe stages[0]; without a texture, neither is set.
  if (m.texture) {
    d.stageMask = 1;
    d.stageCount = 1;
    MATFILESTAGE& s = d.stages[0];
    s.flags = m.stageFlags;
    const float transform[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) s.transform[i] = transform[i];
    // A name too long for texName is cut short but still ends in a null.
    snprintf(s.texName, sizeof s.texName, "%s", m.texture);
  }
  const std::vector<uint8_t> bytes = matfileWrite(&d);
  return sdWriteFile(outDir + "/" + m.path, bytes.data(), bytes.size());
}
