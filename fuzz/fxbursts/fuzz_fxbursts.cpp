// Fuzz target: the first byte picks sparks.txt, bitz.txt, light.lts or flash.fsh and the rest is
// that script; the effects library starts on it (the other scripts hold a small valid set), an
// effect with a part of each kind rides on a moving frame, and the frames are stepped and drawn on
// the recording device. Bad scripts are fatal by design: the fatal hook throws and the harness
// closes the script and shuts down.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvscene/qvscene.h"
#include "fuzz/support/fuzz_support.h"
#include "gamelibs/gseffects/fxparts.h"
#include "platform/gfx/plgfx_rec.h"

namespace {
std::string g_dir;
SCENE* g_scene = nullptr;
CRD* g_carrier = nullptr;
VIEWPORT* g_vp = nullptr;
// The clock never advances, so whatever the sparks and bitz draw from it is the same each time an
// input is replayed.
uint32_t fixedClock() { return 777; }

// The names defined in these four scripts (SCRAPE, GRAVEL, FIRE, WHITE) are the ones the RUN
// effect asks for, so a rename here needs the same rename in effects.sfx.
const char* kSparks = "MAX_SPARK_DEFS 1\nBEGINSPARKS SCRAPE\n LIFE 0.3\n MAX_SPARKS 12\n SPREAD 0.6\n SPARK_LIFE 0.5\n"
                      " SPEED 400\n WIDTH 2\nENDSPARKS\n";
const char* kBitz = "MAX_BITZ_DEFS 1\nBEGINBITZ GRAVEL\n DISTANCE 50\n MAX_BITZ 8\n BITZ_LIFE 1\n MAT gravel\n FADE\n"
                    " SIZE 4\n IVEL 0 30 -50\nENDBITZ\n";
const char* kLights = "LIGHT FIRE\n AT 0\n COLOUR 255 120 20\n ATTEN 600 0\n AT 0.5\n HEIGHT 60\n LIFE 1\nENDLIGHT\n";
const char* kFlashes = "FLASH WHITE\n AT 0\n FADE_IN 0.1\n FULL 0.2\n FADE_OUT 0.4\n RGBA 255 255 255 200\nENDFLASH\n";
// Same order as the texts array in the test function, since one index picks both the file name and
// its built-in text.
const char* const kNames[4] = {"sparks.txt", "bitz.txt", "light.lts", "flash.fsh"};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  qvSqrtInit();
  g_dir = fuzzMakeDataDir("fuzz_fxbursts");
  mkdir((g_dir + "/scripts").c_str(), 0700);
  fuzzWriteText(g_dir + "/scripts/effects.sfx",
            "EFFECT RUN\n AT 0 SPARK SCRAPE\n AT 0 BITZ GRAVEL\n AT 0 LIGHT FIRE\n AT 0 FLASH WHITE\nENDEFFECT\n");
  for (const char* name : {"volumes.vol", "particle.ptl", "emitters.emt", "xplodes.txt", "morph.mrp", "anims.anm",
                           "trlparts.tpt", "trlsegs.tsg", "trails.trl"})
    fuzzWriteText(g_dir + "/scripts/" + name, "");
  qvfsInit("");
  qvSetFatalHook(fuzzThrowOnFatal);
  // The recording backend is chosen before qvdevOpen, so the device that opens is the recording
  // one.
  plgfxSetBackend(PLGFX_BACKEND_REC);
  d3dUseDriver();
  qvmatInstallDeviceHooks();
  if (qvdevOpen(nullptr) != 0 || qvmatInit(16) != 1) return 1;
  // The materials are made once and outlive every input; "gravel" is the one the built-in bitz
  // script names.
  for (const char* name : {"spark", "gravel", "fade"}) {
    MATDESCRIPTION d{name, 0, 0, 0};
    MATERIAL m = nullptr;
    if (qvmatCreate(&d, &m) != 1) return 1;
  }
  qvScreenWidth = 640;
  qvScreenHeight = 480;
  g_scene = qvscnCreate();
  fxSetScene(g_scene);
  g_carrier = crdCreate(qvscnGetRootCrd(g_scene));
  const QVRECT r{0, 0, 640, 480};
  g_vp = qvvpCreate(QVVP_3D, &r, nullptr);
  MAT34 view;
  qvMtxIdentity(&view);
  view.t = {0, -50, 300};
  qvvpSetViewMatrix(g_vp, &view);
  fxSetSparkClock(fixedClock);
  fxSetBitzClock(fixedClock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The selector byte is left out of the measurement because it never reaches the script.
  if (fuzzLongestScriptLine(data + 1, size - 1) > static_cast<size_t>(PMAX_LINE_LENGTH - 1)) return 0;
  // For example, a first byte of 6 gives 6 % 4 = 2, so the input becomes light.lts and the other
  // three files get their built-in text.
  const int pick = data[0] % 4;
  const char* texts[4] = {kSparks, kBitz, kLights, kFlashes};
  for (int i = 0; i < 4; ++i) {
    const std::string path = g_dir + "/scripts/" + kNames[i];
    // All four files are rewritten each time, because the previous input may have replaced a
    // different one.
    if (!(i == pick ? fuzzWriteFile(path, data + 1, size - 1) : fuzzWriteText(path, texts[i]))) return 0;
  }
  try {
    if (fxInitEffects(16384) == 1) {
      // The carrier outlives the input, so it goes back to the origin before the effect starts on
      // it.
      VEC3 at{0, 0, 0};
      qvcrdSetPosition(g_carrier, nullptr, &at);
      fxStartNamedEffectOnObject(g_carrier, nullptr, "RUN");
      // Eight steps of 0.25 advance the effects by 2.0 in all, while the carrier ends at x = 480,
      // z = -200.
      for (int i = 0; i < 8; ++i) {
        at.x += 60.0f;
        at.z -= 25.0f;
        qvcrdSetPosition(g_carrier, nullptr, &at);
        fxUpdateEffects(0.25f);
        // Each end call is made only when its own begin returned 1, so the pairs stay balanced.
        if (qvvpBeginScene(nullptr) == 1) {
          if (qvvpBegin(g_vp) == 1) {
            fxRenderEffects();
            qvvpEnd();
          }
          qvvpEndScene();
        }
      }
    }
  } catch (const FuzzFatal&) {
    fxAbandonScriptForRecovery();
    qvFatalRecover();
  }
  // Reached after a normal run, a refused start and a caught fatal alike, so the next input
  // initialises the library afresh.
  fxShutdownEffects();
  return 0;
}
