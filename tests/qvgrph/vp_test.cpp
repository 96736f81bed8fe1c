// Viewport tests: rectangles against the target, projections, frustum planes, culling and projection.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvgrph/d3dvp.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvplocal.h"
#include "settings/store/regstore.h"

namespace {

class Viewport : public testing::Test {
 protected:
  void SetUp() override {
    qvvpResetForTest();
    qvScreenWidth = 640;
    qvScreenHeight = 480;
  }
  void TearDown() override {
    for (VIEWPORT* vp : made) qvvpDestroy(vp);
  }
  VIEWPORT* make(int type, QVRECT r) {
    VIEWPORT* vp = qvvpCreate(type, &r, nullptr);
    made.push_back(vp);
    return vp;
  }
  std::vector<VIEWPORT*> made;
};

// A camera at pos whose right, up and forward axes are the given rows.
MAT34 camera(VEC3 right, VEC3 up, VEC3 fwd, VEC3 pos) {
  MAT34 inv = {right, up, fwd, pos}, view;
  qvMtxInvert(&view, &inv);
  return view;
}

float dist(const QVPLANE& p, VEC3 v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }

TEST_F(Viewport, CreateRefusesOtherTypesAndSetsDefaults) {
  QVRECT r = {0, 0, 100, 50};
  EXPECT_EQ(qvvpCreate(0, &r, nullptr), nullptr);
  EXPECT_EQ(qvvpCreate(3, &r, nullptr), nullptr);
  // A record the heap refuses is a trace and no viewport, as a refused type is.
  const int level = qvSetTraceLevel(3);
  testing::internal::CaptureStderr();
  qvSetAllocFailForTest([](size_t, int kind) { return kind == QVALLOC_TRY ? 1 : 0; });
  EXPECT_EQ(qvvpCreate(QVVP_3D, &r, nullptr), nullptr);
  qvSetAllocFailForTest(nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to allocate memory for viewport."), std::string::npos);
  qvSetTraceLevel(level);
  VIEWPORT* v3 = make(QVVP_3D, r);
  VIEWPORT* v2 = make(QVVP_2D, r);
  EXPECT_FLOAT_EQ(v3->nearClip, 15.0f);
  EXPECT_FLOAT_EQ(v3->farClip, 65535.0f);
  EXPECT_FLOAT_EQ(v3->fovH, 0.9424778f);
  EXPECT_FLOAT_EQ(v3->fovV, 0.7995354f);
  EXPECT_EQ(v3->clearFlags, uint32_t(QVVP_CLEAR_Z));
  EXPECT_EQ(v2->clearFlags, 0u);
  EXPECT_EQ(v3->lightMode, 1);
  EXPECT_EQ(v3->fogEnable, 0);
  EXPECT_EQ(v3->fogVertexMode, 3u);
  EXPECT_FLOAT_EQ(v3->fogEnd, 1.0f);
  EXPECT_EQ(v3->clipRequest.right, 100);
  EXPECT_EQ(v3->clipRequest.bottom, 50);
  EXPECT_TRUE(v3->projectionDirty && v3->viewDirty);
  // Mask bit 0 is the colour target, bit 1 the z-buffer.
  qvvpEnableClear(v2, 1);
  EXPECT_EQ(v2->clearFlags, uint32_t(QVVP_CLEAR_TARGET));
  qvvpDisableClear(v3, 2);
  qvvpEnableClear(v3, 1);
  EXPECT_EQ(v3->clearFlags, uint32_t(QVVP_CLEAR_TARGET));
}

TEST_F(Viewport, RectanglesAreClippedToTheTarget) {
  struct Case {
    QVRECT screen, clip;
    uint32_t x, y, w, h;
    int clipped, empty;
  } cases[] = {
      {{10, 20, 110, 70}, {0, 0, 100, 50}, 10, 20, 100, 50, 0, 0},           // wholly inside
      {{-50, -30, 50, 70}, {0, 0, 100, 100}, 0, 0, 50, 70, 1, 0},            // past the top-left corner
      {{600, 400, 700, 500}, {0, 0, 100, 100}, 600, 400, 40, 80, 1, 0},      // past the bottom-right
      {{0, 0, 640, 480}, {-20, -5, 900, 9999}, 0, 0, 640, 480, 0, 0},        // clip clamped to the viewport
      {{0, 0, 640, 480}, {100, 50, 300, 150}, 100, 50, 200, 100, 1, 0},      // inner clip rectangle
      {{700, 0, 800, 100}, {0, 0, 100, 100}, 0, 0, 0, 0, 1, 1},              // wholly outside
      {{10, 10, 110, 110}, {60, 0, 40, 100}, 0, 0, 0, 0, 1, 1},              // clip right before left
  };
  for (const Case& c : cases) {
    VIEWPORT* vp = make(QVVP_3D, c.screen);
    qvvpSetClipRect(vp, &c.clip);
    qvvpSetPosition(vp);
    SCOPED_TRACE(testing::Message() << c.screen.left << "," << c.screen.top << " clip " << c.clip.left);
    EXPECT_EQ(vp->empty, c.empty);
    EXPECT_EQ(vp->clipped, c.clipped);
    if (!c.empty) {
      EXPECT_EQ(vp->devX, c.x);
      EXPECT_EQ(vp->devY, c.y);
      EXPECT_EQ(vp->devWidth, c.w);
      EXPECT_EQ(vp->devHeight, c.h);
    }
    EXPECT_GE(vp->clip.left, 0);
    EXPECT_LE(vp->clip.right, c.screen.right - c.screen.left);
  }
}

TEST_F(Viewport, ClipRectNullAndAbsolute) {
  VIEWPORT* vp = make(QVVP_2D, {100, 100, 300, 200});
  QVRECT inner = {10, 10, 20, 20};
  EXPECT_EQ(qvvpSetClipRect(vp, &inner), 1);
  EXPECT_EQ(vp->devWidth, 10u);
  EXPECT_EQ(qvvpSetClipRect(vp, nullptr), 1);
  EXPECT_EQ(vp->devX, 100u);
  EXPECT_EQ(vp->devWidth, 200u);
  EXPECT_EQ(vp->clipped, 0);
  qvvpSetClipAbsolute(vp, 1);
  QVRECT abs = {150, 120, 250, 180};
  EXPECT_EQ(qvvpSetClipRect(vp, &abs), 1);
  EXPECT_EQ(vp->clipRequest.left, 50);
  EXPECT_EQ(vp->clipRequest.top, 20);
  EXPECT_EQ(vp->devX, 150u);
  EXPECT_EQ(vp->devY, 120u);
  EXPECT_EQ(vp->devWidth, 100u);
  QVRECT none = {0, 0, 10, 10};  // wholly left of the viewport: empty
  EXPECT_EQ(qvvpSetClipRect(vp, &none), 0);
  // Moving keeps the requested clip rectangle.
  qvvpSetClipAbsolute(vp, 0);
  qvvpSetClipRect(vp, &inner);
  QVRECT moved = {0, 0, 200, 100};
  qvvpSetRect(vp, &moved);
  EXPECT_EQ(vp->devX, 10u);
  EXPECT_EQ(vp->devWidth, 10u);
}

TEST_F(Viewport, SymmetricProjection) {
  float m[16];
  d3dBuildProjection(m, 15.0f, 65535.0f, 0.9424778f, 0.7995354f);
  const float q = 65535.0f / (65535.0f - 15.0f);
  const float want[16] = {1.0f / std::tan(0.4712389f), 0, 0, 0, 0, 1.0f / std::tan(0.3997677f), 0, 0,
                          0, 0, q, 1, 0, 0, -15.0f * q, 0};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], want[i], 1e-5f * (1.0f + std::fabs(want[i]))) << i;
  // 1 / tan of half 90 degrees is 1.
  d3dBuildProjection(m, 1.0f, 2.0f, 1.5707964f, 1.5707964f);
  EXPECT_NEAR(m[0], 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(m[10], 2.0f);
  EXPECT_FLOAT_EQ(m[14], -2.0f);
  MAT34 src = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  d3dMatrixFromMat34(m, &src);
  const float wide[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], wide[i]);
}

