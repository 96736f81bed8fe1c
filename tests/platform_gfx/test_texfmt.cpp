// Texture pixel formats without a device: the format table, conversions, the DXT block codec and
// blits between system-memory surfaces (stretch, mirror, colour key, format change).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gfx/plgfx.h"
#include "platform/gfx/plgfx_tex.h"

namespace {

std::string hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "%08X", v);
  return b;
}

TEST(TexFormat, EveryFormatIsFoundFromItsOwnDescription) {
  for (int f = PLGFX_TEXFMT_NONE + 1; f < PLGFX_TEXFMT_COUNT; ++f) {
    const PLGFXTEXFORMAT* info = plgfxTexFormatInfo(f);
    ASSERT_NE(info, nullptr) << f;
    EXPECT_EQ(plgfxTexFormatFind(*info), f);
  }
  EXPECT_EQ(plgfxTexFormatInfo(PLGFX_TEXFMT_NONE), nullptr);
  EXPECT_EQ(plgfxTexFormatInfo(PLGFX_TEXFMT_COUNT), nullptr);
  EXPECT_EQ(plgfxTexFormatInfo(-3), nullptr);
  // An alpha mask without the alpha flag does not count; an unknown layout matches nothing.
  PLGFXTEXFORMAT x888 = {PLGFX_PF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
  EXPECT_EQ(plgfxTexFormatFind(x888), PLGFX_TEXFMT_X8R8G8B8);
  PLGFXTEXFORMAT odd = {PLGFX_PF_RGB, 0, 16, 0x001F, 0x07E0, 0xF800, 0};
  EXPECT_EQ(plgfxTexFormatFind(odd), PLGFX_TEXFMT_NONE);
  PLGFXTEXFORMAT dxt9 = {PLGFX_PF_FOURCC, 0x39545844u, 0, 0, 0, 0, 0};
  EXPECT_EQ(plgfxTexFormatFind(dxt9), PLGFX_TEXFMT_NONE);
}

TEST(TexFormat, LevelSizesAndMipChains) {
  struct Case {
    int format, width, height;
    size_t pitch, bytes;
  };
  const Case cases[] = {
      {PLGFX_TEXFMT_R5G6B5, 3, 2, 6, 12},      {PLGFX_TEXFMT_R8G8B8, 5, 1, 15, 15},
      {PLGFX_TEXFMT_A8R8G8B8, 4, 4, 16, 64},   {PLGFX_TEXFMT_P8, 7, 3, 7, 21},
      {PLGFX_TEXFMT_DXT1, 5, 3, 16, 16},       // 2 by 1 blocks of 8 bytes
      {PLGFX_TEXFMT_DXT1, 1, 1, 8, 8},         {PLGFX_TEXFMT_DXT5, 8, 8, 32, 64},
      {PLGFX_TEXFMT_DXT3, 2, 9, 16, 48},       {PLGFX_TEXFMT_A8R8G8B8, 0, 4, 0, 0},
      {PLGFX_TEXFMT_NONE, 4, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height);
    EXPECT_EQ(plgfxTexLevelPitch(c.format, c.width), c.pitch);
    EXPECT_EQ(plgfxTexLevelBytes(c.format, c.width, c.height), c.bytes);
  }
  EXPECT_EQ(plgfxTexFullChain(256, 64), 9);
  EXPECT_EQ(plgfxTexFullChain(1, 1), 1);
  EXPECT_EQ(plgfxTexFullChain(5, 3), 3);  // 5x3, 2x1, 1x1
  EXPECT_EQ(plgfxTexMipSize(64, 3), 8);
  EXPECT_EQ(plgfxTexMipSize(64, 9), 1);
}

TEST(TexFormat, PixelsWidenAndNarrowByTheirMasks) {
  struct Case {
    int format;
    uint32_t raw, argb;   // the pixel and what it reads as
    uint32_t back;        // what the A8R8G8B8 word writes as
  };
  const Case cases[] = {
      {PLGFX_TEXFMT_R5G6B5, 0xF800, 0xFFFF0000u, 0xF800},
      {PLGFX_TEXFMT_R5G6B5, 0x07E0 | 0x0010, 0xFF00FF84u, 0x07F0},
      {PLGFX_TEXFMT_X1R5G5B5, 0x8000 | 0x001F, 0xFF0000FFu, 0x001F},  // the unused bit is dropped
      {PLGFX_TEXFMT_A1R5G5B5, 0x7C00, 0x00FF0000u, 0x7C00},
      {PLGFX_TEXFMT_A1R5G5B5, 0x8000, 0xFF000000u, 0x8000},
      {PLGFX_TEXFMT_A4R4G4B4, 0x8F30, 0x88FF3300u, 0x8F30},
      {PLGFX_TEXFMT_R8G8B8, 0x123456, 0xFF123456u, 0x123456},
      {PLGFX_TEXFMT_X8R8G8B8, 0x77123456, 0xFF123456u, 0x123456},
      {PLGFX_TEXFMT_A8R8G8B8, 0x77123456, 0x77123456u, 0x77123456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << hex(c.raw));
    uint32_t argb = 0;
    ASSERT_EQ(plgfxTexDecode(c.format, &c.raw, 4, 1, 1, nullptr, &argb), PLGFX_OK);
    EXPECT_EQ(hex(argb), hex(c.argb));
    uint32_t back = 0;
    ASSERT_EQ(plgfxTexEncode(c.format, &argb, 1, 1, nullptr, &back, 4), PLGFX_OK);
    EXPECT_EQ(hex(back), hex(c.back));
  }
  // Eight bits narrow by dropping their low bits: 0x7F red is 15 of 31 in 5-6-5.
  uint32_t grey = 0xFF7F7F7Fu, v = 0;
  plgfxTexEncode(PLGFX_TEXFMT_R5G6B5, &grey, 1, 1, nullptr, &v, 2);
  EXPECT_EQ(v, (15u << 11) | (31u << 5) | 15u);
}

TEST(TexFormat, PalettedPixelsReadTheirPaletteAndConvertOnTheWayToA16BitSurface) {
  uint32_t palette[256] = {};
  palette[7] = 0xFFFF8000u;  // red 255, green 128, blue 0
  palette[9] = 0x80102030u;
  uint8_t src[2] = {7, 9};
  uint32_t out[2];
  ASSERT_EQ(plgfxTexDecode(PLGFX_TEXFMT_P8, src, 2, 2, 1, palette, out), PLGFX_OK);
  EXPECT_EQ(hex(out[0]), "FFFF8000");
  EXPECT_EQ(hex(out[1]), "80102030");
  // Without a palette every index reads opaque black.
  ASSERT_EQ(plgfxTexDecode(PLGFX_TEXFMT_P8, src, 2, 2, 1, nullptr, out), PLGFX_OK);
  EXPECT_EQ(hex(out[0]), "FF000000");
  // Onto 5-6-5: all five red bits, green 128 >> 2 = 32, no blue.
  uint16_t dst = 0;
  PLGFXSURFACE s = {1, 1, PLGFX_TEXFMT_P8, 1, src, palette};
  PLGFXSURFACE d = {1, 1, PLGFX_TEXFMT_R5G6B5, 2, &dst, nullptr};
  ASSERT_EQ(plgfxBltMemory(&d, nullptr, &s, nullptr, 0, 0), PLGFX_OK);
  EXPECT_EQ(dst, (31u << 11) | (32u << 5));
  // Writing P8 picks the nearest palette colour.
  uint32_t near = 0x81112131u;
  uint8_t index = 0;
  ASSERT_EQ(plgfxTexEncode(PLGFX_TEXFMT_P8, &near, 1, 1, palette, &index, 1), PLGFX_OK);
  EXPECT_EQ(index, 9);
}

// A colour block: end points and one row of indices repeated on all four rows.
std::vector<uint8_t> colourBlock(uint16_t c0, uint16_t c1, uint8_t rowIndices) {
  return {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8), static_cast<uint8_t>(c1), static_cast<uint8_t>(c1 >> 8),
          rowIndices, rowIndices, rowIndices, rowIndices};
}

