// The image readers over file images built in memory: what they accept, and that damaged files
// fail cleanly (codes for bitmaps and DDS, the fatal report for ILBM).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvtexture/readiff.h"
#include "engine/qvtexture/texbmp.h"
#include "engine/qvtexture/texdds.h"
#include "platform/gfx/plgfx_tex.h"
#include "tests/support/le_bytes.h"

using lebytes::put16;
using lebytes::put32;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// A bitmap of w x h with padded rows; each pixel's bytes are its (column, row) numbers.
Bytes makeBmp(int32_t w, int32_t h, uint32_t bits, uint32_t infoSize = 40) {
  uint32_t stride = (static_cast<uint32_t>(w) * bits / 8 + 3) & ~3u;
  uint32_t rows = static_cast<uint32_t>(h < 0 ? -h : h);
  Bytes b(14 + 40 + stride * rows);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, 54);
  put32(b, 14, infoSize);
  put32(b, 18, static_cast<uint32_t>(w));
  put32(b, 22, static_cast<uint32_t>(h));
  put16(b, 26, 1);
  put16(b, 28, bits);
  for (uint32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < w; ++c) {
      uint8_t* p = b.data() + 54 + r * stride + static_cast<uint32_t>(c) * bits / 8;
      p[0] = static_cast<uint8_t>(c);
      if (bits >= 16) p[1] = static_cast<uint8_t>(r);
    }
  return b;
}

TEST(TexBmp, HeadersAndPixelAreaAreChecked) {
  struct Case {
    const char* what;
    Bytes file;
    int code;
  };
  Bytes notBm = makeBmp(4, 4, 24);
  notBm[1] = 'X';
  Bytes truncated = makeBmp(4, 4, 24);
  truncated.pop_back();
  Bytes farOffset = makeBmp(4, 4, 24);
  put32(farOffset, 10, 1000);
  Bytes offsetInHeader = makeBmp(4, 4, 24);
  put32(offsetInHeader, 10, 20);
  Bytes zeroWidth = makeBmp(4, 4, 24);
  put32(zeroWidth, 18, 0);
  // Files under the 54 bytes of the usual headers, judged by what they hold: an OS/2 core header
  // alone (26 bytes), an 8-bit stub that ends after its bit count, and a whole 1 x 1 picture with
  // the 16-byte info header (30 bytes of headers and one padded row).
  Bytes core = prefix(makeBmp(4, 4, 24, 12), 26);
  Bytes stub8 = prefix(makeBmp(4, 4, 8), 30);
  Bytes small(34, 0);
  small[0] = 'B';
  small[1] = 'M';
  put32(small, 2, 34);
  put32(small, 10, 30);
  put32(small, 14, 16);
  put32(small, 18, 1);
  put32(small, 22, 1);
  put16(small, 26, 1);
  put16(small, 28, 24);
  const Case cases[] = {
      {"24-bit, 40-byte header", makeBmp(4, 4, 24), QVBMP_OK},
      {"32-bit", makeBmp(4, 4, 32), QVBMP_OK},
      {"OS/2 core header", makeBmp(4, 4, 24, 12), QVBMP_E_CORE},
      {"8-bit palette", makeBmp(4, 4, 8), QVBMP_E_DEPTH},
      {"no signature", notBm, QVBMP_E_NOTBMP},
      // Only the 14-byte file header: the info header's fields are not there to read.
      {"file header alone", prefix(makeBmp(4, 4, 24), 14), QVBMP_E_SHORT},
      {"53 bytes", prefix(makeBmp(4, 4, 24), 53), QVBMP_E_SHORT},
      {"last pixel byte missing", truncated, QVBMP_E_SHORT},
      {"pixel offset past the end", farOffset, QVBMP_E_SHORT},
      {"pixel offset inside the headers", offsetInHeader, QVBMP_E_SHORT},
      {"width 0", zeroWidth, QVBMP_E_SHORT},
      {"26-byte core header file", core, QVBMP_E_CORE},
      {"30-byte 8-bit stub", stub8, QVBMP_E_DEPTH},
      {"34-byte picture with a 16-byte header", small, QVBMP_OK},
      {"17 bytes: no info header size", prefix(makeBmp(4, 4, 24), 17), QVBMP_E_SHORT},
      {"29 bytes: no bit count", prefix(makeBmp(4, 4, 24), 29), QVBMP_E_SHORT},
  };
  for (const Case& c : cases) {
    TEXBMPINFO info{};
    EXPECT_EQ(texbmpParse(c.file.data(), c.file.size(), &info), c.code) << c.what;
  }
}

