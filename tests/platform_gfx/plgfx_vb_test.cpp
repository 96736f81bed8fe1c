// Vertex layouts and vertex buffers: every layout's colours land where the format puts them, and
// a lock names the vertices it writes and only those reach the device; appends leave earlier draws
// of the frame alone, discards orphan the storage; an optimised buffer draws without its processor
// copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/plgfx.h"
#include "platform/gfx/plgfx_rec.h"
#include "platform/window/plwin.h"
#include "tests/support/gl_window.h"

namespace {
constexpr int kSize = 32;
struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse;
};
constexpr uint32_t kFvf = PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE;
constexpr uint16_t kQuad[6] = {0, 1, 2, 2, 1, 3};

// Writes a quad of one colour over the pixel square [x, x + 8) by [y, y + 8) at vertex `at`.
void putQuad(void* data, uint32_t at, float x, float y, uint32_t colour) {
  Vertex v[4] = {{x, y, 0.5f, 1, colour}, {x + 8, y, 0.5f, 1, colour}, {x, y + 8, 0.5f, 1, colour},
                 {x + 8, y + 8, 0.5f, 1, colour}};
  memcpy(static_cast<Vertex*>(data) + at, v, sizeof v);
}

class GlVertexBuffers : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(gltest::openLayer("VbTest", kSize, false, &window)); }
  static void TearDownTestSuite() { gltest::closeLayer(window, "VbTest"); }
  static uint32_t pixel(int x, int y) { return gltest::backPixel(x, y); }
  // Unlit, unculled, no z: each pixel takes the vertices' diffuse colour.
  static void drawDiffuse() {
    plgfxSetRenderState(PLGFX_RS_LIGHTING, 0);
    plgfxSetRenderState(PLGFX_RS_ZENABLE, 0);
    plgfxSetRenderState(PLGFX_RS_CULLMODE, PLGFX_CULL_NONE);
    plgfxSetTextureStageState(0, PLGFX_TSS_COLOROP, PLGFX_TOP_SELECTARG1);
    plgfxSetTextureStageState(0, PLGFX_TSS_COLORARG1, PLGFX_TA_DIFFUSE);
  }
  static PLHWND window;
};
PLHWND GlVertexBuffers::window = nullptr;