TEST(TexDxt, BlocksDecodeToTheirPalettes) {
  const uint8_t idx0123 = 0 | 1 << 2 | 2 << 4 | 3 << 6;
  struct Case {
    const char* name;
    int format;
    std::vector<uint8_t> block;
    uint32_t row[4];  // the first row's texels
  };
  std::vector<uint8_t> dxt3 = {0x80, 0xF0, 0, 0, 0, 0, 0, 0};  // alphas 0, 8, 0, 15 on the first row
  std::vector<uint8_t> c4 = colourBlock(0xF800, 0x001F, idx0123);
  dxt3.insert(dxt3.end(), c4.begin(), c4.end());
  // DXT5: a0 255 > a1 0 (eight entries), first row indices 0, 1, 2, 7.
  std::vector<uint8_t> dxt5 = {255, 0, 0 | 1 << 3 | 2 << 6, 7 << 1, 0, 0, 0, 0};
  dxt5.insert(dxt5.end(), c4.begin(), c4.end());
  // DXT5 with a0 0 <= a1 255: six entries, index 6 is 0 and 7 is 255; indices 2, 6, 7, 1.
  std::vector<uint8_t> dxt5six = {0, 255, (2 | 6 << 3 | 7 << 6) & 0xFF, 7 >> 2 | 1 << 1, 0, 0, 0, 0};
  dxt5six.insert(dxt5six.end(), c4.begin(), c4.end());
  // The colour half of DXT3 and DXT5 reads four colours even when c0 <= c1.
  std::vector<uint8_t> dxt3low = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> c3 = colourBlock(0x001F, 0xF800, idx0123);
  dxt3low.insert(dxt3low.end(), c3.begin(), c3.end());
  const Case cases[] = {
      {"DXT1 four colours", PLGFX_TEXFMT_DXT1, c4, {0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu}},
      {"DXT1 three colours and transparent", PLGFX_TEXFMT_DXT1, colourBlock(0x001F, 0xF800, idx0123),
       {0xFF0000FFu, 0xFFFF0000u, 0xFF7F007Fu, 0x00000000u}},
      {"DXT3 explicit alpha", PLGFX_TEXFMT_DXT3, dxt3, {0x00FF0000u, 0x880000FFu, 0x00AA0055u, 0xFF5500AAu}},
      {"DXT3 colour half always four colours", PLGFX_TEXFMT_DXT3, dxt3low, {0xFF0000FFu, 0xFFFF0000u, 0xFF5500AAu, 0xFFAA0055u}},
      {"DXT5 eight alphas", PLGFX_TEXFMT_DXT5, dxt5, {0xFFFF0000u, 0x000000FFu, 0xDAAA0055u, 0x245500AAu}},
      {"DXT5 six alphas", PLGFX_TEXFMT_DXT5, dxt5six, {0x33FF0000u, 0x000000FFu, 0xFFAA0055u, 0xFF5500AAu}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t out[16];
    plgfxDxtDecodeBlock(c.format, c.block.data(), out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(hex(out[i]), hex(c.row[i])) << "texel " << i;
  }
}

// An 8 by 8 image: per block two colours that 5-6-5 holds exactly, and alpha steps.
std::vector<uint32_t> testImage(bool alphaHoles) {
  std::vector<uint32_t> img(64);
  const uint32_t colours[4][2] = {{0xFF0000, 0x0000FF}, {0x00FF00, 0xFFFFFF}, {0x000000, 0x840000}, {0x0820FF, 0xFF8200}};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      int b = (y / 4) * 2 + x / 4;
      uint32_t a = alphaHoles ? ((x + y) % 3 == 0 ? 0u : 255u) : static_cast<uint32_t>(x * 36);
      img[static_cast<size_t>(y * 8 + x)] = a << 24 | colours[b][(x + y) & 1];
    }
  }
  return img;
}

