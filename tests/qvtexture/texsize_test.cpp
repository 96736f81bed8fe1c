// Size, mip, level-of-detail, format and detail tables of the texture objects and the cache.
#include <gtest/gtest.h>

#include <vector>

#include "engine/qvtexture/texsize.h"

namespace {

// Covers rounding up to a power of two, the device maximum, the square rule and the level count,
// which is 0 without mipmaps.
TEST(TexSize, SurfaceSizeAndMipLevels) {
  struct Case {
    TEXDEVLIMITS dev;
    uint32_t w, h;
    int mipmaps;
    uint32_t outW, outH, mips;
  };
  // The smaller side sets the level count, halved down to 4 but never under one level: 256 x 64
  // gives 64, 32, 16, 8, 4, so 5. In the last case 200 x 10 becomes 256 x 16, is limited to 128 x
  // 16, then squared to 128 x 128, which is above the height limit of 64.
  const Case cases[] = {
      {{1, 0, 256, 256, 1, 1}, 100, 60, 0, 128, 64, 0},
      {{1, 1, 256, 256, 1, 1}, 100, 60, 0, 128, 128, 0},
      {{0, 0, 0, 0, 1, 1}, 512, 512, 0, 256, 256, 0},  // a maximum of 0 counts as 256
      {{1, 0, 2048, 2048, 1, 1}, 1, 1, 0, 1, 1, 0},  // 1 stays 1
      {{0, 0, 2048, 2048, 1, 1}, 8, 8, 1, 8, 8, 2},
      {{0, 0, 2048, 2048, 1, 1}, 4, 4, 1, 4, 4, 1},
      {{0, 0, 2048, 2048, 1, 1}, 256, 64, 1, 256, 64, 5},
      {{0, 0, 2048, 2048, 1, 1}, 2, 64, 1, 2, 64, 1},
      // Limited after the power-of-two step, made square last.
      {{1, 1, 128, 64, 1, 1}, 200, 10, 1, 128, 128, 6},
  };
  for (const Case& c : cases) {
    // Starting at 99 shows that a level count of 0 was really written.
    uint32_t w = 0, h = 0, mips = 99;
    texSurfaceSize(c.dev, c.w, c.h, c.mipmaps, &w, &h, &mips);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
    EXPECT_EQ(mips, c.mips) << c.w << "x" << c.h;
  }
}

TEST(TexSize, LevelOfDetailKeepsTheMinimumSizeAndTheMipChain) {
  struct Case {
    uint32_t minSide, side, mips, level, set;
  };
  // Levels count from 0, so a chain of 3 ends at level 2. Level 40 has to be limited before it is
  // used as a shift, since shifting a 32-bit value that far is undefined.
  const Case cases[] = {
      {16, 64, 5, 3, 2},  // 8 would be below 16: two halvings are allowed
      {1, 64, 5, 2, 2},
      {1, 64, 3, 4, 2},   // beyond the chain: its last level
      {1, 64, 0, 1, 0},   // no mipmaps
      {16, 64, 5, 40, 2}, // a level past every shift
      {1, 8, 2, 0, 0},
  };
  for (const Case& c : cases) {
    TEXDEVLIMITS dev{0, 0, 0, 0, c.minSide, c.minSide};
    EXPECT_EQ(texLodLevel(dev, c.side, c.side, c.mips, c.level), c.set) << "level " << c.level;
  }
}

// The alpha bits in the mask decide: 0 or 1 give format 1 whatever the flag says, and 8 give 2 or
// 3 depending on it.
TEST(TexSize, CompressedFormatOfAnUncompressedImage) {
  EXPECT_EQ(texMatchFormat(0, 0), 1u);
  EXPECT_EQ(texMatchFormat(0x8000, 1), 1u);       // 1 alpha bit
  EXPECT_EQ(texMatchFormat(0xFF000000u, 0), 3u);  // 8 bits, not premultiplied
  EXPECT_EQ(texMatchFormat(0xFF000000u, 1), 2u);
}

// After the code, which is 0 for uncompressed formats, come the bits per pixel and the red, green,
// blue and alpha masks.
constexpr TEXPIXFMT kA8R8G8B8{0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
constexpr TEXPIXFMT kA1R5G5B5{0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000};
constexpr TEXPIXFMT kR5G6B5{0, 16, 0xF800, 0x7E0, 0x1F, 0};
constexpr TEXPIXFMT kA4R4G4B4{0, 16, 0xF00, 0xF0, 0xF, 0xF000};
constexpr TEXPIXFMT kR3G3B2{0, 8, 0xE0, 0x1C, 0x3, 0};

TEXPIXFMT dxt(char n) { return {texFourcc('D', 'X', 'T', n), 0, 0, 0, 0, 0}; }

TEST(TexSize, DeviceFormatForAnImage) {
  struct Case {
    const char* what;
    TEXPIXFMT image;
    std::vector<TEXPIXFMT> device;
    // Index into the device list, or -1 when nothing fits.
    int chosen;
  };
  // Order in the list does not decide: DXT3 passes over the earlier 8-bit alpha format for the one
  // with exactly 4 bits. For kR5G6B5 the 8-bit kR3G3B2 is skipped although it has no alpha, and
  // the 32-bit format at index 3 is taken.
  const Case cases[] = {
      {"same code", dxt('3'), {kA8R8G8B8, dxt('1'), dxt('3')}, 2},
      {"DXT3 takes the most alpha", dxt('3'), {kA1R5G5B5, kA8R8G8B8}, 1},
      {"DXT3 takes exactly 4 alpha bits", dxt('3'), {kA8R8G8B8, kA4R4G4B4}, 1},
      {"DXT1 takes 1 alpha bit", dxt('1'), {kA8R8G8B8, kA1R5G5B5}, 1},
      {"DXT2 takes a format without alpha", dxt('2'), {kA8R8G8B8, kR5G6B5}, 1},
      {"DXT2 on formats all with alpha", dxt('2'), {kA8R8G8B8, kA1R5G5B5}, -1},
      {"too few colour bits", dxt('5'), {kR3G3B2}, -1},
      {"no formats", dxt('5'), {}, -1},
      {"uncompressed: the same layout", kR5G6B5, {kA8R8G8B8, kR5G6B5}, 1},
      {"uncompressed: else without alpha", kR5G6B5, {kA8R8G8B8, kR3G3B2, kA1R5G5B5, {0, 32, 0xFF0000, 0xFF00, 0xFF, 0}}, 3},
      {"uncompressed: else 4 alpha bits", kA8R8G8B8, {kA1R5G5B5, kA4R4G4B4}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(texChooseFormat(c.image, c.device.data(), static_cast<uint32_t>(c.device.size())), c.chosen) << c.what;
}

TEST(TexSize, DetailLevelFromTextureMemory) {
  // Both limits are inclusive, and one byte less moves to the next level. The value 2^40 has 32
  // zero low bits, so a size cut to 32 bits would give level 2 instead of 0.
  const struct {
    uint64_t bytes;
    uint32_t level;
  } cases[] = {{16777216, 0}, {16777215, 1}, {8388608, 1}, {8388607, 2}, {0, 2}, {uint64_t{1} << 40, 0}};
  for (const auto& c : cases) EXPECT_EQ(texDetailFromMemory(c.bytes), c.level) << c.bytes;
}

TEST(TexSize, FormatListStopsAtItsRoom) {
  auto* list = new TEXFORMATLIST{};
  int goOn = 1, added = 0;
  for (int i = 0; i < 150; ++i) {
    // A return of 0 means stop, and it comes with the call that stores the last entry, so that
    // entry is in the list but not in added.
    goOn = texFormatListAdd(list, {0, static_cast<uint32_t>(i), 0, 0, 0, 0});
    if (!goOn) break;
    ++added;
  }
  EXPECT_EQ(list->count, 100u);
  EXPECT_EQ(added, 99) << "the 100th fills the list and ends the enumeration";
  // A full list refuses further formats and keeps its count, so a caller that goes on cannot write
  // past the array.
  EXPECT_EQ(texFormatListAdd(list, {}), 0);
  EXPECT_EQ(list->count, 100u);
  EXPECT_EQ(list->formats[99].bpp, 99u);
  delete list;
}

}  // namespace
