// Scene lights on the OpenGL device, headless: a viewport sends its scene's lights, the per-model
// switch turns them on, and the pixels show the brightness the light's values put there.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/d3dvp.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvplocal.h"
#include "engine/qvscene/qvscene.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"
#include "tests/support/gl_device.h"

namespace {
struct Vtx {
  float x, y, z;
  float nx, ny, nz;
};
constexpr uint32_t kFvf = PLGFX_FVF_XYZ | PLGFX_FVF_NORMAL;
constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;

struct Mesh {
  std::vector<Vtx> v;
  std::vector<uint16_t> idx;
};

// A grid of rows x cols cells, each split in two triangles.
void gridIndices(Mesh& m, int rows, int cols) {
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const auto a = static_cast<uint16_t>(i * (cols + 1) + j), b = static_cast<uint16_t>(a + 1);
      const auto c = static_cast<uint16_t>(a + cols + 1), d = static_cast<uint16_t>(c + 1);
      for (uint16_t k : {a, b, d, a, d, c}) m.idx.push_back(k);
    }
}

// A sphere of radius r about c, normals pointing out.
Mesh sphere(VEC3 c, float r) {
  Mesh m;
  const int rings = 32, segments = 64;
  for (int i = 0; i <= rings; ++i) {
    const float lat = kPi * static_cast<float>(i) / rings;
    for (int j = 0; j <= segments; ++j) {
      const float lon = 2 * kPi * static_cast<float>(j) / segments;
      const VEC3 n{std::sin(lat) * std::cos(lon), std::cos(lat), std::sin(lat) * std::sin(lon)};
      m.v.push_back({c.x + r * n.x, c.y + r * n.y, c.z + r * n.z, n.x, n.y, n.z});
    }
  }
  gridIndices(m, rings, segments);
  return m;
}

// A square of side 2h in the plane z = depth, facing the camera.
Mesh wall(float h, float depth) {
  Mesh m;
  const int cells = 96;
  for (int i = 0; i <= cells; ++i)
    for (int j = 0; j <= cells; ++j) {
      const float x = -h + 2 * h * static_cast<float>(j) / cells, y = -h + 2 * h * static_cast<float>(i) / cells;
      m.v.push_back({x, y, depth, 0, 0, -1});
    }
  gridIndices(m, cells, cells);
  return m;
}

int red(uint32_t px) { return static_cast<int>((px >> 16) & 0xFF); }

class GlLights : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    window = gltest::openDevice("LightGlTest");
    ASSERT_NE(window, nullptr);
  }
  static void TearDownTestSuite() {
    qvvbFreeAll();
    gltest::closeDevice(window, "LightGlTest");
  }
  void SetUp() override {
    qvvpResetForTest();
    qvvpSceneResetForTest();
    d3dSemiOpaqueResetForTest();
    qvdevGetScreenSurface(&screen);
    scene = qvscnCreate();
    root = qvscnGetRootCrd(scene);
    const QVRECT full{0, 0, 640, 480};
    vp = qvvpCreate(QVVP_3D, &full, scene);
    qvvpEnableClear(vp, 3);
    qvvpSetClearColour(vp, 0xFF000000u);
    qvvpSetNearClip(vp, 1.0f);
    qvvpSetLightMode(vp, 1);
  }
  void TearDown() override {
    qvvpDestroy(vp);
    qvscnDestroy(scene);
  }
  // Draws the mesh lit by the scene, white diffuse material without ambient, and reads the picture.
  TestPixels draw(const Mesh& m, const SPHERE& bounds) {
    VERTEXBUFFER* vb = nullptr;
    EXPECT_EQ(qvvbCreateFromMemory(kFvf, static_cast<uint32_t>(m.v.size()), 0, m.v.data(), &vb, nullptr, 0), 1);
    EXPECT_EQ(qvvpBeginScene(nullptr), 1);
    EXPECT_EQ(qvvpBegin(vp), 1);
    plgfxSetRenderState(PLGFX_RS_ZENABLE, 1);
    plgfxSetRenderState(PLGFX_RS_ZWRITEENABLE, 1);
    plgfxSetRenderState(PLGFX_RS_CULLMODE, PLGFX_CULL_NONE);
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    d3dSetWorldTransform(id);
    const PLGFXMATERIAL white{{1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0};
    plgfxSetMaterial(&white);
    d3dLightsSelect(&bounds);
    EXPECT_EQ(d3dDrawIndexedVB(vb, 0, static_cast<uint32_t>(m.v.size()), m.idx.data(),
                               static_cast<uint32_t>(m.idx.size()), nullptr),
              1);
    qvvpEnd();
    TestPixels px = testReadBackBuffer(screen);
    qvvpEndScene();
    qvvbRelease(&vb);
    return px;
  }
  // The red level at the pixel showing a world point.
  int at(const TestPixels& px, VEC3 p) {
    float s[4];
    EXPECT_EQ(qvvpProjectPoint(vp, s, &p), 1);
    return red(px.at(static_cast<int>(s[0]), static_cast<int>(s[1])));
  }
  static PLHWND window;
  BLTMGRSURFACE* screen = nullptr;
  SCENE* scene = nullptr;
  CRD* root = nullptr;
  VIEWPORT* vp = nullptr;
};
PLHWND GlLights::window = nullptr;

