// One row order on the OpenGL device, headless: a lopsided picture drawn from a bitmap and from
// DDS files of every DXT format, blitted to the screen from a bitmap, and grabbed, keeps its top
// at the top and its left at the left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvtexture/blt.h"
#include "engine/qvtexture/qvtex.h"
#include "engine/qvtexture/texload.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"
#include "tests/support/gl_device.h"

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<uint8_t>;
constexpr int kSide = 32;

void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Four quadrants, top row first: white top left, red top right, green bottom left, blue bottom
// right. Flipped or mirrored, the corners change colour.
uint32_t quadrant(int x, int y) {
  static const uint32_t kColours[4] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  return kColours[(y >= kSide / 2 ? 2 : 0) + (x >= kSide / 2 ? 1 : 0)];
}

Bytes bmp24() {
  const uint32_t stride = kSide * 3;
  Bytes b(54 + stride * kSide, 0);
  b[0] = 'B', b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, 54);
  put32(b, 14, 40);
  put32(b, 18, kSide);
  put32(b, 22, kSide);
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      uint32_t p = quadrant(x, kSide - 1 - y);  // rows bottom up
      uint8_t* d = &b[54 + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
      d[0] = static_cast<uint8_t>(p), d[1] = static_cast<uint8_t>(p >> 8), d[2] = static_cast<uint8_t>(p >> 16);
    }
  return b;
}

Bytes dds(int format) {
  Bytes b(128, 0);
  b[0] = 'D', b[1] = 'D', b[2] = 'S', b[3] = ' ';
  put32(b, 4, 124);
  put32(b, 8, 0x1007);
  put32(b, 12, kSide);
  put32(b, 16, kSide);
  put32(b, 76, 32);
  put32(b, 80, 4);
  b[84] = 'D', b[85] = 'X', b[86] = 'T', b[87] = static_cast<uint8_t>('1' + format - PLGFX_TEXFMT_DXT1);
  std::vector<uint32_t> px(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) px[static_cast<size_t>(y * kSide + x)] = quadrant(x, y);  // rows top first
  Bytes level(plgfxTexLevelBytes(format, kSide, kSide));
  plgfxTexEncode(format, px.data(), kSide, kSide, nullptr, level.data(), plgfxTexLevelPitch(format, kSide));
  b.insert(b.end(), level.begin(), level.end());
  return b;
}

