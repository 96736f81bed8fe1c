// Texture coordinates on the OpenGL device offscreen: texture transforms with their coordinate
// counts and the projected divide, and coordinates generated from camera-space normals, positions
// and reflection vectors, each read back as the texel of a 4 by 4 texture of distinct colours.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gfx/plgfx.h"
#include "platform/gfx/plgfx_tex.h"
#include "platform/window/plwin.h"
#include "tests/support/gl_window.h"

namespace {
constexpr int kSize = 32;
// Texel (c, r) of the 4 by 4 texture: red and green name its column and row.
constexpr uint32_t texel(int c, int r) {
  return 0xFF000080u | (static_cast<uint32_t>(c * 64 + 32) << 16) | (static_cast<uint32_t>(r * 64 + 32) << 8);
}
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};
constexpr uint32_t kFvf = PLGFX_FVF_XYZ | PLGFX_FVF_NORMAL | (1u << PLGFX_FVF_TEXCOUNT_SHIFT);

class GlTexCoords : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(gltest::openLayer("TexCoordTest", kSize, false, &window)); }
  static void TearDownTestSuite() { gltest::closeLayer(window, "TexCoordTest"); }
  void SetUp() override {
    ASSERT_EQ(plgfxCreateDevice(PLGFX_DEVICE_TNLHAL), PLGFX_OK);  // every state at its default
    ASSERT_EQ(plgfxCreateTexture(4, 4, 1, PLGFX_TEXFMT_A8R8G8B8, 0, &tex), PLGFX_OK);
    PLGFXTEXLOCK lock{};
    ASSERT_EQ(plgfxLockTexture(tex, 0, &lock), PLGFX_OK);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        uint32_t v = texel(c, r);
        memcpy(static_cast<uint8_t*>(lock.pixels) + static_cast<size_t>(r) * lock.pitch + static_cast<size_t>(c) * 4, &v, 4);
      }
    }
    ASSERT_EQ(plgfxUnlockTexture(tex, 0), PLGFX_OK);
    ASSERT_EQ(plgfxSetTexture(0, tex), PLGFX_OK);
    plgfxSetRenderState(PLGFX_RS_LIGHTING, 0);
    plgfxSetRenderState(PLGFX_RS_ZENABLE, 0);
    plgfxSetRenderState(PLGFX_RS_CULLMODE, PLGFX_CULL_NONE);
    plgfxSetTextureStageState(0, PLGFX_TSS_COLOROP, PLGFX_TOP_SELECTARG1);
    plgfxSetTextureStageState(0, PLGFX_TSS_COLORARG1, PLGFX_TA_TEXTURE);
  }
  void TearDown() override {
    plgfxSetTexture(0, 0);
    plgfxReleaseTexture(tex);
  }
  // A quad over the whole target at depth 0.5 with the normal n; u, v run 0..1 left to right
  // and top to bottom.
  static void drawQuad(const float* n) {
    const Vertex v[4] = {{-1, 1, 0.5f, n[0], n[1], n[2], 0, 0},
                         {1, 1, 0.5f, n[0], n[1], n[2], 1, 0},
                         {-1, -1, 0.5f, n[0], n[1], n[2], 0, 1},
                         {1, -1, 0.5f, n[0], n[1], n[2], 1, 1}};
    ASSERT_EQ(plgfxBeginScene(), PLGFX_OK);
    plgfxClear(PLGFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(plgfxDrawPrimitive(PLGFX_TRIANGLESTRIP, kFvf, v, 4), PLGFX_OK);
    plgfxEndScene();
  }
  static uint32_t pixel(int x, int y) { return gltest::backPixel(x, y); }
  static PLHWND window;
  uint32_t tex = 0;
};
PLHWND GlTexCoords::window = nullptr;

struct Probe {
  int x, y;        // back-buffer pixel
  int col, row;    // the texel it must show
};

