// The Direct3D driver on the OpenGL device, headless: real pixels read back from the back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "gamelibs/applib/prim.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"
#include "tests/support/gl_device.h"

namespace {

// The field order has to match kFvf, a screen position with rhw followed by the diffuse colour,
// because the draw call reads these vertices by that code. The positions are already device
// pixels, and the tests keep rhw at 1.
struct Vertex {
  float x, y, z, rhw;
  uint32_t colour;
};
constexpr uint32_t kFvf = PLGFX_FVF_XYZRHW | PLGFX_FVF_DIFFUSE;

// One device serves the whole suite, and each test runs inside a scene that SetUp opens and
// TearDown ends. A test that ends the scene itself must begin another before it returns. The
// viewport belongs to the shared device, so a test that narrows it has to put the whole 640 by 480
// back.
class GlDevice : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    window = gltest::openDevice("GlTest");
    ASSERT_NE(window, nullptr);
  }
  static void TearDownTestSuite() {
    gltest::closeDevice(window, "GlTest");
  }
  void SetUp() override {
    qvdevGetScreenSurface(&screen);
    d3dvpSetRenderInfo(screen);
    ASSERT_EQ(d3dBeginScene(), 1);
    // Flags 3 clear colour and depth together, so neither pixels nor depths of the test before can
    // decide what this one reads back.
    d3dClear(2, 3, 0xFF000000);
  }
  void TearDown() override { d3dEndScene(); }
  TestPixels readBack() { return testReadBackBuffer(screen); }
  static PLHWND window;
  BLTMGRSURFACE* screen = nullptr;
};
PLHWND GlDevice::window = nullptr;

TEST_F(GlDevice, OpensTheDesktopDepthWindowedMode) {
  VIDMODE* m = nullptr;
  qvdevGetMode(&m);
  EXPECT_EQ(m->width, 640u);
  EXPECT_EQ(m->height, 480u);
  EXPECT_EQ(m->windowed, 1);
  EXPECT_EQ(screen->bpp, 32);
  PLGFXDEVICEDESC d[2];
  ASSERT_EQ(plgfxEnumDevices(0, d, 2), 2);
  EXPECT_GT(d[0].maxTextureWidth, 0);
}

TEST_F(GlDevice, ClearReadsBack) {
  // Flags 2 clear the colour alone; the depth stays as SetUp left it.
  d3dClear(2, 2, 0xFF3366CC);
  TestPixels px = readBack();
  EXPECT_EQ(px.at(0, 0), 0x3366CCu);
  EXPECT_EQ(px.at(639, 479), 0x3366CCu);
  // A clear covers the device viewport only.
  PLGFXVIEWPORT vp = {100, 50, 20, 10, 0.0f, 1.0f};
  ASSERT_EQ(plgfxSetViewport(&vp), PLGFX_OK);
  d3dClear(1, 1, 0xFF00FF00);
  px = readBack();
  // The viewport spans columns 100 to 100 + 20 - 1 = 119 and rows 50 to 59, so (119, 59) is the
  // last pixel inside, while columns 99 and 120 and row 60 keep the first colour.
  EXPECT_EQ(px.at(100, 50), 0x00FF00u);
  EXPECT_EQ(px.at(119, 59), 0x00FF00u);
  EXPECT_EQ(px.at(120, 59), 0x3366CCu);
  EXPECT_EQ(px.at(119, 60), 0x3366CCu);
  EXPECT_EQ(px.at(99, 50), 0x3366CCu);
  vp = {0, 0, 640, 480, 0.0f, 1.0f};
  plgfxSetViewport(&vp);
}

// Pixel (i, j) of the device has its centre at (i, j); a centre on an edge belongs to a top or
// left edge only. The cases below keep every centre off the edges.
bool covers(const Vertex* v, double px, double py, bool* tie) {
  // Twice the signed area. With y growing downwards it is positive for a clockwise triangle, and
  // its sign tells which side of every edge is the inner one.
  double area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
  bool inside = true;
  for (int e = 0; e < 3; ++e) {
    const Vertex& a = v[e];
    const Vertex& b = v[(e + 1) % 3];
    // The area formula again with the pixel centre as third point. The centre is outside as soon
    // as one edge gives the sign opposite to the area's; zero means it lies on the edge's line,
    // which is reported through tie rather than decided here.
    double f = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
    if (f == 0) *tie = true;
    if (area > 0 ? f < 0 : f > 0) inside = false;
  }
  return inside;
}

