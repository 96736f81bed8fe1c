// Textures on the OpenGL device offscreen, checked on pixels: stage operations on a known texture,
// chains, the bump lookup, address modes and filters at a texel edge, mip selection, DXT texels
// through the driver and through the layer's own decoder, blits, palettes and render targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/gl_window.h"

namespace {
constexpr int kSize = 32;
// Channels may differ by this much from the expected value (8-bit rounding of the inputs, the
// interpolation of the driver's own block decoder).
constexpr int kTolerance = 3;

struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};
constexpr uint32_t kFvf = PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE | (1u << PLGFX_FVF_TEXCOUNT_SHIFT);
constexpr uint32_t kDiffuse = 0x80C04020u, kFactor = 0x40FF8000u;

constexpr uint32_t D = PLGFX_TA_DIFFUSE, C = PLGFX_TA_CURRENT, X = PLGFX_TA_TEXTURE, F = PLGFX_TA_TFACTOR,
                   INV = PLGFX_TA_COMPLEMENT, REP = PLGFX_TA_ALPHAREPLICATE;
constexpr uint32_t SEL1 = PLGFX_TOP_SELECTARG1, OFF = PLGFX_TOP_DISABLE;

testing::AssertionResult near(uint32_t got, uint32_t want, int tolerance = kTolerance) {
  for (int sh = 0; sh < 24; sh += 8) {
    int a = static_cast<int>((got >> sh) & 255u), b = static_cast<int>((want >> sh) & 255u);
    if (std::abs(a - b) > tolerance) {
      char text[64];
      snprintf(text, sizeof text, "got %06X, want %06X", got & 0xFFFFFFu, want & 0xFFFFFFu);
      return testing::AssertionFailure() << text;
    }
  }
  return testing::AssertionSuccess();
}

class GlTex : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(gltest::openLayer("TexTest", kSize, true, &window)); }
  static void TearDownTestSuite() { gltest::closeLayer(window, "TexTest"); }
  void SetUp() override {
    ASSERT_EQ(plgfxCreateDevice(PLGFX_DEVICE_TNLHAL), PLGFX_OK);  // every state at its default
    plgfxSetRenderState(PLGFX_RS_LIGHTING, 0);
    plgfxSetRenderState(PLGFX_RS_ZENABLE, 0);
    plgfxSetRenderState(PLGFX_RS_CULLMODE, PLGFX_CULL_NONE);
    plgfxSetRenderState(PLGFX_RS_TEXTUREFACTOR, kFactor);
    plgfxTexForceCpuDecode(0);
    ASSERT_EQ(plgfxBeginScene(), PLGFX_OK);
    plgfxClear(PLGFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  }
  void TearDown() override {
    plgfxEndScene();
    for (uint32_t t : made) plgfxReleaseTexture(t);
    made.clear();
    plgfxTexForceCpuDecode(0);
  }

  // A texture whose level pixels (A8R8G8B8 words) come from fill(level, x, y).
  uint32_t texture(int w, int h, int levels, const std::function<uint32_t(int, int, int)>& fill) {
    uint32_t t = 0;
    EXPECT_EQ(plgfxCreateTexture(w, h, levels, PLGFX_TEXFMT_A8R8G8B8, 0, &t), PLGFX_OK);
    made.push_back(t);
    PLGFXTEXDESC d{};
    plgfxGetTextureDesc(t, &d);
    for (int l = 0; l < d.levels; ++l) {
      PLGFXTEXLOCK lock{};
      EXPECT_EQ(plgfxLockTexture(t, l, &lock), PLGFX_OK);
      for (int y = 0; y < lock.height; ++y) {
        for (int x = 0; x < lock.width; ++x) {
          uint32_t v = fill(l, x, y);
          memcpy(static_cast<uint8_t*>(lock.pixels) + static_cast<size_t>(y) * lock.pitch + static_cast<size_t>(x) * 4, &v, 4);
        }
      }
      EXPECT_EQ(plgfxUnlockTexture(t, l), PLGFX_OK);
    }
    return t;
  }
  uint32_t solid(uint32_t argb) {
    return texture(2, 2, 1, [argb](int, int, int) { return argb; });
  }
  // A texture of raw level bytes in a format.
  uint32_t raw(int format, int w, int h, const void* bytes, size_t size) {
    uint32_t t = 0;
    EXPECT_EQ(plgfxCreateTexture(w, h, 1, format, 0, &t), PLGFX_OK);
    made.push_back(t);
    PLGFXTEXLOCK lock{};
    EXPECT_EQ(plgfxLockTexture(t, 0, &lock), PLGFX_OK);
    EXPECT_EQ(lock.bytes, size);
    memcpy(lock.pixels, bytes, std::min(lock.bytes, size));
    EXPECT_EQ(plgfxUnlockTexture(t, 0), PLGFX_OK);
    return t;
  }

  static void stage(uint32_t i, uint32_t op, uint32_t a1, uint32_t a2, uint32_t aop = SEL1, uint32_t aa1 = D,
                    uint32_t aa2 = C) {
    plgfxSetTextureStageState(i, PLGFX_TSS_COLOROP, op);
    plgfxSetTextureStageState(i, PLGFX_TSS_COLORARG1, a1);
    plgfxSetTextureStageState(i, PLGFX_TSS_COLORARG2, a2);
    plgfxSetTextureStageState(i, PLGFX_TSS_ALPHAOP, aop);
    plgfxSetTextureStageState(i, PLGFX_TSS_ALPHAARG1, aa1);
    plgfxSetTextureStageState(i, PLGFX_TSS_ALPHAARG2, aa2);
  }
  // The whole target, coordinates from (u0, v0) at the top left to (u1, v1).
  static void quad(float u0, float v0, float u1, float v1, float z = 0.5f, float e = kSize) {
    const Vertex v[4] = {{0, 0, z, 1, kDiffuse, u0, v0}, {e, 0, z, 1, kDiffuse, u1, v0},
                         {0, e, z, 1, kDiffuse, u0, v1}, {e, e, z, 1, kDiffuse, u1, v1}};
    ASSERT_EQ(plgfxDrawPrimitive(PLGFX_TRIANGLESTRIP, kFvf, v, 4), PLGFX_OK);
  }
  static uint32_t pixel(int x, int y) { return gltest::backPixel(x, y); }
  static PLHWND window;
  std::vector<uint32_t> made;
};
PLHWND GlTex::window = nullptr;

