// Materials on the OpenGL device, headless: what the state words of a selection do to real pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvtexture/qvtex.h"
#include "engine/qvtexture/texload.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"
#include "tests/support/data_folder.h"
#include "tests/support/gl_device.h"

namespace {
struct Vtx {
  float x, y, z, rhw;
  uint32_t colour;
};
constexpr uint32_t kFvf = PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE;

class GlMaterial : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A data folder of the suite's own for the bitmaps the cases write, read as bitmaps. Each goes
    // to the device compressed: the cases use colours the compression keeps.
    base = testing::TempDir() + "qvmatgl_" + std::to_string(getpid());
    datafolder::open(base, {"textures"});
    qvtexEnableDXTC(0);
    window = gltest::openDevice("MatGlTest", &qvmatInstallDeviceHooks);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(qvmatInit(16), 1);
  }
  static void TearDownTestSuite() {
    qvmatShutdown();
    gltest::closeDevice(window, "MatGlTest");
    qvtexEnableDXTC(1);
    qvfsShutdown();
    std::filesystem::remove_all(base);
  }
  // A quad over the left half of the screen in one colour, drawn with the material over a clear.
  TestPixels draw(MATERIAL m, uint32_t clear, uint32_t colour) {
    BLTMGRSURFACE* screen = nullptr;
    qvdevGetScreenSurface(&screen);
    EXPECT_EQ(d3dBeginScene(), 1);
    plgfxClear(PLGFX_CLEAR_TARGET | PLGFX_CLEAR_ZBUFFER, clear, 1.0f, 0);
    MATERIAL none = nullptr;
    qvmatGetDefault(&none);
    qvmatSelect(none, nullptr);  // so that the material under test is applied afresh
    qvmatRelease(none);
    EXPECT_EQ(qvmatSelect(m, nullptr), 1);
    const Vtx v[4] = {{0, 0, 0.5f, 1, colour}, {320, 0, 0.5f, 1, colour}, {320, 480, 0.5f, 1, colour},
                      {0, 480, 0.5f, 1, colour}};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(d3dDrawIndexedTriList(kFvf, v, 4, idx, 6));
    d3dEndScene();
    return testReadBackBuffer(screen);
  }
  static PLHWND window;
  static std::string base;
};
PLHWND GlMaterial::window = nullptr;
std::string GlMaterial::base;

int channel(uint32_t px, int shift) { return static_cast<int>((px >> shift) & 0xFF); }

// Blending by vertex alpha over a blue clear: source × a + destination × (1 − a), or added.
TEST_F(GlMaterial, BlendedMaterialsMixWithWhatIsBehind) {
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t colour;
    int red, blue;  // expected at the quad, ±3
  } cases[] = {
      {"half", QVMAT_TYPE_SEMITRANS, 0x80FF0000u, 128, 127},
      {"quarter", QVMAT_TYPE_SEMITRANS, 0x40FF0000u, 64, 191},
      {"additive", QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_ADDITIVE, 0x80FF0000u, 128, 255},
      {"opaque", 0, 0x80FF0000u, 255, 0},  // not drawn blended: alpha is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MATDESCRIPTION d{c.name, c.type | QVMAT_TYPE_NOLIGHT, 0, 0};
    MATERIAL m = nullptr;
    ASSERT_EQ(qvmatCreate(&d, &m), 1);
    TestPixels px = draw(m, 0xFF0000FFu, c.colour);
    uint32_t in = px.at(100, 240), out = px.at(500, 240);
    EXPECT_NEAR(channel(in, 16), c.red, 3);
    EXPECT_NEAR(channel(in, 0), c.blue, 3);
    EXPECT_EQ(out, 0x0000FFu);
    qvmatRelease(m);
  }
}

