// Texture files by name in a data folder of the test's own: DDS before bitmap, the "_AB" and "_AT"
// names, the DXT switches and the dump batch written to the overlay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvtexture/qvtex.h"
#include "engine/qvtexture/texload.h"
#include "tests/support/data_folder.h"
#include "tests/support/le_bytes.h"

namespace fs = std::filesystem;

using lebytes::put32;

namespace {

using Bytes = std::vector<uint8_t>;

// Height is stored as a positive number, so the rows run bottom up. Rows are padded to 4 bytes: 4
// pixels take 12 bytes, so a 4 x 4 file has 54 + 48 = 102 bytes.
Bytes bmp24(int w, int h) {
  uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  Bytes b(54 + stride * static_cast<uint32_t>(h), 0x40);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, 54);
  put32(b, 14, 40);
  put32(b, 18, static_cast<uint32_t>(w));
  put32(b, 22, static_cast<uint32_t>(h));
  // The plane count and the bit count are 16-bit values. Their high bytes must be written too,
  // because the buffer is filled with 0x40 and not with zeros.
  b[26] = 1;
  b[27] = 0;
  b[28] = 24;
  b[29] = 0;
  return b;
}

// A square DXT1 file with a single level. Each 4 x 4 block takes 8 bytes, which is side * side / 2
// when side is a multiple of 4: side 16 gives 128 bytes after the 128-byte head. The level count
// at byte 28 stays 0.
Bytes dxt1(uint32_t side) {
  Bytes b(128 + side * side / 2, 0);
  b[0] = 'D', b[1] = 'D', b[2] = 'S', b[3] = ' ';
  put32(b, 4, 124);
  put32(b, 8, 0x1007);
  put32(b, 12, side);
  put32(b, 16, side);
  put32(b, 76, 32);
  put32(b, 80, 4);
  b[84] = 'D', b[85] = 'X', b[86] = 'T', b[87] = '1';
  return b;
}

struct LoadFatal {
  std::string text;
};

// Gives each test an empty data folder and the same starting switches. The DXT switches and the
// fatal hook outlive a test object, so TearDown puts them back for whatever test runs next in the
// process.
class TexLoad : public testing::Test {
 protected:
  std::string base, data, overlay;
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep tests that run at the same time out of each other's
    // folders.
    base = testing::TempDir() + "qvtex_" + info->name() + "_" + std::to_string(getpid());
    data = datafolder::open(base, {"textures"});
    qvtexEnableDXTC(1);
    qvtexSetDumpDXTC(0);
  }
  void TearDown() override {
    qvtexEnableDXTC(1);
    qvtexSetDumpDXTC(0);
    qvSetFatalHook(nullptr);
    // The file system is shut down first, while the folders it was opened on still exist.
    qvfsShutdown();
    fs::remove_all(base);
  }
  // Data files are kept under lower-case names, as the file system looks them up.
  void write(const std::string& name, const Bytes& b) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a load can look for the file.
    std::ofstream(data + "/textures/" + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                                      static_cast<std::streamsize>(b.size()));
  }
  // The batch below the overlay, wherever the overlay keeps it ("" when there is none).
  std::string batch() {
    // The iterator throws if the folder is missing, so base/xdg must exist by the time this is
    // called.
    for (const auto& e : fs::recursive_directory_iterator(base + "/xdg")) {
      std::string n = e.path().filename().string();
      std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
      if (n == "textures.bat") {
        std::ifstream f(e.path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
      }
    }
    return "";
  }
};

TEST_F(TexLoad, DdsWinsWhileDxtIsInUseElseTheBitmap) {
  // Both files share one base name, so the kind that comes back shows which of them was chosen.
  write("road.dds", dxt1(16));
  write("road.bmp", bmp24(4, 4));
  struct Case {
    const char* what;
    int dxtc, dump;
    uint32_t kind;
  };
  const Case cases[] = {
      {"DXT in use", 1, 0, QVTEXIMG_DDS},
      {"-nodxtc", 0, 0, QVTEXIMG_BMP},
      {"-dumpdxtc", 1, 1, QVTEXIMG_BMP},
  };
  for (const Case& c : cases) {
    qvtexEnableDXTC(c.dxtc);
    qvtexSetDumpDXTC(c.dump);
    // The result is compared as a number, so it must be exactly 0 or 1. Dumping turns DXT off even
    // when it is enabled: 1 && !1 gives 0.
    EXPECT_EQ(qvtexDXTCActive(), c.dxtc && !c.dump) << c.what;
    TEXIMAGE img{};
    ASSERT_EQ(qvtexLoadImage("road", 0, &img), QVTEX_OK) << c.what;
    EXPECT_EQ(img.kind, c.kind) << c.what;
    EXPECT_EQ(img.variant, 0u) << c.what;
    qvtexFreeImage(&img);
    EXPECT_EQ(img.block, nullptr);
  }
}

