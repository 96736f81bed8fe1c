// Viewports and vertex buffers on the OpenGL device, headless: culling, depth, user clip planes,
// viewport clears and buffers refilled after a loss, checked on real pixels read back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/d3dvp.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvplocal.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"
#include "tests/support/gl_device.h"

namespace {
struct Vtx {
  float x, y, z;
  uint32_t colour;
};
constexpr uint32_t kFvf = PLGFX_FVF_XYZ | PLGFX_FVF_DIFFUSE;
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// A cube of 20 units centred 50 ahead of the camera: six faces of their own colours, each wound
// clockwise seen from outside. The near face (-z) is red, the far face (+z) green.
struct Cube {
  Vtx v[24];
  uint16_t idx[36];
};
Cube makeCube() {
  Cube c{};
  const uint32_t colours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FFFFu};
  const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int f = 0; f < 6; ++f) {
    // Two axes across the face.
    float u[3] = {0, 0, 0}, w[3] = {0, 0, 0};
    int a = n[f][0] != 0 ? 0 : n[f][1] != 0 ? 1 : 2;
    u[(a + 1) % 3] = 1;
    w[(a + 2) % 3] = 1;
    const float s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    Vtx* q = &c.v[f * 4];
    for (int k = 0; k < 4; ++k) {
      float p[3];
      for (int i = 0; i < 3; ++i) p[i] = 10.0f * (n[f][i] + s[k][0] * u[i] + s[k][1] * w[i]);
      q[k] = {p[0], p[1], p[2] + 50.0f, colours[f]};
    }
    // Clockwise from outside: (b - a) x (c - a) points out of the face.
    float e1[3] = {q[1].x - q[0].x, q[1].y - q[0].y, q[1].z - q[0].z};
    float e2[3] = {q[2].x - q[0].x, q[2].y - q[0].y, q[2].z - q[0].z};
    float cr[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    bool out = cr[0] * n[f][0] + cr[1] * n[f][1] + cr[2] * n[f][2] > 0;
    const uint16_t b = static_cast<uint16_t>(f * 4);
    const uint16_t cw[6] = {0, 1, 2, 0, 2, 3}, ccw[6] = {0, 2, 1, 0, 3, 2};
    for (int k = 0; k < 6; ++k) c.idx[f * 6 + k] = static_cast<uint16_t>(b + (out ? cw[k] : ccw[k]));
  }
  return c;
}

int g_refills = 0;
void refillCube(VERTEXBUFFER* vb, uintptr_t) {
  ++g_refills;
  static const Cube cube = makeCube();
  void* p = nullptr;
  ASSERT_EQ(qvvbInsert(vb, &p, 0, 0, 24), 1);
  memcpy(p, cube.v, sizeof cube.v);
  qvvbCommit(vb);
}

class GlViewport : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    window = gltest::openDevice("VpGlTest");
    ASSERT_NE(window, nullptr);
  }
  static void TearDownTestSuite() {
    qvvbFreeAll();
    gltest::closeDevice(window, "VpGlTest");
  }
  void SetUp() override {
    qvvpResetForTest();
    qvvpSceneResetForTest();
    d3dSemiOpaqueResetForTest();
    qvdevGetScreenSurface(&screen);
    cube = makeCube();
    vp = qvvpCreate(QVVP_3D, &full, nullptr);
    qvvpEnableClear(vp, 3);
    qvvpSetClearColour(vp, 0xFF000000u);
    ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  }
  void TearDown() override {
    if (qvvpGetCurrent()) qvvpEnd();
    qvvpEndScene();
    qvvpDestroy(vp);
  }
  // Untextured, unlit, vertex-coloured geometry with the z-buffer on.
  static void unlit() {
    plgfxSetRenderState(PLGFX_RS_LIGHTING, 0);
    plgfxSetRenderState(PLGFX_RS_ZENABLE, 1);
    plgfxSetRenderState(PLGFX_RS_ZWRITEENABLE, 1);
    float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    d3dSetWorldTransform(id);
  }
  void drawCube() {
    ASSERT_TRUE(d3dDrawIndexedTriList(kFvf, cube.v, 24, cube.idx, 36));
  }
  TestPixels readBack() { return testReadBackBuffer(screen); }
  static PLHWND window;
  BLTMGRSURFACE* screen = nullptr;
  QVRECT full = {0, 0, 640, 480};
  VIEWPORT* vp = nullptr;
  Cube cube{};
};
PLHWND GlViewport::window = nullptr;

