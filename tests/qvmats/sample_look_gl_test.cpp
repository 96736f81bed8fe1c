// The race's look on the OpenGL device, headless, from the generated sample set: a terrain tile
// of the sample track draws with its ground materials' textures under the track's light, and
// the horizon's sky dome draws its cloud colour above the hills, the sun's disc shines through
// the race's fog in front of it, and a far tree's sprite and a crate's gaps show what lies behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

// The far hills stand magnified on screen and the far trees shrink: their stages filter between
// texels, and the hills and the sprites read their pictures' smaller levels too (between two
// levels where the device offers it; a rasteriser on the CPU offers the nearest level only). (A
// stage that asked for bilinear filtering beside its levels had no valid set-up, and the hills
// drew their texels as blocks.)
TEST_F(GlSampleLook, TheHorizonsAndTheSpritesFilterTheirPictures) {
  for (const char* name : {"bmf\\horizon.bmf", "bmf\\duskhzn.bmf", "bmf\\scfirs.bmf", "bmf\\scoaks.bmf"}) {
    BMF* mesh = LoadBmf(name);
    ASSERT_NE(mesh, nullptr) << name;
    for (size_t i = 0; i < mesh->groups.size(); ++i) {
      const MATREC* m = mesh->groups[i].material;
      ASSERT_NE(m, nullptr) << name;
      EXPECT_EQ(m->setupValid, 1u) << name << " group " << i;
      ASSERT_GE(m->stageCount, 1u) << name << " group " << i;
      EXPECT_EQ(m->stages[0].setup.magFilter, static_cast<uint32_t>(PLGFX_TEXF_LINEAR)) << name << " group " << i;
      // The first group is the hills or the tree; the horizon's second, the sky, has one level.
      if (i == 0) {
        EXPECT_NE(m->stages[0].setup.mipFilter, static_cast<uint32_t>(PLGFX_TEXF_NONE)) << name;
      }
    }
    bmfDestroy(mesh);
  }
}

// A far tree is a picture of a tree on a clear ground, alpha tested: drawn in front of a blue
// ground, near (about 200 pixels tall) and far (about 25, where the smaller levels of its
// picture are read), only the tree covers the blue: the clear part of its quad shows the ground,
// and no pixel of the quad is dark. (Drawn with the vertices' alpha instead of the texture's,
// the whole quad covered the ground, its clear part black.)
TEST_F(GlSampleLook, AFarTreesSpriteShowsTheGroundThroughItsClearPart) {
  constexpr uint32_t kGround = 0x3060C0u;
  qvvpSetClearColour(vp, 0xFF000000u | kGround);
  for (const char* name : {"bmf\\scfirs.bmf", "bmf\\scoaks.bmf"}) {
    BMF* tree = LoadBmf(name);
    ASSERT_NE(tree, nullptr) << name;
    for (const float distance : {2000.0f, 16000.0f}) {
      const MAT34 model{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -400, distance}};
      TestPixels px = frame(tree, model);
      int covered = 0, dark = 0, leafy = 0, left = 640, right = -1, top = 480, bottom = -1;
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
          const uint32_t p = px.at(x, y);
          if (p == kGround) continue;
          ++covered;
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
          if (red(p) + green(p) + blue(p) < 60) ++dark;
          if (green(p) > red(p) && green(p) > blue(p)) ++leafy;
        }
      ASSERT_GT(covered, 0) << name << " at " << distance;
      const int box = (right - left + 1) * (bottom - top + 1);
      EXPECT_GT(bottom - top, distance < 10000.0f ? 150 : 15) << name << " at " << distance;
      // A fir is a cone and an oak a round crown: each leaves the corners of its quad clear.
      EXPECT_LT(covered, box * 4 / 5) << name << " at " << distance << ": " << covered << " of its box " << box;
      EXPECT_LT(dark, covered / 20 + 1) << name << " at " << distance;
      EXPECT_GT(leafy, covered * 3 / 4) << name << " at " << distance;
    }
    bmfDestroy(tree);
  }
}
// A crate's sides are slats with gaps between them, alpha tested on its picture: drawn in front of
// a blue ground, the ground shows through the gaps of its front, and neither the gaps nor the
// slats' edges are black. (Tested on the vertices' alpha instead of the picture's, every pixel of
// the side passed and the gaps drew black.)
TEST_F(GlSampleLook, ACratesGapsShowWhatLiesBehindIt) {
  constexpr uint32_t kGround = 0x3060C0u;
  qvvpSetClearColour(vp, 0xFF000000u | kGround);
  BMF* crate = LoadBmf("bmf\\crate.bmf");
  ASSERT_NE(crate, nullptr);
  // A unit box made 1000 big, its front 2500 ahead, the eye level with its middle.
  const MAT34 model{{1000, 0, 0}, {0, 1000, 0}, {0, 0, 1000}, {0, -500, 3000}};
  TestPixels px = frame(crate, model);
  int left = 640, right = -1, top = 480, bottom = -1;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (px.at(x, y) != kGround)
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_GT(right - left, 100);
  ASSERT_GT(bottom - top, 100);
  int ground = 0, dark = 0, box = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const uint32_t p = px.at(x, y);
      ++box;
      ground += p == kGround;
      dark += red(p) + green(p) + blue(p) < 60;
    }
  EXPECT_GT(ground, box / 3) << "the gaps: " << ground << " of " << box;
  EXPECT_LT(ground, box * 2 / 3) << "the slats";
  // The picture's black notch at its left edge is its only black.
  EXPECT_LT(dark, box / 20) << dark << " of " << box;
  bmfDestroy(crate);
}
}  // namespace