TEST(TexBmp, RowsUsePaddedStrideAndHeightWithoutSign) {
  // 3 pixels of 3 bytes need 9 bytes a row, stored as 12: row 1 starts at byte 12, not 9.
  for (int32_t h : {5, -5}) {
    Bytes b = makeBmp(3, h, 24);
    TEXBMPINFO info{};
    ASSERT_EQ(texbmpParse(b.data(), b.size(), &info), QVBMP_OK);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 5);
    EXPECT_EQ(info.bottomUp, h > 0 ? 1u : 0u);
    EXPECT_EQ(info.stride, 12u);
    EXPECT_EQ(info.pixels[info.stride * 2 + 3 * 2], 2) << "column of pixel (2, 2)";
    EXPECT_EQ(info.pixels[info.stride * 2 + 3 * 2 + 1], 2) << "row of pixel (2, 2)";
  }
  // A width filling whole 4-byte rows keeps the packed stride.
  Bytes b = makeBmp(4, 2, 24);
  TEXBMPINFO info{};
  ASSERT_EQ(texbmpParse(b.data(), b.size(), &info), QVBMP_OK);
  EXPECT_EQ(info.stride, 12u);
}

// A DDS file of w x h in format f naming `levels` mip levels, with `extra` bytes more or less
// than those levels need.
Bytes makeDds(uint32_t w, uint32_t h, uint32_t f, uint32_t levels, long extra = 0) {
  size_t data = 0;
  for (uint32_t i = 0, lw = w, lh = h; i < levels; ++i, lw = lw > 1 ? lw / 2 : 1, lh = lh > 1 ? lh / 2 : 1)
    data += texddsLevelSize(f, lw, lh);
  Bytes b(static_cast<size_t>(static_cast<long>(128 + data) + extra));
  memcpy(b.data(), "DDS ", 4);
  put32(b, 4, 124);
  put32(b, 8, 0x1007 | 0x20000);
  put32(b, 12, h);
  put32(b, 16, w);
  put32(b, 28, levels);
  put32(b, 76, 32);
  put32(b, 80, 4);
  const char name[5] = {'D', 'X', 'T', static_cast<char>('0' + f), 0};
  memcpy(b.data() + 84, name, 4);
  return b;
}

TEST(TexDds, UsedLevelsDropTheTwoSmallestOrUseNoChain) {
  struct Case {
    uint32_t w, h, format, fileLevels, levels;
    size_t firstSize;
  };
  const Case cases[] = {
      {256, 256, TEXDDS_DXT1, 9, 7, 256 * 256 / 2},  // 256 down to 4
      {256, 256, TEXDDS_DXT5, 9, 7, 256 * 256},
      {64, 16, TEXDDS_DXT3, 7, 5, 64 * 16},
      {8, 8, TEXDDS_DXT2, 3, 1, 64},
      {8, 8, TEXDDS_DXT4, 2, 1, 64},  // fewer than 3 levels: no mip chain
      {8, 8, TEXDDS_DXT1, 1, 1, 32},
      {2, 2, TEXDDS_DXT1, 1, 1, 8},  // one block even below 4 by 4
  };
  for (const Case& c : cases) {
    Bytes b = makeDds(c.w, c.h, c.format, c.fileLevels);
    TEXDDSINFO info{};
    ASSERT_EQ(texddsParse(b.data(), b.size(), &info), 1) << c.w << "x" << c.h << " DXT" << c.format;
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.fileLevels, c.fileLevels);
    EXPECT_EQ(info.levels, c.levels);
    EXPECT_EQ(info.size[0], c.firstSize);
    EXPECT_EQ(info.offset[0], 128u);
    if (c.levels > 1) {
      EXPECT_EQ(info.offset[1], 128 + c.firstSize);
    }
  }
}