TEST_F(Viewport, OffCentreProjectionKeepsEveryPixelInPlace) {
  // The same camera through a viewport the target cuts and through the whole one (a big target):
  // each point must land on the same target pixel.
  const QVRECT screens[] = {{-200, -100, 440, 380}, {300, 200, 940, 680}, {-50, 100, 590, 580}, {0, -479, 640, 1}};
  const VEC3 points[] = {{0, 0, 100}, {30, -20, 100}, {-40, 25, 60}, {10, 10, 5000}};
  const MAT34 view = camera({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});
  for (const QVRECT& s : screens) {
    qvScreenWidth = 640;
    qvScreenHeight = 480;
    VIEWPORT* cut = make(QVVP_3D, s);
    qvvpSetViewMatrix(cut, &view);
    qvvpSetPosition(cut);
    ASSERT_TRUE(cut->clipped);
    ASSERT_FALSE(cut->empty);
    qvScreenWidth = 4000;
    qvScreenHeight = 4000;
    QVRECT moved = {s.left + 1500, s.top + 1500, s.right + 1500, s.bottom + 1500};
    VIEWPORT* full = make(QVVP_3D, moved);
    qvvpSetViewMatrix(full, &view);
    qvvpSetPosition(full);
    ASSERT_FALSE(full->clipped);
    for (const VEC3& p : points) {
      float a[4], b[4];
      qvScreenWidth = 640;
      qvScreenHeight = 480;
      ASSERT_EQ(qvvpProjectPoint(cut, a, &p), 1);
      ASSERT_EQ(qvvpProjectPoint(full, b, &p), 1);
      EXPECT_NEAR(a[0] + float(cut->devX), b[0] + float(full->devX) - 1500.0f, 0.01f);
      EXPECT_NEAR(a[1] + float(cut->devY), b[1] + float(full->devY) - 1500.0f, 0.01f);
      EXPECT_NEAR(a[2], b[2], 1e-6f);
      EXPECT_NEAR(a[3], b[3], 1e-9f);
    }
  }
}

