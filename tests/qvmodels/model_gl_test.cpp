// Model drawing on the OpenGL device, headless: a mesh cube with a textured material lit by the
// scene's light, culled outside the view, and drawn at the level its depth and the scale choose.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "engine/qvtexture/qvtex.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"
#include "tests/support/data_folder.h"
#include "tests/support/gl_device.h"

namespace {
namespace fs = std::filesystem;

class GlModel : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    base = testing::TempDir() + "qvmodels_gl_" + std::to_string(getpid());
    datafolder::open(base, {"bmf"});
    window = gltest::openDevice("ModelGlTest", &qvmatInstallDeviceHooks);
    ASSERT_NE(window, nullptr);
    qvtexStubReset();
    ASSERT_EQ(qvmatInit(16), 1);
  }
  static void TearDownTestSuite() {
    qvmatShutdown();
    gltest::closeDevice(window, "ModelGlTest");
    qvfsShutdown();
    fs::remove_all(base);
  }
  void SetUp() override {
    MATDESCRIPTION d{"crate", 0, 1, 0};
    ASSERT_EQ(qvmatCreate(&d, &mat), 1);
    ASSERT_EQ(qvmatSetStageTexName(mat, 1, "crate"), 1);
    // A white surface, as a material file would give it.
    MATINFO* info = nullptr;
    ASSERT_EQ(qvmatGetMatInfo(mat, &info), 1);
    for (float& f : info->diffuse) f = 1.0f;
    matmgrSetD3DMaterial(mat, info->diffuse);
    writeCube("big.bmf", 1.0f);
    writeCube("small.bmf", 0.2f);
    scene = qvscnCreate();
    sun = crdCreate(qvscnGetRootCrd(scene));
    const VEC3 ahead{0, 0, 1};
    qvcrdAlignAxis(sun, nullptr, &ahead, 'z');
    light = qvlightCreateDir(sun, 255, 0, 0, 1);
    const QVRECT full{0, 0, 640, 480};
    vp = qvvpCreate(QVVP_3D, &full, scene);
    qvvpEnableClear(vp, 3);
    qvvpSetClearColour(vp, 0xFF000000u);
    qvdevGetScreenSurface(&screen);
  }
  void TearDown() override {
    qvvpDestroy(vp);
    qvlightDestroy(light);
    qvscnDestroy(scene);
    qvmatRelease(mat);
    dmfSetLodScale(1.0f);
  }
  static void writeCube(const char* name, float half) {
    BMF m = bmfBuildStart("crate");
    const float lo[3] = {-half, -half, -half}, hi[3] = {half, half, half};
    bmfBuildBox(&m, lo, hi);
    bmfBuildFinish(&m);
    const std::vector<uint8_t> bytes = bmfWrite(&m);
    std::ofstream(base + "/data/bmf/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Draws the model at (x, 0, z) into a cleared frame and reads the frame back.
  template <typename Draw>
  TestPixels frame(float x, float z, Draw draw) {
    EXPECT_EQ(qvvpBeginScene(nullptr), 1);
    EXPECT_EQ(qvvpBegin(vp), 1);
    d3dLightsBegin(scene, 0);
    const MAT34 m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, 0, z}};
    rndrSetModelMatrix(&m);
    draw();
    d3dLightsEnd();
    qvvpEnd();
    TestPixels px = testReadBackBuffer(screen);
    qvvpEndScene();
    return px;
  }
  // Pixels from the centre to a cube edge of half-size h at depth z.
  float pixels(float h, float z) const { return h / z * 320.0f / std::tan(vp->fovH / 2); }
  static int red(uint32_t px) { return static_cast<int>((px >> 16) & 0xFF); }
  static int green(uint32_t px) { return static_cast<int>((px >> 8) & 0xFF); }

  static std::string base;
  static PLHWND window;
  MATERIAL mat = nullptr;
  SCENE* scene = nullptr;
  CRD* sun = nullptr;
  LIGHTSOURCE* light = nullptr;
  VIEWPORT* vp = nullptr;
  BLTMGRSURFACE* screen = nullptr;
};
std::string GlModel::base;
PLHWND GlModel::window = nullptr;

TEST_F(GlModel, ACubeIsLitByTheSceneAndCulledOutsideTheView) {
  BMF* cube = LoadBmf("bmf\\big.bmf");
  ASSERT_NE(cube, nullptr);
  // The textured material gives the vertices a coordinate pair.
  EXPECT_EQ(qvvbGetFVF(cube->prims[0].vb) & 0xF00u, 0x100u);
  int drawn = 0;
  // The red light shines along +z onto the face the camera sees.
  TestPixels lit = frame(0, 30, [&] { drawn = bmfRender(cube); });
  EXPECT_EQ(drawn, 1);
  EXPECT_GT(red(lit.at(320, 240)), 150);
  EXPECT_LT(green(lit.at(320, 240)), 60);
  EXPECT_EQ(lit.at(20, 20), 0u);
  qvlightSetOn(light, 0);
  TestPixels dark = frame(0, 30, [&] { bmfRender(cube); });
  EXPECT_LT(red(dark.at(320, 240)), red(lit.at(320, 240)) - 100);
  qvlightSetOn(light, 1);
  // Far to the side: culled by its sphere, nothing reaches the device.
  TestPixels side = frame(1000, 30, [&] { drawn = bmfRender(cube); });
  EXPECT_EQ(drawn, 0);
  EXPECT_EQ(rndrGetCullResult(), 0u);
  EXPECT_EQ(side.at(320, 240), 0u);
  bmfDestroy(cube);
}

TEST_F(GlModel, TheLevelFollowsTheDepthAndTheScale) {
  DMF* d = dmfCreate();
  dmfAddALod(d, LoadBmf("bmf\\big.bmf"), 0);
  dmfAddALod(d, LoadBmf("bmf\\small.bmf"), 60);
  // A pixel inside the big cube's face at depth 40 but outside the small one's.
  const int probe = 320 + static_cast<int>((pixels(1.0f, 40) + pixels(0.2f, 40)) / 2);
  struct Case {
    float scale;
    int level;
    bool covered;
  } cases[] = {{1.0f, 0, true}, {0.5f, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    dmfSetLodScale(c.scale);
    int level = -1;
    TestPixels px = frame(0, 40, [&] { level = dmfRender(d); });
    EXPECT_EQ(level, c.level);
    EXPECT_GT(red(px.at(320, 240)), 150);
    EXPECT_EQ(red(px.at(probe, 240)) > 150, c.covered) << probe;
  }
  dmfDestroy(d);
}
}  // namespace
