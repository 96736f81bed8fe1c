// DDS heads: the sizes the head states are not trusted; every level's size follows from the format
// and the dimensions, and the levels must fit the bytes the file has.
#include "engine/qvtexture/texdds.h"

#include <algorithm>
#include <cstring>

namespace {
// The top byte is cast before its shift because a value of 128 or more would otherwise move into
// the sign bit of an int.
uint32_t u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 8) | (static_cast<uint32_t>(c) << 16) |
         (static_cast<uint32_t>(d) << 24);
}
constexpr size_t kHead = 128;
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kPixelFourcc = 0x4;
}  // namespace

size_t texddsLevelSize(uint32_t format, uint32_t width, uint32_t height) {
  // A partly covered block still takes its full bytes, so sides round up: a width of 5 gives 2
  // blocks, and a 1 by 1 DXT1 level still takes 8 bytes.
  size_t bw = width < 4 ? 1 : (width + 3) / 4;
  size_t bh = height < 4 ? 1 : (height + 3) / 4;
  return bw * bh * (format == TEXDDS_DXT1 ? 8 : 16);
}

int texddsParse(const uint8_t* data, size_t size, TEXDDSINFO* out) {
  if (size < kHead || u32(data) != fourcc('D', 'D', 'S', ' ')) return 0;
  if (u32(data + 4) != 124 || u32(data + 76) != 32) return 0;
  if (!(u32(data + 80) & kPixelFourcc)) return 0;
  uint32_t format = 0;
  switch (u32(data + 84)) {
    case fourcc('D', 'X', 'T', '1'): format = TEXDDS_DXT1; break;
    case fourcc('D', 'X', 'T', '2'): format = TEXDDS_DXT2; break;
    case fourcc('D', 'X', 'T', '3'): format = TEXDDS_DXT3; break;
    case fourcc('D', 'X', 'T', '4'): format = TEXDDS_DXT4; break;
    case fourcc('D', 'X', 'T', '5'): format = TEXDDS_DXT5; break;
    default: return 0;
  }
  uint32_t height = u32(data + 12), width = u32(data + 16);
  if (width == 0 || height == 0 || width > 65536 || height > 65536) return 0;
  uint32_t fileLevels = (u32(data + 8) & kFlagMipCount) ? u32(data + 28) : 1;
  if (fileLevels == 0) fileLevels = 1;
  // The full chain down to 1 by 1 counts the halvings of the longer side plus one: 256 by 64 gives
  // 9, and a head naming more levels is refused.
  uint32_t longest = width > height ? width : height, chain = 1;
  while (longest > 1) longest >>= 1, ++chain;
  if (fileLevels > chain) return 0;
  // Sides end at 65536, whose chain is 17, so at most 15 levels are used and the 16 entries of
  // offset and size suffice.
  uint32_t levels = fileLevels >= 3 ? fileLevels - 2 : 1;
  size_t at = kHead;
  uint32_t w = width, h = height;
  for (uint32_t i = 0; i < levels; ++i) {
    size_t bytes = texddsLevelSize(format, w, h);
    // The subtraction cannot wrap: at starts at kHead, which size is known to reach, and grows
    // only by bytes that passed this test. A failure at a later level leaves earlier entries
    // written, so *out counts only after a return of 1.
    if (bytes > size - at) return 0;
    out->offset[i] = at;
    out->size[i] = bytes;
    at += bytes;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  out->width = width;
  out->height = height;
  out->format = format;
  out->fileLevels = fileLevels;
  out->levels = levels;
  return 1;
}

namespace {
// Reverses the first `rows` rows of a 4 by 4 block (the rest stay where they are).
void flipColour(uint8_t* b, int rows) { std::reverse(b + 4, b + 4 + rows); }
// Each row of four texels takes two bytes here, so rows are swapped as byte pairs.
void flipExplicitAlpha(uint8_t* b, int rows) {
  for (int i = 0, j = rows - 1; i < j; ++i, --j) {
    std::swap(b[2 * i], b[2 * j]);
    std::swap(b[2 * i + 1], b[2 * j + 1]);
  }
}
// The two end values in b[0] and b[1] stay. The 3-bit indexes after them make rows of 12 bits that
// straddle bytes, so all 48 bits are gathered into one integer, reordered by row and written back.
void flipInterpolatedAlpha(uint8_t* b, int rows) {
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(b[2 + i]) << (8 * i);
  uint64_t row[4];
  for (int i = 0; i < 4; ++i) row[i] = (bits >> (12 * i)) & 0xFFF;
  std::reverse(row, row + rows);
  bits = 0;
  for (int i = 0; i < 4; ++i) bits |= row[i] << (12 * i);
  for (int i = 0; i < 6; ++i) b[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}
}  // namespace

int texddsFlipLevel(uint32_t format, uint32_t width, uint32_t height, const uint8_t* src, uint8_t* dst) {
  if (height > 4 && height % 4 != 0) return 0;
  const size_t blockBytes = format == TEXDDS_DXT1 ? 8 : 16;
  const size_t across = width < 4 ? 1 : (width + 3) / 4, down = height < 4 ? 1 : height / 4;
  // A level lower than one block has image rows only at the top of it: at height 2, rows 0 and 1
  // change places and the padding rows stay.
  const int rows = height < 4 ? static_cast<int>(height) : 4;
  const size_t rowBytes = across * blockBytes;
  for (size_t by = 0; by < down; ++by) {
    uint8_t* out = dst + by * rowBytes;
    // Block rows are mirrored first, then the texel rows inside each block. The copy reads src
    // while dst fills from the other end, so the two buffers must not overlap.
    memcpy(out, src + (down - 1 - by) * rowBytes, rowBytes);
    for (size_t bx = 0; bx < across; ++bx) {
      uint8_t* b = out + bx * blockBytes;
      if (format == TEXDDS_DXT1) {
        flipColour(b, rows);
        continue;
      }
      if (format == TEXDDS_DXT2 || format == TEXDDS_DXT3)
        flipExplicitAlpha(b, rows);
      else
        flipInterpolatedAlpha(b, rows);
      // Outside DXT1 the alpha half comes first and the colour half starts at byte 8.
      flipColour(b + 8, rows);
    }
  }
  return 1;
}
