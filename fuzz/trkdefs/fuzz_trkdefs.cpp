// Fuzz target: the input is a track's terrain effect script. It is read with two ground materials
// and one effect known, then every terrain id and debris block is looked up. Bad scripts are fatal
// by design: the fatal hook throws and the harness closes the script.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "fuzz/support/script_fuzz.h"
#include "game/gamefx/gamefx.h"
#include "game/general/gamesound.h"
#include "game/terrain/terrain.h"
#include "gamelibs/gseffects/fx.h"
#include "platform/gfx/plgfx_rec.h"

// Without an audio engine SOUNDSAMPLE lines are skipped, as on a machine without sound.
aeEngine* GetGameAudioEngine() { return nullptr; }
SSHandle Find3DSample(const char*) { return 0; }

namespace {
std::string g_dir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  qvSqrtInit();
  g_dir = fuzzMakeDataDir("fuzz_trkdefs");
  const std::string sfx = "EFFECT D\n AT 9 SOUND X\nENDEFFECT\n";
  std::string scripts = g_dir + "/scripts";
  mkdir(scripts.c_str(), 0700);
  for (const char* name : {"effects.sfx", "volumes.vol", "particle.ptl", "emitters.emt", "light.lts", "flash.fsh",
                           "xplodes.txt", "morph.mrp", "anims.anm", "trlparts.tpt", "trlsegs.tsg", "trails.trl"}) {
    const std::string text = std::string(name) == "effects.sfx" ? sfx : "";
    if (!fuzzWriteFile(scripts + "/" + name, reinterpret_cast<const uint8_t*>(text.data()), text.size())) return 1;
  }
  qvfsInit("");
  qvSetFatalHook(fuzzThrowOnFatal);
  plgfxSetBackend(PLGFX_BACKEND_REC);
  d3dUseDriver();
  qvmatInstallDeviceHooks();
  if (qvdevOpen(nullptr) != 0 || qvmatInit(64) != 1) return 1;
  for (const char* name : {"g", "h", "t"}) {
    MATDESCRIPTION d{name, 0, 0, 0};
    MATERIAL m = nullptr;
    if (qvmatCreate(&d, &m) != 1) return 1;  // kept for the run
  }
  if (fxInitEffects(65536) != 1) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteScript(g_dir + "/t.trk", data, size)) return 0;
  InitTerrainDefs();
  try {
    ReadTerrainDefsFile("t.trk");
  } catch (const FuzzFatal&) {
    AbandonTerrainDefsForRecovery();
    qvFatalRecover();
  }
  for (int id = -1; id <= TERRAINDB_SIZE; ++id) {
    const TERRAINDEF* def = FindTerrainDef(id);
    for (int block = 0; block < 3 && def; ++block) {
      for (float speed : {0.0f, 5.0f, 50.0f, 3.0e38f}) (void)FindDebrisEffect(def, block, speed);
    }
  }
  FreeTerrainDefs();
  return 0;
}
