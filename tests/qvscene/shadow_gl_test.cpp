// A fixed projected shadow on the OpenGL device, headless: a caster above a lit floor throws its
// "shadow" texture onto the floor below it, through the real texture cache, and nowhere else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvpshdw.h"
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
#include "tests/support/gl_device.h"

namespace {
namespace fs = std::filesystem;

// Stores the value lowest byte first, as bitmap headers need it whatever the host's byte order.
// The buffer must already reach at least four bytes past the offset.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// An 8 by 8 24-bit bitmap of one grey level.
std::vector<uint8_t> bmp(uint8_t level) {
  // Eight pixels of three bytes make rows of 24 bytes, already a multiple of four, so the rows
  // need no padding. The file is 54 + 192 = 246 bytes.
  const int side = 8;
  std::vector<uint8_t> b(54 + side * side * 3, level);
  // The vector starts out filled with the grey level, so the header is zeroed first and the fields
  // not set below read as 0.
  std::fill(b.begin(), b.begin() + 54, 0);
  b[0] = 'B', b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, 54);
  put32(b, 14, 40);
  put32(b, 18, side);
  put32(b, 22, side);
  b[26] = 1;
  b[28] = 24;
  return b;
}

// Red alone can stand for brightness, because the light, the floor and the shadow are all grey,
// white or black.
int red(uint32_t px) { return static_cast<int>((px >> 16) & 0xFF); }