TEST_F(Viewport, ProjectPoint) {
  VIEWPORT* vp = make(QVVP_3D, {0, 0, 640, 480});
  struct Case {
    VEC3 p;
    int ok;
    float x, y, z;
  } cases[] = {
      {{0, 0, 100}, 1, 320, 240, -1},
      {{0, 0, 15}, 1, 320, 240, 0},        // on the near plane: depth 0
      {{0, 0, 65535}, 1, 320, 240, 1},     // on the far plane: depth 1
      {{0, 0, 0}, 0, 0, 0, 0},             // on the camera plane
      {{10, 10, -5}, 0, 0, 0, 0},          // behind
      {{std::tan(0.4712389f) * 50, std::tan(0.3997677f) * 50, 50}, 1, 640, 0, -1},  // upper right corner
      {{-std::tan(0.4712389f) * 50, -std::tan(0.3997677f) * 50, 50}, 1, 0, 480, -1}, // lower left corner
  };
  for (const Case& c : cases) {
    float out[4] = {};
    ASSERT_EQ(qvvpProjectPoint(vp, out, &c.p), c.ok) << c.p.z;
    if (!c.ok) continue;
    EXPECT_NEAR(out[0], c.x, 0.01f);
    EXPECT_NEAR(out[1], c.y, 0.01f);
    if (c.z >= 0) {
      EXPECT_NEAR(out[2], c.z, 1e-5f);
    }
    EXPECT_NEAR(out[3], 1.0f / c.p.z, 1e-7f);
  }
  // The camera moves with the view matrix: 100 ahead of a camera at (500, 0, 0) looking along -x.
  const MAT34 view = camera({0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {500, 0, 0});
  qvvpSetViewMatrix(vp, &view);
  float out[4];
  VEC3 ahead = {400, 0, 0}, behind = {600, 0, 0}, right = {450, 0, 10};
  EXPECT_EQ(qvvpProjectPoint(vp, out, &ahead), 1);
  EXPECT_NEAR(out[0], 320.0f, 0.01f);
  EXPECT_EQ(qvvpProjectPoint(vp, out, &behind), 0);
  ASSERT_EQ(qvvpProjectPoint(vp, out, &right), 1);
  EXPECT_GT(out[0], 320.0f);
}

TEST_F(Viewport, FrustumPlanesInWorldSpace) {
  VIEWPORT* vp = make(QVVP_3D, {0, 0, 640, 480});
  // A camera at (100, 50, -20) looking along +x, up +y, right -z.
  const VEC3 pos = {100, 50, -20};
  const MAT34 view = camera({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, pos);
  qvvpSetViewMatrix(vp, &view);
  const float tx = std::tan(vp->fovH * 0.5f), ty = std::tan(vp->fovV * 0.5f);
  auto world = [&](float cx, float cy, float cz) { return VEC3{pos.x + cz, pos.y + cy, pos.z - cx}; };
  for (const QVPLANE& p : vp->planes) EXPECT_NEAR(p.a * p.a + p.b * p.b + p.c * p.c, 1.0f, 1e-5f);
  // Near and far lie at the clip distances along the forward axis, facing out of the volume.
  EXPECT_NEAR(vp->planes[QVVP_NEAR].a, -1.0f, 1e-6f);
  EXPECT_NEAR(dist(vp->planes[QVVP_NEAR], world(0, 0, 15)), 0.0f, 1e-3f);
  EXPECT_NEAR(dist(vp->planes[QVVP_NEAR], world(0, 0, 10)), 5.0f, 1e-3f);
  EXPECT_NEAR(vp->planes[QVVP_FAR].a, 1.0f, 1e-6f);
  EXPECT_NEAR(dist(vp->planes[QVVP_FAR], world(0, 0, 65535)), 0.0f, 0.05f);
  // Corner rays lie on two side planes each; a point inside is behind all six.
  const float d = 300;
  EXPECT_NEAR(dist(vp->planes[QVVP_RIGHT], world(tx * d, ty * d, d)), 0.0f, 1e-2f);
  EXPECT_NEAR(dist(vp->planes[QVVP_TOP], world(tx * d, ty * d, d)), 0.0f, 1e-2f);
  EXPECT_NEAR(dist(vp->planes[QVVP_LEFT], world(-tx * d, -ty * d, d)), 0.0f, 1e-2f);
  EXPECT_NEAR(dist(vp->planes[QVVP_BOTTOM], world(-tx * d, -ty * d, d)), 0.0f, 1e-2f);
  for (const QVPLANE& p : vp->planes) EXPECT_LT(dist(p, world(1, 2, 200)), 0.0f);
  EXPECT_GT(dist(vp->planes[QVVP_RIGHT], world(tx * d + 1, 0, d)), 0.0f);
  EXPECT_GT(dist(vp->planes[QVVP_LEFT], world(-tx * d - 1, 0, d)), 0.0f);
  EXPECT_GT(dist(vp->planes[QVVP_TOP], world(0, ty * d + 1, d)), 0.0f);
  EXPECT_GT(dist(vp->planes[QVVP_BOTTOM], world(0, -ty * d - 1, d)), 0.0f);
}

TEST_F(Viewport, SphereVisibility) {
  VIEWPORT* vp = make(QVVP_3D, {0, 0, 640, 480});
  const MAT34* id = qvMtxGetIdentity();
  const float tx = std::tan(vp->fovH * 0.5f);
  // Distance of (x, 0, 500) from the right plane: (x - tx*500) * cos of half the field of view.
  const float c = std::cos(vp->fovH * 0.5f);
  const float edge = tx * 500;
  struct Case {
    float s[4];
    int want;
  } cases[] = {
      {{0, 0, 500, 100}, 1},                    // well inside
      {{0, 0, -100, 100}, 0},                   // behind the camera
      {{0, 0, 15, 25}, 2},                      // across the near plane
      {{0, 0, 70000, 100}, 0},                  // beyond the far plane
      {{edge + 20 / c, 0, 500, 400}, 2},        // touching the right plane from outside
      {{edge + 21 / c, 0, 500, 400}, 0},        // just beyond
      {{edge - 21 / c, 0, 500, 400}, 1},        // just inside
  };
  for (const Case& k : cases) EXPECT_EQ(qvvpSphereVisible(vp, id, k.s), k.want) << k.s[0] << "," << k.s[2];
  // The placement moves and scales the sphere: twice the axis length is twice the radius.
  MAT34 m;
  qvMtxMakeTranslation(&m, 0, 0, 480);
  const float small[4] = {edge + 15 / c, 0, 20, 100};
  EXPECT_EQ(qvvpSphereVisible(vp, &m, small), 0);
  qvMtxScaleLocal(&m, 2, 2, 2);
  const float scaled[4] = {(edge + 15 / c) / 2, 0, 10, 100};  // world centre as above, radius 20
  EXPECT_EQ(qvvpSphereVisible(vp, &m, scaled), 2);
}

TEST_F(Viewport, BoxVisibility) {
  VIEWPORT* vp = make(QVVP_3D, {0, 0, 640, 480});
  const MAT34* id = qvMtxGetIdentity();
  struct Case {
    VEC3 lo, hi;
    int want;
  } cases[] = {
      {{-10, -10, 100}, {10, 10, 120}, 1},           // inside
      {{-10, -10, -50}, {10, 10, -20}, 0},           // behind the camera
      {{-10, -10, 5}, {10, 10, 50}, 2},              // across the near plane
      {{1000, -10, 100}, {1100, 10, 120}, 0},        // right of the view
      {{-1100, -10, 100}, {-1000, 10, 120}, 0},      // left
      {{-10, 500, 100}, {10, 600, 120}, 0},          // above
      {{-10, -600, 100}, {10, -500, 120}, 0},        // below
      {{-5000, -5000, 100}, {5000, 5000, 200}, 2},   // every corner outside, no shared side
      {{-10, -10, 100}, {10, 10, 70000}, 2},         // through the far plane
  };
  for (const Case& k : cases) EXPECT_EQ(qvvpBoxVisible(vp, id, &k.lo, &k.hi), k.want) << k.lo.x << "," << k.lo.z;
  // Placed: the box behind the camera moved in front of it.
  MAT34 m;
  qvMtxMakeTranslation(&m, 0, 0, 200);
  EXPECT_EQ(qvvpBoxVisible(vp, &m, &cases[1].lo, &cases[1].hi), 1);
}

TEST_F(Viewport, SettersReturnTheOldValueAndMarkDirty) {
  VIEWPORT* vp = make(QVVP_3D, {0, 0, 640, 480});
  float out[4];
  VEC3 p = {0, 0, 100};
  qvvpProjectPoint(vp, out, &p);
  EXPECT_FALSE(vp->projectionDirty || vp->viewDirty);
  EXPECT_FLOAT_EQ(qvvpSetFarClip(vp, 1000.0f), 65535.0f);
  EXPECT_FLOAT_EQ(qvvpSetNearClip(vp, 1.0f), 15.0f);
  EXPECT_FLOAT_EQ(qvvpSetFovH(vp, 1.0f), 0.9424778f);
  EXPECT_FLOAT_EQ(qvvpSetFovV(vp, 0.5f), 0.7995354f);
  EXPECT_TRUE(vp->projectionDirty && vp->viewDirty);
  EXPECT_FLOAT_EQ(qvvpGetFarClip(vp), 1000.0f);
  qvvpProjectPoint(vp, out, &p);
  EXPECT_NEAR(vp->planes[QVVP_FAR].d, -1000.0f, 1e-3f);
  EXPECT_NEAR(out[2], (1000.0f / 999.0f) * (1.0f - 1.0f / 100.0f), 1e-5f);
}

TEST_F(Viewport, FogFollowsTheSetting) {
  regResetForTests();
  ASSERT_EQ(regOpenDefaultKey(), 1);
  uint32_t zero = 0;
  ASSERT_EQ(regWriteNumber("Fog", &zero), 1);
  VIEWPORT* vp = make(QVVP_3D, {0, 0, 640, 480});
  qvvpSetFog(vp, 1);
  EXPECT_EQ(vp->fogEnable, 0);
  uint32_t one = 1;
  ASSERT_EQ(regWriteNumber("Fog", &one), 1);
  qvvpResetForTest();
  qvvpSetFog(vp, 1);
  EXPECT_EQ(vp->fogEnable, 1);
  EXPECT_EQ(vp->fogPending, 1);
  float s, e;
  qvvpSetFogRange(vp, 100.0f, 900.0f);
  qvvpGetFogRange(vp, &s, &e);
  EXPECT_FLOAT_EQ(s, 100.0f);
  EXPECT_FLOAT_EQ(e, 900.0f);
  regDeleteKey("Default Config");
  regResetForTests();
}

}  // namespace