struct Vtx {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
constexpr uint32_t kFvf = PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE | (1u << PLGFX_FVF_TEXCOUNT_SHIFT);

// The colours at the four corners of the drawn picture: top left, top right, bottom left, bottom right.
std::vector<uint32_t> corners(const TestPixels& px, int left, int top, int w, int h) {
  const int qx = w / 4, qy = h / 4;
  return {px.at(left + qx, top + qy), px.at(left + w - qx, top + qy), px.at(left + qx, top + h - qy),
          px.at(left + w - qx, top + h - qy)};
}
const std::vector<uint32_t> kUpright = {0xFFFFFFu, 0xFF0000u, 0x00FF00u, 0x0000FFu};

class GlTexture : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    base = testing::TempDir() + "qvtexgl_" + std::to_string(getpid());
    fs::remove_all(base);
    fs::create_directories(base + "/data/textures");
    setenv("QENAPPDATA", (base + "/data").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
    setenv("XDG_STATE_HOME", (base + "/state").c_str(), 1);
    setenv("TORVANE_GRAB", "3", 1);
    qvfsShutdown();
    qvfsInit("");
    window = gltest::openDevice("TexGlTest", &qvmatInstallDeviceHooks);
    ASSERT_NE(window, nullptr);
  }
  static void TearDownTestSuite() {
    gltest::closeDevice(window, "TexGlTest");
    qvfsShutdown();
    unsetenv("TORVANE_GRAB");
    fs::remove_all(base);
  }
  void SetUp() override { qvtexTestPlaceholders(0); }
  static void write(const std::string& name, const Bytes& b) {
    std::ofstream(base + "/data/textures/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // Draws the texture on a quad at (100, 50) of 256 by 256 over black, and presents the frame.
  // The texture's first row is its picture's bottom row: the quad's bottom edge takes v = 0.
  static TestPixels draw(TexCache* cache, TexSource* s) {
    BLTMGRSURFACE* screen = nullptr;
    qvdevGetScreenSurface(&screen);
    d3dvpSetRenderInfo(screen);
    EXPECT_EQ(d3dBeginScene(), 1);
    d3dClear(2, 3, 0xFF000000u);
    EXPECT_EQ(cache->BindTexture(s), QVTEX_OK);
    plgfxSetRenderState(PLGFX_RS_ZENABLE, 0);
    plgfxSetRenderState(PLGFX_RS_LIGHTING, 0);
    plgfxSetTextureStageState(0, PLGFX_TSS_COLOROP, PLGFX_TOP_SELECTARG1);
    plgfxSetTextureStageState(0, PLGFX_TSS_COLORARG1, PLGFX_TA_TEXTURE);
    const uint32_t c = 0xFFFFFFFFu;
    const Vtx v[4] = {{100, 50, 0.5f, 1, c, 0, 1}, {356, 50, 0.5f, 1, c, 1, 1}, {356, 306, 0.5f, 1, c, 1, 0},
                      {100, 306, 0.5f, 1, c, 0, 0}};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(d3dDrawIndexedTriList(kFvf, v, 4, idx, 6));
    d3dEndScene();
    TestPixels px = testReadBackBuffer(screen);
    d3dPresent();
    return px;
  }
  static std::vector<uint8_t> readGrab() {
    for (const auto& e : fs::recursive_directory_iterator(base + "/state")) {
      if (e.path().filename().string().rfind("grab", 0) == 0) {
        std::ifstream f(e.path(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
      }
    }
    return {};
  }
  static PLHWND window;
  static std::string base;
};
PLHWND GlTexture::window = nullptr;
std::string GlTexture::base;

// Frames 1 to 6 draw from a bitmap and the five DXT formats; frame 3 is grabbed as presented.
TEST_F(GlTexture, EveryPathKeepsThePictureUprightAndTheGrabMatchesTheScreen) {
  struct Case {
    const char* file;
    Bytes bytes;
    int dxt;
  } cases[] = {{"p.bmp", bmp24(), 0},
               {"p.bmp", bmp24(), 1},
               {"p.dds", dds(PLGFX_TEXFMT_DXT1), 1},
               {"p.dds", dds(PLGFX_TEXFMT_DXT2), 1},
               {"p.dds", dds(PLGFX_TEXFMT_DXT3), 1},
               {"p.dds", dds(PLGFX_TEXFMT_DXT4), 1},
               {"p.dds", dds(PLGFX_TEXFMT_DXT5), 1}};
  TexCaps* caps = nullptr;
  TexCache* cache = nullptr;
  ASSERT_EQ(TexCaps::Create(&caps), QVTEX_OK);
  ASSERT_EQ(TexCache::Create(&cache, caps), QVTEX_OK);
  TestPixels third;
  int frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" dxt ") + std::to_string(c.dxt) + " frame " + std::to_string(frame + 1));
    fs::remove(base + "/data/textures/p.bmp");
    fs::remove(base + "/data/textures/p.dds");
    write(c.file, c.bytes);
    qvtexEnableDXTC(c.dxt);
    TexSource* s = nullptr;
    FileTexSource::Create(&s, "p", 0, 0);
    ASSERT_EQ(cache->AddTexture(s, 1, 0, 0), QVTEX_OK);
    TestPixels px = draw(cache, s);
    if (++frame == 3) third = px;
    EXPECT_EQ(corners(px, 100, 50, 256, 256), kUpright);
    EXPECT_EQ(px.at(50, 20), 0u);
    cache->RemoveTexture(s);
    s->Release();
  }
  qvtexEnableDXTC(1);
  cache->Release();
  caps->Release();

  std::vector<uint8_t> grab = readGrab();
  ASSERT_EQ(grab.size(), 58u + 640 * 480 * 3);
  int wrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint8_t* p = &grab[58 + (static_cast<size_t>(479 - y) * 640 + static_cast<size_t>(x)) * 3];
      uint32_t rgb = (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
      wrong += rgb != third.at(x, y);
    }
  EXPECT_EQ(wrong, 0);
}

// A bitmap blitted to the screen, whole and cut by the clip rectangle, stays upright.
TEST_F(GlTexture, BlitsKeepThePictureUprightAndAreCutAtTheClip) {
  write("b.bmp", bmp24());
  BLITBITMAP* bitmap = LoadBlitBitmap("textures\\b.bmp");
  ASSERT_NE(bitmap, nullptr);
  BLITSURFACE* surface = MakeBlitSurface(bitmap, nullptr);
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  d3dvpSetRenderInfo(screen);
  ASSERT_EQ(d3dBeginScene(), 1);
  d3dClear(2, 3, 0xFF000000u);
  d3dEndScene();
  const QVRECT source{0, 0, kSide, kSide}, whole{0, 0, 640, 480};
  const QVRECT at{100, 50, 228, 178};  // doubled
  BlitClipped(surface, &source, &at, &whole);
  // Half outside the viewport on the right: the source loses its right half, the picture its red and
  // blue quadrants.
  const QVRECT cut{400, 50, 528, 178};
  PLGFXVIEWPORT vp = {0, 0, 464, 480, 0.0f, 1.0f}, whole480 = {0, 0, 640, 480, 0.0f, 1.0f};
  plgfxSetViewport(&vp);
  BlitToViewport(surface, &source, &cut);
  plgfxSetViewport(&whole480);
  TestPixels px = testReadBackBuffer(screen);
  EXPECT_EQ(corners(px, 100, 50, 128, 128), kUpright);
  EXPECT_EQ(px.at(420, 70), 0xFFFFFFu);
  EXPECT_EQ(px.at(420, 160), 0x00FF00u);
  EXPECT_EQ(px.at(470, 70), 0u);
  EXPECT_EQ(px.at(80, 70), 0u);
  FreeBlitSurface(&surface);
  FreeBlitBitmap(&bitmap);
}

// Every texture is sampled with its first row at v = 0. A render texture keeps its top row first,
// as the back buffer does (a file texture's first row is its picture's bottom row), so a picture
// drawn into it shows upright on a quad whose top edge takes v = 0, and flipped on the quad that
// shows file textures upright.
TEST_F(GlTexture, RenderTexturesKeepTheirTopRowFirst) {
  const uint32_t rt = plgfxCreateRenderTexture(64, 64);
  ASSERT_NE(rt, 0u);
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  d3dvpSetRenderInfo(screen);
  ASSERT_EQ(d3dBeginScene(), 1);
  ASSERT_EQ(plgfxSetRenderTarget(rt), PLGFX_OK);
  const PLGFXVIEWPORT small = {0, 0, 64, 64, 0.0f, 1.0f}, whole = {0, 0, 640, 480, 0.0f, 1.0f};
  plgfxSetViewport(&small);
  plgfxSetRenderState(PLGFX_RS_ZENABLE, 0);
  plgfxSetRenderState(PLGFX_RS_LIGHTING, 0);
  plgfxSetTexture(0, 0);
  plgfxSetTextureStageState(0, PLGFX_TSS_COLOROP, PLGFX_TOP_SELECTARG1);
  plgfxSetTextureStageState(0, PLGFX_TSS_COLORARG1, PLGFX_TA_DIFFUSE);
  // The quadrants in screen order: white top left, red top right, green bottom left, blue bottom right.
  const uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int q = 0; q < 4; ++q) {
    const float x = (q % 2) * 32.0f, y = (q / 2) * 32.0f;
    const uint32_t c = colours[q];
    const Vtx v[4] = {{x, y, 0.5f, 1, c, 0, 0}, {x + 32, y, 0.5f, 1, c, 0, 0}, {x + 32, y + 32, 0.5f, 1, c, 0, 0},
                      {x, y + 32, 0.5f, 1, c, 0, 0}};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(plgfxDrawIndexedPrimitive(PLGFX_TRIANGLELIST, kFvf, v, 4, idx, 6), PLGFX_OK);
  }
  ASSERT_EQ(plgfxSetRenderTarget(PLGFX_TARGET_BACKBUFFER), PLGFX_OK);
  plgfxSetViewport(&whole);
  d3dClear(2, 3, 0xFF000000u);
  ASSERT_EQ(plgfxSetTexture(0, rt), PLGFX_OK);
  plgfxSetTextureStageState(0, PLGFX_TSS_COLORARG1, PLGFX_TA_TEXTURE);
  const uint32_t c = 0xFFFFFFFFu;
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  // Left: top edge at v = 0. Right: the file textures' quad, top edge at v = 1.
  const Vtx top[4] = {{40, 50, 0.5f, 1, c, 0, 0}, {296, 50, 0.5f, 1, c, 1, 0}, {296, 306, 0.5f, 1, c, 1, 1},
                      {40, 306, 0.5f, 1, c, 0, 1}};
  const Vtx bottom[4] = {{340, 50, 0.5f, 1, c, 0, 1}, {596, 50, 0.5f, 1, c, 1, 1}, {596, 306, 0.5f, 1, c, 1, 0},
                         {340, 306, 0.5f, 1, c, 0, 0}};
  EXPECT_TRUE(d3dDrawIndexedTriList(kFvf, top, 4, idx, 6));
  EXPECT_TRUE(d3dDrawIndexedTriList(kFvf, bottom, 4, idx, 6));
  d3dEndScene();
  TestPixels px = testReadBackBuffer(screen);
  EXPECT_EQ(corners(px, 40, 50, 256, 256), kUpright);
  const std::vector<uint32_t> flipped = {kUpright[2], kUpright[3], kUpright[0], kUpright[1]};
  EXPECT_EQ(corners(px, 340, 50, 256, 256), flipped);
  EXPECT_EQ(px.at(20, 20), 0u);
  plgfxSetTexture(0, 0);
  plgfxReleaseTexture(rt);
}

}  // namespace
