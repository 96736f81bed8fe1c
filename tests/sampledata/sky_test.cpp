// The sample sky's clouds, as the dome shows them: the picture repeats six times round the dome
// and runs once down it, from the top to the hills. A mark in it (a flat black or white patch)
// shows in every copy across the sky, a side that does not meet the opposite side draws a seam
// between the copies, and the clouds must thin out towards the hills rather than stop at an edge.
// Both the bitmap and the DXT file the game uses are checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/qvio/qvfs.h"
#include "engine/qvtexture/qvtex.h"
#include "engine/qvtexture/texload.h"
#include "platform/gfx/plgfx_tex.h"
#include "tests/support/sample_files.h"

namespace fs = std::filesystem;

namespace {

// 0xRRGGBB texels, top row first.
struct Picture {
  int side = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>((y % side) * side + x % side)]; }
};

int channel(uint32_t v, int shift) { return static_cast<int>((v >> shift) & 0xFF); }
int difference(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s : {0, 8, 16}) d = std::max(d, std::abs(channel(a, s) - channel(b, s)));
  return d;
}

class SampleSky : public testing::Test {
 protected:
  std::string dir, data;
  void SetUp() override {
    dir = testing::TempDir() + "sample_sky_" + std::to_string(getpid());
    fs::remove_all(dir);
    data = gamerun::openSampleSet(dir);
    ASSERT_FALSE(data.empty());
    qvfsSetDataDir(data.c_str(), "");
  }
  void TearDown() override {
    qvtexEnableDXTC(1);
    qvfsShutdown();
    fs::remove_all(dir);
  }
};

Picture fromBitmap(const TEXBMPINFO& b) {
  Picture p{b.width, std::vector<uint32_t>(static_cast<size_t>(b.width) * b.height)};
  const int bytes = static_cast<int>(b.bits / 8);
  for (int y = 0; y < b.height; ++y) {
    const uint8_t* row = b.pixels + static_cast<size_t>(b.bottomUp ? b.height - 1 - y : y) * b.stride;
    for (int x = 0; x < b.width; ++x)
      p.px[static_cast<size_t>(y * b.width + x)] = row[x * bytes] | row[x * bytes + 1] << 8 | row[x * bytes + 2] << 16;
  }
  return p;
}

Picture fromDxt1(const TEXIMAGE& img) {
  const int side = static_cast<int>(img.dds.width);
  Picture p{side, std::vector<uint32_t>(static_cast<size_t>(side) * side)};
  const auto* level = static_cast<const uint8_t*>(img.block) + img.dds.offset[0];
  for (int by = 0; by < side / 4; ++by)
    for (int bx = 0; bx < side / 4; ++bx) {
      uint32_t block[16];
      plgfxDxtDecodeBlock(PLGFX_TEXFMT_DXT1, level + static_cast<size_t>(by * (side / 4) + bx) * 8, block);
      for (int k = 0; k < 16; ++k) {
        const uint32_t v = block[k];  // A8R8G8B8
        p.px[static_cast<size_t>((by * 4 + k / 4) * side + bx * 4 + k % 4)] = v & 0xFFFFFF;
      }
    }
  return p;
}

void expectCleanAndSeamless(const Picture& p) {
  ASSERT_EQ(p.side, 64);
  int marks = 0, inside = 0, across = 0;
  for (int y = 0; y < p.side; ++y)
    for (int x = 0; x < p.side; ++x) {
      const uint32_t v = p.at(x, y);
      const int lo = std::min({channel(v, 0), channel(v, 8), channel(v, 16)});
      const int hi = std::max({channel(v, 0), channel(v, 8), channel(v, 16)});
      marks += hi < 64 || lo > 250;
      // Neighbours to the right (across the right side they wrap to the left) and below.
      const int d = x == p.side - 1 ? difference(v, p.at(0, y)) : difference(v, p.at(x + 1, y));
      int& largest = x == p.side - 1 ? across : inside;
      largest = std::max(largest, d);
      if (y + 1 < p.side) inside = std::max(inside, difference(v, p.at(x, y + 1)));
    }
  EXPECT_EQ(marks, 0) << "flat black or white texels";
  EXPECT_GT(inside, 8) << "the picture is flat";
  EXPECT_LE(across, inside) << "the copies meet at a seam";
  // Above the hills the sky is clear: the last rows hold no cloud, each row nearly one colour.
  for (int y = p.side - 6; y < p.side; ++y) {
    int spread = 0;
    for (int x = 1; x < p.side; ++x) spread = std::max(spread, difference(p.at(x, y), p.at(0, y)));
    EXPECT_LE(spread, 6) << "clouds in row " << y;
  }
  // And the clouds thin out on the way: no row's mean brightness jumps from the one above it.
  auto mean = [&](int y) {
    int sum = 0;
    for (int x = 0; x < p.side; ++x) sum += channel(p.at(x, y), 0) + channel(p.at(x, y), 8) + channel(p.at(x, y), 16);
    return static_cast<double>(sum) / (3.0 * p.side);
  };
  for (int y = p.side / 2; y + 1 < p.side; ++y) EXPECT_LT(std::abs(mean(y + 1) - mean(y)), 8.0) << "an edge at row " << y;
}

TEST_F(SampleSky, TheCloudsHaveNoMarksAndNoSeamsInEitherFile) {
  qvtexEnableDXTC(0);
  TEXIMAGE bmp{};
  ASSERT_EQ(qvtexLoadImage("clouds", 0, &bmp), QVTEX_OK);
  ASSERT_EQ(bmp.kind, uint32_t{QVTEXIMG_BMP});
  {
    SCOPED_TRACE("bitmap");
    expectCleanAndSeamless(fromBitmap(bmp.bmp));
  }
  qvtexFreeImage(&bmp);

  qvtexEnableDXTC(1);
  TEXIMAGE dds{};
  ASSERT_EQ(qvtexLoadImage("clouds", 0, &dds), QVTEX_OK);
  ASSERT_EQ(dds.kind, uint32_t{QVTEXIMG_DDS});
  ASSERT_EQ(dds.dds.format, uint32_t{TEXDDS_DXT1});
  {
    SCOPED_TRACE("DXT1");
    expectCleanAndSeamless(fromDxt1(dds));
  }
  qvtexFreeImage(&dds);
}

}  // namespace
