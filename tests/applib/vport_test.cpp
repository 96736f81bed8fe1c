// The virtual screen's integer conversions, clipping of filled rectangles, outlines and blits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/qvcore/qvmem.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "gamelibs/applib/prim.h"
#include "gamelibs/applib/vport.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/support/gl_device.h"

namespace {

// Checks how an 800 by 600 virtual space maps to pixels and back, and what filled rectangles and
// outlines send to the device. The fixture makes a viewport of 640 by 480 pixels current, a factor
// of 0.8 on both axes, and the conversions work from the copy taken at that moment. The arithmetic
// tests need no device; the drawing tests use a derived fixture that opens a recording one on top.
class Vport : public testing::Test {
 protected:
  void SetUp() override {
    vp = vportCreate(800, 600, 0, 0, 640, 480, 0, 0, 0, 0);
    vportSetCurrent(vp);
  }
  void TearDown() override {
    vportResetForTest();
    FreeMem(vp);
  }
  vport* vp = nullptr;
};

TEST_F(Vport, ConversionsTruncateTowardZero) {
  EXPECT_EQ(vportGetCurrent(), vp);
  EXPECT_EQ(vp->acceptWidth, 640);
  // 640 / 800 and 480 / 600 are the same factor.
  struct {
    // -1 gives -0.8, which truncates to 0 where rounding down would give -1. 799 gives 639.2, so
    // 639. 800 is not clamped and lands on 640, one past the last pixel.
    int32_t in, toX, toY;
  } to[] = {{400, 320, 320}, {300, 240, 240}, {-1, 0, 0}, {799, 639, 639}, {800, 640, 640}, {-800, -640, -640}};
  for (const auto& c : to) {
    EXPECT_EQ(vportToScreenX(c.in), c.toX) << c.in;
    EXPECT_EQ(vportToScreenY(c.in), c.toY) << c.in;
  }
  struct {
    // 639 * 800 / 640 is 798.75, cut to 798. Pixels outside 0 to 639 answer -1.
    int32_t px, x;
  } from[] = {{639, 798}, {0, 0}, {320, 400}, {-1, -1}, {640, -1}, {10000, -1}};
  for (const auto& c : from) EXPECT_EQ(vportFromScreenX(c.px), c.x) << c.px;
  EXPECT_EQ(vportFromScreenY(479), 798 * 600 / 800);
  EXPECT_EQ(vportFromScreenY(480), -1);
}

TEST_F(Vport, OffsetsAndOriginAndLateRecordChanges) {
  vport* other = vportCreate(800, 600, 100, -50, 400, 300, 20, 10, 0, 0);
  vportSetCurrent(other);
  EXPECT_EQ(vportToScreenX(0), 100 * 400 / 800 + 20);
  // The offset is scaled and the pixel origin added afterwards: -25 + 10 = -15.
  EXPECT_EQ(vportToScreenY(0), -50 * 300 / 600 + 10);
  // The way back takes off the origin, scales by 2 and then takes off the offset: 0 - 100. A valid
  // answer can thus be negative; pixels outside 20 to 419 give -1.
  EXPECT_EQ(vportFromScreenX(20), -100);
  EXPECT_EQ(vportFromScreenX(19), -1);
  EXPECT_EQ(vportFromScreenX(420), -1);
  // The copy is taken when the record is made current.
  other->screenX = 0;
  EXPECT_EQ(vportToScreenX(0), 70);
  vportSetCurrent(other);
  EXPECT_EQ(vportToScreenX(0), 50);
  vportSetCurrent(vp);
  FreeMem(other);
}

TEST_F(Vport, BlitRectKeepsEvenPixelSizes) {
  struct {
    // In the second case the edges scale to 1 and 320, a width of 319. The right edge moves out to
    // 321 to make it even, and the bottom goes from 240 to 241 likewise.
    int32_t in[4], out[4];
  } cases[] = {
      {{0, 0, 401, 300}, {0, 0, 320, 240}},
      {{2, 2, 401, 301}, {1, 1, 321, 241}},
      {{0, 0, 800, 600}, {0, 0, 640, 480}},
  };
  for (const auto& c : cases) {
    int32_t out[4];
    vportBlitRect(c.in, out);
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), std::vector<int32_t>(c.out, c.out + 4)) << c.in[0];
  }
}

