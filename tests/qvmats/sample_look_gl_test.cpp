// The race's look on the OpenGL device, headless, from the generated sample set: a terrain tile
// of the sample track draws with its ground materials' textures under the track's light, and
// the horizon's sky dome draws its cloud colour above the hills, and the sun's disc shines through
// the race's fog in front of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "engine/qvtexture/qvtex.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"
#include "tests/support/gl_device.h"
#include "tests/support/sample_files.h"

namespace {
namespace fs = std::filesystem;

int red(uint32_t px) { return static_cast<int>((px >> 16) & 0xFF); }
int green(uint32_t px) { return static_cast<int>((px >> 8) & 0xFF); }
int blue(uint32_t px) { return static_cast<int>(px & 0xFF); }

class GlSampleLook : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    base = testing::TempDir() + "qvmats_look_" + std::to_string(getpid());
    fs::remove_all(base);
    data = gamerun::openSampleSet(base);
    ASSERT_FALSE(data.empty());
    window = gltest::openDevice("LookGlTest", &qvmatInstallDeviceHooks);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(qvmatInit(64), 1);
  }
  static void TearDownTestSuite() {
    qvmatShutdown();
    gltest::closeDevice(window, "LookGlTest");
    qvfsShutdown();
    fs::remove_all(base);
  }
  void SetUp() override {
    scene = qvscnCreate();
    sun = crdCreate(qvscnGetRootCrd(scene));
    const VEC3 ahead{0, 0, 1};
    qvcrdAlignAxis(sun, nullptr, &ahead, 'z');
    light = qvlightCreateDir(sun, 255, 255, 255, 1);
    const QVRECT full{0, 0, 640, 480};
    vp = qvvpCreate(QVVP_3D, &full, scene);
    qvvpEnableClear(vp, 3);
    qvvpSetClearColour(vp, 0xFF000000u);
    qvvpSetFarClip(vp, 250000.0f);
    qvdevGetScreenSurface(&screen);
  }
  void TearDown() override {
    qvvpDestroy(vp);
    qvlightDestroy(light);
    qvscnDestroy(scene);
  }
  TestPixels frame(BMF* mesh, const MAT34& model) {
    EXPECT_EQ(qvvpBeginScene(nullptr), 1);
    EXPECT_EQ(qvvpBegin(vp), 1);
    d3dLightsBegin(scene, 0);
    rndrSetModelMatrix(&model);
    EXPECT_GT(bmfRender(mesh), 0);
    d3dLightsEnd();
    qvvpEnd();
    TestPixels px = testReadBackBuffer(screen);
    qvvpEndScene();
    return px;
  }
  static std::string base, data;
  static PLHWND window;
  SCENE* scene = nullptr;
  CRD* sun = nullptr;
  LIGHTSOURCE* light = nullptr;
  VIEWPORT* vp = nullptr;
  BLTMGRSURFACE* screen = nullptr;
};
std::string GlSampleLook::base, GlSampleLook::data;
PLHWND GlSampleLook::window = nullptr;

// The tiles load with the track folder current, as the race loads them: their materials must be
// the track's own, or every tile falls back to the plain white default.
TEST_F(GlSampleLook, TerrainTilesDrawTheirGroundTextures) {
  // The tile east of the grid: road, verge and grass (the world's rim, where the banks are bare
  // rock, is grey).
  qvfsSetDataDir(data.c_str(), "tracks\\trk2\\");
  BMF* tile = LoadBmf("bmf\\trk2c066.bmf");
  qvfsSetDataDir(data.c_str(), "");
  ASSERT_NE(tile, nullptr);
  for (const BMFGROUP& g : tile->groups) {
    char name[QVMAT_NAMELEN] = {};
    qvmatGetName(g.material, name, sizeof name);
    EXPECT_STRNE(name, "DEFAULT");
  }
  // The tile's up axis turned towards the camera, its centre 3000 units ahead, facing the light
  // (a tile's vertices stand where it lies in the world).
  const float cx = (tile->boxMin[0] + tile->boxMax[0]) / 2, cy = (tile->boxMin[1] + tile->boxMax[1]) / 2;
  const float cz = (tile->boxMin[2] + tile->boxMax[2]) / 2;
  const MAT34 model{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {-cx, -cz, cy + 3000}};
  TestPixels px = frame(tile, model);
  std::set<uint32_t> colours;
  int earthy = 0;
  for (int y = 40; y < 440; y += 10)
    for (int x = 40; x < 600; x += 10) {
      const uint32_t p = px.at(x, y);
      colours.insert(p);
      // Grass is green above its red and blue; mud is red above its blue; neither is grey.
      if ((green(p) > red(p) + 15 && green(p) > blue(p) + 15) || red(p) > blue(p) + 15) ++earthy;
    }
  EXPECT_GT(earthy, 40 * 56 * 9 / 10);
  EXPECT_GT(colours.size(), 100u) << "a texture, not one flat colour";
  bmfDestroy(tile);
}