TEST_F(GlViewport, CullingShowsTheFacesTheCullModeKeeps) {
  struct {
    uint32_t cull;
    uint32_t centre;
  } cases[] = {{PLGFX_CULL_CCW, kRed}, {PLGFX_CULL_CW, kGreen}, {PLGFX_CULL_NONE, kRed}};
  for (const auto& c : cases) {
    ASSERT_EQ(qvvpBegin(vp), 1);
    unlit();
    plgfxSetRenderState(PLGFX_RS_CULLMODE, c.cull);
    drawCube();
    qvvpEnd();
    auto px = readBack();
    EXPECT_EQ(px.at(340, 260), c.centre) << "cull " << c.cull;
    EXPECT_EQ(px.at(20, 20), 0u);
  }
  plgfxSetRenderState(PLGFX_RS_CULLMODE, PLGFX_CULL_CCW);
}

TEST_F(GlViewport, TheNearerTriangleWinsWhateverTheOrder) {
  // The near triangle covers a third of the far one's angle, so above the centre only the far one shows.
  const Vtx nearTri[3] = {{-5, 5, 30, 0xFFFF0000u}, {5, 5, 30, 0xFFFF0000u}, {0, -5, 30, 0xFFFF0000u}};
  const Vtx farTri[3] = {{-40, 40, 60, 0xFF00FF00u}, {40, 40, 60, 0xFF00FF00u}, {0, -40, 60, 0xFF00FF00u}};
  const uint16_t idx[3] = {0, 1, 2};
  for (int order = 0; order < 2; ++order) {
    ASSERT_EQ(qvvpBegin(vp), 1);
    unlit();
    const Vtx* first = order ? farTri : nearTri;
    const Vtx* second = order ? nearTri : farTri;
    ASSERT_TRUE(d3dDrawIndexedTriList(kFvf, first, 3, idx, 3));
    ASSERT_TRUE(d3dDrawIndexedTriList(kFvf, second, 3, idx, 3));
    qvvpEnd();
    auto px = readBack();
    EXPECT_EQ(px.at(320, 240), kRed) << order;
    EXPECT_EQ(px.at(320, 120), kGreen) << order;  // only the far triangle reaches up there
  }
}

TEST_F(GlViewport, AUserClipPlaneCutsTheCube) {
  ASSERT_EQ(qvvpBegin(vp), 1);
  unlit();
  const QVPLANE rightHalf = {1, 0, 0, 0};  // x > 0 is outside
  qvvpSetUserClipPlane(vp, &rightHalf);
  drawCube();
  qvvpSetUserClipPlane(vp, nullptr);
  qvvpEnd();
  auto px = readBack();
  EXPECT_EQ(px.at(300, 260), kRed);
  EXPECT_EQ(px.at(340, 260), 0u);
}

TEST_F(GlViewport, AClipPlaneFollowsItsChangesAndTheWorldTransform) {
  ASSERT_EQ(qvvpBegin(vp), 1);
  unlit();
  // Draws of one program in a row: each must see the plane and world transform set just before it.
  const QVPLANE rightOut = {1, 0, 0, 0}, leftOut = {-1, 0, 0, 0};
  struct {
    const QVPLANE* plane;
    float shift;  // the cube moved along x in world space
    uint32_t at300, at450;
  } cases[] = {{&rightOut, 0, kRed, 0}, {&leftOut, 0, 0, kRed}, {&rightOut, 15, 0, 0}};
  for (const auto& c : cases) {
    d3dClear(2, 3, 0xFF000000u);
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, c.shift, 0, 0, 1};
    d3dSetWorldTransform(world);
    qvvpSetUserClipPlane(vp, c.plane);
    drawCube();
    auto px = readBack();
    EXPECT_EQ(px.at(300, 260), c.at300) << c.shift;
    EXPECT_EQ(px.at(450, 260), c.at450) << c.shift;
  }
  qvvpSetUserClipPlane(vp, nullptr);
  qvvpEnd();
}

