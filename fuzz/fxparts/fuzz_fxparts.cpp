// Fuzz target: the first byte picks particle.ptl, emitters.emt or winddef.txt and the rest is that
// script; the effects library starts on it (the other scripts hold a small valid set), every
// particle and emitter it defines is made and stepped, and the wind field is sampled. Bad scripts
// are fatal by design: the fatal hook throws and the harness closes the script and shuts down.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvscene/qvscene.h"
#include "fuzz/support/fuzz_support.h"
#include "gamelibs/gseffects/fxparts.h"
#include "platform/gfx/plgfx_rec.h"

namespace {
std::string g_dir;
SCENE* g_scene = nullptr;

// The valid set the fuzzed script replaces one of; the particle's shape has no levels, so nothing
// needs a mesh file.
const char* kParticles = "PARTICLE P\n AT 0\n SHAPE P\n IDIR 0 +- 180 30 100\n GRAVITY 0\n BOUNCE 0.5\n"
                         " GNDKILL 1\n WIND 1\n LIFE 1\nENDPARTICLE\n";
const char* kEmitters = "EMITTER E\n LIFE 1\n SPRAY 2 +- 1 P EVERY 0.1\nENDEMITTER\n";
const char* kWind = "WINDEMITTER CAR\n STRENGTH 1\n RADIUS 400\n LIFT 2\nENDWINDEMITTER\n";
const char* const kNames[3] = {"particle.ptl", "emitters.emt", "winddef.txt"};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  qvSqrtInit();
  g_dir = fuzzMakeDataDir("fuzz_fxparts");
  mkdir((g_dir + "/scripts").c_str(), 0700);
  mkdir((g_dir + "/dmf").c_str(), 0700);
  fuzzWriteText(g_dir + "/dmf/p.dmf", "");
  fuzzWriteText(g_dir + "/scripts/effects.sfx", "EFFECT RUN\n AT 0 EMITTER E\nENDEFFECT\n");
  fuzzWriteText(g_dir + "/scripts/volumes.vol", "");
  fuzzWriteText(g_dir + "/scripts/light.lts", "");
  fuzzWriteText(g_dir + "/scripts/flash.fsh", "");
  for (const char* name : {"xplodes.txt", "morph.mrp", "anims.anm", "trlparts.tpt", "trlsegs.tsg", "trails.trl"}) fuzzWriteText(g_dir + "/scripts/" + name, "");
  qvfsInit("");
  qvSetFatalHook(fuzzThrowOnFatal);
  // The particles draw: on the recording device.
  plgfxSetBackend(PLGFX_BACKEND_REC);
  d3dUseDriver();
  qvmatInstallDeviceHooks();
  if (qvdevOpen(nullptr) != 0 || qvmatInit(16) != 1) return 1;
  g_scene = qvscnCreate();
  fxSetScene(g_scene);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (fuzzLongestScriptLine(data + 1, size - 1) > static_cast<size_t>(PMAX_LINE_LENGTH - 1)) return 0;
  const int pick = data[0] % 3;
  const char* texts[3] = {kParticles, kEmitters, kWind};
  for (int i = 0; i < 3; ++i) {
    const std::string path = g_dir + "/scripts/" + kNames[i];
    if (!(i == pick ? fuzzWriteFile(path, data + 1, size - 1) : fuzzWriteText(path, texts[i]))) return 0;
  }
  try {
    if (fxInitEffects(16384) == 1) {
      DVEC3 at{0, 0, 0};
      int n = 0;
      for (PARTICLEDEF* d = fxFirstParticleDef(); d && n < 8; d = d->next, ++n) CreateParticle(nullptr, &at, d);
      fxStartNamedEffectAtPos(&at, nullptr, "RUN");
      for (int id = CreateWindEmitter("CAR"), i = 0; id && i < 2; ++i) id = CreateWindEmitter("CAR");
      for (int i = 0; i < 6; ++i) {
        fxUpdateEffects(0.25f);
        if (d3dBeginScene() == 1) {
          fxRenderEffects();
          d3dEndScene();
        }
      }
      DVEC3 probe{15, 3, -4};
      (void)windField(&probe);
    }
  } catch (const FuzzFatal&) {
    fxAbandonScriptForRecovery();
    qvFatalRecover();
  }
  fxShutdownEffects();
  return 0;
}