TEST_F(GlSampleLook, TheSkyDomeDrawsItsCloudsAboveTheHills) {
  BMF* horizon = LoadBmf("bmf\\horizon.bmf");
  ASSERT_NE(horizon, nullptr);
  const MAT34 model{{3.2f, 0, 0}, {0, 3.2f, 0}, {0, 0, 3.2f}, {0, 0, 0}};
  TestPixels px = frame(horizon, model);
  for (int x : {20, 320, 620}) {
    const uint32_t sky = px.at(x, 20);
    EXPECT_GT(blue(sky), 150) << x;
    EXPECT_GE(blue(sky), red(sky)) << x;
  }
  bmfDestroy(horizon);
}

// The race's 3-D view is fogged, but the sun's material refuses fog: begun in the fog, the view
// must still show the disc in its own colour in front of the sky, as the race draws them, while a
// crate drawn before them beyond the fog's end takes the fog's colour.
TEST_F(GlSampleLook, TheSunDiscShinesThroughTheFogInFrontOfTheSky) {
  BMF* horizon = LoadBmf("bmf\\horizon.bmf");
  BMF* disc = LoadBmf("bmf\\sunball.bmf");
  BMF* crate = LoadBmf("bmf\\crate.bmf");
  ASSERT_NE(horizon, nullptr);
  ASSERT_NE(disc, nullptr);
  ASSERT_NE(crate, nullptr);
  constexpr uint32_t kFog = 0xFF00FF00u;
  qvvpSetNearClip(vp, 15.0f);
  qvvpSetFogColour(vp, kFog);
  qvvpSetFogVertexMode(vp, 3);
  qvvpSetFogRange(vp, 15000.0f, 45000.0f);
  qvvpSetFog(vp, 1);
  EXPECT_EQ(qvvpBeginScene(nullptr), 1);
  EXPECT_EQ(qvvpBegin(vp), 1);
  d3dLightsBegin(scene, 0);
  // The ground first, as the race draws it: a crate made 4000 big, 60000 ahead and below the eye.
  const MAT34 ground{{4000, 0, 0}, {0, 4000, 0}, {0, 0, 4000}, {0, -5000, 60000}};
  rndrSetModelMatrix(&ground);
  EXPECT_GT(bmfRender(crate), 0);
  const MAT34 sky{{3.2f, 0, 0}, {0, 3.2f, 0}, {0, 0, 3.2f}, {0, 0, 0}};
  rndrSetModelMatrix(&sky);
  EXPECT_GT(bmfRender(horizon), 0);
  // Where the race puts it: 100000 ahead, a little above the view's centre.
  const MAT34 sun{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 2000, 100000}};
  rndrSetModelMatrix(&sun);
  EXPECT_GT(bmfRender(disc), 0);
  d3dLightsEnd();
  qvvpEnd();
  TestPixels px = testReadBackBuffer(screen);
  qvvpEndScene();
  const uint32_t centre = px.at(320, 232);
  EXPECT_GT(red(centre), 200) << std::hex << centre;
  EXPECT_GT(green(centre), 200) << std::hex << centre;
  EXPECT_GT(blue(centre), 150) << std::hex << centre;
  int fogged = 0;
  for (int y = 262; y < 300; ++y)
    for (int x = 280; x < 360; ++x) fogged += (px.at(x, y) & 0xFFFFFFu) == (kFog & 0xFFFFFFu);
  EXPECT_GT(fogged, 20) << "the crate beyond the fog's end takes its colour";
  bmfDestroy(crate);
  bmfDestroy(disc);
  bmfDestroy(horizon);
}
}  // namespace
