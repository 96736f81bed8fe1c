// The sample set's textures: every one the materials name loads as DDS with DXT in use and as a
// bitmap without, and both files hold the same lopsided picture the same way up (its white bar
// along the top: the DDS file's first rows, the bitmap's last stored rows). The sky's clouds carry
// no such marks: they are only checked to load both ways.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/qvio/qvfs.h"
#include "engine/qvtexture/qvtex.h"
#include "engine/qvtexture/texload.h"
#include "platform/gfx/plgfx_tex.h"
#include "tests/support/sample_files.h"

namespace fs = std::filesystem;

namespace {

class TexSampleSet : public testing::Test {
 protected:
  std::string dir, data;
  void SetUp() override {
    dir = testing::TempDir() + "qvtex_sampleset_" + std::to_string(getpid());
    fs::remove_all(dir);
    data = gamerun::openSampleSet(dir);
    ASSERT_FALSE(data.empty());
  }
  void TearDown() override {
    qvtexEnableDXTC(1);
    qvfsShutdown();
    fs::remove_all(dir);
  }
};

bool white(const uint8_t* bgr) { return bgr[0] > 240 && bgr[1] > 240 && bgr[2] > 240; }

TEST_F(TexSampleSet, EveryTextureLoadsBothWaysTheSameWayUp) {
  const struct {
    const char* name;
    int format;
    uint32_t bits;
    const char* folder = "";  // the current folder it is loaded from: the GUI's are below "gui\"
    bool marked = true;       // with the white bar and the black notch
  } textures[] = {{"tarmac", TEXDDS_DXT1, 24}, {"grass", TEXDDS_DXT1, 24},    {"detail", TEXDDS_DXT1, 24},
                  {"mud", TEXDDS_DXT1, 24},    {"clouds", TEXDDS_DXT1, 24, "", false}, {"water", TEXDDS_DXT1, 24},
                  {"paint", TEXDDS_DXT1, 24},  {"chrome", TEXDDS_DXT1, 24},   {"gui_AB", TEXDDS_DXT3, 32, "gui"},
                  {"flame_AB", TEXDDS_DXT3, 32}, {"fence_AT", TEXDDS_DXT3, 32}};
  for (const auto& t : textures) {
    SCOPED_TRACE(t.name);
    qvfsSetDataDir(data.c_str(), t.folder);
    qvtexEnableDXTC(1);
    TEXIMAGE dds{};
    ASSERT_EQ(qvtexLoadImage(t.name, 0, &dds), QVTEX_OK);
    ASSERT_EQ(dds.kind, uint32_t{QVTEXIMG_DDS});
    EXPECT_EQ(dds.dds.format, static_cast<uint32_t>(t.format));
    EXPECT_EQ(dds.dds.width, 64u);
    EXPECT_EQ(dds.dds.fileLevels, 7u);
    EXPECT_EQ(dds.dds.levels, 5u);  // 64 down to 4
    // The first block row of the DDS file is the top: white; the left notch block (rows 24 to 27) is black.
    const auto* bytes = static_cast<const uint8_t*>(dds.block);
    int fmt = t.format == TEXDDS_DXT1 ? PLGFX_TEXFMT_DXT1 : PLGFX_TEXFMT_DXT3;
    size_t blockBytes = t.format == TEXDDS_DXT1 ? 8 : 16;
    uint32_t top[16], notch[16];
    plgfxDxtDecodeBlock(fmt, bytes + dds.dds.offset[0], top);
    plgfxDxtDecodeBlock(fmt, bytes + dds.dds.offset[0] + 6 * 16 * blockBytes, notch);
    if (t.marked) {
      EXPECT_EQ(top[0] & 0xFFFFFF, 0xFFFFFFu);
      EXPECT_EQ(notch[0] & 0xFFFFFF, 0u);
    }
    qvtexFreeImage(&dds);

    qvtexEnableDXTC(0);
    TEXIMAGE bmp{};
    ASSERT_EQ(qvtexLoadImage(t.name, 0, &bmp), QVTEX_OK);
    ASSERT_EQ(bmp.kind, uint32_t{QVTEXIMG_BMP});
    EXPECT_EQ(bmp.bmp.bits, t.bits);
    ASSERT_EQ(bmp.bmp.bottomUp, 1u);
    const uint8_t* last = bmp.bmp.pixels + static_cast<size_t>(bmp.bmp.height - 1) * bmp.bmp.stride;
    if (t.marked) {
      EXPECT_TRUE(white(last)) << "the top row is stored last";
      EXPECT_FALSE(white(bmp.bmp.pixels)) << "the bottom row is stored first";
    }
    qvtexFreeImage(&bmp);
  }
}

}  // namespace