// Blended materials also test alpha (greater than 1): fully transparent fragments are dropped.
TEST_F(GlMaterial, BlendedMaterialsTestAlphaAgainstOne) {
  MATDESCRIPTION d{"glass", QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_NOLIGHT, 0, 0};
  MATERIAL m = nullptr;
  ASSERT_EQ(qvmatCreate(&d, &m), 1);
  TestPixels px = draw(m, 0xFF0000FFu, 0x00FF0000u);
  EXPECT_EQ(px.at(100, 240), 0x0000FFu);
  uint32_t test = 0, func = 0, ref = 9;
  plgfxGetRenderState(PLGFX_RS_ALPHATESTENABLE, &test);
  plgfxGetRenderState(PLGFX_RS_ALPHAFUNC, &func);
  plgfxGetRenderState(PLGFX_RS_ALPHAREF, &ref);
  EXPECT_EQ(test, 1u);
  EXPECT_EQ(func, static_cast<uint32_t>(PLGFX_CMP_GREATER));
  EXPECT_EQ(ref, 1u);
  qvmatRelease(m);
}

// A 32-bit bitmap of 32 by 32 in "textures\", its colour (A8R8G8B8) by pixel, y from the top.
template <typename F>
void writeTexture(const std::string& base, const std::string& file, F colour) {
  const int side = 32;
  std::vector<uint8_t> b(54 + side * side * 4, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, side);
  put32(22, side);
  b[26] = 1;
  b[28] = 32;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) put32(54 + static_cast<size_t>((side - 1 - y) * side + x) * 4, colour(x, y));
  std::ofstream(base + "/data/textures/" + file, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct TexVtx {
  float x, y, z, rhw;
  uint32_t colour;
  float uv[4];
};

class GlTexturedMaterial : public GlMaterial {
 protected:
  // A material whose stages take the named textures with the flags.
  static MATERIAL make(const char* name, uint32_t type, uint32_t mask, const std::vector<const char*>& textures,
                       uint32_t flags) {
    MATDESCRIPTION d{name, type | QVMAT_TYPE_NOLIGHT, mask, 0};
    MATERIAL m = nullptr;
    EXPECT_EQ(qvmatCreate(&d, &m), 1);
    for (uint32_t i = 0; i < textures.size(); ++i) {
      uint32_t stage = 0;
      qvmatStageTypeFromIndex(m, i, &stage);
      EXPECT_EQ(qvmatSetStageFlags(m, stage, i ? flags | QVMAT_STAGE_ADD : flags), 1);
      EXPECT_EQ(qvmatSetStageTexName(m, stage, textures[i]), 1);
    }
    return m;
  }
  // The material on a quad of 256 by 256 at (0, 0), u and v 0 to 1 on every stage, over a blue clear.
  TestPixels drawTextured(MATERIAL m, uint32_t colour) {
    BLTMGRSURFACE* screen = nullptr;
    qvdevGetScreenSurface(&screen);
    EXPECT_EQ(d3dBeginScene(), 1);
    plgfxClear(PLGFX_CLEAR_TARGET | PLGFX_CLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
    MATERIAL none = nullptr;
    qvmatGetDefault(&none);
    qvmatSelect(none, nullptr);
    qvmatRelease(none);
    uint32_t fvf = 0;
    EXPECT_EQ(qvmatSelect(m, &fvf), 1);
    const TexVtx v[4] = {{0, 0, 0.5f, 1, colour, {0, 0, 0, 0}}, {256, 0, 0.5f, 1, colour, {1, 0, 1, 0}},
                         {256, 256, 0.5f, 1, colour, {1, 1, 1, 1}}, {0, 256, 0.5f, 1, colour, {0, 1, 0, 1}}};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(d3dDrawIndexedTriList(PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE | (2u << PLGFX_FVF_TEXCOUNT_SHIFT), v, 4,
                                      idx, 6));
    d3dEndScene();
    return testReadBackBuffer(screen);
  }
};

// Stage 1 modulates its texture with the vertex colour, stage 2 adds its own texture.
TEST_F(GlTexturedMaterial, TwoStagesModulateThenAdd) {
  writeTexture(base, "brick.bmp", [](int, int) { return 0xFF804020u; });
  writeTexture(base, "glow.bmp", [](int, int) { return 0xFF102030u; });
  MATERIAL m = make("twostage", 0, 3, {"brick", "glow"}, QVMAT_STAGE_WRAP | QVMAT_STAGE_BILINEAR);
  TestPixels px = drawTextured(m, 0xFF808080u);
  const uint32_t at = px.at(128, 128);
  EXPECT_NEAR(channel(at, 16), 0x40 + 0x10, 3);
  EXPECT_NEAR(channel(at, 8), 0x20 + 0x20, 3);
  EXPECT_NEAR(channel(at, 0), 0x10 + 0x30, 3);
  EXPECT_EQ(px.at(400, 128), 0x0000FFu);
  qvmatRelease(m);
}

// With the texture's alpha in use, an "_AT" texture drops its transparent texels and an "_AB"
// texture blends by its alpha.
TEST_F(GlTexturedMaterial, TextureAlphaTestsAndBlends) {
  // Left half opaque red, right half transparent.
  writeTexture(base, "fence_at.bmp", [](int x, int) { return x < 16 ? 0xFFFF0000u : 0x00FF0000u; });
  // Red at alpha 0x88 everywhere, a value the four alpha bits of the compressed texture keep.
  writeTexture(base, "smoke_ab.bmp", [](int, int) { return 0x88FF0000u; });
  const uint32_t point = QVMAT_STAGE_WRAP | QVMAT_STAGE_POINT;
  MATERIAL fence = make("fence", QVMAT_TYPE_TEXALPHA, 1, {"fence"}, point);
  TestPixels px = drawTextured(fence, 0xFFFFFFFFu);
  EXPECT_EQ(px.at(64, 128), 0xFF0000u);
  EXPECT_EQ(px.at(192, 128), 0x0000FFu);
  qvmatRelease(fence);
  MATERIAL smoke = make("smoke", QVMAT_TYPE_TEXALPHA, 1, {"smoke"}, point);
  px = drawTextured(smoke, 0xFFFFFFFFu);
  EXPECT_NEAR(channel(px.at(128, 128), 16), 0x88, 3);
  EXPECT_NEAR(channel(px.at(128, 128), 0), 0xFF - 0x88, 3);
  qvmatRelease(smoke);
}

// A linear scroll of a quarter of the texture per second moves it by 8 of its 32 texels in a
// second: the edge between its white and black halves moves from u 0.5 to u 0.25.
TEST_F(GlTexturedMaterial, AScrollingMaterialMovesItsTextureByTheExpectedTexels) {
  writeTexture(base, "stripe.bmp", [](int x, int) { return x < 16 ? 0xFFFFFFFFu : 0xFF000000u; });
  // Stages animate, and textures exist, in the active group only.
  qvmatSetDefaultGroup(1);
  qvmatSetActiveGroup(1);
  MATERIAL m = make("scroll", 0, 1, {"stripe"}, QVMAT_STAGE_WRAP | QVMAT_STAGE_POINT);
  ASSERT_EQ(qvmatSetStageAnim(m, 1, QVMAT_ANIM_SCROLL | QVMAT_ANIM_LINEAR), 1);
  MATSCROLL scroll{0.25f, 0.0f, 100.0f, 100.0f};
  ASSERT_EQ(qvmatSetStageScroll(m, 1, &scroll), 1);
  TestPixels before = drawTextured(m, 0xFFFFFFFFu);
  EXPECT_EQ(before.at(124, 128), 0xFFFFFFu);
  EXPECT_EQ(before.at(132, 128), 0u);
  qvmatUpdateAnims(1.0f);
  TestPixels after = drawTextured(m, 0xFFFFFFFFu);
  EXPECT_EQ(after.at(60, 128), 0xFFFFFFu);
  EXPECT_EQ(after.at(68, 128), 0u);
  EXPECT_EQ(after.at(188, 128), 0u);
  EXPECT_EQ(after.at(196, 128), 0xFFFFFFu);
  qvmatRelease(m);
  qvmatSetDefaultGroup(0);
  qvmatSetActiveGroup(0);
}
}  // namespace
