// Texture sizes, levels and formats.
#include "engine/qvtexture/texsize.h"

#include <bit>

#include "engine/qvcore/qvfatal.h"

namespace {
uint32_t bits(uint32_t mask) { return static_cast<uint32_t>(std::popcount(mask)); }
// Alpha is left out of this test, so a 4-4-4-4 format passes as well as 5-6-5; callers judge alpha
// themselves.
bool colourOk(const TEXPIXFMT& f) { return bits(f.redMask) >= 4 && bits(f.greenMask) >= 4 && bits(f.blueMask) >= 4; }

// Alpha bits of the DXT formats, and whether they are premultiplied; 0 for other codes.
int dxtAlpha(uint32_t fourcc, bool* premultiplied) {
  *premultiplied = fourcc == texFourcc('D', 'X', 'T', '2') || fourcc == texFourcc('D', 'X', 'T', '4');
  if (fourcc == texFourcc('D', 'X', 'T', '1')) return 1;
  if (fourcc == texFourcc('D', 'X', 'T', '2') || fourcc == texFourcc('D', 'X', 'T', '3')) return 4;
  if (fourcc == texFourcc('D', 'X', 'T', '4') || fourcc == texFourcc('D', 'X', 'T', '5')) return 8;
  return 0;
}

int failed() {
  QV_TRACE(1, "Pixel format selection failed.");
  return -1;
}
}  // namespace

void texSurfaceSize(const TEXDEVLIMITS& dev, uint32_t w, uint32_t h, int mipmaps, uint32_t* outW, uint32_t* outH,
                    uint32_t* mipCount) {
  if (dev.pow2) {
    // A side of 0 becomes 1, and 300 becomes 512 before the limits apply.
    w = std::bit_ceil(w ? w : 1u);
    h = std::bit_ceil(h ? h : 1u);
  }
  uint32_t maxW = dev.maxWidth ? dev.maxWidth : 256, maxH = dev.maxHeight ? dev.maxHeight : 256;
  if (w > maxW) w = maxW;
  if (h > maxH) h = maxH;
  // Squaring takes the larger side after limiting: 300 by 100 with powers of two and limits of 256
  // goes through 512 by 128 and 256 by 128 to 256 by 256.
  if (dev.square) w = h = w > h ? w : h;
  *outW = w;
  *outH = h;
  *mipCount = 0;
  if (mipmaps) {
    // For 256 by 64 the smaller side goes 64, 32, 16, 8, 4, which gives 5 levels.
    uint32_t side = w < h ? w : h, count = 1;
    while (side > 4) side >>= 1, ++count;
    *mipCount = count;
  }
}

uint32_t texLodLevel(const TEXDEVLIMITS& dev, uint32_t w, uint32_t h, uint32_t mipCount, uint32_t level) {
  // Shifts of 32 or more are not defined: a level that large leaves nothing of either side.
  bool tooSmall = level >= 32 || (w >> level) < dev.minWidth || (h >> level) < dev.minHeight;
  if (tooSmall) {
    // The wanted level is dropped and counted again from 0 until one side reaches its minimum: 256
    // by 256 with minimums of 1 gives 8. With 7 mip levels the clamp below then returns 6.
    // Minimums of 0 also end the loop, once a side has shifted down to 0.
    level = 0;
    while (dev.minWidth < w && dev.minHeight < h) w >>= 1, h >>= 1, ++level;
  }
  if (level + 1 <= mipCount) return level;
  return mipCount > 0 ? mipCount - 1 : 0;
}

uint32_t texMatchFormat(uint32_t alphaMask, uint32_t premultiplied) {
  if (bits(alphaMask) <= 1) return 1;
  return premultiplied ? 2 : 3;
}

int texChooseFormat(const TEXPIXFMT& image, const TEXPIXFMT* formats, uint32_t count) {
  bool premultiplied = false;
  int alpha = dxtAlpha(image.fourcc, &premultiplied);
  if (alpha) {
    for (uint32_t i = 0; i < count; ++i)
      if (formats[i].fourcc == image.fourcc) return static_cast<int>(i);
    // Premultiplied images fall back only to uncompressed formats without an alpha mask, and fail
    // if the device lists none.
    if (premultiplied) {
      for (uint32_t i = 0; i < count; ++i)
        if (!formats[i].fourcc && !formats[i].alphaMask && colourOk(formats[i])) return static_cast<int>(i);
      return failed();
    }
    // An exact match in alpha bits wins at once; otherwise the format with the most alpha bits
    // does, the earlier one on a tie. For DXT3, a list of 5-6-5 and 8-8-8-8 gives the second, as
    // neither has 4 alpha bits.
    int best = -1;
    for (uint32_t i = 0; i < count; ++i) {
      if (formats[i].fourcc || !colourOk(formats[i])) continue;
      if (bits(formats[i].alphaMask) == static_cast<uint32_t>(alpha)) return static_cast<int>(i);
      if (best < 0 || bits(formats[i].alphaMask) > bits(formats[best].alphaMask)) best = static_cast<int>(i);
    }
    return best >= 0 ? best : failed();
  }
  // Only the number of bits in each mask is compared, so formats that differ just in channel order
  // match.
  for (uint32_t i = 0; i < count; ++i) {
    const TEXPIXFMT& f = formats[i];
    if (!f.fourcc && bits(f.alphaMask) == bits(image.alphaMask) && bits(f.redMask) == bits(image.redMask) &&
        bits(f.greenMask) == bits(image.greenMask) && bits(f.blueMask) == bits(image.blueMask) && f.bpp == image.bpp)
      return static_cast<int>(i);
  }
  // With no equal layout, list order decides: an image with alpha takes the first format having 4
  // or more alpha bits, and one without takes the first having none.
  for (uint32_t i = 0; i < count; ++i) {
    const TEXPIXFMT& f = formats[i];
    if (f.fourcc || !colourOk(f)) continue;
    if (image.alphaMask ? bits(f.alphaMask) >= 4 : f.alphaMask == 0) return static_cast<int>(i);
  }
  return failed();
}

uint32_t texDetailFromMemory(uint64_t bytes) {
  if (bytes >= 16777216u) return 0;
  if (bytes >= 8388608u) return 1;
  return 2;
}

int texFormatListAdd(TEXFORMATLIST* list, const TEXPIXFMT& format) {
  if (list->count >= TEXCAPS_MAXFORMATS) return 0;
  list->formats[list->count++] = format;
  // The call that stores the 100th format already returns 0, so a 0 does not by itself mean the
  // format was dropped.
  return list->count < TEXCAPS_MAXFORMATS;
}
