// Fuzz target: the input is a sun script. It is read with one shape and the glow and flare
// materials known, then the flares are drawn with the sun at the screen centre, near its edge and
// behind the camera on the recording device. Bad scripts are fatal by design: the fatal hook throws
// and the harness closes the script.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvscene/qvscene.h"
#include "fuzz/support/script_fuzz.h"
#include "game/gamefx/gamefx.h"
#include "game/general/gamesound.h"
#include "game/hobj/hobj.h"
#include "gamelibs/gseffects/fx.h"
#include "platform/gfx/plgfx_rec.h"

aeEngine* GetGameAudioEngine() { return nullptr; }
SSHandle Find3DSample(const char*) { return 0; }

namespace {
std::string g_dir;
SCENE* g_scene = nullptr;
CRD* g_camera = nullptr;
VIEWPORT* g_vp3 = nullptr;
VIEWPORT* g_vp2 = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  qvSqrtInit();
  g_dir = fuzzMakeDataDir("fuzz_sunfile");
  mkdir((g_dir + "/bmf").c_str(), 0700);
  BMF m = bmfBuildStart("f");
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  bmfBuildBox(&m, lo, hi);
  bmfBuildFinish(&m);
  const std::vector<uint8_t> bytes = bmfWrite(&m);
  if (!fuzzWriteFile(g_dir + "/bmf/s.bmf", bytes.data(), bytes.size())) return 1;
  qvfsInit("");
  qvSetFatalHook(fuzzThrowOnFatal);
  plgfxSetBackend(PLGFX_BACKEND_REC);
  d3dUseDriver();
  qvmatInstallDeviceHooks();
  if (qvdevOpen(nullptr) != 0 || qvmatInit(64) != 1) return 1;
  for (const char* name : {"bigsun1", "f"}) {
    MATDESCRIPTION d{name, 0, 0, 0};
    MATERIAL mat = nullptr;
    if (qvmatCreate(&d, &mat) != 1) return 1;  // kept for the run
  }
  g_scene = qvscnCreate();
  fxSetScene(g_scene);
  g_camera = crdCreate(qvscnGetRootCrd(g_scene));
  const QVRECT r{0, 0, 640, 480};
  g_vp3 = qvvpCreate(QVVP_3D, &r, g_scene);
  g_vp2 = qvvpCreate(QVVP_2D, &r, nullptr);
  if (!g_vp3 || !g_vp2) return 1;
  qvvpSetViewMatrix(g_vp3, qvMtxGetIdentity());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteScript(g_dir + "/t.sun", data, size)) return 0;
  InitShapes();
  InitSun();
  try {
    LoadSun("t");
  } catch (const FuzzFatal&) {
    AbandonSunForRecovery();
    qvFatalRecover();
  }
  const SKYVIEW view{g_camera, g_vp3, 0, SUN_OPT_FLARES, nullptr};
  SetSkyView(&view);
  // Straight ahead, then turned so the sun moves to the edge and behind.
  for (ANGLE16 turn : {0, 3000, 12000, 32768}) {
    qvcrdRotate(g_camera, nullptr, turn, 0, 0);
    UpdateSky();
    if (qvvpBeginScene(nullptr) == 1) {
      if (qvvpBegin(g_vp2) == 1) {
        DrawSunFlares();
        qvvpEnd();
      }
      qvvpEndScene();
    }
  }
  FreeSun();
  FreeShapes();
  return 0;
}