TEST(TexDds, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    Bytes file;
  };
  Bytes badSig = makeDds(16, 16, 1, 5);
  badSig[3] = 'X';
  Bytes badFourcc = makeDds(16, 16, 1, 5);
  badFourcc[87] = '9';
  Bytes zeroWidth = makeDds(16, 16, 1, 5);
  put32(zeroWidth, 16, 0);
  Bytes hugeLinear = makeDds(16, 16, 1, 5);
  put32(hugeLinear, 20, 0xFFFFFFFFu);  // the stated linear size is ignored, so this one loads
  const Case cases[] = {
      {"not a DDS file", badSig},
      {"unknown format", badFourcc},
      {"width 0", zeroWidth},
      {"more levels than the chain has", makeDds(16, 16, 1, 6, 1000)},
      // The last used level (4 by 4) is one byte short; the unused 2 by 2 and 1 by 1 are absent.
      {"used level cut short", makeDds(16, 16, 1, 5, -8 - 8 - 1)},
      {"head alone", prefix(makeDds(16, 16, 1, 5), 127)},
  };
  for (const Case& c : cases) {
    TEXDDSINFO info{};
    EXPECT_EQ(texddsParse(c.file.data(), c.file.size(), &info), 0) << c.what;
  }
  TEXDDSINFO info{};
  EXPECT_EQ(texddsParse(hugeLinear.data(), hugeLinear.size(), &info), 1);
  // The two unused smallest levels need not be in the file.
  Bytes noSmallest = makeDds(16, 16, 1, 5, -8 - 8);
  EXPECT_EQ(texddsParse(noSmallest.data(), noSmallest.size(), &info), 1);
}

// --- ILBM -----------------------------------------------------------------------------------------

struct Fatal {
  std::string text;
};
void throwOnFatal(const char* text) { throw Fatal{text}; }

class Iff : public testing::Test {
 protected:
  void SetUp() override { qvSetFatalHook(throwOnFatal); }
  void TearDown() override { qvSetFatalHook(nullptr); }

  // The fatal text of a call, or "" when it returns.
  template <class F>
  static std::string fatalOf(F f) {
    try {
      f();
    } catch (const Fatal& e) {
      qvFatalRecover();
      return e.text;
    }
    return "";
  }
};

void chunk(Bytes& b, const char* id, const Bytes& data) {
  b.insert(b.end(), id, id + 4);
  uint32_t n = static_cast<uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(n >> s));
  b.insert(b.end(), data.begin(), data.end());
  if (n & 1) b.push_back(0);
}

// A w x h picture of `planes` planes whose pixel (x, y) is (x + y) masked to the planes; each plane
// row is stored as one literal run. `colours` CMAP entries.
Bytes makeIlbm(uint16_t w, uint16_t h, uint8_t planes, size_t colours = 16) {
  Bytes bmhd(20, 0);
  bmhd[0] = static_cast<uint8_t>(w >> 8);
  bmhd[1] = static_cast<uint8_t>(w);
  bmhd[2] = static_cast<uint8_t>(h >> 8);
  bmhd[3] = static_cast<uint8_t>(h);
  bmhd[8] = planes;
  bmhd[10] = 1;
  Bytes cmap;
  for (size_t i = 0; i < colours; ++i) {
    cmap.push_back(static_cast<uint8_t>(i));
    cmap.push_back(0x80);
    cmap.push_back(static_cast<uint8_t>(255 - i));
  }
  size_t rowBytes = (w + 15u) / 16 * 2;
  Bytes body;
  for (uint16_t y = 0; y < h; ++y)
    for (uint8_t p = 0; p < planes; ++p) {
      Bytes row(rowBytes, 0);
      for (uint16_t x = 0; x < w; ++x)
        if (((x + y) >> p) & 1) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
      body.push_back(static_cast<uint8_t>(rowBytes - 1));
      body.insert(body.end(), row.begin(), row.end());
    }
  Bytes b = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M'};
  chunk(b, "BMHD", bmhd);
  chunk(b, "CMAP", cmap);
  chunk(b, "BODY", body);
  return b;
}

