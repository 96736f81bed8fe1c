// Model drawing on the recording device: culling by sphere, the level-of-detail walk from the
// model matrix with the sprite kinds, and fixed shadows projected onto receiving meshes in
// batches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvpshdw.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "tests/qvmodels/model_fixture.h"

using modeltest::ModelTest;

namespace {
class RenderTest : public ModelTest {
 protected:
  MATERIAL mat = nullptr;
  SCENE* scene = nullptr;
  VIEWPORT* vp = nullptr;
  void SetUp() override {
    ModelTest::SetUp();
    mat = plainMaterial("stone");
    BMF src = modeltest::cube("stone");
    putFile("bmf/cube.bmf", bmfWrite(&src));
    scene = qvscnCreate();
    const QVRECT r{0, 0, 640, 480};
    vp = qvvpCreate(QVVP_3D, &r, scene);
    ASSERT_EQ(qvvpBeginScene(nullptr), 1);
    ASSERT_EQ(qvvpBegin(vp), 1);
  }
  void TearDown() override {
    qvvpEnd();
    qvvpEndScene();
    qvvpDestroy(vp);
    qvscnDestroy(scene);
    qvmatRelease(mat);
    rndrSetShadowReceiver(0);
    dmfSetLodScale(1.0f);
    ModelTest::TearDown();
  }
  static MAT34 at(float x, float y, float z) { return MAT34{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, z}}; }
  static int drawsWith(const char* tail) {
    int n = 0;
    for (int i = 0; i < plgfxRecCount(); ++i) {
      const std::string line = plgfxRecLine(i);
      if (line.rfind("DrawIndexedPrimitiveVB", 0) == 0 && (!tail || line.size() >= strlen(tail)) &&
          (!tail || line.compare(line.size() - strlen(tail), strlen(tail), tail) == 0))
        ++n;
    }
    return n;
  }
};
}  // namespace

TEST_F(RenderTest, SpheresAreCulledAgainstTheSixPlanes) {
  // A cube of half-size 10 around the origin, normals out.
  const QVPLANE planes[6] = {{1, 0, 0, -10}, {-1, 0, 0, -10}, {0, 1, 0, -10},
                             {0, -1, 0, -10}, {0, 0, 1, -10}, {0, 0, -1, -10}};
  memcpy(vp->planes, planes, sizeof planes);
  struct Case {
    SPHERE sphere;
    uint32_t result;
  } cases[] = {
      {{0, 0, 0, 1}, 1},      {{8.9f, 0, 0, 1}, 1},    {{9, 0, 0, 1}, 2},  // touching a plane from inside
      {{10.5f, 0, 0, 1}, 2},  {{0, -11, 0, 1}, 2},     {{11.5f, 0, 0, 1}, 0},
      {{0, 0, -30, 4}, 0},    {{0, 0, 0, 10000}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sphere.x << " " << c.sphere.y << " " << c.sphere.z << " r2 " << c.sphere.r2);
    EXPECT_EQ(rndrCullSphere(&c.sphere), c.result);
    EXPECT_EQ(rndrGetCullResult(), c.result);
  }
  EXPECT_EQ(rndrCullSphere(nullptr), 3u);
  // A mesh outside draws nothing at all.
  BMF* cube = LoadBmf("bmf\\cube.bmf");
  const MAT34 far = at(50, 0, 0), near = at(0, 0, 0);
  // (The planes above stand in for the viewport's: the origin is inside them.)
  rndrSetModelMatrix(&far);
  plgfxRecClear();
  EXPECT_EQ(bmfRender(cube), 0);
  EXPECT_EQ(drawsWith(nullptr), 0);
  rndrSetModelMatrix(&near);
  EXPECT_EQ(bmfRender(cube), 1);
  EXPECT_EQ(drawsWith(nullptr), 1);
  bmfDestroy(cube);
}

