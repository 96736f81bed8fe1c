// The fade overlay: nothing at alpha 0, the current viewport's corners, one shared material.
#include <cstring>

#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvmats/matint.h"
#include "tests/gamefx/gamefx_fixture.h"

using namespace gfxtest;

namespace {

// Draws a fade overlay, then reads its four vertices back to check what the draw wrote. FadeVert
// gives those bytes their shape: a screen position with rhw, then a packed colour, the layout that
// FVF 0x44 names. One test reuses a single FADEVB across two viewports, the other compares
// material handles across create and free. The draw counts rely on beginViewport clearing the call
// record.
struct FadeVert {
  float x, y, z, rhw;
  uint32_t colour;
};

using FadeTest = GameFxTest;

}  // namespace

TEST_F(FadeTest, AlphaZeroTouchesNothingElseCoversTheViewport) {
  FADEVB fade{};
  ASSERT_EQ(fadevbCreate(&fade), 1);
  EXPECT_EQ(qvvbGetFVF(fade.vb), 0x44u);
  // Corners run round the rectangle from the top left, so the two triangles share the diagonal
  // from 1 to 3.
  const uint16_t kIdx[6] = {0, 1, 3, 1, 2, 3};
  EXPECT_EQ(memcmp(fade.indices, kIdx, sizeof kIdx), 0);
  const QVRECT rects[] = {{0, 0, 640, 480}, {40, 30, 200, 90}};
  for (const QVRECT& r : rects) {
    beginViewport(QVVP_2D, r);
    fadevbSetColour(&fade, 0x00FFFFFFu);
    EXPECT_EQ(fadevbDraw(&fade), 1);
    EXPECT_EQ(plgfxRecCountPrefix("LockVertexBuffer"), 0) << "alpha 0 leaves the buffer alone";
    EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitiveVB"), 0);
    EXPECT_EQ(d3dSemiOpaqueCount(), 0);
    fadevbSetColour(&fade, 0x80FFFFFFu);
    EXPECT_EQ(fadevbDraw(&fade), 1);
    // The draw may go out at once or be queued for later; the sum accepts either, but not both.
    EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitiveVB") + d3dSemiOpaqueCount(), 1);
    void* data = nullptr;
    ASSERT_EQ(qvvbInsert(fade.vb, &data, 0, 0, 0), 1);
    const auto* v = static_cast<const FadeVert*>(data);
    const float want[4][2] = {{float(r.left), float(r.top)}, {float(r.right), float(r.top)},
                              {float(r.right), float(r.bottom)}, {float(r.left), float(r.bottom)}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(v[i].x, want[i][0]) << i;
      EXPECT_EQ(v[i].y, want[i][1]) << i;
      EXPECT_EQ(v[i].z, 0.0f);
      EXPECT_EQ(v[i].rhw, 1.0f);
      EXPECT_EQ(v[i].colour, 0x80FFFFFFu);
    }
    qvvbCommit(fade.vb);
    endViewport();
  }
  fadevbFree(&fade);
  EXPECT_EQ(fade.vb, nullptr);
}

TEST_F(FadeTest, OverlaysShareOneMaterialThatOutlivesThem) {
  FADEVB a{}, b{};
  fadevbCreate(&a);
  fadevbCreate(&b);
  ASSERT_NE(a.material, nullptr);
  EXPECT_EQ(a.material, b.material);
  char name[QVMAT_NAMELEN] = {};
  qvmatGetName(a.material, name, sizeof name);
  EXPECT_STREQ(name, "FADEVBMAT");
  uint32_t type = 0;
  qvmatGetType(a.material, &type);
  // 1026 is 1024 + 2: both bits must be set, and others may be too.
  EXPECT_EQ(type & 1026u, 1026u);
  MATERIAL shared = a.material;
  fadevbFree(&a);
  fadevbFree(&b);
  EXPECT_EQ(fadevbSharedMaterial(), shared);
  FADEVB c{};
  fadevbCreate(&c);
  EXPECT_EQ(c.material, shared) << "made once for the run";
  fadevbFree(&c);
}