TEST(TexDxt, EncodingThenDecodingKeepsTheImage) {
  struct Case {
    int format;
    bool alphaHoles;
    int alphaTolerance;
  };
  // DXT1 keeps alpha only as 0 or 255; DXT3 keeps 4 bits; DXT5 fits eight levels per block.
  const Case cases[] = {{PLGFX_TEXFMT_DXT1, true, 0}, {PLGFX_TEXFMT_DXT3, false, 8}, {PLGFX_TEXFMT_DXT5, false, 19},
                        {PLGFX_TEXFMT_DXT2, false, 8}, {PLGFX_TEXFMT_DXT4, false, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<uint32_t> img = testImage(c.alphaHoles);
    std::vector<uint8_t> packed(plgfxTexLevelBytes(c.format, 8, 8));
    ASSERT_EQ(plgfxTexEncode(c.format, img.data(), 8, 8, nullptr, packed.data(), plgfxTexLevelPitch(c.format, 8)), PLGFX_OK);
    std::vector<uint32_t> back(64);
    ASSERT_EQ(plgfxTexDecode(c.format, packed.data(), plgfxTexLevelPitch(c.format, 8), 8, 8, nullptr, back.data()), PLGFX_OK);
    for (size_t i = 0; i < 64; ++i) {
      uint32_t want = img[i], got = back[i];
      if (c.format == PLGFX_TEXFMT_DXT1 && (want >> 24) == 0) {
        EXPECT_EQ(got, 0u) << i;  // transparent black
        continue;
      }
      EXPECT_EQ(hex(got & 0xFFFFFF), hex(want & 0xFFFFFF)) << i;
      int da = static_cast<int>(got >> 24) - static_cast<int>(want >> 24);
      EXPECT_LE(std::abs(da), c.alphaTolerance) << i;
    }
  }
}

TEST(TexDxt, SizesThatAreNotWholeBlocksKeepTheirEdgePixels) {
  // A 2 by 6 DXT1 image: one column of blocks, two rows of them.
  uint32_t img[12];
  for (int i = 0; i < 12; ++i) img[i] = 0xFF000000u | (i < 8 ? 0xFF0000u : 0x00FF00u);
  uint8_t packed[16];
  ASSERT_EQ(plgfxTexEncode(PLGFX_TEXFMT_DXT1, img, 2, 6, nullptr, packed, 8), PLGFX_OK);
  uint32_t back[12] = {};
  ASSERT_EQ(plgfxTexDecode(PLGFX_TEXFMT_DXT1, packed, 8, 2, 6, nullptr, back), PLGFX_OK);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(hex(back[i]), hex(img[i])) << i;
}

// A surface over a vector of 32-bit words.
PLGFXSURFACE words(std::vector<uint32_t>& px, int w, int h, int format = PLGFX_TEXFMT_A8R8G8B8) {
  return {w, h, format, static_cast<size_t>(w) * 4, px.data(), nullptr};
}

TEST(TexBlt, StretchMirrorAndKeyPickTheExpectedSourcePixels) {
  // Source 2 by 2: A B / C D.
  std::vector<uint32_t> src = {0xFF00000Au, 0xFF00000Bu, 0xFF00000Cu, 0xFF00000Du};
  struct Case {
    const char* name;
    PLGFXRECT dst;
    uint32_t flags, key;
    std::vector<uint32_t> want;  // the 4 by 2 destination, 0 where nothing was written
  };
  const uint32_t a = 0xFF00000Au, b = 0xFF00000Bu, c = 0xFF00000Cu, d = 0xFF00000Du;
  const Case cases[] = {
      {"copy", {0, 0, 2, 2}, 0, 0, {a, b, 0, 0, c, d, 0, 0}},
      {"stretch to 4 wide", {0, 0, 4, 2}, 0, 0, {a, a, b, b, c, c, d, d}},
      {"shrink to one row", {1, 0, 2, 1}, 0, 0, {0, c, d, 0, 0, 0, 0, 0}},  // the centre of 2 rows is row 1
      {"mirror up-down", {0, 0, 2, 2}, PLGFX_BLT_MIRRORUPDOWN, 0, {c, d, 0, 0, a, b, 0, 0}},
      {"mirror left-right", {2, 0, 2, 2}, PLGFX_BLT_MIRRORLEFTRIGHT, 0, {0, 0, b, a, 0, 0, d, c}},
      {"both mirrors", {0, 0, 2, 2}, PLGFX_BLT_MIRRORUPDOWN | PLGFX_BLT_MIRRORLEFTRIGHT, 0, {d, c, 0, 0, b, a, 0, 0}},
      {"colour key", {0, 0, 4, 2}, PLGFX_BLT_KEYSRC, b, {a, a, 0, 0, c, c, d, d}},
      {"colour key on a copy", {0, 0, 2, 2}, PLGFX_BLT_KEYSRC, c, {a, b, 0, 0, 0, d, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<uint32_t> dst(8, 0);
    PLGFXSURFACE s = words(src, 2, 2), t = words(dst, 4, 2);
    ASSERT_EQ(plgfxBltMemory(&t, &k.dst, &s, nullptr, k.flags, k.key), PLGFX_OK);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(hex(dst[i]), hex(k.want[i])) << i;
  }
}

TEST(TexBlt, KeyComparesOnlyTheSourceFormatsChannels) {
  // X8R8G8B8 pixels with junk in the unused byte still match a key without it.
  std::vector<uint32_t> src = {0x12FF00FFu, 0x34000001u};
  std::vector<uint32_t> dst(2, 0x55555555u);
  PLGFXSURFACE s = words(src, 2, 1, PLGFX_TEXFMT_X8R8G8B8), t = words(dst, 2, 1, PLGFX_TEXFMT_X8R8G8B8);
  ASSERT_EQ(plgfxBltMemory(&t, nullptr, &s, nullptr, PLGFX_BLT_KEYSRC, 0x00FF00FFu), PLGFX_OK);
  EXPECT_EQ(hex(dst[0]), "55555555");
  EXPECT_EQ(hex(dst[1] & 0xFFFFFF), "00000001");
}

TEST(TexBlt, ConvertsBetweenFormatsAndIntoPartOfABlockSurface) {
  // A8R8G8B8 onto 4-4-4-4.
  std::vector<uint32_t> src = {0x80FF4020u};
  uint16_t px = 0;
  PLGFXSURFACE s = words(src, 1, 1), t = {1, 1, PLGFX_TEXFMT_A4R4G4B4, 2, &px, nullptr};
  ASSERT_EQ(plgfxBltMemory(&t, nullptr, &s, nullptr, 0, 0), PLGFX_OK);
  EXPECT_EQ(px, 0x8F42);
  // A red DXT1 8 by 4 surface; a green 2 by 2 lands in its right block, the rest stays red.
  std::vector<uint32_t> red(32, 0xFFFF0000u), green(4, 0xFF00FF00u), back(32);
  uint8_t packed[16];
  ASSERT_EQ(plgfxTexEncode(PLGFX_TEXFMT_DXT1, red.data(), 8, 4, nullptr, packed, 16), PLGFX_OK);
  PLGFXSURFACE dxt = {8, 4, PLGFX_TEXFMT_DXT1, 16, packed, nullptr}, g = words(green, 2, 2);
  PLGFXRECT r = {5, 1, 2, 2};
  ASSERT_EQ(plgfxBltMemory(&dxt, &r, &g, nullptr, 0, 0), PLGFX_OK);
  ASSERT_EQ(plgfxTexDecode(PLGFX_TEXFMT_DXT1, packed, 16, 8, 4, nullptr, back.data()), PLGFX_OK);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool in = x >= 5 && x < 7 && y >= 1 && y < 3;
      EXPECT_EQ(hex(back[static_cast<size_t>(y * 8 + x)]), in ? "FF00FF00" : "FFFF0000") << x << "," << y;
    }
  }
  // A DXT source is read through its decoded texels.
  std::vector<uint32_t> out(32, 0);
  PLGFXSURFACE o = words(out, 8, 4);
  ASSERT_EQ(plgfxBltMemory(&o, nullptr, &dxt, nullptr, 0, 0), PLGFX_OK);
  EXPECT_EQ(hex(out[1 * 8 + 5]), "FF00FF00");
  EXPECT_EQ(hex(out[0]), "FFFF0000");
}

TEST(TexBlt, RefusesRectanglesOutsideTheSurfacesAndBadSurfaces) {
  std::vector<uint32_t> a(16, 0), b(16, 0);
  PLGFXSURFACE s = words(a, 4, 4), t = words(b, 4, 4);
  const PLGFXRECT bad[] = {{-1, 0, 2, 2}, {3, 0, 2, 2}, {0, 3, 1, 2}, {0, 0, -1, 1}, {2147483000, 0, 1000, 1}};
  for (const PLGFXRECT& r : bad) {
    EXPECT_EQ(plgfxBltMemory(&t, &r, &s, nullptr, 0, 0), PLGFX_ERR_INVALIDPARAMS) << r.x << " " << r.w;
    EXPECT_EQ(plgfxBltMemory(&t, nullptr, &s, &r, 0, 0), PLGFX_ERR_INVALIDPARAMS) << r.x << " " << r.w;
  }
  PLGFXRECT empty = {1, 1, 0, 3};
  EXPECT_EQ(plgfxBltMemory(&t, &empty, &s, nullptr, 0, 0), PLGFX_OK);
  PLGFXSURFACE shortPitch = s;
  shortPitch.pitch = 15;
  EXPECT_EQ(plgfxBltMemory(&t, nullptr, &shortPitch, nullptr, 0, 0), PLGFX_ERR_INVALIDPARAMS);
  PLGFXSURFACE noPalette = {4, 4, PLGFX_TEXFMT_P8, 4, a.data(), nullptr};
  EXPECT_EQ(plgfxBltMemory(&t, nullptr, &noPalette, nullptr, 0, 0), PLGFX_ERR_INVALIDPARAMS);
  EXPECT_EQ(plgfxBltMemory(nullptr, nullptr, &s, nullptr, 0, 0), PLGFX_ERR_INVALIDPARAMS);
}

}  // namespace