TEST_F(RenderTest, TheLevelFollowsTheModelDepthAndSpritesTurnToTheCamera) {
  BMF* cube = LoadBmf("bmf\\cube.bmf");
  DMF* d = dmfCreate();
  dmfAddALod(d, cube, 0);
  dmfAddALod(d, nullptr, 100);
  dmfAddALod(d, LoadBmf("bmf\\cube.bmf"), 400);  // each level holds its own reference
  struct Case {
    float scale, z;
    int level;
  } cases[] = {{1, 50, 0}, {1, 100, 1}, {1, 1000, 2}, {1, -20, 0}, {2, 199, 0}, {2, 200, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " depth " << c.z);
    dmfSetLodScale(c.scale);
    const MAT34 m = at(0, 0, c.z);
    rndrSetModelMatrix(&m);
    plgfxRecClear();
    EXPECT_EQ(dmfRender(d), c.level);
    // The level without a mesh draws nothing; one behind the camera is culled.
    EXPECT_EQ(drawsWith(nullptr), c.level == 1 || c.z < 0 ? 0 : 1);
  }
  dmfSetLodScale(1);

  // A camera turned a quarter about y: its Z axis is the world's x.
  const MAT34 view{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}};
  qvvpSetViewMatrix(vp, &view);
  const MAT34& cam = vp->invView;
  const float fov = vp->fovH;
  struct Kind {
    uint32_t kind;
    float scale;
  } kinds[] = {{DMF_KIND_BILLBOARD, 1}, {DMF_KIND_LIGHTSRC, 1}, {DMF_KIND_CROWD, 1}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.kind);
    d->lod_kind[0] = k.kind;
    d->lightsrc_scale = 0.5f;
    // 20 ahead of the turned camera.
    const MAT34 m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {20, 0, 0}};
    rndrSetModelMatrix(&m);
    EXPECT_EQ(dmfRender(d), 0);
    const MAT34* got = rndrGetModelMatrix();
    EXPECT_EQ(got->t.x, 20.0f);
    const float s = k.kind == DMF_KIND_LIGHTSRC ? (20.0f * 0.5f + 1.0f) * fov * 1.0610329f : 1.0f;
    EXPECT_NEAR(got->z.x, cam.z.x * s, 1e-4f);
    EXPECT_NEAR(got->z.z, cam.z.z * s, 1e-4f);
    EXPECT_NEAR(got->y.y, 1.0f * s, 1e-4f);
  }
  dmfDestroy(d);
}

// A flat grid of 800 triangles facing up under a caster, with the light straight down: every
// triangle lies in the shadow's volume and is projected in batches of 768 corners.
TEST_F(RenderTest, ReceivingMeshesGetTheShadowInBatches) {
  BMF grid = bmfBuildStart("stone");
  const int cells = 20;
  for (int i = 0; i < cells; ++i) {
    for (int j = 0; j < cells; ++j) {
      const float x0 = -0.9f + 1.8f * static_cast<float>(i) / cells, x1 = x0 + 1.8f / cells;
      const float z0 = -0.9f + 1.8f * static_cast<float>(j) / cells, z1 = z0 + 1.8f / cells;
      const float a[3] = {x0, 0, z0}, b[3] = {x0, 0, z1}, c[3] = {x1, 0, z1}, e[3] = {x1, 0, z0};
      const float uv[6] = {0, 0, 0, 1, 1, 1};
      bmfBuildTri(&grid, a, b, c, uv);
      bmfBuildTri(&grid, a, c, e, uv);
    }
  }
  bmfBuildFinish(&grid);
  putFile("bmf/grid.bmf", bmfWrite(&grid));
  BMF* ground = LoadBmf("bmf\\grid.bmf");
  ASSERT_NE(ground, nullptr);
  ASSERT_EQ(ground->tris.size(), 800u);

  CRD* root = qvscnGetRootCrd(scene);
  CRD* sun = crdCreate(root);
  const VEC3 down{0, -1, 0};
  qvcrdAlignAxis(sun, nullptr, &down, 'z');
  CRD* caster = crdCreate(root);
  qvcrdTranslate(caster, 0, 3, 50);
  SHDW* shadow = qvshdwCreate(scene, sun, 128);
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  qvshdwAddCaster(shadow, caster, ground, lo, hi, bmfRenderPrims);
  ASSERT_EQ(qvvbCreate(0x102, 768, 0, &shadow->vb, nullptr, 0), 1);
  qvvpUpdateShadows(vp);
  ASSERT_EQ(qvvpGetNumShadows(vp), 1);

  const MAT34 m = at(0, 0, 50);
  for (uint32_t receiver : {0u, 2u, 1u}) {
    SCOPED_TRACE(receiver);
    rndrSetShadowReceiver(receiver);
    rndrSetModelMatrix(&m);
    plgfxRecClear();
    EXPECT_EQ(bmfRender(ground), 1);
    EXPECT_EQ(drawsWith(" 0 768 768"), receiver == 1 ? 3 : 0);
    EXPECT_EQ(drawsWith(" 0 96 96"), receiver == 1 ? 1 : 0);
  }
  // The caster's callback draws the opaque groups only, with nothing else around them.
  plgfxRecClear();
  bmfRenderPrims(ground);
  EXPECT_EQ(drawsWith(nullptr), 1);
  qvvbRelease(&shadow->vb);
  qvshdwDestroy(shadow);
  bmfDestroy(ground);
}