TEST_F(GlViewport, BufferAndMemoryDrawsInterleave) {
  // The buffer holds a grey cube, memory the coloured one: a draw that read the other's vertices
  // would show the wrong colour.
  Cube grey = cube;
  for (Vtx& v : grey.v) v.colour = 0xFF808080u;
  VERTEXBUFFER* vb = nullptr;
  ASSERT_EQ(qvvbCreateFromMemory(kFvf, 24, 0, grey.v, &vb, nullptr, 0), 1);
  ASSERT_EQ(qvvpBegin(vp), 1);
  unlit();
  // The buffer's cube left, the one from memory right, then the buffer's again in the middle.
  const float shifts[3] = {-20, 20, 0};
  for (int i = 0; i < 3; ++i) {
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, shifts[i], 0, 0, 1};
    d3dSetWorldTransform(world);
    if (i == 1) drawCube();
    else EXPECT_EQ(d3dDrawIndexedVB(vb, 0, 24, cube.idx, 36, nullptr), 1);
  }
  qvvpEnd();
  auto px = readBack();
  EXPECT_EQ(px.at(100, 260), 0x808080u);
  EXPECT_EQ(px.at(320, 260), 0x808080u);
  EXPECT_EQ(px.at(560, 260), kRed);
  qvvbRelease(&vb);
}

TEST_F(GlViewport, ATwoDViewportInsideAThreeDOneClearsOnlyItsRectangle) {
  qvvpSetClearColour(vp, 0xFF0000FFu);
  ASSERT_EQ(qvvpBegin(vp), 1);
  qvvpEnd();
  const QVRECT inner = {100, 50, 300, 150};
  VIEWPORT* flat = qvvpCreate(QVVP_2D, &inner, nullptr);
  qvvpEnableClear(flat, 1);
  qvvpSetClearColour(flat, 0xFFFFFFFFu);
  ASSERT_EQ(qvvpBegin(flat), 1);
  qvvpEnd();
  qvvpDestroy(flat);
  auto px = readBack();
  EXPECT_EQ(px.at(100, 50), kWhite);
  EXPECT_EQ(px.at(299, 149), kWhite);
  EXPECT_EQ(px.at(99, 50), kBlue);
  EXPECT_EQ(px.at(300, 100), kBlue);
  EXPECT_EQ(px.at(200, 150), kBlue);
  EXPECT_EQ(px.at(600, 400), kBlue);
}

TEST_F(GlViewport, AStaticBufferDrawsTheSamePixelsAfterALoss) {
  g_refills = 0;
  VERTEXBUFFER* vb = nullptr;
  ASSERT_EQ(qvvbCreate(kFvf, 24, QVVB_STATIC, &vb, &refillCube, 0), 1);
  refillCube(vb, 0);
  auto draw = [&] {
    EXPECT_EQ(qvvpBegin(vp), 1);
    unlit();
    EXPECT_EQ(d3dDrawIndexedVB(vb, 0, 24, cube.idx, 36, nullptr), 1);
    qvvpEnd();
    return readBack();
  };
  auto before = draw();
  EXPECT_EQ(before.at(340, 260), kRed);
  qvvpEndScene();
  plgfxInjectDeviceLoss(1);
  EXPECT_EQ(qvdevCheck(), 0);
  EXPECT_EQ(qvdevCheck(), 1);
  EXPECT_EQ(g_refills, 2);
  ASSERT_EQ(qvvpBeginScene(nullptr), 1);
  auto after = draw();
  EXPECT_TRUE(before == after);
  qvvbRelease(&vb);
}

}  // namespace