TEST_F(GlTex, StageOperationsOnAKnownTexture) {
  // Texture 60 A0 40 20 alpha 60 (hex), diffuse C0 40 20 alpha 80, factor FF 80 00 alpha 40.
  uint32_t t = solid(0x60A04020u);
  ASSERT_EQ(plgfxSetTexture(0, t), PLGFX_OK);
  struct Case {
    const char* name;
    uint32_t op, a1, a2;
    uint32_t want;
  };
  const Case cases[] = {
      {"select texture", SEL1, X, C, 0xA04020},
      {"modulate", PLGFX_TOP_MODULATE, X, D, 0x781004},
      {"modulate 2x", PLGFX_TOP_MODULATE2X, X, D, 0xF02008},
      {"add", PLGFX_TOP_ADD, X, D, 0xFF8040},
      {"subtract", PLGFX_TOP_SUBTRACT, D, X, 0x200000},
      {"add signed", PLGFX_TOP_ADDSIGNED, X, D, 0xE10000},
      {"blend texture alpha", PLGFX_TOP_BLENDTEXTUREALPHA, X, F, 0xDB680C},
      {"modulate with factor", PLGFX_TOP_MODULATE, X, F, 0xA02000},
      {"complement", SEL1, X | INV, C, 0x5FBFDF},
      {"texture alpha replicated", SEL1, X | REP, C, 0x606060},
      {"modulate alpha add colour", PLGFX_TOP_MODULATEALPHA_ADDCOLOR, X, D, 0xE8582C},
      {"dot product", PLGFX_TOP_DOTPRODUCT3, X, D, 0xEFEFEF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stage(0, c.op, c.a1, c.a2);
    quad(0, 0, 1, 1);
    EXPECT_TRUE(near(pixel(3, 3), c.want));
    EXPECT_TRUE(near(pixel(kSize - 3, kSize / 2), c.want));
  }
  // The texture's alpha through the alpha operation, seen as grey in a second stage.
  stage(0, SEL1, X, C, PLGFX_TOP_MODULATE, X, D);
  stage(1, SEL1, C | REP, C, SEL1, C, C);
  quad(0, 0, 1, 1);
  EXPECT_TRUE(near(pixel(4, 4), 0x303030));
}

TEST_F(GlTex, ThreeStagesOfTwoTexturesAndTheFactor) {
  uint32_t a = solid(0xFF804000u), b = solid(0xFF808080u);
  ASSERT_EQ(plgfxSetTexture(0, a), PLGFX_OK);
  ASSERT_EQ(plgfxSetTexture(1, b), PLGFX_OK);
  stage(0, SEL1, X, C);
  stage(1, PLGFX_TOP_MODULATE2X, X, C, SEL1, C, C);
  stage(2, PLGFX_TOP_ADD, F, C, SEL1, C, C);
  // (80 40 00) * 2 * (80 80 80) / FF = 80 40 00 (to rounding), plus FF 80 00.
  quad(0, 0, 1, 1);
  EXPECT_TRUE(near(pixel(10, 10), 0xFFC000));
  // A disabled third stage ends the chain after the second.
  stage(2, OFF, F, C, OFF, C, C);
  quad(0, 0, 1, 1);
  EXPECT_TRUE(near(pixel(10, 10), 0x804000));
  // A stage without a texture reads white.
  ASSERT_EQ(plgfxSetTexture(1, 0), PLGFX_OK);
  quad(0, 0, 1, 1);
  EXPECT_TRUE(near(pixel(10, 10), 0xFF8000));
}

TEST_F(GlTex, BumpMappingDisplacesTheNextLookup) {
  // Stage 0 holds du = 0.5 in red and dv = 0 in green; the matrix turns du into u by 0.5, so the
  // lookup of stage 1 moves a quarter of the way: texel column c shows column c + 1.
  uint32_t bump = solid(0xFF800000u);
  const uint32_t cols[4] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};
  uint32_t map = texture(4, 1, 1, [&](int, int x, int) { return 0xFF000000u | cols[x]; });
  ASSERT_EQ(plgfxSetTexture(0, bump), PLGFX_OK);
  ASSERT_EQ(plgfxSetTexture(1, map), PLGFX_OK);
  stage(0, PLGFX_TOP_BUMPENVMAP, X, C);
  stage(1, SEL1, X, C, SEL1, X, C);
  auto setf = [](uint32_t type, float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    plgfxSetTextureStageState(0, type, u);
  };
  setf(PLGFX_TSS_BUMPENVMAT00, 0.5f);
  setf(PLGFX_TSS_BUMPENVMAT01, 0.0f);
  setf(PLGFX_TSS_BUMPENVMAT10, 0.0f);
  setf(PLGFX_TSS_BUMPENVMAT11, 0.0f);
  plgfxSetTextureStageState(1, PLGFX_TSS_TEXCOORDINDEX, 0);
  quad(0, 0, 1, 1);
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(near(pixel(c * 8 + 3, 16), cols[(c + 1) % 4])) << c;
  // Without the displacement the columns are where they are.
  setf(PLGFX_TSS_BUMPENVMAT00, 0.0f);
  quad(0, 0, 1, 1);
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(near(pixel(c * 8 + 3, 16), cols[c])) << c;
  // The luminance variant also scales the next lookup by saturate(blue * scale + offset): here the
  // bump texel's blue is 0, so the offset alone halves the colours.
  stage(0, PLGFX_TOP_BUMPENVMAPLUMINANCE, X, C);
  setf(PLGFX_TSS_BUMPENVLSCALE, 4.0f);
  setf(PLGFX_TSS_BUMPENVLOFFSET, 0.5f);
  quad(0, 0, 1, 1);
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(near(pixel(c * 8 + 3, 16), (cols[c] >> 1) & 0x7F7F7Fu)) << c;
}