TEST_F(GlVertexBuffers, EachDrawShowsWhatTheBufferHeldWhenItWasIssued) {
  uint32_t vb = 0;
  ASSERT_EQ(plgfxCreateVertexBuffer(kFvf, 12, PLGFX_VB_WRITEONLY, &vb), PLGFX_OK);
  drawDiffuse();
  ASSERT_EQ(plgfxBeginScene(), PLGFX_OK);
  plgfxClear(PLGFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  void* p = nullptr;
  const uint32_t kAppend = PLGFX_LOCK_WRITEONLY | PLGFX_LOCK_NOOVERWRITE | PLGFX_LOCK_DISCARD;

  // Red at the top left in vertices 0..3, not drawn yet.
  ASSERT_EQ(plgfxLockVertexBufferRange(vb, PLGFX_LOCK_DISCARD, 0, 4, &p, nullptr), PLGFX_OK);
  putQuad(p, 0, 0, 0, 0xFFFF0000u);
  ASSERT_EQ(plgfxUnlockVertexBuffer(vb), PLGFX_OK);

  // An append of green at the top right (no-overwrite with discard, as the engine asks for an
  // append: the storage must be kept); vertices 0..3 are scribbled over outside the range named,
  // which must not reach the device.
  ASSERT_EQ(plgfxLockVertexBufferRange(vb, kAppend, 4, 4, &p, nullptr), PLGFX_OK);
  putQuad(p, 4, 16, 0, 0xFF00FF00u);
  putQuad(p, 0, 0, 16, 0xFF0000FFu);
  ASSERT_EQ(plgfxUnlockVertexBuffer(vb), PLGFX_OK);
  ASSERT_EQ(plgfxDrawIndexedPrimitiveVB(PLGFX_TRIANGLELIST, vb, 4, 4, kQuad, 6), PLGFX_OK);
  // Vertices 0..3 still hold the red quad at the top left.
  ASSERT_EQ(plgfxDrawIndexedPrimitiveVB(PLGFX_TRIANGLELIST, vb, 0, 4, kQuad, 6), PLGFX_OK);

  // A discard rewrites vertices 0..3 as yellow at the bottom right; the red draws stay red.
  ASSERT_EQ(plgfxLockVertexBufferRange(vb, PLGFX_LOCK_DISCARD, 0, 4, &p, nullptr), PLGFX_OK);
  putQuad(p, 0, 16, 16, 0xFFFFFF00u);
  ASSERT_EQ(plgfxUnlockVertexBuffer(vb), PLGFX_OK);
  ASSERT_EQ(plgfxDrawIndexedPrimitiveVB(PLGFX_TRIANGLELIST, vb, 0, 4, kQuad, 6), PLGFX_OK);
  plgfxEndScene();

  EXPECT_EQ(pixel(4, 4), 0xFF0000u) << "the append lost the vertices before it";
  EXPECT_EQ(pixel(20, 4), 0x00FF00u);
  EXPECT_EQ(pixel(4, 20), 0x000000u) << "a vertex outside the locked range was uploaded";
  EXPECT_EQ(pixel(20, 20), 0xFFFF00u);
  plgfxReleaseVertexBuffer(vb);
}

TEST_F(GlVertexBuffers, AnOptimisedBufferDrawsFromTheDevicesCopyAndIsNotLockedAgain) {
  uint32_t vb = 0;
  ASSERT_EQ(plgfxCreateVertexBuffer(kFvf, 8, PLGFX_VB_WRITEONLY, &vb), PLGFX_OK);
  void* p = nullptr;
  ASSERT_EQ(plgfxLockVertexBuffer(vb, 0, &p, nullptr), PLGFX_OK);
  putQuad(p, 0, 0, 0, 0xFFFF0000u);
  putQuad(p, 4, 16, 16, 0xFF00FF00u);
  ASSERT_EQ(plgfxUnlockVertexBuffer(vb), PLGFX_OK);
  ASSERT_EQ(plgfxOptimizeVertexBuffer(vb), PLGFX_OK);
  EXPECT_EQ(plgfxLockVertexBuffer(vb, 0, &p, nullptr), PLGFX_ERR_GENERIC);
  EXPECT_EQ(p, nullptr);
  drawDiffuse();
  ASSERT_EQ(plgfxBeginScene(), PLGFX_OK);
  plgfxClear(PLGFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  ASSERT_EQ(plgfxDrawIndexedPrimitiveVB(PLGFX_TRIANGLELIST, vb, 0, 4, kQuad, 6), PLGFX_OK);
  ASSERT_EQ(plgfxDrawIndexedPrimitiveVB(PLGFX_TRIANGLELIST, vb, 4, 4, kQuad, 6), PLGFX_OK);
  plgfxEndScene();
  EXPECT_EQ(pixel(4, 4), 0xFF0000u);
  EXPECT_EQ(pixel(20, 20), 0x00FF00u);
  EXPECT_EQ(pixel(20, 4), 0x000000u);
  plgfxReleaseVertexBuffer(vb);
}

// The coordinate-set size bits of a format: codes 0 two floats, 1 three, 2 four, 3 one.
constexpr uint32_t sizes(std::initializer_list<int> counts) {
  uint32_t bits = 0;
  int i = 0;
  for (int n : counts) {
    uint32_t code = n == 2 ? 0u : n == 3 ? 1u : n == 4 ? 2u : 3u;
    bits |= code << (PLGFX_FVF_TEXCOORDSIZE_SHIFT + 2 * i++);
  }
  return bits | (static_cast<uint32_t>(i) << PLGFX_FVF_TEXCOUNT_SHIFT);
}

// Writes a vertex of any layout in the format's order: position, normal, diffuse, specular, sets.
void putVertex(std::vector<uint8_t>& out, uint32_t fvf, float x, float y, uint32_t diffuse, uint32_t specular) {
  auto f = [&out](float v) { out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); };
  auto u = [&out](uint32_t v) { out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); };
  bool rhw = (fvf & PLGFX_FVF_POSITION_MASK) == PLGFX_FVF_XYZRHW;
  f(x), f(y), f(0.5f);
  if (rhw) f(1.0f);
  if (fvf & PLGFX_FVF_NORMAL) f(0.0f), f(0.0f), f(-1.0f);
  if (fvf & PLGFX_FVF_DIFFUSE) u(diffuse);
  if (fvf & PLGFX_FVF_SPECULAR) u(specular);
  int sets = static_cast<int>((fvf & PLGFX_FVF_TEXCOUNT_MASK) >> PLGFX_FVF_TEXCOUNT_SHIFT);
  for (int i = 0; i < sets; ++i) {
    for (int c = 0; c < plgfxFvfTexCoordSize(fvf, i); ++c) f(0.25f * static_cast<float>(c + 1));
  }
}