TEST_F(Iff, PixelsOfEveryPlaneCountAndRowsPadTo16) {
  // 100 pixels wide: plane rows of 14 bytes (112 pixels); 4 planes give values 0 to 15.
  Bytes f = makeIlbm(100, 6, 4);
  uint16_t w = 0, h = 0;
  ASSERT_TRUE(iffParseSize(f.data(), f.size(), &w, &h));
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 6);
  std::vector<uint8_t> px(100 * 6);
  iffDecode(f.data(), f.size(), "a.lbm", 0, 0, 100, 6, px.data());
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(px[static_cast<size_t>(y * 100 + x)], (x + y) & 15) << x << "," << y;
  // 8 planes, 320 wide.
  Bytes g = makeIlbm(320, 2, 8);
  std::vector<uint8_t> px8(320 * 2);
  iffDecode(g.data(), g.size(), "b.lbm", 0, 0, 320, 2, px8.data());
  EXPECT_EQ(px8[319 + 320], (319 + 1) & 255);
}

TEST_F(Iff, RectangleIsClippedToThePicture) {
  Bytes f = makeIlbm(20, 10, 5);
  // 8 x 4 at (16, 8): only 4 x 2 lie on the picture, the rest stays 0.
  std::vector<uint8_t> px(8 * 4, 0xEE);
  iffDecode(f.data(), f.size(), "c.lbm", 16, 8, 8, 4, px.data());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      int want = (x < 4 && y < 2) ? ((16 + x + 8 + y) & 31) : 0;
      EXPECT_EQ(px[static_cast<size_t>(y * 8 + x)], want) << x << "," << y;
    }
  // Starting left of and above the picture: the first row and column stay 0.
  std::vector<uint8_t> one(9, 0xEE);
  iffDecode(f.data(), f.size(), "c.lbm", -1, -1, 3, 3, one.data());
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(one[2], 0);
  EXPECT_EQ(one[8], 2);  // picture (1, 1)
}

TEST_F(Iff, RunsRepeatAndMinus128IsSkipped) {
  // 16 wide, 1 plane: one row of 2 bytes as [-128] [-1: repeat 0xF0 twice].
  Bytes bmhd(20, 0);
  bmhd[1] = 16;
  bmhd[3] = 1;
  bmhd[8] = 1;
  Bytes b = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M'};
  chunk(b, "BMHD", bmhd);
  chunk(b, "BODY", {0x80, 0xFF, 0xF0});
  std::vector<uint8_t> px(16);
  iffDecode(b.data(), b.size(), "d.lbm", 0, 0, 16, 1, px.data());
  for (int x = 0; x < 16; ++x) EXPECT_EQ(px[static_cast<size_t>(x)], (x & 7) < 4 ? 1 : 0) << x;
}

TEST_F(Iff, PaletteCountsColoursAndRefusesNoneOrTooMany) {
  Bytes f = makeIlbm(4, 4, 4, 16);  // 48 bytes
  uint32_t pal[256] = {};
  EXPECT_EQ(fatalOf([&] { iffParsePalette(f.data(), f.size(), pal); }), "");
  EXPECT_EQ(pal[15], 0x0F80F0u);
  for (size_t colours : {size_t{0}, size_t{257}}) {
    Bytes g = makeIlbm(4, 4, 4, colours);
    EXPECT_NE(fatalOf([&] { iffParsePalette(g.data(), g.size(), pal); }).find("iff:too many colours in lbm"),
              std::string::npos)
        << colours;
  }
}

