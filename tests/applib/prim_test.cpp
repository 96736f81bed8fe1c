// The 2-D primitives (vertices as they reach the recording device), circles, outlines and lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "gamelibs/applib/app.h"
#include "gamelibs/applib/prim.h"
#include "platform/window/plwin.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/support/gl_device.h"

namespace {
// Draws through the 2-D primitives on a recording device and inspects the vertices, indices and
// call counts it kept, then checks the linked lists and the message pump without a device. The
// vertex structs here are laid over the recorder's raw bytes, so their field order and size must
// match the format that each test checks. Only the latest draw's vertices can be read back, so a
// test has to look at them before it draws again. Counting material calls show which primitives
// choose a material themselves.
struct V {
  float x, y, z, rhw;
  uint32_t colour;
};
// V with a texture coordinate pair behind it, 28 bytes instead of 20. Reading one format through
// the other struct would go wrong from the second vertex on.
struct TV {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};

// These live at file scope because the material calls are plain function pointers: a lambda that
// captured fixture members would not convert to one.
int g_get = 0, g_select = 0, g_release = 0;
int g_material = 7;

class Prim : public testing::Test {
 protected:
  void SetUp() override {
    plgfxRecSetMachine(nullptr, 0);
    ASSERT_TRUE(gltest::openRecordingDevice());
    ASSERT_EQ(d3dBeginScene(), 1);
    // Cleared last, so that opening the device and beginning the scene do not count among a test's
    // own calls.
    plgfxRecClear();
    g_get = g_select = g_release = 0;
    // The get call counts itself and then hands out the address of g_material. Select answers 1
    // for that same pointer only, so a different pointer would be answered as a failure.
    PRIMMATERIALCALLS calls = {[]() -> void* { return ++g_get, &g_material; },
                               [](void* m) { return ++g_select, m == &g_material ? 1 : 0; },
                               [](void*) { ++g_release; }};
    primSetMaterialCalls(&calls);
  }
  void TearDown() override {
    primSetMaterialCalls(nullptr);
    d3dEndScene();
    qvdevResetForTest();
  }
  static std::vector<V> lastColour() {
    uint32_t fvf = 0, n = 0;
    const auto* v = static_cast<const V*>(plgfxRecLastVertices(&fvf, &n));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a vector.
    EXPECT_EQ(fvf, 0x44u);
    return std::vector<V>(v, v + n);
  }
  static std::vector<uint16_t> lastIndices() {
    uint32_t n = 0;
    const uint16_t* i = plgfxRecLastIndices(&n);
    return std::vector<uint16_t>(i, i + n);
  }
};

TEST_F(Prim, HorizontalLineIsABandOnePixelHighAroundItsRow) {
  primLine(0xFF102030u, 10, 10, 110, 10);
  std::vector<V> v = lastColour();
  ASSERT_EQ(v.size(), 4u);
  // The rough inverse length is within a few percent of 1/100.
  const float want[4][2] = {{10, 10.5f}, {10, 9.5f}, {110, 9.5f}, {110, 10.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(v[static_cast<size_t>(i)].x, want[i][0], 0.05f) << i;
    EXPECT_NEAR(v[static_cast<size_t>(i)].y, want[i][1], 0.05f) << i;
    EXPECT_EQ(v[static_cast<size_t>(i)].colour, 0xFF102030u);
    EXPECT_EQ(v[static_cast<size_t>(i)].rhw, 1.0f);
  }
  // Two triangles share the diagonal from corner 0 to corner 2, so four vertices are enough for
  // the band.
  EXPECT_EQ(lastIndices(), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ((std::vector<int>{g_get, g_select, g_release}), (std::vector<int>{1, 1, 1}));
}

// The length is zero here, so its inverse must not turn into infinity or NaN. All four corners
// fall on the point itself, and a NaN would fail both comparisons.
TEST_F(Prim, LineWithEqualEndsHasNoWidth) {
  primLine(0xFFFFFFFFu, 5, 7, 5, 7);
  for (const V& p : lastColour()) {
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.y, 7.0f);
  }
}

TEST_F(Prim, TrianglesAndTheHalfPixelShift) {
  primTriangle(0xFF00FF00u, 1, 2, 3, 4, 5, 6);
  std::vector<V> v = lastColour();
  ASSERT_EQ(v.size(), 3u);
  // primTriangle passes its coordinates through unshifted and selects a material of its own, hence
  // the count of 1 below.
  EXPECT_EQ((std::vector<float>{v[0].x, v[0].y, v[2].x, v[2].y}), (std::vector<float>{1, 2, 5, 6}));
  EXPECT_EQ(g_select, 1);
  // The other calls draw with the current material and shift by half a pixel.
  const VPVERTEX a = {10, 20, 0.25f, 0.5f, 0xFF0000FFu}, b = {30, 20, 1, 0.5f, 0xFF00FF00u}, c = {10, 40, 0, 1, 0xFFFF0000u};
  primGouraudTriangle(&a, &b, &c);
  v = lastColour();
  EXPECT_EQ((std::vector<float>{v[0].x, v[0].y, v[1].x}), (std::vector<float>{9.5f, 19.5f, 29.5f}));
  EXPECT_EQ((std::vector<uint32_t>{v[0].colour, v[1].colour, v[2].colour}),
            (std::vector<uint32_t>{0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}));
  primTexGouraudTriangle(&a, &b, &c);
  uint32_t fvf = 0, n = 0;
  const auto* t = static_cast<const TV*>(plgfxRecLastVertices(&fvf, &n));
  EXPECT_EQ(fvf, 0x144u);
  EXPECT_EQ((std::vector<float>{t[0].x, t[0].u, t[0].v, t[1].u}), (std::vector<float>{9.5f, 0.25f, 0.5f, 1.0f}));
  // Each array holds x, y, u, v. The third vertex therefore arrives as (1 - 0.5, 2 - 0.5) with v =
  // 1.
  const float pa[4] = {1, 1, 0, 0}, pb[4] = {2, 1, 1, 0}, pc[4] = {1, 2, 0, 1};
  primTexTriangle(0xFF123456u, pa, pb, pc);
  t = static_cast<const TV*>(plgfxRecLastVertices(&fvf, &n));
  EXPECT_EQ((std::vector<float>{t[2].x, t[2].y, t[2].v}), (std::vector<float>{0.5f, 1.5f, 1.0f}));
  EXPECT_EQ(t[1].colour, 0xFF123456u);
  // Still 1 from primTriangle: none of the three later calls selected a material.
  EXPECT_EQ(g_select, 1);
}

TEST_F(Prim, CircleAndOutline) {
  PRIMPOLY* c = primMakeCircle(10, 4);
  ASSERT_NE(c, nullptr);
  PRIMPOINT* p = primPolyPoints(c);
  EXPECT_EQ(c->count, 4);
  EXPECT_EQ(c->radius, 10);
  std::vector<int> xy;
  for (int i = 0; i < 4; ++i) xy.insert(xy.end(), {p[i].x, p[i].y});
  // The points start at the top, since y grows downward, and go round by quarter turns: top,
  // right, bottom, left.
  EXPECT_EQ(xy, (std::vector<int>{0, -10, 10, 0, 0, 10, -10, 0}));
  primPolyOutline(0xFFFFFFFFu, 100, 200, c);
  // One draw for each edge, the closing one included.
  EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitive"), 4);
  // Last the line from point 1 to point 0.
  std::vector<V> v = lastColour();
  EXPECT_NEAR(v[0].x, 110, 0.6f);
  EXPECT_NEAR(v[2].y, 190, 0.6f);
  SafeFreeMem(c);
  SafeFreeMem(nullptr);

  PRIMPOLY* one = primMakeCircle(5, 1);
  plgfxRecClear();
  // A single point is joined to itself, which still makes one line.
  primPolyOutline(0xFFFFFFFFu, 0, 0, one);
  EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitive"), 1);
  SafeFreeMem(one);
  EXPECT_EQ(primMakeCircle(5, 0), nullptr);

  // 40,000 points: past the 32,768th the angle still runs on round the circle.
  PRIMPOLY* fine = primMakeCircle(1000, 40000);
  ASSERT_NE(fine, nullptr);
  const PRIMPOINT* q = primPolyPoints(fine);
  const struct {
    // Of 40,000 steps, 30,000 make 270 degrees, the leftmost point. 35,000 make 315 degrees, where
    // both parts are 1000 * 0.7071, or 707. Step 39,999 is just short of the full turn, so x is
    // about -0.16 and becomes 0. An index cut to 16 signed bits would turn negative in all three
    // cases.
    int i, x, y;
  } points[] = {{30000, -1000, 0}, {35000, -707, -707}, {39999, 0, -1000}};
  for (const auto& c : points) {
    EXPECT_EQ(q[c.i].x, c.x) << c.i;
    EXPECT_EQ(q[c.i].y, c.y) << c.i;
  }
  SafeFreeMem(fine);
}

TEST(Lists, AddRemoveMove) {
  LNKNODE a{}, b{}, c{};
  void* list = nullptr;
  void* other = nullptr;
  lnkAddHead(&list, &a);
  lnkAddHead(&list, &b);
  lnkAddHead(&list, &c);  // c, b, a
  EXPECT_EQ(list, &c);
  EXPECT_EQ(c.next, &b);
  EXPECT_EQ(a.prev, &b);
  lnkRemove(&list, &c);  // removing the head makes its successor the head
  EXPECT_EQ(list, &b);
  EXPECT_EQ(b.prev, nullptr);
  EXPECT_EQ(c.next, &b);  // the node keeps its own pointers
  // The node leaves one list and becomes the head of the other. Unlike lnkRemove, the move
  // rewrites the node's own pointers, so no link into the old list remains.
  EXPECT_EQ(lnkMove(&list, &other, &a), &a);
  EXPECT_EQ(b.next, nullptr);
  EXPECT_EQ(other, &a);
  EXPECT_EQ(a.prev, nullptr);
  EXPECT_EQ(a.next, nullptr);
}
TEST(Pump, DrainsTheQueueAndReportsQuitWithoutWaiting) {
  plwinPostMessage(nullptr, WM_USER + 1, 0, 0);
  plwinPostQuitMessage(0);
  plwinPostMessage(nullptr, WM_USER + 2, 0, 0);
  EXPECT_EQ(appPumpMessages(), 1);
  PLMSG m;
  // The quit message was posted between two others. An empty queue here shows that the pump went
  // on past it and still reported it.
  EXPECT_EQ(plwinPeekMessage(&m, 0), 0);
  // An empty queue returns at once.
  EXPECT_EQ(appPumpMessages(), 0);
}
}  // namespace