TEST_F(GlVertexBuffers, EveryLayoutFindsItsColours) {
  struct Case {
    const char* name;
    uint32_t fvf;
    uint32_t want;  // diffuse 402010 (white without one) plus specular 102030 (none without one)
  };
  const uint32_t XYZ = PLGFX_FVF_XYZ, RHW = PLGFX_FVF_XYZRHW, N = PLGFX_FVF_NORMAL, D = PLGFX_FVF_DIFFUSE,
                 S = PLGFX_FVF_SPECULAR;
  const Case cases[] = {
      {"rhw diffuse", RHW | D, 0x402010},
      {"rhw diffuse specular one set", RHW | D | S | sizes({2}), 0x504040},
      {"xyz normal diffuse specular, 3 and 4 floats", XYZ | N | D | S | sizes({3, 4}), 0x504040},
      {"xyz diffuse, eight sets of every size", XYZ | D | sizes({1, 2, 3, 4, 2, 3, 4, 1}), 0x402010},
      {"xyz normal specular", XYZ | N | S | sizes({2, 2}), 0xFFFFFF},
      {"xyz alone", XYZ, 0xFFFFFF},
      {"rhw specular, eight sets", RHW | S | sizes({4, 4, 4, 4, 4, 4, 4, 4}), 0xFFFFFF},
  };
  plgfxSetRenderState(PLGFX_RS_LIGHTING, 0);
  plgfxSetRenderState(PLGFX_RS_ZENABLE, 0);
  plgfxSetRenderState(PLGFX_RS_CULLMODE, PLGFX_CULL_NONE);
  plgfxSetRenderState(PLGFX_RS_SPECULARENABLE, 1);
  plgfxSetTextureStageState(0, PLGFX_TSS_COLOROP, PLGFX_TOP_SELECTARG1);
  plgfxSetTextureStageState(0, PLGFX_TSS_COLORARG1, PLGFX_TA_DIFFUSE);
  const float ident[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int t : {PLGFX_TS_WORLD, PLGFX_TS_VIEW, PLGFX_TS_PROJECTION}) plgfxSetTransform(t, ident);
  for (const Case& c : cases) {
    std::vector<uint8_t> v;
    bool rhw = (c.fvf & PLGFX_FVF_POSITION_MASK) == PLGFX_FVF_XYZRHW;
    const float lo = rhw ? 0.0f : -1.0f, hi = rhw ? static_cast<float>(kSize) : 1.0f;
    putVertex(v, c.fvf, lo, lo, 0xFF402010u, 0x00102030u);
    putVertex(v, c.fvf, hi, lo, 0xFF402010u, 0x00102030u);
    putVertex(v, c.fvf, lo, hi, 0xFF402010u, 0x00102030u);
    putVertex(v, c.fvf, hi, hi, 0xFF402010u, 0x00102030u);
    ASSERT_EQ(v.size(), 4u * static_cast<size_t>(plgfxFvfSize(c.fvf))) << c.name;
    ASSERT_EQ(plgfxBeginScene(), PLGFX_OK);
    plgfxClear(PLGFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(plgfxDrawPrimitive(PLGFX_TRIANGLESTRIP, c.fvf, v.data(), 4), PLGFX_OK) << c.name;
    plgfxEndScene();
    // Every corner's colour reaches its corner: the stride and the offsets are right.
    for (auto [x, y] : {std::pair{2, 2}, std::pair{kSize - 3, 2}, std::pair{2, kSize - 3}, std::pair{kSize - 3, kSize - 3}})
      EXPECT_EQ(pixel(x, y), c.want) << c.name << " at " << x << "," << y;
  }
  plgfxSetRenderState(PLGFX_RS_SPECULARENABLE, 0);
}

TEST(RecVertexBuffers, UnlockHandsDownTheLockedRange) {
  plgfxSetBackend(PLGFX_BACKEND_REC);
  ASSERT_EQ(plgfxOpen(0, nullptr), PLGFX_OK);
  uint32_t vb = 0;
  ASSERT_EQ(plgfxCreateVertexBuffer(kFvf, 10, 0, &vb), PLGFX_OK);
  const size_t s = sizeof(Vertex);
  struct Case {
    uint32_t first, count;
    size_t offset, size;
  };
  const Case cases[] = {
      {0, 0, 0, 10 * s},   // no count: the whole buffer
      {2, 3, 2 * s, 3 * s},
      {8, 5, 8 * s, 2 * s},  // cut at the end
      {12, 1, 0, 10 * s},  // past the end: the whole buffer
      {9, 1, 9 * s, s},
  };
  for (const Case& c : cases) {
    void* p = nullptr;
    plgfxRecClear();
    ASSERT_EQ(plgfxLockVertexBufferRange(vb, 0, c.first, c.count, &p, nullptr), PLGFX_OK);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(plgfxUnlockVertexBuffer(vb), PLGFX_OK);
    char want[64];
    snprintf(want, sizeof want, "UnlockVertexBuffer %u %zu %zu", vb, c.offset, c.size);
    EXPECT_TRUE(plgfxRecHas(want)) << "first " << c.first << " count " << c.count << ": " << plgfxRecLine(plgfxRecCount() - 1);
  }
  plgfxReleaseVertexBuffer(vb);
  plgfxClose();
}
}  // namespace