struct V {
  float x, y, z, rhw;
  uint32_t colour;
};

class VportDraw : public Vport {
 protected:
  void SetUp() override {
    Vport::SetUp();
    plgfxRecSetMachine(nullptr, 0);
    ASSERT_TRUE(gltest::openRecordingDevice());
    ASSERT_EQ(d3dBeginScene(), 1);
    plgfxRecClear();
  }
  // Undoes SetUp in reverse: the scene ends before the device is reset, and the viewport goes
  // last.
  void TearDown() override {
    d3dEndScene();
    qvdevResetForTest();
    Vport::TearDown();
  }
  static int draws() {
    int n = 0;
    for (int i = 0; i < plgfxRecCount(); ++i)
      if (strncmp(plgfxRecLine(i), "DrawIndexedPrimitive ", 21) == 0) ++n;
    return n;
  }
  static std::vector<V> last() {
    uint32_t fvf = 0, n = 0;
    const auto* v = static_cast<const V*>(plgfxRecLastVertices(&fvf, &n));
    return std::vector<V>(v, v + n);
  }
};

TEST_F(VportDraw, FillRectIsClippedToTheVirtualSpace) {
  vportFillRect(0xFF0000FFu, -10, -10, -1, 50);
  EXPECT_EQ(draws(), 0);
  // 800 is the first column past the virtual space, so nothing of this rectangle remains.
  vportFillRect(0xFF0000FFu, 800, 0, 900, 50);
  EXPECT_EQ(draws(), 0);
  vportFillRect(0xFF0000FFu, -50, -50, 900, 700);
  ASSERT_EQ(draws(), 2);
  // The second triangle: (X1, Y1), (X0, Y1), (X0, Y0) of virtual (0, 0) to (799, 599).
  const std::vector<V> v = last();
  ASSERT_EQ(v.size(), 3u);
  // The far corner is clipped to 799 and 599, the last positions inside, which scale to 639.2 and
  // 479.2 and truncate.
  EXPECT_EQ(v[0].x, 639.0f);
  EXPECT_EQ(v[0].y, 479.0f);
  EXPECT_EQ(v[1].x, 0.0f);
  EXPECT_EQ(v[2].y, 0.0f);
}

TEST_F(VportDraw, OutlinesDrawOneLinePerEdgeAndShortPolygonsNothing) {
  vportRect(0xFFFFFFFFu, -100, -100, 1000, 1000);  // not clipped: four lines all the same
  EXPECT_EQ(draws(), 4);
  plgfxRecClear();
  // A polygon is a header with its points directly behind it, so one block holds both. A plain
  // byte array has no alignment of its own, so the cast to PRIMPOLY needs the alignas.
  alignas(PRIMPOLY) unsigned char block[sizeof(PRIMPOLY) + 3 * sizeof(PRIMPOINT)] = {};
  auto* poly = reinterpret_cast<PRIMPOLY*>(block);
  PRIMPOINT* p = primPolyPoints(poly);
  p[0] = {0, 0};
  p[1] = {100, 0};
  p[2] = {100, 100};
  for (int count : {0, 1}) {
    poly->count = count;
    vportPolyOutline(0xFFFFFFFFu, 0, 0, poly);
  }
  EXPECT_EQ(draws(), 0);
  poly->count = 3;
  vportPolyOutline(0xFFFFFFFFu, 0, 0, poly);
  // Three points give three edges, the last one closing the shape.
  EXPECT_EQ(draws(), 3);
}

}  // namespace