TEST_F(TexLoad, AlphaVariantsAndDamagedDdsFallBackToTheBitmap) {
  write("glass_ab.dds", dxt1(8));
  write("fence_at.bmp", bmp24(4, 4));
  Bytes broken = dxt1(16);
  // Leaves the whole 128-byte head and 2 of the 128 bytes of level data, so the head alone gives
  // no reason to refuse the file.
  broken.resize(130);  // its one level cut short
  write("wall.dds", broken);
  write("wall_ab.bmp", bmp24(8, 2));
  struct Case {
    const char* name;
    uint32_t kind, variant;
  };
  // Variant 1 stands for "_ab" and 2 for "_at". The damaged wall.dds has no suffix, yet the search
  // goes on to wall_ab.bmp, so the variant comes from the file that loaded and not from the first
  // one found.
  const Case cases[] = {
      {"glass", QVTEXIMG_DDS, 1},
      {"fence", QVTEXIMG_BMP, 2},
      {"wall", QVTEXIMG_BMP, 1},
  };
  for (const Case& c : cases) {
    TEXIMAGE img{};
    ASSERT_EQ(qvtexLoadImage(c.name, 0, &img), QVTEX_OK) << c.name;
    EXPECT_EQ(img.kind, c.kind) << c.name;
    EXPECT_EQ(img.variant, c.variant) << c.name;
    qvtexFreeImage(&img);
  }
  TEXIMAGE img{};
  EXPECT_EQ(qvtexLoadImage("nothing", 0, &img), QVTEX_E_FAIL);
  // Throwing from the hook brings control back here from inside qvtexGetImage. If no fatal is
  // raised, text stays empty and the search below fails the test.
  qvSetFatalHook([](const char* text) { throw LoadFatal{text}; });
  std::string text;
  try {
    qvtexGetImage("nothing", 0, &img);
  } catch (const LoadFatal& f) {
    qvFatalRecover();
    text = f.text;
  }
  EXPECT_NE(text.find("Failed to load texture nothing"), std::string::npos) << text;
}

TEST_F(TexLoad, DumpModeAppendsOneConversionLinePerBitmap) {
  write("smoke_ab.bmp", bmp24(4, 4));
  write("sky.bmp", bmp24(4, 4));
  qvtexSetDumpDXTC(1);
  struct Case {
    const char* name;
    uint32_t premultiplied;
    const char* format;
  };
  // The suffix decides whether there is alpha, and the premultiplied flag then picks DXT2 over
  // DXT3. Without a suffix the flag changes nothing: sky gives DXT1 although it is 1.
  const Case cases[] = {{"smoke", 0, "DXT3"}, {"smoke", 1, "DXT2"}, {"sky", 1, "DXT1"}};
  for (const Case& c : cases) {
    TEXIMAGE img{};
    ASSERT_EQ(qvtexLoadImage(c.name, c.premultiplied, &img), QVTEX_OK);
    qvtexFreeImage(&img);
  }
  std::string text = batch();
  // File names are searched in a lower-case copy because their case in the batch is not part of
  // the check; the format names are searched as written.
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  size_t first = text.find("makedds DXT3 \"");
  size_t second = text.find("makedds DXT2 \"");
  size_t third = text.find("makedds DXT1 \"");
  ASSERT_NE(first, std::string::npos) << text;
  // Rising positions show that later loads add to the batch instead of replacing it.
  EXPECT_LT(first, second) << text;
  EXPECT_LT(second, third) << text;
  EXPECT_NE(lower.find("smoke_ab.bmp\" \r\n"), std::string::npos) << text;
  EXPECT_NE(lower.find("sky.bmp\" \r\n"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(data + "/dxtc")) << "the batch goes to the overlay, not the data folder";
}

TEST_F(TexLoad, BitmapNameGetsItsExtensionAppended) {
  write("title.bmp.bmp", bmp24(4, 1));
  write("plain.bmp", bmp24(4, 1));
  void* image = nullptr;
  TEXBMPINFO info{};
  int code = -1;
  // The name becomes plain.bmp.bmp, which does not exist, even though plain.bmp does.
  EXPECT_EQ(qvmatLoadBitmap("textures\\plain.bmp", &image, &info, &code), 0);
  EXPECT_EQ(code, QVBMP_E_NOTFOUND);
  ASSERT_EQ(qvmatLoadBitmap("textures\\title.bmp", &image, &info, &code), 1);
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(qvmatFreeBitmap(image), 1);
  // A damaged file is given back: loading it again and again leaves nothing loaded behind.
  Bytes cut = bmp24(4, 4);
  // 54 bytes of headers and 6 of the 48 pixel bytes remain, so the headers can be read and only
  // the pixel area is too short.
  cut.resize(60);
  write("cut.bmp", cut);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(qvmatLoadBitmap("textures\\cut", &image, &info, &code), 0);
  EXPECT_EQ(code, QVBMP_E_SHORT);
  // The title load had set this pointer, so a failed load must not leave an old address in it.
  EXPECT_EQ(image, nullptr);
}

}  // namespace
