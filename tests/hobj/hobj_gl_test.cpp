// The drawing pass on the OpenGL device, headless: a cloned object lands on the screen where it
// was placed, left or right of the view's axis.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvplocal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvscene/qvscene.h"
#include "engine/qvtexture/qvtex.h"
#include "game/hobj/hobj.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"
#include "tests/support/gl_device.h"

namespace {
namespace fs = std::filesystem;
}  // namespace

// Draws a cube 20 units wide twice, once on each side of the view's axis, and counts lit samples
// in each half of the frame read back.
TEST(HobjGl, TheClonedObjectIsDrawnAtItsPosition) {
  // The process id keeps test runs going on at the same time out of each other's folders.
  const std::string base = testing::TempDir() + "hobj_gl_" + std::to_string(getpid());
  fs::remove_all(base);
  fs::create_directories(base + "/data/bmf");
  fs::create_directories(base + "/data/hmf");
  fs::create_directories(base + "/data/mats");
  setenv("QENAPPDATA", (base + "/data").c_str(), 1);
  qvfsShutdown();
  qvfsInit("");
  PLHWND window = gltest::openDevice("HobjGlTest", &qvmatInstallDeviceHooks);
  ASSERT_NE(window, nullptr);
  qvtexStubReset();
  ASSERT_EQ(qvmatInit(16), 1);
  qvvpResetForTest();
  qvvpSceneResetForTest();
  MATDESCRIPTION d{"stone", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, 0, 0};
  MATERIAL mat = nullptr;
  ASSERT_EQ(qvmatCreate(&d, &mat), 1);
  BMF cube = bmfBuildStart("stone");
  const float lo[3] = {-10, -10, -10}, hi[3] = {10, 10, 10};
  bmfBuildBox(&cube, lo, hi);
  bmfBuildFinish(&cube);
  const std::vector<uint8_t> bytes = bmfWrite(&cube);
  // The stream is a temporary, closed at the end of this statement, so the model is complete on
  // disk before CreateHOBJ needs it.
  std::ofstream(base + "/data/bmf/cube.bmf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(base + "/data/hmf/box.hmf") << "ComponentShape c cube.bmf\n[BeginObject]\nIdentifier box\nComponentShape c\n[EndObject]\n";
  SCENE* scene = qvscnCreate();
  SetHOBJRootFrame(qvscnGetRootCrd(scene));
  SetRotationOrder(2);
  InitShapes();
  InitObjAttrs(10);
  InitHOBJs(4, 0, 4, static_cast<int>(sizeof(HOBJECTUD)), 4);
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  const QVRECT full{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &full, scene);
  qvvpEnableClear(vp, 3);
  // Black matters: the count below takes every non-zero pixel as part of the cube.
  qvvpSetClearColour(vp, 0xFF000000u);
  struct Case {
    int x;
    bool right;
  };
  // The cube reaches 10 either way, so it spans x -50 to -30, then 30 to 50, and never crosses the
  // axis.
  for (const Case c : {Case{-40, false}, Case{40, true}}) {
    HOBJ* h = CreateHOBJ("box", c.x, 0, 150, 0);
    ASSERT_EQ(qvvpBeginScene(nullptr), 1);
    ASSERT_EQ(qvvpBegin(vp), 1);
    const float view[3] = {0, 0, 0};
    RenderHOBJECTs(view);
    qvvpEnd();
    // The picture is read before qvvpEndScene, while the back buffer still holds this frame.
    TestPixels px = testReadBackBuffer(screen);
    qvvpEndScene();
    int left = 0, right = 0;
    // Every fourth pixel both ways gives 120 rows of 160 samples; columns 0 to 316 count as left,
    // 320 to 636 as right.
    for (int y = 0; y < 480; y += 4)
      for (int x = 0; x < 640; x += 4)
        if (px.at(x, y) != 0) (x < 320 ? left : right)++;
    EXPECT_GT(c.right ? right : left, 20) << c.x;
    EXPECT_EQ(c.right ? left : right, 0) << c.x;
    // Freed within the pass, or the left cube would still be drawn beside the right one and break
    // the zero count.
    FreeHOBJ(h);
  }
  qvvpDestroy(vp);
  // The nodes hang from the scene's root frame, so they go before the scene does.
  FreeHOBJTemplates();
  FreeHOBJs();
  FreeObjAttrs();
  FreeShapes();
  SetHOBJRootFrame(nullptr);
  qvscnDestroy(scene);
  qvmatShutdown();
  gltest::closeDevice(window, "HobjGlTest");
  qvfsShutdown();
  fs::remove_all(base);
}