TEST_F(GlLights, ASphereUnderADirectionalLightIsBrighterOnTheLitSideByTheCosine) {
  CRD* f = crdCreate(root);
  const VEC3 alongX{1, 0, 0};
  qvcrdAlignAxis(f, root, &alongX, 'z');  // the light travels along +x: the sphere's -x side is lit
  qvlightCreateDir(f, 200, 200, 200, 1);
  CRD* far = crdCreate(root);
  qvcrdTranslateParent(far, 0, 0, -500);
  qvlightCreateOmni(far, 255, 255, 255, 50, 1);  // out of reach: switched off for this sphere
  const VEC3 c{0, 0, 40};
  const float r = 10;
  const TestPixels px = draw(sphere(c, r), SPHERE{c.x, c.y, c.z, r * r});
  for (float a : {20.0f, 45.0f, 70.0f}) {
    const float s = std::sin(a * kDeg), k = std::cos(a * kDeg);
    const int lit = at(px, {c.x - r * s, c.y, c.z - r * k});
    const int shaded = at(px, {c.x + r * s, c.y, c.z - r * k});
    EXPECT_NEAR(lit - shaded, 200.0f * s, 6.0f) << a << " degrees from the view axis";
    EXPECT_LE(shaded, 2) << "no light reaches the far side, and the far omni light is off";
  }
}

TEST_F(GlLights, ASpotLightsConeEndsWhereThetaAndPhiPutIt) {
  // A spot 5 units before a wall at depth 20, pointing at it; the light's colour is five times
  // full so that at distance 5 (attenuation 1/d) the centre is at full brightness.
  CRD* f = crdCreate(root);
  qvcrdTranslateParent(f, 0, 0, 15);
  LIGHTSOURCE* spot = qvlightCreateSpot(f, 5 * 255, 5 * 255, 5 * 255, 100, 2, 1);
  const Mesh m = wall(4, 20);
  const SPHERE bounds{0, 0, 20, 32};
  // Brightness at radius x on the wall by the device's formula: colour / d * cos, times the cone.
  auto expected = [&](float x) {
    const float d = std::sqrt(25 + x * x), cosine = 5 / d;
    const float ci = std::cos(spot->d3d.theta / 2), co = std::cos(spot->d3d.phi / 2);
    const float cone = cosine > ci ? 1.0f : cosine <= co ? 0.0f : (cosine - co) / (ci - co);
    return 255.0f * std::fmin(1.0f, 5.0f / d * cosine * cone);
  };
  struct Case {
    float theta, phi;  // degrees; 0 keeps the beam width's (40 both)
    float radii[3];
  } cases[] = {
      {0, 0, {1.4f, 2.25f, 3.0f}},         // the edge at 5 tan 20 = 1.82: lit inside, dark outside
      {30, 50, {0.9f, 1.85f, 2.8f}},       // full to 5 tan 15 = 1.34, fading to 5 tan 25 = 2.33
  };
  for (const Case& c : cases) {
    if (c.theta > 0) {
      spot->d3d.theta = c.theta * kDeg;
      spot->d3d.phi = c.phi * kDeg;
    }
    const TestPixels px = draw(m, bounds);
    for (float x : c.radii) {
      for (VEC3 p : {VEC3{x, 0, 20}, VEC3{0, -x, 20}}) {
        EXPECT_NEAR(static_cast<float>(at(px, p)), expected(x), 8.0f) << "theta " << c.theta << " radius " << x;
      }
    }
    EXPECT_GE(at(px, {0, 0, 20}), 250);
  }
  EXPECT_GT(expected(1.85f), 40.0f);
  EXPECT_LT(expected(1.85f), 200.0f) << "the middle radius lies between the two cones";
}

}  // namespace
