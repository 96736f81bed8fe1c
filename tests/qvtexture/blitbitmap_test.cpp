// Bitmaps and blit surfaces from files in a data folder of the test's own: extensions in any case,
// padded rows, both row orders, palettes into a 5-6-5 screen, ILBM pictures and stretching.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvio/qvfs.h"
#include "engine/qvtexture/blt.h"
#include "tests/support/data_folder.h"
#include "tests/support/le_bytes.h"

namespace fs = std::filesystem;

using lebytes::put32;

namespace {

using Bytes = std::vector<uint8_t>;

// A bitmap whose stored row r, pixel x, is blue x, green r, red 200 (24 bits), or palette index x
// into the given palette (8 bits).
Bytes bmp(int32_t w, int32_t h, uint32_t bits, const std::vector<uint32_t>& palette = {}) {
  uint32_t rows = static_cast<uint32_t>(h < 0 ? -h : h);
  uint32_t stride = (static_cast<uint32_t>(w) * bits / 8 + 3) & ~3u;
  uint32_t offset = 54 + static_cast<uint32_t>(palette.size()) * 4;
  Bytes b(offset + stride * rows, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, offset);
  put32(b, 14, 40);
  put32(b, 18, static_cast<uint32_t>(w));
  put32(b, 22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = static_cast<uint8_t>(bits);
  put32(b, 46, static_cast<uint32_t>(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) put32(b, 54 + i * 4, palette[i]);
  for (uint32_t r = 0; r < rows; ++r)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = b.data() + offset + r * stride + static_cast<uint32_t>(x) * bits / 8;
      if (bits == 8) {
        p[0] = static_cast<uint8_t>(x);
      } else {
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(r);
        p[2] = 200;
      }
    }
  return b;
}

constexpr PLGFXPIXELFORMAT k565{16, 0xF800, 0x07E0, 0x001F, 0};
constexpr PLGFXPIXELFORMAT k8888{32, 0xFF0000, 0xFF00, 0xFF, 0};

uint32_t pixel(const BLITSURFACE* s, int x, int y) {
  uint32_t v = 0;
  const auto* p = static_cast<const uint8_t*>(s->record->pixels) + y * s->record->pitch + x * s->record->bpp / 8;
  memcpy(&v, p, static_cast<size_t>(s->record->bpp / 8));
  return v;
}

class BlitBitmap : public testing::Test {
 protected:
  std::string base;
  void SetUp() override {
    base = testing::TempDir() + "qvtex_blit_" + std::to_string(getpid());
    datafolder::open(base);
  }
  void TearDown() override {
    qvfsShutdown();
    fs::remove_all(base);
  }
  void write(const std::string& name, const Bytes& b) {
    std::ofstream(base + "/data/" + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                                  static_cast<std::streamsize>(b.size()));
  }
};

TEST_F(BlitBitmap, ExtensionsInAnyCaseAndOnlyBmpOrLbm) {
  write("title.bmp", bmp(4, 4, 24));
  write("title.png", bmp(4, 4, 24));
  BLITBITMAP* b = LoadBlitBitmap("title.BMP");
  ASSERT_NE(b, nullptr);
  int32_t w = 0, h = 0;
  GetBitmapSize(b, &w, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);
  FreeBlitBitmap(&b);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(LoadBlitBitmap("title.png"), nullptr);
  EXPECT_EQ(LoadBlitBitmap("title"), nullptr);
  EXPECT_EQ(LoadBlitBitmap("missing.bmp"), nullptr);
}

TEST_F(BlitBitmap, SurfacesAreTopDownAtThePaddedStride) {
  // 3 pixels of 24 bits: 9 bytes a row stored as 12. Stored row r holds green r.
  for (int32_t h : {5, -5}) {
    write("pic.bmp", bmp(3, h, 24));
    BLITBITMAP* b = LoadBlitBitmap("pic.bmp");
    ASSERT_NE(b, nullptr);
    BLITSURFACE* s = MakeBlitSurfaceAs(b, nullptr, k8888);
    for (int y = 0; y < 5; ++y) {
      uint32_t storedRow = h > 0 ? static_cast<uint32_t>(4 - y) : static_cast<uint32_t>(y);
      EXPECT_EQ(pixel(s, 2, y), (200u << 16) | (storedRow << 8) | 2u) << "height " << h << " row " << y;
    }
    int32_t sw = 0, sh = 0;
    GetBlitSurfaceSize(s, &sw, &sh);
    EXPECT_EQ(sw, 3);
    EXPECT_EQ(sh, 5);
    FreeBlitSurface(&s);
    FreeBlitBitmap(&b);
  }
}

TEST_F(BlitBitmap, PaletteEntriesBecome565Pixels) {
  std::vector<uint32_t> palette = {0, 0x00FF8000};  // red 255, green 128, blue 0
  write("pal.bmp", bmp(4, 1, 8, palette));
  BLITBITMAP* b = LoadBlitBitmap("pal.bmp");
  ASSERT_NE(b, nullptr);
  BLITSURFACE* s = MakeBlitSurfaceAs(b, nullptr, k565);
  EXPECT_EQ(pixel(s, 1, 0), (31u << 11) | (32u << 5));
  EXPECT_EQ(pixel(s, 0, 0), 0u);
  FreeBlitSurface(&s);
  FreeBlitBitmap(&b);
}

TEST_F(BlitBitmap, ARectangleOfAnotherSizeStretchesItsOwnDoesNot) {
  write("pic.bmp", bmp(2, -2, 24));
  BLITBITMAP* b = LoadBlitBitmap("pic.bmp");
  ASSERT_NE(b, nullptr);
  const int32_t own[4] = {0, 0, 2, 2}, big[4] = {0, 0, 5, 5};
  BLITSURFACE* same = MakeBlitSurfaceAs(b, own, k8888);
  BLITSURFACE* stretched = MakeBlitSurfaceAs(b, big, k8888);
  int32_t w = 0, h = 0;
  GetBlitSurfaceSize(same, &w, &h);
  EXPECT_EQ(w, 2);
  GetBlitSurfaceSize(stretched, &w, &h);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(pixel(stretched, 4, 4), pixel(same, 1, 1));
  EXPECT_EQ(pixel(stretched, 0, 0), pixel(same, 0, 0));
  FreeBlitSurface(&same);
  FreeBlitSurface(&stretched);
  FreeBlitBitmap(&b);
}

TEST_F(BlitBitmap, IlbmPicturesLoadTopDownWithTheirPalette) {
  // 16 x 2, 1 plane: row 0 all set (index 1), row 1 clear (index 0).
  Bytes f = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M', 'B', 'M', 'H', 'D', 0, 0, 0, 20};
  Bytes bmhd(20, 0);
  bmhd[1] = 16;
  bmhd[3] = 2;
  bmhd[8] = 1;
  f.insert(f.end(), bmhd.begin(), bmhd.end());
  Bytes rest = {'C', 'M', 'A', 'P', 0, 0, 0, 6, 0, 0, 0, 0xFF, 0x80, 0x00, 'B', 'O', 'D', 'Y', 0, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0x00};
  f.insert(f.end(), rest.begin(), rest.end());
  write("menu.lbm", f);
  BLITBITMAP* b = LoadBlitBitmap("menu.LBM");
  ASSERT_NE(b, nullptr);
  int32_t w = 0, h = 0;
  GetBitmapSize(b, &w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, -2) << "top-down";
  BLITSURFACE* s = MakeBlitSurfaceAs(b, nullptr, k565);
  EXPECT_EQ(pixel(s, 15, 0), (31u << 11) | (32u << 5));
  EXPECT_EQ(pixel(s, 15, 1), 0u);
  FreeBlitSurface(&s);
  FreeBlitBitmap(&b);
}

// The picture path reads the file header, then the bytes the header's file size names: a file
// too short for the file header is no picture; a size past the file's end, or one too small for
// the headers and pixels, is a failed read; a depth the copy cannot convert fails when the surface
// is made, with the depth named.
using BlitBitmapDeath = BlitBitmap;

TEST_F(BlitBitmapDeath, ShortFilesSizesAndDepths) {
  write("tiny.bmp", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(LoadBlitBitmap("tiny.bmp"), nullptr);
  Bytes notBm = bmp(4, 4, 24);
  notBm[0] = 'X';
  Bytes longer = bmp(4, 4, 24);
  put32(longer, 2, static_cast<uint32_t>(longer.size()) + 1);
  Bytes shorter = bmp(4, 4, 24);
  put32(shorter, 2, static_cast<uint32_t>(shorter.size()) - 1);
  const struct {
    const char* file;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"notbm.bmp", notBm, "File Error : File is not a valid Bitmap! .notbm\\.bmp"},
      {"longer.bmp", longer, "File Error : Cannot read bitmap data! .longer\\.bmp"},
      {"shorter.bmp", shorter, "File Error : Cannot read bitmap data! .shorter\\.bmp"},
  };
  for (const auto& c : cases) {
    write(c.file, c.bytes);
    EXPECT_DEATH(LoadBlitBitmap(c.file), c.message) << c.file;
  }
  // A whole file of extra bytes past the declared size reads as the declared size says.
  Bytes padded = bmp(4, 4, 24);
  padded.resize(padded.size() + 10, 0xEE);
  write("padded.bmp", padded);
  BLITBITMAP* b = LoadBlitBitmap("padded.bmp");
  ASSERT_NE(b, nullptr);
  FreeBlitBitmap(&b);
  // 16 bits per pixel loads, and the surface refuses it.
  Bytes deep = bmp(4, 4, 24);
  deep[28] = 16;
  write("deep.bmp", deep);
  b = LoadBlitBitmap("deep.bmp");
  ASSERT_NE(b, nullptr);
  EXPECT_DEATH(MakeBlitSurfaceAs(b, nullptr, k565), "MakeBlitSurface: 16 bpp images not currently supported for blitting - see Dunvo\\.");
  FreeBlitBitmap(&b);
}
}  // namespace