TEST_F(GlDevice, PreTransformedTriangleCoversTheHalfPixelRulesPixels) {
  // Clockwise on screen, as the default cull mode keeps; fractions of a quarter tell a missing
  // half-pixel shift from the right one.
  const Vertex tri[3] = {{10.25f, 8.25f, 0.5f, 1, 0xFFFF0000u}, {60.75f, 20.25f, 0.5f, 1, 0xFFFF0000u},
                         {20.25f, 50.75f, 0.5f, 1, 0xFFFF0000u}};
  const uint16_t idx[3] = {0, 1, 2};
  ASSERT_TRUE(d3dDrawIndexedTriList(kFvf, tri, 3, idx, 3));
  TestPixels px = readBack();
  int mismatches = 0, covered = 0;
  // The block reaches past the triangle's largest x of 60.75 and largest y of 50.75, so stray
  // pixels right of it or below it count as mismatches too.
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 72; ++x) {
      bool tie = false;
      bool want = covers(tri, x, y, &tie);
      ASSERT_FALSE(tie) << x << "," << y;
      bool got = px.at(x, y) == 0xFF0000u;
      covered += got;
      if (want != got) ++mismatches, ADD_FAILURE() << "pixel " << x << "," << y << " want " << want;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Keeps the comparison from passing on an almost empty triangle. Twice the area is 50.5 * 42.5 -
  // 12 * 10 = 2026.25, so about 1013 pixels are expected.
  EXPECT_GT(covered, 500);
  // Edge pixels by name: the top vertex's row and the left edge.
  EXPECT_EQ(px.at(11, 9), 0xFF0000u);
  // At y = 9 the left edge runs at about x = 10.43, so the centre at 10 is outside and the one at
  // 11 inside.
  EXPECT_EQ(px.at(10, 9), 0u);
}

// The corners are whole numbers, so pixel centres lie exactly on the edges. covers() cannot judge
// that case, and the pixels are counted instead.
TEST_F(GlDevice, AlignedRectangleCoversWholePixelsOnly) {
  const Vertex quad[4] = {{4, 4, 0, 1, 0xFF00FF00u}, {14, 4, 0, 1, 0xFF00FF00u}, {14, 12, 0, 1, 0xFF00FF00u},
                          {4, 12, 0, 1, 0xFF00FF00u}};
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  ASSERT_TRUE(d3dDrawIndexedTriList(kFvf, quad, 4, idx, 6));
  TestPixels px = readBack();
  int count = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) count += px.at(x, y) == 0x00FF00u;
  }
  // Centres 4..13 across and 4..11 down: the top and left edges are in, the others out.
  EXPECT_EQ(count, 10 * 8);
  EXPECT_EQ(px.at(4, 4), 0x00FF00u);
  EXPECT_EQ(px.at(13, 11), 0x00FF00u);
  EXPECT_EQ(px.at(14, 11), 0u);
  EXPECT_EQ(px.at(13, 12), 0u);
}

TEST_F(GlDevice, LineQuadIsOnePixelWide) {
  primLine(0xFFFFFFFFu, 10, 10, 110, 10);
  primLine(0xFFFFFFFFu, 200, 30, 200, 80);
  TestPixels px = readBack();
  for (int x = 10; x < 110; ++x) {
    EXPECT_EQ(px.at(x, 10), 0xFFFFFFu) << x;
    EXPECT_EQ(px.at(x, 9), 0u) << x;
    EXPECT_EQ(px.at(x, 11), 0u) << x;
  }
  // The end point is not drawn: a line from 10 to 110 fills columns 10 to 109.
  EXPECT_EQ(px.at(9, 10), 0u);
  EXPECT_EQ(px.at(110, 10), 0u);
  for (int y = 30; y < 80; ++y) {
    EXPECT_EQ(px.at(200, y), 0xFFFFFFu) << y;
    EXPECT_EQ(px.at(199, y), 0u) << y;
    EXPECT_EQ(px.at(201, y), 0u) << y;
  }
  // A line whose ends meet draws nothing.
  primLine(0xFFFFFFFFu, 300, 300, 300, 300);
  px = readBack();
  for (int y = 298; y <= 302; ++y) {
    for (int x = 298; x <= 302; ++x) EXPECT_EQ(px.at(x, y), 0u);
  }
}