TEST_F(GlTexCoords, TextureTransformsMoveTheCoordinates) {
  // Two-float coordinates enter as (u, v, 1, 0): a 2-D translation sits in the third row, and
  // the fourth row does nothing to them.
  float row3[16], row4[16], half[16];
  memcpy(row3, kIdentity, sizeof row3);
  row3[8] = 0.25f;  // u + 0.25: a quarter of the texture
  memcpy(row4, kIdentity, sizeof row4);
  row4[12] = 0.25f;
  memcpy(half, kIdentity, sizeof half);
  half[10] = 2.0f;  // the third result is 2, so a projected divide halves u and v
  struct Case {
    const char* name;
    const float* matrix;
    uint32_t flags;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"no transform flags: the matrix is not used", row3, PLGFX_TTFF_DISABLE, {{2, 2, 0, 0}, {10, 2, 1, 0}, {29, 29, 3, 3}}},
      {"count 2, third-row translation scrolls a quarter", row3, PLGFX_TTFF_COUNT2,
       {{2, 2, 1, 0}, {10, 2, 2, 0}, {18, 2, 3, 0}, {26, 2, 0, 0}, {2, 29, 1, 3}}},
      {"count 2, fourth-row translation leaves 2-D coordinates", row4, PLGFX_TTFF_COUNT2, {{2, 2, 0, 0}, {26, 2, 3, 0}}},
      {"count 3 projected divides by the third", half, PLGFX_TTFF_COUNT3 | PLGFX_TTFF_PROJECTED,
       {{2, 2, 0, 0}, {29, 2, 1, 0}, {29, 29, 1, 1}}},
  };
  const float n[3] = {0, 0, -1};
  for (const Case& c : cases) {
    ASSERT_EQ(plgfxSetTransform(PLGFX_TS_TEXTURE0, c.matrix), PLGFX_OK);
    plgfxSetTextureStageState(0, PLGFX_TSS_TEXTURETRANSFORMFLAGS, c.flags);
    drawQuad(n);
    for (const Probe& p : c.probes)
      EXPECT_EQ(pixel(p.x, p.y), texel(p.col, p.row) & 0xFFFFFFu) << c.name << " at " << p.x << "," << p.y;
  }
  // Another stage's matrix leaves stage 0 alone.
  ASSERT_EQ(plgfxSetTransform(PLGFX_TS_TEXTURE0, kIdentity), PLGFX_OK);
  ASSERT_EQ(plgfxSetTransform(PLGFX_TS_TEXTURE7, row3), PLGFX_OK);
  plgfxSetTextureStageState(0, PLGFX_TSS_TEXTURETRANSFORMFLAGS, PLGFX_TTFF_COUNT2);
  drawQuad(n);
  EXPECT_EQ(pixel(2, 2), texel(0, 0) & 0xFFFFFFu);
  EXPECT_EQ(plgfxSetTransform(PLGFX_TS_TEXTURE7 + 1, kIdentity), PLGFX_ERR_INVALIDPARAMS);
}

TEST_F(GlTexCoords, GeneratedCoordinatesComeFromCameraSpace) {
  // Camera-space vectors in -1..1 mapped onto the texture: u = x / 2 + 1/2, v = 1/2 - y / 2.
  const float toTexture[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 1};
  ASSERT_EQ(plgfxSetTransform(PLGFX_TS_TEXTURE0, toTexture), PLGFX_OK);
  plgfxSetTextureStageState(0, PLGFX_TSS_TEXTURETRANSFORMFLAGS, PLGFX_TTFF_COUNT2);
  // A unit normal tilted right and up, facing the viewer.
  const float n[3] = {0.48f, 0.36f, -0.8f};
  // Rotating the view a quarter turn about z moves (x, y) to (-y, x) in camera space.
  const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  struct Case {
    const char* name;
    uint32_t texgen;
    const float* view;
    int localViewer;
    std::vector<Probe> probes;
  };
  // The reflection with the viewer at infinity (towards the eye is (0, 0, -1)): 2 (e.n) n - e with
  // e.n = 0.8 gives (0.768, 0.576, -0.28): u 0.884 (column 3), v 0.212 (row 0), everywhere.
  // The normal gives u 0.74, v 0.32: column 2, row 1; turned, (-0.36, 0.48): u 0.32, v 0.26,
  // column 1, row 1. Positions give the pixel's own quarter of the target.
  const Case cases[] = {
      {"reflection, viewer at infinity", PLGFX_TCI_CAMERASPACEREFLECTIONVECTOR, kIdentity, 0, {{2, 2, 3, 0}, {29, 29, 3, 0}}},
      {"normal", PLGFX_TCI_CAMERASPACENORMAL, kIdentity, 1, {{2, 2, 2, 1}, {29, 29, 2, 1}}},
      {"normal under a turned view", PLGFX_TCI_CAMERASPACENORMAL, turn, 1, {{2, 2, 1, 1}, {16, 16, 1, 1}}},
      {"position", PLGFX_TCI_CAMERASPACEPOSITION, kIdentity, 1, {{2, 2, 0, 0}, {29, 2, 3, 0}, {2, 29, 0, 3}, {20, 12, 2, 1}}},
      // The vertex's own (u, v, 1, 0) miss the fourth row: u / 2 and -v / 2, wrapped.
      {"pass-through coordinates", PLGFX_TCI_PASSTHRU, kIdentity, 1, {{2, 2, 0, 3}, {29, 29, 1, 2}}},
  };
  for (const Case& c : cases) {
    plgfxSetTransform(PLGFX_TS_VIEW, c.view);
    plgfxSetRenderState(PLGFX_RS_LOCALVIEWER, static_cast<uint32_t>(c.localViewer));
    plgfxSetTextureStageState(0, PLGFX_TSS_TEXCOORDINDEX, c.texgen);
    drawQuad(n);
    for (const Probe& p : c.probes)
      EXPECT_EQ(pixel(p.x, p.y), texel(p.col, p.row) & 0xFFFFFFu) << c.name << " at " << p.x << "," << p.y;
  }
}
}  // namespace
