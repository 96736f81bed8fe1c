// Texture pixel formats: the format table, conversion to and from A8R8G8B8 words, the 4 by 4
// block codec of the DXT formats, and blits between system-memory surfaces.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gfx/plgfx.h"
#include "platform/gfx/plgfx_tex.h"

namespace {
// Packs the first character into the lowest byte, so on a little-endian machine the word's bytes
// lie in memory in reading order. The cast through uint8_t keeps a char with its top bit set from
// sign-extending over the other three bytes.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

constexpr uint32_t A = PLGFX_PF_ALPHAPIXELS, RGB = PLGFX_PF_RGB, FCC = PLGFX_PF_FOURCC;
// Indexed directly by the PLGFX_TEXFMT_* value, so the rows must stay in the order of that enum; a
// format inserted in one place and not the other shifts every later lookup. The columns follow
// PLGFXTEXFORMAT: flags, code, depth, then the red, green, blue and alpha masks.
const PLGFXTEXFORMAT kFormats[PLGFX_TEXFMT_COUNT] = {
    {0, 0, 0, 0, 0, 0, 0},
    {RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0},
    {RGB, 0, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {RGB | A, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {RGB | A, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {RGB, 0, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {RGB, 0, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {RGB | A, 0, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000u},
    {PLGFX_PF_PALETTE8, 0, 8, 0, 0, 0, 0},
    {FCC, fourcc('D', 'X', 'T', '1'), 0, 0, 0, 0, 0},
    {FCC, fourcc('D', 'X', 'T', '2'), 0, 0, 0, 0, 0},
    {FCC, fourcc('D', 'X', 'T', '3'), 0, 0, 0, 0, 0},
    {FCC, fourcc('D', 'X', 'T', '4'), 0, 0, 0, 0, 0},
    {FCC, fourcc('D', 'X', 'T', '5'), 0, 0, 0, 0, 0},
};

// The bounds check for indexing kFormats; PLGFX_TEXFMT_NONE counts as invalid although it has a
// row in the table.
bool validFormat(int f) { return f > PLGFX_TEXFMT_NONE && f < PLGFX_TEXFMT_COUNT; }

// Indexes the table unchecked, so the format must have passed validFormat. Block formats have a
// depth of 0 and give 0 here; their sizes come from blockBytes.
int bytesPerPixel(int f) { return kFormats[f].bpp / 8; }

// Answers 16 for everything but DXT1, so it means something for block formats alone.
int blockBytes(int f) { return f == PLGFX_TEXFMT_DXT1 ? 8 : 16; }

// The width of a channel mask of the format table, whose bits are one run: the ones that trail it
// once shifted down (counting set bits takes a library call on the baseline instruction set, and
// this runs for every pixel a blit converts).
int maskBits(uint32_t mask, int shift) { return __builtin_ctz(~(mask >> shift)); }

// One channel of a masked pixel widened to 8 bits by repeating its top bits; `none` without a mask.
uint32_t widen(uint32_t v, uint32_t mask, uint32_t none) {
  // Without this test a zero mask would reach __builtin_ctz, whose result for 0 is undefined.
  if (!mask) return none;
  int shift = __builtin_ctz(mask);
  int bits = maskBits(mask, shift);
  uint32_t c = (v & mask) >> shift;
  if (bits >= 8) return c >> (bits - 8);
  uint32_t out = c << (8 - bits);
  // Copies of the channel fill the bits below it until 8 are covered. The 5-bit value 22 becomes
  // 176, then 176 >> 5 adds 5 and gives 181; a full channel gives 255 and a 1-bit alpha gives 0 or
  // 255.
  for (int have = bits; have < 8; have += bits) out |= c << (8 - bits) >> have;
  return out & 255u;
}

// An 8-bit channel narrowed into a mask by dropping its low bits.
uint32_t narrow(uint32_t c, uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  int bits = maskBits(mask, shift);
  // Undoes widen exactly, because the widened byte starts with the channel's own bits: 181 >> 3 is
  // 22 again for a 5-bit channel. A pixel converted to A8R8G8B8 and back to its own format
  // therefore keeps its channel bits.
  return ((bits >= 8 ? c << (bits - 8) : c >> (8 - bits)) << shift) & mask;
}

// Assembles the pixel byte by byte, lowest first, so 3-byte pixels and unaligned rows need no
// special case and no byte past the pixel is read.
uint32_t readPixel(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// The counterpart of readPixel; it stores exactly `bytes` bytes, so the neighbour of a 24-bit
// pixel stays untouched.
void writePixel(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The alpha flag decides whether alpha is read at all; a format without it comes out opaque
// whatever its spare bits hold.
uint32_t argbFromMasked(const PLGFXTEXFORMAT& f, uint32_t v) {
  uint32_t a = (f.flags & PLGFX_PF_ALPHAPIXELS) ? widen(v, f.alphaMask, 255) : 255;
  return a << 24 | widen(v, f.redMask, 0) << 16 | widen(v, f.greenMask, 0) << 8 | widen(v, f.blueMask, 0);
}

// Bits that belong to no channel are written as 0, such as the top byte of X8R8G8B8.
uint32_t maskedFromArgb(const PLGFXTEXFORMAT& f, uint32_t c) {
  uint32_t v = narrow((c >> 16) & 255u, f.redMask) | narrow((c >> 8) & 255u, f.greenMask) | narrow(c & 255u, f.blueMask);
  if (f.flags & PLGFX_PF_ALPHAPIXELS) v |= narrow(c >> 24, f.alphaMask);
  return v;
}

// --- The block codec ---

uint32_t expand565(uint16_t c) {
  uint32_t r = (c >> 11) & 31u, g = (c >> 5) & 63u, b = c & 31u;
  // The top bits of each channel are repeated below it, so 31 gives 248 | 7 = 255 and 16 gives 128
  // | 4 = 132, reaching both ends of the 8-bit range.
  return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// Unlike narrow, which drops low bits, this rounds, to keep the end points of a fitted block close
// to their source: a red of 5 gives (155 + 127) / 255 = 1, where dropping bits would give 0.
uint16_t pack565(uint32_t c) {
  uint32_t r = (c >> 16) & 255u, g = (c >> 8) & 255u, b = c & 255u;
  // Rounded to the nearest representable level.
  r = (r * 31 + 127) / 255, g = (g * 63 + 127) / 255, b = (b * 31 + 127) / 255;
  return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

// Mixes one channel in place at bit `sh`. The division truncates: 255 and 0 weighted 2 and 1 over
// 3 give 170. The weights must add up to div, or the result could spill into the next channel.
uint32_t mixChannel(uint32_t a, uint32_t b, int wa, int wb, int div, int sh) {
  uint32_t ca = (a >> sh) & 255u, cb = (b >> sh) & 255u;
  return ((ca * static_cast<uint32_t>(wa) + cb * static_cast<uint32_t>(wb)) / static_cast<uint32_t>(div)) << sh;
}

uint32_t mixRgb(uint32_t a, uint32_t b, int wa, int wb, int div) {
  return mixChannel(a, b, wa, wb, div, 16) | mixChannel(a, b, wa, wb, div, 8) | mixChannel(a, b, wa, wb, div, 0);
}

// The four colours of a colour block (RGB, alpha in the top byte); threeColour allows DXT1's
// mode with a transparent fourth entry.
void colourPalette(const uint8_t* b, bool threeColour, uint32_t* pal) {
  uint16_t c0 = static_cast<uint16_t>(b[0] | b[1] << 8), c1 = static_cast<uint16_t>(b[2] | b[3] << 8);
  uint32_t e0 = expand565(c0), e1 = expand565(c1);
  pal[0] = e0 | 0xFF000000u;
  pal[1] = e1 | 0xFF000000u;
  // The order of the two packed 16-bit end points is the mode switch, and no other bit records it.
  // They are compared as stored words, not by brightness, so an encoder has to order them to get
  // the mode it wants.
  if (c0 > c1 || !threeColour) {
    pal[2] = mixRgb(e0, e1, 2, 1, 3) | 0xFF000000u;
    pal[3] = mixRgb(e0, e1, 1, 2, 3) | 0xFF000000u;
  } else {
    pal[2] = mixRgb(e0, e1, 1, 1, 2) | 0xFF000000u;
    pal[3] = 0;  // transparent black
  }
}

// Builds the eight alphas that the 3-bit indices select, with the mode again chosen by the order
// of the end points. With 200 and 60, entry 2 is (6 * 200 + 60) / 7 = 180 and six values lie
// between the ends. With 50 and 100, entry 2 is (4 * 50 + 100) / 5 = 60, four values lie between,
// and the last two entries are fixed at 0 and 255.
void alphaPalette(uint8_t a0, uint8_t a1, uint32_t* pal) {
  pal[0] = a0;
  pal[1] = a1;
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) pal[1 + i] = (static_cast<uint32_t>(7 - i) * a0 + static_cast<uint32_t>(i) * a1) / 7;
  } else {
    for (int i = 1; i < 5; ++i) pal[1 + i] = (static_cast<uint32_t>(5 - i) * a0 + static_cast<uint32_t>(i) * a1) / 5;
    pal[6] = 0;
    pal[7] = 255;
  }
}

// Squared distance over red, green and blue; the top byte is ignored, so callers that care about
// alpha must handle it themselves. The largest result is 3 * 255 * 255 = 195075, well below the 1
// << 30 that the searches start from.
int colourDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int sh = 0; sh < 24; sh += 8) {
    int x = static_cast<int>((a >> sh) & 255u) - static_cast<int>((b >> sh) & 255u);
    d += x * x;
  }
  return d;
}

// Fits a colour block to 16 pixels: the end points are the two colours farthest apart among the
// pixels that count (in DXT1, the pixels whose alpha is below 128 take the transparent entry).
void encodeColourBlock(const uint32_t* px, bool dxt1, uint8_t* out) {
  const bool transparent = dxt1;
  bool anyTransparent = false;
  uint32_t lo = 0, hi = 0;
  int farthest = -1;
  // A block of one colour (glyph pages are white throughout, their ink in the alpha) needs no
  // search: its first counted pixel is both end points, as the search would find.
  int first = -1;
  bool oneColour = true;
  for (int i = 0; i < 16; ++i) {
    if (transparent && (px[i] >> 24) < 128) {
      anyTransparent = true;
      continue;
    }
    if (first < 0) first = i;
    else if (((px[i] ^ px[first]) & 0xFFFFFFu) != 0) oneColour = false;
  }
  // When no pixel counts, as in a fully transparent DXT1 block, both end points stay 0 and the
  // search below is skipped too, since oneColour is still true.
  if (first >= 0 && oneColour) hi = lo = px[first] & 0xFFFFFFu;
  // Compares every pair of counted pixels, at most 136 with each pixel paired with itself. The
  // strict comparison keeps the first of equally distant pairs, so the result is the same on each
  // run.
  for (int i = 0; i < 16 && !oneColour; ++i) {
    if (transparent && (px[i] >> 24) < 128) continue;
    for (int j = i; j < 16; ++j) {
      if (transparent && (px[j] >> 24) < 128) continue;
      int d = colourDistance(px[i], px[j]);
      if (d > farthest) farthest = d, hi = px[i] & 0xFFFFFFu, lo = px[j] & 0xFFFFFFu;
    }
  }
  uint16_t c0 = pack565(hi), c1 = pack565(lo);
  // Four-colour blocks need c0 > c1, three-colour blocks c0 <= c1.
  if (anyTransparent) {
    // Swapping the end points loses nothing, because the indices are chosen afterwards from the
    // palette in its final order.
    if (c0 > c1) std::swap(c0, c1);
  } else if (c0 < c1) {
    std::swap(c0, c1);
  }
  out[0] = static_cast<uint8_t>(c0), out[1] = static_cast<uint8_t>(c0 >> 8);
  out[2] = static_cast<uint8_t>(c1), out[3] = static_cast<uint8_t>(c1 >> 8);
  uint32_t pal[4];
  // The palette is read back from the bytes just written, so the indices are matched against the
  // colours a decoder will see, including the loss from packing to 5, 6 and 5 bits.
  colourPalette(out, dxt1, pal);
  // A DXT1 block whose end points are equal is read in three-colour mode.
  int entries = (!dxt1 || c0 > c1) ? 4 : 3;
  uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t index = 0;
    // anyTransparent is set for DXT1 alone, so in the other formats a pixel of low alpha still
    // gets its nearest colour, its alpha being stored in the other half of the block.
    if (anyTransparent && (px[i] >> 24) < 128) {
      index = 3;
    } else {
      int best = 1 << 30;
      for (int e = 0; e < entries; ++e) {
        int d = colourDistance(px[i], pal[e]);
        if (d < best) best = d, index = static_cast<uint32_t>(e);
      }
    }
    bits |= index << (2 * i);
  }
  // Two bits per pixel with the first pixel lowest, so each byte holds one row of four pixels, as
  // plgfxDxtDecodeBlock reads them.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

void encodeAlphaBlock(const uint32_t* px, uint8_t* out) {
  // The start values are the reverse of the range, so the first pixel replaces both; a0 ends as
  // the block's largest alpha and a1 as its smallest.
  uint8_t a0 = 0, a1 = 255;
  for (int i = 0; i < 16; ++i) {
    uint8_t a = static_cast<uint8_t>(px[i] >> 24);
    a0 = std::max(a0, a);
    a1 = std::min(a1, a);
  }
  // Eight-entry blocks need a0 > a1; a block of one alpha is written in the other mode.
  out[0] = a0;
  // With a single alpha in the block, entry 0 equals it exactly and the search below stops
  // improving there, so every index is 0.
  out[1] = a1;
  uint32_t pal[8];
  alphaPalette(a0, a1, pal);
  // Sixteen 3-bit indices take 48 bits and cross byte borders, hence the 64-bit accumulator that
  // is then written as six bytes.
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t a = px[i] >> 24;
    uint64_t index = 0;
    int best = 1 << 30;
    for (int e = 0; e < 8; ++e) {
      int d = std::abs(static_cast<int>(pal[e]) - static_cast<int>(a));
      if (d < best) best = d, index = static_cast<uint64_t>(e);
    }
    bits |= index << (3 * i);
  }
  for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Writes 8 bytes for DXT1 and 16 for the others, with the alpha half first. DXT2 shares its layout
// with DXT3, and DXT4 with DXT5; the colours are stored as given, so premultiplying is left to the
// caller.
void encodeBlock(int format, const uint32_t* px, uint8_t* out) {
  if (format == PLGFX_TEXFMT_DXT1) {
    encodeColourBlock(px, true, out);
    return;
  }
  if (format == PLGFX_TEXFMT_DXT2 || format == PLGFX_TEXFMT_DXT3) {
    uint64_t bits = 0;
    // Rounds alpha to 4 bits: 128 gives (1920 + 127) / 255 = 8, which decodes as 8 * 17 = 136.
    for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(((px[i] >> 24) * 15 + 127) / 255) << (4 * i);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
  } else {
    encodeAlphaBlock(px, out);
  }
  encodeColourBlock(px, false, out + 8);
}
}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed.
const PLGFXTEXFORMAT* plgfxTexFormatInfo(int format) { return validFormat(format) ? &kFormats[format] : nullptr; }

int plgfxTexFormatFind(const PLGFXTEXFORMAT& f) {
  for (int i = 1; i < PLGFX_TEXFMT_COUNT; ++i) {
    const PLGFXTEXFORMAT& k = kFormats[i];
    // A block description is matched by its code alone; its depth and masks are not looked at.
    if (f.flags & PLGFX_PF_FOURCC) {
      if ((k.flags & PLGFX_PF_FOURCC) && k.fourCC == f.fourCC) return i;
      continue;
    }
    if (k.flags & PLGFX_PF_FOURCC) continue;
    if ((f.flags & PLGFX_PF_PALETTE8) != (k.flags & PLGFX_PF_PALETTE8)) continue;
    // Clearing the mask when the flag is absent is what separates X1R5G5B5 from A1R5G5B5, and
    // X8R8G8B8 from A8R8G8B8, whose colour masks and depths are equal.
    uint32_t alpha = (f.flags & PLGFX_PF_ALPHAPIXELS) ? f.alphaMask : 0;
    if (f.bpp == k.bpp && f.redMask == k.redMask && f.greenMask == k.greenMask && f.blueMask == k.blueMask &&
        alpha == k.alphaMask)
      return i;
  }
  return PLGFX_TEXFMT_NONE;
}

// Relies on the DXT values being consecutive in the enum, with no other format between them.
int plgfxTexFormatIsBlock(int format) { return format >= PLGFX_TEXFMT_DXT1 && format <= PLGFX_TEXFMT_DXT5; }

size_t plgfxTexLevelPitch(int format, int width) {
  if (!validFormat(format) || width < 1) return 0;
  // A partly filled block still takes its full size: a DXT1 level 5 pixels wide has 2 blocks per
  // row, 16 bytes. Rows of the other formats are packed without padding, so 3 pixels of R8G8B8
  // take 9 bytes.
  if (plgfxTexFormatIsBlock(format)) return static_cast<size_t>((width + 3) / 4) * static_cast<size_t>(blockBytes(format));
  return static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel(format));
}

size_t plgfxTexLevelBytes(int format, int width, int height) {
  if (height < 1) return 0;
  size_t rows = plgfxTexFormatIsBlock(format) ? static_cast<size_t>((height + 3) / 4) : static_cast<size_t>(height);
  // An invalid format or width makes the pitch 0, and with it the product.
  return plgfxTexLevelPitch(format, width) * rows;
}

int plgfxTexMipSize(int side, int level) {
  if (level < 0) level = 0;
  // Shifting an int by 32 or more is undefined; 30 already brings any side down to the minimum of
  // 1, save for the largest values, which reach 1 at this level too.
  if (level > 30) level = 30;
  return std::max(side >> level, 1);
}

// Halves both sides together, holding the shorter one at 1: 8 by 2 goes to 4 by 1, 2 by 1 and 1 by
// 1, which makes 4 levels.
int plgfxTexFullChain(int width, int height) {
  int n = 1;
  while (width > 1 || height > 1) {
    width = std::max(width / 2, 1);
    height = std::max(height / 2, 1);
    ++n;
  }
  return n;
}

// Reads 8 bytes for DXT1 and 16 otherwise. The format is not checked: any value that is not DXT1,
// DXT2 or DXT3 is decoded with interpolated alpha.
void plgfxDxtDecodeBlock(int format, const uint8_t* b, uint32_t* out) {
  uint32_t pal[4];
  if (format == PLGFX_TEXFMT_DXT1) {
    colourPalette(b, true, pal);
    for (int i = 0; i < 16; ++i) out[i] = pal[(b[4 + i / 4] >> (2 * (i % 4))) & 3u];
    return;
  }
  // The colour half of the alpha formats is always read in four-colour mode.
  colourPalette(b + 8, false, pal);
  // colourPalette returns opaque entries, so the top byte is cleared here to let the alpha steps
  // below OR their value in.
  for (int i = 0; i < 16; ++i) out[i] = pal[(b[12 + i / 4] >> (2 * (i % 4))) & 3u] & 0xFFFFFFu;
  if (format == PLGFX_TEXFMT_DXT2 || format == PLGFX_TEXFMT_DXT3) {
    for (int i = 0; i < 16; ++i) {
      uint32_t a = (b[i / 2] >> (4 * (i % 2))) & 15u;
      // Multiplying by 17 repeats the 4 bits in both halves of the byte, so 15 becomes 255 and 0
      // stays 0.
      out[i] |= (a * 17u) << 24;
    }
    return;
  }
  uint32_t apal[8];
  alphaPalette(b[0], b[1], apal);
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(b[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i] |= apal[(bits >> (3 * i)) & 7u] << 24;
}

// dst must have room for width * height words, packed without gaps whatever srcPitch is. For block
// formats srcPitch is the distance between rows of blocks, not rows of pixels. A width or height
// of 0 succeeds and writes nothing.
int32_t plgfxTexDecode(int format, const void* src, size_t srcPitch, int width, int height, const uint32_t* palette,
                       uint32_t* dst) {
  if (!validFormat(format) || !src || !dst || width < 0 || height < 0) return PLGFX_ERR_INVALIDPARAMS;
  const auto* s = static_cast<const uint8_t*>(src);
  const size_t w = static_cast<size_t>(width);
  if (plgfxTexFormatIsBlock(format)) {
    uint32_t px[16];
    for (int by = 0; by < height; by += 4) {
      const uint8_t* row = s + static_cast<size_t>(by / 4) * srcPitch;
      for (int bx = 0; bx < width; bx += 4) {
        plgfxDxtDecodeBlock(format, row + static_cast<size_t>(bx / 4) * static_cast<size_t>(blockBytes(format)), px);
        // Clips the last blocks to the image: at a width of 6 the second block gives its columns 4
        // and 5, and its other two are dropped. Without this they would land at the start of the
        // next row.
        for (int y = 0; y < 4 && by + y < height; ++y) {
          for (int x = 0; x < 4 && bx + x < width; ++x) dst[static_cast<size_t>(by + y) * w + static_cast<size_t>(bx + x)] = px[y * 4 + x];
        }
      }
    }
    return PLGFX_OK;
  }
  const PLGFXTEXFORMAT& f = kFormats[format];
  int bytes = bytesPerPixel(format);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = s + static_cast<size_t>(y) * srcPitch;
    uint32_t* out = dst + static_cast<size_t>(y) * w;
    for (int x = 0; x < width; ++x) {
      uint32_t v = readPixel(row + x * bytes, bytes);
      if (format == PLGFX_TEXFMT_P8) out[x] = palette ? palette[v & 255u] : 0xFF000000u;
      else out[x] = argbFromMasked(f, v);
    }
  }
  return PLGFX_OK;
}

int32_t plgfxTexEncode(int format, const uint32_t* src, int width, int height, const uint32_t* palette, void* dst,
                       size_t dstPitch) {
  if (!validFormat(format) || !src || !dst || width < 0 || height < 0) return PLGFX_ERR_INVALIDPARAMS;
  auto* d = static_cast<uint8_t*>(dst);
  const size_t w = static_cast<size_t>(width);
  if (plgfxTexFormatIsBlock(format)) {
    uint32_t px[16];
    for (int by = 0; by < height; by += 4) {
      uint8_t* row = d + static_cast<size_t>(by / 4) * dstPitch;
      for (int bx = 0; bx < width; bx += 4) {
        // Pixels past the edge repeat the last row and column, so they do not pull the fit.
        for (int y = 0; y < 4; ++y) {
          for (int x = 0; x < 4; ++x) {
            // With a width of 6, the second block takes source columns 4, 5, 5, 5.
            size_t sy = static_cast<size_t>(std::min(by + y, height - 1)), sx = static_cast<size_t>(std::min(bx + x, width - 1));
            px[y * 4 + x] = src[sy * w + sx];
          }
        }
        encodeBlock(format, px, row + static_cast<size_t>(bx / 4) * static_cast<size_t>(blockBytes(format)));
      }
    }
    return PLGFX_OK;
  }
  const PLGFXTEXFORMAT& f = kFormats[format];
  int bytes = bytesPerPixel(format);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = d + static_cast<size_t>(y) * dstPitch;
    const uint32_t* in = src + static_cast<size_t>(y) * w;
    for (int x = 0; x < width; ++x) {
      uint32_t v;
      if (format == PLGFX_TEXFMT_P8) {
        // The search adds the squared alpha difference to the colour distance, so entries of equal
        // colour but different alpha are told apart. The lowest index wins a tie, and without a
        // palette every pixel becomes index 0.
        v = 0;
        int best = 1 << 30;
        for (uint32_t e = 0; palette && e < 256; ++e) {
          int a = static_cast<int>(palette[e] >> 24) - static_cast<int>(in[x] >> 24);
          int dd = colourDistance(palette[e], in[x]) + a * a;
          if (dd < best) best = dd, v = e;
        }
      } else {
        v = maskedFromArgb(f, in[x]);
      }
      writePixel(row + x * bytes, bytes, v);
    }
  }
  return PLGFX_OK;
}

namespace {
// The sums are made in 64 bits so that a large offset plus a large size cannot wrap round and
// pass. Empty rectangles are accepted, even right at the far edge.
bool rectInside(const PLGFXRECT& r, const PLGFXSURFACE& s) {
  return r.x >= 0 && r.y >= 0 && r.w >= 0 && r.h >= 0 && static_cast<int64_t>(r.x) + r.w <= s.width &&
         static_cast<int64_t>(r.y) + r.h <= s.height;
}

// Stricter than the conversion functions: a P8 surface must bring its palette, and the pitch must
// cover a full row of pixels or blocks. The blit relies on this for its unchecked pointer
// arithmetic.
bool surfaceValid(const PLGFXSURFACE* s) {
  if (!s || !s->pixels || !validFormat(s->format) || s->width < 1 || s->height < 1) return false;
  if (s->format == PLGFX_TEXFMT_P8 && !s->palette) return false;
  return s->pitch >= plgfxTexLevelPitch(s->format, s->width);
}

// A pixel of a format without blocks as an A8R8G8B8 word, as plgfxTexDecode gives it.
uint32_t argbOfPixel(int format, uint32_t raw, const uint32_t* palette) {
  if (format == PLGFX_TEXFMT_P8) return palette ? palette[raw & 255u] : 0xFF000000u;
  return argbFromMasked(kFormats[format], raw);
}

// The raw value of a source pixel that the colour key compares: the format's channel bits.
uint32_t keyValue(const PLGFXSURFACE& s, int x, int y) {
  const auto* row = static_cast<const uint8_t*>(s.pixels) + static_cast<size_t>(y) * s.pitch;
  int bytes = bytesPerPixel(s.format);
  uint32_t v = readPixel(row + x * bytes, bytes);
  if (s.format == PLGFX_TEXFMT_P8) return v;
  const PLGFXTEXFORMAT& f = kFormats[s.format];
  // Bits outside the channels are dropped before the comparison, so an X8R8G8B8 pixel 0x12FF00FF
  // matches the key 0x00FF00FF. The key itself is not masked: one with such bits set matches
  // nothing.
  return v & (f.redMask | f.greenMask | f.blueMask | ((f.flags & PLGFX_PF_ALPHAPIXELS) ? f.alphaMask : 0));
}
}  // namespace

int32_t plgfxBltMemory(const PLGFXSURFACE* dst, const PLGFXRECT* dstRect, const PLGFXSURFACE* src,
                       const PLGFXRECT* srcRect, uint32_t flags, uint32_t colourKey) {
  if (!surfaceValid(dst) || !surfaceValid(src)) return PLGFX_ERR_INVALIDPARAMS;
  PLGFXRECT dr = dstRect ? *dstRect : PLGFXRECT{0, 0, dst->width, dst->height};
  PLGFXRECT sr = srcRect ? *srcRect : PLGFXRECT{0, 0, src->width, src->height};
  if (!rectInside(dr, *dst) || !rectInside(sr, *src)) return PLGFX_ERR_INVALIDPARAMS;
  if (dr.w == 0 || dr.h == 0 || sr.w == 0 || sr.h == 0) return PLGFX_OK;

  // Block formats are handled through A8R8G8B8 copies of the rows and columns that are touched.
  const bool srcBlock = plgfxTexFormatIsBlock(src->format) != 0, dstBlock = plgfxTexFormatIsBlock(dst->format) != 0;
  std::vector<uint32_t> srcWords;
  if (srcBlock) {
    // The whole source surface is decoded, not just the rectangle, so the loop can index the words
    // by surface coordinates.
    srcWords.resize(static_cast<size_t>(src->width) * static_cast<size_t>(src->height));
    plgfxTexDecode(src->format, src->pixels, src->pitch, src->width, src->height, nullptr, srcWords.data());
  }
  // The destination's block-aligned area around the rectangle, decoded.
  int bx0 = dr.x & ~3, by0 = dr.y & ~3;
  // A rectangle at x 5 with a width of 2 gives the area from 4 to 8. On a surface 6 wide the area
  // may also end at 8, beyond the edge, because the last block stores those columns all the same.
  int bx1 = std::min((dr.x + dr.w + 3) & ~3, (dst->width + 3) & ~3), by1 = std::min((dr.y + dr.h + 3) & ~3, (dst->height + 3) & ~3);
  int aw = bx1 - bx0, ah = by1 - by0;
  std::vector<uint32_t> dstWords;
  uint8_t* blockOrigin = nullptr;
  if (dstBlock) {
    dstWords.resize(static_cast<size_t>(aw) * static_cast<size_t>(ah));
    blockOrigin = static_cast<uint8_t*>(dst->pixels) + static_cast<size_t>(by0 / 4) * dst->pitch +
                  static_cast<size_t>(bx0 / 4) * static_cast<size_t>(blockBytes(dst->format));
    // Decoded first so that pixels outside the rectangle, and those skipped by the colour key,
    // have their present colours when the touched blocks are compressed again.
    plgfxTexDecode(dst->format, blockOrigin, dst->pitch, aw, ah, nullptr, dstWords.data());
  }

  const PLGFXTEXFORMAT& df = kFormats[dst->format];
  const int dbytes = dstBlock ? 4 : bytesPerPixel(dst->format);
  const int sbytes = srcBlock ? 4 : bytesPerPixel(src->format);
  // Equal formats copy the raw value, unused bits included. Between two P8 surfaces this means the
  // indices are copied as they are, without comparing the palettes.
  const bool sameFormat = !srcBlock && !dstBlock && src->format == dst->format;
  for (int y = 0; y < dr.h; ++y) {
    // The nearest source row of the destination row's centre.
    int sy = static_cast<int>((static_cast<int64_t>(2 * y + 1) * sr.h) / (2 * static_cast<int64_t>(dr.h)));
    if (flags & PLGFX_BLT_MIRRORUPDOWN) sy = sr.h - 1 - sy;
    sy += sr.y;
    for (int x = 0; x < dr.w; ++x) {
      // Stretching 2 columns to 4 reads 0, 0, 1, 1; shrinking 4 to 2 reads 1 and 3. The result
      // stays below sr.w, since 2 * x + 1 is less than 2 * dr.w.
      int sx = static_cast<int>((static_cast<int64_t>(2 * x + 1) * sr.w) / (2 * static_cast<int64_t>(dr.w)));
      // Mirrored inside the rectangle before its offset is added; the other order would reflect
      // about the surface's origin and could leave the rectangle.
      if (flags & PLGFX_BLT_MIRRORLEFTRIGHT) sx = sr.w - 1 - sx;
      sx += sr.x;
      uint32_t raw, argb;
      if (srcBlock) {
        argb = srcWords[static_cast<size_t>(sy) * static_cast<size_t>(src->width) + static_cast<size_t>(sx)];
        raw = argb;
      } else {
        raw = readPixel(static_cast<const uint8_t*>(src->pixels) + static_cast<size_t>(sy) * src->pitch +
                            static_cast<size_t>(sx) * static_cast<size_t>(sbytes),
                        sbytes);
        argb = 0;
      }
      // Tested on the source value before any conversion, as narrowing could make different
      // colours equal. For a block source the full word is compared, alpha included. A skipped
      // pixel leaves the destination as it was.
      if ((flags & PLGFX_BLT_KEYSRC) && (srcBlock ? raw : keyValue(*src, sx, sy)) == colourKey) continue;
      int tx = dr.x + x, ty = dr.y + y;
      if (dstBlock) {
        if (!srcBlock) argb = argbOfPixel(src->format, raw, src->palette);
        dstWords[static_cast<size_t>(ty - by0) * static_cast<size_t>(aw) + static_cast<size_t>(tx - bx0)] = argb;
        continue;
      }
      uint8_t* out = static_cast<uint8_t*>(dst->pixels) + static_cast<size_t>(ty) * dst->pitch +
                     static_cast<size_t>(tx) * static_cast<size_t>(dbytes);
      uint32_t v;
      if (sameFormat) {
        v = raw;
      } else {
        if (!srcBlock) argb = argbOfPixel(src->format, raw, src->palette);
        if (dst->format == PLGFX_TEXFMT_P8) {
          // Runs the nearest-colour search over the palette for this one pixel; the pitch is
          // irrelevant with a single row.
          plgfxTexEncode(PLGFX_TEXFMT_P8, &argb, 1, 1, dst->palette, out, 1);
          continue;
        }
        v = maskedFromArgb(df, argb);
      }
      writePixel(out, dbytes, v);
    }
  }
  // Compression waits until all pixels are placed, so each touched block is fitted once, to its
  // final content. The area starts on a block border and has whole blocks, so no edge pixels are
  // repeated here.
  if (dstBlock) plgfxTexEncode(dst->format, dstWords.data(), aw, ah, nullptr, blockOrigin, dst->pitch);
  return PLGFX_OK;
}