TEST_F(GlDevice, DepthTestUsesDepthInZeroToOne) {
  const uint16_t idx[3] = {0, 1, 2};
  const Vertex nearTri[3] = {{0, 0, 0.25f, 1, 0xFF0000FFu}, {40, 0, 0.25f, 1, 0xFF0000FFu}, {0, 40, 0.25f, 1, 0xFF0000FFu}};
  const Vertex farTri[3] = {{0, 0, 0.75f, 1, 0xFFFF0000u}, {40, 0, 0.75f, 1, 0xFFFF0000u}, {0, 40, 0.75f, 1, 0xFFFF0000u}};
  // The near triangle goes first. Without a depth test the far red one, drawn last, would show at
  // (5, 5).
  ASSERT_TRUE(d3dDrawIndexedTriList(kFvf, nearTri, 3, idx, 3));
  ASSERT_TRUE(d3dDrawIndexedTriList(kFvf, farTri, 3, idx, 3));
  TestPixels px = readBack();
  EXPECT_EQ(px.at(5, 5), 0x0000FFu);
}

TEST_F(GlDevice, DrawsAfterAPresentStayInsideTheViewport) {
  // The present shows the whole back buffer; the frame after it is held to the viewport again
  // although no state changed in between.
  PLGFXVIEWPORT vp = {100, 50, 20, 10, 0.0f, 1.0f};
  ASSERT_EQ(plgfxSetViewport(&vp), PLGFX_OK);
  const Vertex quad[4] = {{0, 0, 0, 1, 0xFF00FF00u}, {200, 0, 0, 1, 0xFF00FF00u}, {200, 100, 0, 1, 0xFF00FF00u},
                          {0, 100, 0, 1, 0xFF00FF00u}};
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  // The second pass draws after a present with no viewport call in between. Nothing is cleared
  // either, so spill from any pass would still be there at (5, 5) or (150, 80).
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(d3dDrawIndexedTriList(kFvf, quad, 4, idx, 6));
    d3dEndScene();
    d3dPresent();
    // Also leaves a scene open after the last pass for TearDown to end.
    ASSERT_EQ(d3dBeginScene(), 1);
  }
  TestPixels px = readBack();
  EXPECT_EQ(px.at(105, 55), 0x00FF00u);
  EXPECT_EQ(px.at(5, 5), 0u);
  EXPECT_EQ(px.at(150, 80), 0u);
  vp = {0, 0, 640, 480, 0.0f, 1.0f};
  plgfxSetViewport(&vp);
}

TEST_F(GlDevice, LockedPixelsWriteBack) {
  d3dClear(2, 2, 0xFFF80000u);
  TestPixels px = readBack();
  EXPECT_EQ(px.at(3, 3), 0xF80000u);
  d3dLockBackBuffer(screen);
  // Element 1 of the 32-bit pixels is column 1 of the top row. The pixels may be written only
  // between the lock and the unlock.
  static_cast<uint32_t*>(screen->pixels)[1] = 0x0000FF00u;
  d3dUnlockBackBuffer(screen);
  px = readBack();
  EXPECT_EQ(px.at(1, 0), 0x00FF00u);
  // The neighbour keeps the clear's colour, so the unlock brings the untouched pixels back
  // unchanged.
  EXPECT_EQ(px.at(2, 0), 0xF80000u);
}

TEST_F(GlDevice, PresentsFramesWithAFirstFrameTimeOfZero) {
  // Ends SetUp's scene, since every frame below begins and ends its own.
  d3dEndScene();
  qvResetFrameClockForTest();
  // The count runs on through the process, so only the difference is compared.
  int before = plwinFramesPresented();
  std::vector<float> times;
  for (int i = 0; i < 3; ++i) {
    Video_BeginFrame();
    d3dvpSetRenderInfo(screen);
    ASSERT_EQ(d3dBeginScene(), 1);
    d3dClear(1, 1, 0xFF204060u);
    d3dEndScene();
    d3dPresent();
    Video_EndFrame();
    // Read after Video_EndFrame, which sets the time. The first end after the clock's reset has no
    // earlier one to measure from and gives 0.
    times.push_back(qvGetFrameTime());
  }
  EXPECT_EQ(plwinFramesPresented() - before, 3);
  EXPECT_EQ(times[0], 0.0f);
  EXPECT_GT(times[1], 0.0f);
  EXPECT_GT(times[2], 0.0f);
  // TearDown ends a scene, so one has to be open again.
  ASSERT_EQ(d3dBeginScene(), 1);
}
}  // namespace