TEST(GlShadow, AProjectedShadowDarkensTheFloorUnderTheCaster) {
  // The process id in the path keeps test runs going on at the same time out of each other's
  // files.
  const std::string base = testing::TempDir() + "qvscene_shadowgl_" + std::to_string(getpid());
  fs::remove_all(base);
  fs::create_directories(base + "/data/textures");
  fs::create_directories(base + "/data/bmf");
  setenv("QENAPPDATA", (base + "/data").c_str(), 1);
  setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
  auto write = [&](const std::string& rel, const std::vector<uint8_t>& bytes) {
    std::ofstream(base + "/data/" + rel, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write("textures/shadow.bmp", bmp(0));
  write("textures/floor.bmp", bmp(255));
  // The floor: a 20 by 40 grid at y = -5 from depth 20 to 60, facing up.
  BMF grid = bmfBuildStart("floor");
  const int cells = 20;
  for (int i = 0; i < cells; ++i)
    for (int j = 0; j < cells; ++j) {
      // A cell is 1 unit wide and 2 deep, since the 40 units of depth are also split into 20.
      const float x0 = -10.0f + 20.0f * static_cast<float>(i) / cells, x1 = x0 + 20.0f / cells;
      const float z0 = 20.0f + 40.0f * static_cast<float>(j) / cells, z1 = z0 + 40.0f / cells;
      const float a[3] = {x0, -5, z0}, b[3] = {x0, -5, z1}, c[3] = {x1, -5, z1}, e[3] = {x1, -5, z0};
      const float uv[6] = {0, 0, 0, 1, 1, 1};
      // Both triangles share the diagonal from a to c and run the same way round, so both face up
      // towards the light.
      bmfBuildTri(&grid, a, b, c, uv);
      bmfBuildTri(&grid, a, c, e, uv);
    }
  bmfBuildFinish(&grid);
  write("bmf/floor.bmf", bmfWrite(&grid));

  // Restarted only now, when the folders, the files and the environment variables are in place.
  qvfsShutdown();
  qvfsInit("");
  PLHWND window = gltest::openDevice("ShadowGlTest", &qvmatInstallDeviceHooks);
  ASSERT_NE(window, nullptr);
  qvtexTestReset();
  qvtexTestPlaceholders(0);
  ASSERT_EQ(qvmatInit(16), 1);

  BMF* floor = LoadBmf("bmf\\floor.bmf");
  ASSERT_NE(floor, nullptr);
  MATINFO* info = nullptr;
  ASSERT_EQ(qvmatGetMatInfo(floor->prims[0].material, &info), 1);
  // A fully white diffuse colour leaves the light and the shadow as the things that decide how
  // bright the floor is. The changed values are then handed to the material manager.
  for (float& f : info->diffuse) f = 1.0f;
  matmgrSetD3DMaterial(floor->prims[0].material, info->diffuse);

  SCENE* scene = qvscnCreate();
  CRD* root = qvscnGetRootCrd(scene);
  CRD* sun = crdCreate(root);
  const VEC3 down{0, -1, 0};
  qvcrdAlignAxis(sun, nullptr, &down, 'z');
  LIGHTSOURCE* light = qvlightCreateDir(sun, 255, 255, 255, 1);
  CRD* caster = crdCreate(root);
  // The caster's box spans x from -2 to 2, and its underside at y = -1 is 4 units above the floor,
  // well within the shadow's reach.
  qvcrdTranslate(caster, 0, 0, 40);
  // The shadow follows the sun's frame and not the light itself, so both point straight down
  // because they share that frame.
  SHDW* shadow = qvshdwCreateFixed(scene, sun, 255, "shadow");
  ASSERT_NE(shadow, nullptr);
  const float lo[3] = {-2, -1, -2}, hi[3] = {2, 1, 2};
  qvshdwAddCaster(shadow, caster, nullptr, lo, hi, bmfRenderPrims);

  const QVRECT full{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &full, scene);
  qvvpEnableClear(vp, 3);
  qvvpSetClearColour(vp, 0xFF000000u);
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  // Draws one frame with the floor receiving shadows or not. The receiver switch is set after
  // qvvpBegin, which puts it back to off, and the shadows are updated before the floor is drawn
  // with them.
  auto frame = [&](uint32_t receive) {
    EXPECT_EQ(qvvpBeginScene(nullptr), 1);
    EXPECT_EQ(qvvpBegin(vp), 1);
    EXPECT_EQ(rndrSetShadowReceiver(receive), 0u) << "every viewport begins with receiving off";
    qvvpUpdateShadows(vp);
    EXPECT_EQ(qvvpGetNumShadows(vp), 1);
    const MAT34 id{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    rndrSetModelMatrix(&id);
    EXPECT_EQ(bmfRender(floor), 1);
    qvvpEnd();
    TestPixels px = testReadBackBuffer(screen);
    qvvpEndScene();
    return px;
  };
  auto at = [&](const TestPixels& px, VEC3 p) {
    float s[4];
    EXPECT_EQ(qvvpProjectPoint(vp, s, &p), 1);
    return red(px.at(static_cast<int>(s[0]), static_cast<int>(s[1])));
  };
  // With the box ending at x = 2, the points at 0 and 1.5 lie under it and the one at 6 lies clear
  // of it.
  const VEC3 under{0, -5, 40}, beside{6, -5, 40}, edge{1.5f, -5, 40};
  // The same frame without receiving comes first, so a dark pixel in the second can only come from
  // the shadow.
  const TestPixels plain = frame(0);
  EXPECT_GT(at(plain, under), 200) << "the floor is lit where the shadow would fall";
  EXPECT_GT(at(plain, beside), 200);
  const TestPixels shaded = frame(1);
  EXPECT_LT(at(shaded, under), 40) << "a full-strength black shadow under the caster";
  EXPECT_LT(at(shaded, edge), 40) << "the caster's box reaches 2 units to the side";
  EXPECT_GT(at(shaded, beside), 200) << "the floor beside the caster keeps its light";
  // The next viewport begins with receiving off again: no shadow unless the drawer asks anew.
  const TestPixels next = frame(0);
  EXPECT_GT(at(next, under), 200);

  // Taken down from user to used: the shadow and the light before their scene, the floor before
  // the material system, and the files last, once the file system has shut down.
  qvvpDestroy(vp);
  qvshdwDestroy(shadow);
  qvlightDestroy(light);
  qvscnDestroy(scene);
  bmfDestroy(floor);
  qvmatShutdown();
  gltest::closeDevice(window, "ShadowGlTest");
  qvfsShutdown();
  fs::remove_all(base);
}
}  // namespace
