// The sample set's scrape on the OpenGL device, headless: sparks and gravel thrown off a frame
// that moves across the view land on the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvplocal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvscene/qvscene.h"
#include "engine/qvtexture/qvtex.h"
#include "gamelibs/gseffects/fxparts.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"
#include "tests/support/backbuffer.h"
#include "tests/support/gl_device.h"

namespace {
namespace fs = std::filesystem;
// A fixed clock gives the thrown particles the same start on each run, so the pixel counts below
// are repeatable.
uint32_t fixedClock() { return 2024; }

// A pixel counts when its whole 32-bit value is not 0, so the black background must read back as
// 0, without the alpha bits of the clear colour.
int litPixels(const TestPixels& px) {
  int n = 0;
  for (uint32_t v : px.px) n += v != 0;
  return n;
}
}  // namespace

TEST(FxBurstGl, TheSampleScrapeThrowsVisibleSparksAndGravel) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const std::string base = testing::TempDir() + "fxburst_gl_" + std::to_string(getpid());
  // copy_file throws when its target already exists, so anything left by a run that stopped early
  // goes first.
  fs::remove_all(base);
  fs::create_directories(base + "/data/scripts");
  for (const char* name : {"sparks.txt", "bitz.txt"}) {
    fs::copy_file(fs::path(TORVANE_DATA_SOURCE) / "fxdata/scripts" / name, fs::path(base) / "data/scripts" / name);
  }
  for (const char* name : {"volumes.vol", "particle.ptl", "emitters.emt", "light.lts", "flash.fsh", "xplodes.txt",
                           "morph.mrp", "anims.anm", "trlparts.tpt", "trlsegs.tsg", "trails.trl"}) {
    // Each stream is a temporary that opens and closes at once, leaving the script present but
    // empty. Definitions therefore come from the two copied files and the effect below.
    std::ofstream(base + "/data/scripts/" + name);
  }
  // Both events fire at time 0. They name a spark definition SCRAPE and a debris definition
  // GRAVEL, which the copied sample scripts have to supply.
  std::ofstream(base + "/data/scripts/effects.sfx") << "EFFECT SCRAPE\n AT 0 SPARK SCRAPE\n AT 0 BITZ GRAVEL\nENDEFFECT\n";
  setenv("QENAPPDATA", (base + "/data").c_str(), 1);
  qvfsShutdown();
  qvfsInit("");
  qvSqrtInit();
  PLHWND window = gltest::openDevice("FxBurstGlTest", &qvmatInstallDeviceHooks);
  ASSERT_NE(window, nullptr);
  qvtexStubReset();
  ASSERT_EQ(qvmatInit(16), 1);
  qvvpResetForTest();
  qvvpSceneResetForTest();
  for (const char* name : {"spark", "gravel"}) {
    // The materials exist before fxInitEffects runs, so that a definition naming one of them can
    // find it.
    MATDESCRIPTION d{name, QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, 0, 0};
    MATERIAL m = nullptr;
    ASSERT_EQ(qvmatCreate(&d, &m), 1);
  }
  SCENE* scene = qvscnCreate();
  fxSetScene(scene);
  fxSetSparkClock(fixedClock);
  fxSetBitzClock(fixedClock);
  ASSERT_EQ(fxInitEffects(65536), 1);
  ASSERT_EQ(fxSparksUp(), 1);
  ASSERT_EQ(fxBitzUp(), 1);

  // The frame crosses the view 400 units ahead of the camera, 101 units a frame.
  CRD* carrier = crdCreate(qvscnGetRootCrd(scene));
  VEC3 at{-202, 0, 400};
  qvcrdSetPosition(carrier, nullptr, &at);
  ASSERT_NE(fxStartNamedEffectOnObject(carrier, nullptr, "SCRAPE"), nullptr);
  for (int f = 0; f < 3; ++f) {
    // The steps end at x = -101, 0 and 101, around the middle of the view. Each is just over the
    // 100 units of travel a spark burst needs.
    at.x += 101;
    qvcrdSetPosition(carrier, nullptr, &at);
    fxUpdateEffects(0.1f);
  }
  ASSERT_NE(fxFirstSparkBurst(), nullptr);
  ASSERT_NE(fxFirstBitzBurst(), nullptr);

  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  const QVRECT full{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &full, scene);
  qvvpEnableClear(vp, 3);
  qvvpSetClearColour(vp, 0xFF000000u);
  struct Pass {
    const char* what;
    void (*render)();
  };
  // Each pass gets its own scene and clear, so sparks cannot make the gravel check succeed.
  for (const Pass& p : {Pass{"sparks", fxRenderSparks}, Pass{"gravel", fxRenderBitz}}) {
    ASSERT_EQ(qvvpBeginScene(nullptr), 1);
    ASSERT_EQ(qvvpBegin(vp), 1);
    p.render();
    qvvpEnd();
    // The read comes after the viewport has ended but before the scene does, while the back buffer
    // still holds this pass.
    TestPixels px = testReadBackBuffer(screen);
    qvvpEndScene();
    EXPECT_GT(litPixels(px), 10) << p.what;
  }
  EXPECT_GT(fxSparkVertsDrawn(), 0);
  EXPECT_GT(fxBitzRunCount(), 0);

  qvvpDestroy(vp);
  // The effects go down before their scene is detached and destroyed, and the clocks are reset so
  // that no later test inherits them.
  fxShutdownEffects();
  fxSetScene(nullptr);
  fxSetSparkClock(nullptr);
  fxSetBitzClock(nullptr);
  qvscnDestroy(scene);
  qvmatShutdown();
  gltest::closeDevice(window, "FxBurstGlTest");
  qvfsShutdown();
  fs::remove_all(base);
}