TEST_F(GlTex, AddressModesOutsideTheTexture) {
  // Two texels, black and white; the quad runs u from -1 to 1, so pixel 4 reads u = -0.75 and
  // pixel 12 u = -0.25 (point filter).
  uint32_t t = texture(2, 1, 1, [](int, int x, int) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
  ASSERT_EQ(plgfxSetTexture(0, t), PLGFX_OK);
  stage(0, SEL1, X, C);
  struct Case {
    const char* name;
    uint32_t mode;
    uint32_t at4, at12;
  };
  const Case cases[] = {
      {"wrap", PLGFX_TADDRESS_WRAP, 0x000000, 0xFFFFFF},
      {"mirror", PLGFX_TADDRESS_MIRROR, 0xFFFFFF, 0x000000},
      {"clamp", PLGFX_TADDRESS_CLAMP, 0x000000, 0x000000},
      {"border", PLGFX_TADDRESS_BORDER, 0x2040C0, 0x2040C0},
  };
  plgfxSetTextureStageState(0, PLGFX_TSS_BORDERCOLOR, 0xFF2040C0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // U by its own state; V by the state that sets both.
    plgfxSetTextureStageState(0, PLGFX_TSS_ADDRESSU, c.mode);
    plgfxSetTextureStageState(0, PLGFX_TSS_ADDRESSV, PLGFX_TADDRESS_CLAMP);
    quad(-1, 0, 1, 1);
    EXPECT_TRUE(near(pixel(4, 8), c.at4));
    EXPECT_TRUE(near(pixel(12, 8), c.at12));
    EXPECT_TRUE(near(pixel(20, 8), 0x000000));
    EXPECT_TRUE(near(pixel(28, 8), 0xFFFFFF));
    plgfxSetTextureStageState(0, PLGFX_TSS_ADDRESS, c.mode);
    plgfxSetTextureStageState(0, PLGFX_TSS_ADDRESSU, PLGFX_TADDRESS_CLAMP);
    quad(0, -1, 1, 1);  // v from -1: row 4 reads v = -0.75, its u is in the black half
    uint32_t want = c.mode == PLGFX_TADDRESS_BORDER ? 0x2040C0u : 0x000000u;
    EXPECT_TRUE(near(pixel(4, 4), want));
  }
}

TEST_F(GlTex, FiltersAtATexelEdge) {
  // Black and white texels over the width: the edge between them is at pixel 16; pixel 15 reads
  // u = 15/32, 0.4375 of the way from the black texel's centre to the white one's, and pixel 17
  // 0.5625 of the way.
  uint32_t t = texture(2, 1, 1, [](int, int x, int) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
  ASSERT_EQ(plgfxSetTexture(0, t), PLGFX_OK);
  stage(0, SEL1, X, C);
  plgfxSetTextureStageState(0, PLGFX_TSS_ADDRESS, PLGFX_TADDRESS_CLAMP);
  struct Case {
    const char* name;
    uint32_t mag;
    uint32_t at15, at17;
  };
  const Case cases[] = {
      {"point", PLGFX_TEXF_POINT, 0x000000, 0xFFFFFF},
      {"linear", PLGFX_TEXF_LINEAR, 0x6F6F6F, 0x8F8F8F},
      {"anisotropic filters linearly", PLGFX_TEXF_ANISOTROPIC, 0x6F6F6F, 0x8F8F8F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plgfxSetTextureStageState(0, PLGFX_TSS_MAGFILTER, c.mag);
    plgfxSetTextureStageState(0, PLGFX_TSS_MINFILTER, c.mag);
    plgfxSetTextureStageState(0, PLGFX_TSS_MAXANISOTROPY, 4);
    quad(0, 0, 1, 1);
    EXPECT_TRUE(near(pixel(15, 8), c.at15));
    EXPECT_TRUE(near(pixel(17, 8), c.at17));
  }
}

TEST_F(GlTex, MipLevelFollowsTheScaleTheLodAndTheMaximumLevel) {
  // 16 by 16 with five levels of their own colours; the quad shows 128 texels over 32 pixels,
  // four texels a pixel: level 2.
  const uint32_t colours[5] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u, 0x00FFFFu};
  uint32_t t = texture(16, 16, 0, [&](int l, int, int) { return 0xFF000000u | colours[l]; });
  PLGFXTEXDESC d{};
  ASSERT_EQ(plgfxGetTextureDesc(t, &d), PLGFX_OK);
  EXPECT_EQ(d.levels, 5);
  ASSERT_EQ(plgfxSetTexture(0, t), PLGFX_OK);
  stage(0, SEL1, X, C);
  struct Case {
    const char* name;
    uint32_t mip;
    int lod, maxMip;
    int level;
  };
  const Case cases[] = {
      {"no mipmaps reads the largest", PLGFX_TEXF_NONE, 0, 0, 0},
      {"point mip at a scale of 4", PLGFX_TEXF_POINT, 0, 0, 2},
      {"linear mip at a whole level", PLGFX_TEXF_LINEAR, 0, 0, 2},
      {"lod below the scale", PLGFX_TEXF_POINT, 1, 0, 2},
      {"lod above the scale", PLGFX_TEXF_POINT, 3, 0, 3},
      {"maximum mip level above the scale", PLGFX_TEXF_POINT, 0, 4, 4},
      {"lod past the chain stops at the last", PLGFX_TEXF_POINT, 9, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plgfxSetTextureStageState(0, PLGFX_TSS_MIPFILTER, c.mip);
    plgfxSetTextureStageState(0, PLGFX_TSS_MAXMIPLEVEL, static_cast<uint32_t>(c.maxMip));
    ASSERT_EQ(plgfxSetTextureLOD(t, c.lod), PLGFX_OK);
    quad(0, 0, 8, 8);
    EXPECT_TRUE(near(pixel(10, 10), colours[c.level]));
  }
}

TEST_F(GlTex, FramesPresentedWhileEarlierOnesAreStillDrawn) {
  // Offscreen, a presented frame may still be rasterised while the next ones are made. A texture
  // rewritten before every frame, many more frames than can be in flight: each frame reads its own
  // texels, and the back buffer holds the last frame whole.
  uint32_t t = solid(0xFF000000u);
  ASSERT_EQ(plgfxSetTexture(0, t), PLGFX_OK);
  stage(0, SEL1, X, C);
  uint32_t want = 0;
  for (uint32_t i = 0; i < 10; ++i) {
    want = (i * 28u) << 16 | (255u - i * 28u) << 8 | (i * 9u);
    PLGFXTEXLOCK lock{};
    ASSERT_EQ(plgfxLockTexture(t, 0, &lock), PLGFX_OK);
    for (int y = 0; y < lock.height; ++y) {
      for (int x = 0; x < lock.width; ++x) {
        const uint32_t v = 0xFF000000u | want;
        memcpy(static_cast<uint8_t*>(lock.pixels) + static_cast<size_t>(y) * lock.pitch + static_cast<size_t>(x) * 4, &v, 4);
      }
    }
    ASSERT_EQ(plgfxUnlockTexture(t, 0), PLGFX_OK);
    // Odd frames (the last one too) cover only the top left quarter: what an even frame drew
    // beyond it must not show.
    plgfxClear(PLGFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    quad(0, 0, 1, 1, 0.5f, (i & 1) ? kSize / 2 : kSize);
    ASSERT_EQ(plgfxEndScene(), PLGFX_OK);
    ASSERT_EQ(plgfxPresent(), PLGFX_OK);
    ASSERT_EQ(plgfxBeginScene(), PLGFX_OK);
  }
  EXPECT_TRUE(near(pixel(4, 4), want));
  EXPECT_TRUE(near(pixel(kSize - 4, kSize - 4), 0));
}

// One DXT block of four colour columns (red, blue, and the two thirds between) and, for DXT5,
// alpha columns 255, 0, 218, 36.
const uint8_t kDxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
const uint8_t kDxt5[16] = {255, 0, 0x88, 0x8E, 0xE8, 0x88, 0x8E, 0xE8, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};

TEST_F(GlTex, DxtTexelsThroughTheDriverAndThroughTheLayersDecoder) {
  PLGFXTEXCAPS caps{};
  ASSERT_EQ(plgfxGetTextureCaps(&caps), PLGFX_OK);
  stage(0, SEL1, X, C);
  struct Case {
    const char* name;
    int format;
    const uint8_t* block;
    size_t bytes;
    uint32_t colour[4], alpha[4];
  };
  const Case cases[] = {
      {"DXT1", PLGFX_TEXFMT_DXT1, kDxt1, 8, {0xFF0000, 0x0000FF, 0xAA0055, 0x5500AA}, {255, 255, 255, 255}},
      {"DXT5", PLGFX_TEXFMT_DXT5, kDxt5, 16, {0xFF0000, 0x0000FF, 0xAA0055, 0x5500AA}, {255, 0, 218, 36}},
  };
  for (int cpu = 0; cpu < 2; ++cpu) {
    if (!cpu && !caps.compressed) continue;  // no compressed textures on this driver: only the decoder
    plgfxTexForceCpuDecode(cpu);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (cpu ? " decoded by the layer" : " compressed"));
      uint32_t t = raw(c.format, 4, 4, c.block, c.bytes);
      ASSERT_EQ(plgfxSetTexture(0, t), PLGFX_OK);
      stage(0, SEL1, X, C);
      quad(0, 0, 1, 1);
      for (int col = 0; col < 4; ++col) EXPECT_TRUE(near(pixel(col * 8 + 4, 4), c.colour[col])) << col;
      stage(0, SEL1, X | REP, C);
      quad(0, 0, 1, 1);
      for (int col = 0; col < 4; ++col) EXPECT_TRUE(near(pixel(col * 8 + 4, 4), c.alpha[col] * 0x010101u)) << col;
    }
  }
}

TEST_F(GlTex, BlitsCompressEveryLevelOfABlockTexture) {
  // An image blitted into each level of a DXT1 chain down to 1 by 1, as texture loading converts
  // pictures: each level its own colour, read at the scale that selects it.
  const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  for (int cpu = 0; cpu < 2; ++cpu) {
    SCOPED_TRACE(cpu ? "decoded by the layer" : "compressed where the driver can");
    plgfxTexForceCpuDecode(cpu);
    uint32_t t = 0;
    ASSERT_EQ(plgfxCreateTexture(8, 8, 0, PLGFX_TEXFMT_DXT1, 0, &t), PLGFX_OK);
    made.push_back(t);
    for (int l = 0; l < 4; ++l) {
      uint32_t px[4] = {colours[l], colours[l], colours[l], colours[l]};
      PLGFXSURFACE s = {2, 2, PLGFX_TEXFMT_A8R8G8B8, 8, px, nullptr};
      ASSERT_EQ(plgfxBlt(t, l, nullptr, &s, nullptr, PLGFX_BLT_MIRRORUPDOWN, 0), PLGFX_OK) << l;
    }
    ASSERT_EQ(plgfxSetTexture(0, t), PLGFX_OK);
    stage(0, SEL1, X, C);
    plgfxSetTextureStageState(0, PLGFX_TSS_MIPFILTER, PLGFX_TEXF_POINT);
    // 8 texels over 32 pixels magnify (level 0); 32 and 256 texels minify to levels 1 and 3.
    const float repeats[3] = {1, 8, 32};
    const int levels[3] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
      quad(0, 0, repeats[i], repeats[i]);
      EXPECT_TRUE(near(pixel(9, 9), colours[levels[i]] & 0xFFFFFFu)) << "level " << levels[i];
    }
  }
}

TEST_F(GlTex, PalettedTexturesShowTheirPaletteAndFollowItsChanges) {
  uint32_t palette[256] = {};
  palette[1] = 0xFF20A0E0u;
  palette[2] = 0xFFE0A020u;
  const uint8_t indices[4] = {1, 2, 2, 1};
  uint32_t t = raw(PLGFX_TEXFMT_P8, 2, 2, indices, 4);
  ASSERT_EQ(plgfxSetTexturePalette(t, palette), PLGFX_OK);
  ASSERT_EQ(plgfxSetTexture(0, t), PLGFX_OK);
  stage(0, SEL1, X, C);
  quad(0, 0, 1, 1);
  EXPECT_TRUE(near(pixel(4, 4), 0x20A0E0));
  EXPECT_TRUE(near(pixel(20, 4), 0xE0A020));
  palette[1] = 0xFF102030u;
  ASSERT_EQ(plgfxSetTexturePalette(t, palette), PLGFX_OK);
  quad(0, 0, 1, 1);
  EXPECT_TRUE(near(pixel(4, 4), 0x102030));
}

TEST_F(GlTex, BlitsStretchAndMirrorOntoTheBackBufferAndIntoATexture) {
  // A 2 by 2 surface (red green / blue white) stretched onto 16 by 16 at (8, 8), upside down.
  uint32_t px[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  PLGFXSURFACE s = {2, 2, PLGFX_TEXFMT_A8R8G8B8, 8, px, nullptr};
  PLGFXRECT dr = {8, 8, 16, 16};
  ASSERT_EQ(plgfxBlt(PLGFX_TARGET_BACKBUFFER, 0, &dr, &s, nullptr, PLGFX_BLT_MIRRORUPDOWN, 0), PLGFX_OK);
  EXPECT_TRUE(near(pixel(9, 9), 0x0000FF, 0));
  EXPECT_TRUE(near(pixel(22, 9), 0xFFFFFF, 0));
  EXPECT_TRUE(near(pixel(9, 22), 0xFF0000, 0));
  EXPECT_TRUE(near(pixel(22, 22), 0x00FF00, 0));
  EXPECT_TRUE(near(pixel(4, 4), 0x000000, 0));    // outside the rectangle: what was there
  EXPECT_TRUE(near(pixel(25, 25), 0x000000, 0));
  // Into a texture, left to right mirrored and keyed (green left out), then drawn.
  uint32_t t = solid(0xFF404040u);
  ASSERT_EQ(plgfxBlt(t, 0, nullptr, &s, nullptr, PLGFX_BLT_MIRRORLEFTRIGHT | PLGFX_BLT_KEYSRC, 0xFF00FF00u), PLGFX_OK);
  ASSERT_EQ(plgfxSetTexture(0, t), PLGFX_OK);
  stage(0, SEL1, X, C);
  quad(0, 0, 1, 1);
  EXPECT_TRUE(near(pixel(4, 4), 0x404040));
  EXPECT_TRUE(near(pixel(20, 4), 0xFF0000));
  EXPECT_TRUE(near(pixel(4, 20), 0xFFFFFF));
  EXPECT_TRUE(near(pixel(20, 20), 0x0000FF));
}

TEST_F(GlTex, ARenderTargetIsSampledInTheNextDrawAndHasItsOwnZ) {
  uint32_t rt = plgfxCreateRenderTexture(16, 16);
  ASSERT_NE(rt, 0u);
  ASSERT_EQ(plgfxSetRenderTarget(rt), PLGFX_OK);
  PLGFXVIEWPORT vp = {0, 0, 16, 16, 0.0f, 1.0f};
  ASSERT_EQ(plgfxSetViewport(&vp), PLGFX_OK);
  ASSERT_EQ(plgfxClear(PLGFX_CLEAR_TARGET | PLGFX_CLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0), PLGFX_OK);
  // The nearer left half first; the farther whole square after it shows only on the right.
  plgfxSetRenderState(PLGFX_RS_ZENABLE, 1);
  stage(0, SEL1, D, C);
  const Vertex nearer[4] = {{0, 0, 0.2f, 1, 0xFFFF0000u, 0, 0}, {8, 0, 0.2f, 1, 0xFFFF0000u, 0, 0},
                            {0, 16, 0.2f, 1, 0xFFFF0000u, 0, 0}, {8, 16, 0.2f, 1, 0xFFFF0000u, 0, 0}};
  const Vertex farther[4] = {{0, 0, 0.6f, 1, 0xFF00FF00u, 0, 0}, {16, 0, 0.6f, 1, 0xFF00FF00u, 0, 0},
                             {0, 16, 0.6f, 1, 0xFF00FF00u, 0, 0}, {16, 16, 0.6f, 1, 0xFF00FF00u, 0, 0}};
  ASSERT_EQ(plgfxDrawPrimitive(PLGFX_TRIANGLESTRIP, kFvf, nearer, 4), PLGFX_OK);
  ASSERT_EQ(plgfxDrawPrimitive(PLGFX_TRIANGLESTRIP, kFvf, farther, 4), PLGFX_OK);
  plgfxSetRenderState(PLGFX_RS_ZENABLE, 0);
  ASSERT_EQ(plgfxSetRenderTarget(PLGFX_TARGET_BACKBUFFER), PLGFX_OK);
  vp = {0, 0, kSize, kSize, 0.0f, 1.0f};
  ASSERT_EQ(plgfxSetViewport(&vp), PLGFX_OK);
  ASSERT_EQ(plgfxSetTexture(0, rt), PLGFX_OK);
  stage(0, SEL1, X, C);
  quad(0, 0, 1, 1);
  EXPECT_TRUE(near(pixel(4, 16), 0xFF0000));
  EXPECT_TRUE(near(pixel(28, 16), 0x00FF00));
  // Its lock reads what was drawn.
  PLGFXTEXLOCK lock{};
  ASSERT_EQ(plgfxLockTexture(rt, 0, &lock), PLGFX_OK);
  uint32_t v = 0;
  memcpy(&v, static_cast<uint8_t*>(lock.pixels) + 4 * lock.pitch + 12 * 4, 4);
  EXPECT_TRUE(near(v, 0x00FF00, 0));
  ASSERT_EQ(plgfxUnlockTexture(rt, 0), PLGFX_OK);
  plgfxReleaseTexture(rt);
  uint32_t none = 1;
  ASSERT_EQ(plgfxGetTexture(0, &none), PLGFX_OK);
  EXPECT_EQ(none, 0u);
}

// A device opened after another was closed makes its own samplers and textures.
TEST(GlTexReopen, ASecondDeviceFiltersAsItsStagesSay) {
  ASSERT_TRUE(plwinInit());
  plgfxSetBackend(PLGFX_BACKEND_GL);
  plwinRegisterClass("TexReopen", &gltest::windowProc, 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    PLHWND w = plwinCreateWindow(0, "TexReopen", "tex", WS_CAPTION, kSize, kSize);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(plgfxOpen(0, w), PLGFX_OK);
    ASSERT_EQ(plgfxCreateSurfaces(kSize, kSize, 32, 1, PLGFX_MEM_VIDEO), PLGFX_OK);
    ASSERT_EQ(plgfxCreateDevice(PLGFX_DEVICE_TNLHAL), PLGFX_OK);
    plgfxSetRenderState(PLGFX_RS_LIGHTING, 0);
    plgfxSetRenderState(PLGFX_RS_CULLMODE, PLGFX_CULL_NONE);
    uint32_t t = 0;
    ASSERT_EQ(plgfxCreateTexture(2, 1, 1, PLGFX_TEXFMT_A8R8G8B8, 0, &t), PLGFX_OK);
    const uint32_t px[2] = {0xFF000000u, 0xFFFFFFFFu};
    PLGFXSURFACE s = {2, 1, PLGFX_TEXFMT_A8R8G8B8, 8, const_cast<uint32_t*>(px), nullptr};
    ASSERT_EQ(plgfxBlt(t, 0, nullptr, &s, nullptr, 0, 0), PLGFX_OK);
    ASSERT_EQ(plgfxSetTexture(0, t), PLGFX_OK);
    plgfxSetTextureStageState(0, PLGFX_TSS_COLOROP, SEL1);
    plgfxSetTextureStageState(0, PLGFX_TSS_ADDRESS, PLGFX_TADDRESS_CLAMP);
    ASSERT_EQ(plgfxBeginScene(), PLGFX_OK);
    const Vertex v[4] = {{0, 0, 0.5f, 1, kDiffuse, 0, 0}, {kSize, 0, 0.5f, 1, kDiffuse, 1, 0},
                         {0, kSize, 0.5f, 1, kDiffuse, 0, 1}, {kSize, kSize, 0.5f, 1, kDiffuse, 1, 1}};
    ASSERT_EQ(plgfxDrawPrimitive(PLGFX_TRIANGLESTRIP, kFvf, v, 4), PLGFX_OK);
    plgfxEndScene();
    PLGFXLOCK lock{};
    ASSERT_EQ(plgfxLockBackBuffer(&lock), PLGFX_OK);
    uint32_t at15 = 0;
    memcpy(&at15, static_cast<const uint8_t*>(lock.pixels) + 8 * lock.pitch + 15 * 4, 4);
    plgfxUnlockBackBuffer();
    EXPECT_TRUE(near(at15, 0x000000, 0));  // point filtering: the black texel, no blend
    plgfxClose();
    plwinDestroyWindow(w);
  }
  plwinUnregisterClass("TexReopen");
  plwinShutdown();
}

// A rasteriser on the CPU reads the nearest mip level only: filtering between two levels costs it
// nearly twice as much on every textured pixel. A card offers both.
TEST(GlTexCaps, TheDeviceOffersFilteringBetweenLevelsUnlessItRasterisesOnTheCpu) {
  ASSERT_TRUE(plwinInit());
  plgfxSetBackend(PLGFX_BACKEND_GL);
  PLGFXADAPTER adapters[4] = {};
  ASSERT_GE(plgfxEnumAdapters(adapters, 4), 1);
  PLGFXDEVICEDESC devices[4] = {};
  const int n = plgfxEnumDevices(0, devices, 4);
  ASSERT_GE(n, 1);
  const char* renderer = adapters[0].description;
  const bool cpu = strstr(renderer, "llvmpipe") || strstr(renderer, "softpipe");
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(renderer);
    EXPECT_TRUE(devices[i].filterCaps & PLGFX_FILTER_MIPPOINT);
    EXPECT_EQ((devices[i].filterCaps & PLGFX_FILTER_MIPLINEAR) != 0, !cpu);
  }
  plwinShutdown();
}

}  // namespace