TEST_F(Iff, DamagedFilesAreFatalWithoutStrayReads) {
  Bytes good = makeIlbm(40, 8, 3);
  struct Case {
    const char* what;
    Bytes file;
    const char* text;
  };
  Bytes cutBody(good.begin(), good.end() - 5);
  Bytes noBody = Bytes(good.begin(), good.begin() + 12);
  chunk(noBody, "BMHD", Bytes(good.begin() + 20, good.begin() + 40));
  Bytes bigChunk = good;
  bigChunk[16] = 0x7F;  // the BMHD size now runs past the end
  Bytes nine = makeIlbm(4, 4, 9);
  Bytes zero = makeIlbm(4, 4, 1);
  zero[28] = 0;  // BMHD planes
  Bytes shortBmhd = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M'};
  chunk(shortBmhd, "BMHD", Bytes(10, 1));
  Bytes badHead = good;
  badHead[9] = 'X';
  const Case cases[] = {
      {"body cut short", cutBody, "invalid iff file"},
      {"no body", noBody, "iff:couldn't find chunk"},
      {"chunk size past the end", bigChunk, "invalid iff file"},
      {"9 planes", nine, "invalid iff file"},
      {"0 planes", zero, "invalid iff file"},
      {"short header chunk", shortBmhd, "invalid iff file"},
      {"not ILBM", badHead, "has incorrect header"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> px(40 * 8);
    std::string text = fatalOf([&] { iffDecode(c.file.data(), c.file.size(), "e.lbm", 0, 0, 40, 8, px.data()); });
    EXPECT_NE(text.find(c.text), std::string::npos) << c.what << ": " << text;
  }
  uint16_t w, h;
  EXPECT_FALSE(iffParseSize(badHead.data(), badHead.size(), &w, &h));
}

}  // namespace

// Reversing the rows of a level block by block gives what reversing the decoded rows gives, in
// every DXT format and for levels of 1, 2 and 4 or more rows; rows that do not fill whole blocks
// are left to the caller.
TEST(TexDds, LevelRowsReverseWithoutLoss) {
  struct Case {
    uint32_t w, h;
    int flips;
  } cases[] = {{8, 8, 1}, {16, 4, 1}, {4, 2, 1}, {8, 1, 1}, {4, 12, 1}, {8, 6, 0}};
  for (uint32_t format = TEXDDS_DXT1; format <= TEXDDS_DXT5; ++format) {
    const int layer = PLGFX_TEXFMT_DXT1 + static_cast<int>(format) - 1;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(format) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
      const int w = static_cast<int>(c.w), h = static_cast<int>(c.h);
      std::vector<uint32_t> px(c.w * c.h);
      for (uint32_t i = 0; i < px.size(); ++i) px[i] = (((i * 37u) & 0xFF) << 24) | (i * 0x0A1B2Cu & 0xFFFFFF);
      const size_t pitch = plgfxTexLevelPitch(layer, w), bytes = texddsLevelSize(format, c.w, c.h);
      std::vector<uint8_t> level(bytes), flipped(bytes);
      plgfxTexEncode(layer, px.data(), w, h, nullptr, level.data(), pitch);
      ASSERT_EQ(texddsFlipLevel(format, c.w, c.h, level.data(), flipped.data()), c.flips);
      if (!c.flips) continue;
      std::vector<uint32_t> plain(px.size()), turned(px.size());
      plgfxTexDecode(layer, level.data(), pitch, w, h, nullptr, plain.data());
      plgfxTexDecode(layer, flipped.data(), pitch, w, h, nullptr, turned.data());
      for (uint32_t y = 0; y < c.h; ++y)
        for (uint32_t x = 0; x < c.w; ++x) EXPECT_EQ(turned[y * c.w + x], plain[(c.h - 1 - y) * c.w + x]) << x << "," << y;
    }
  }
}
