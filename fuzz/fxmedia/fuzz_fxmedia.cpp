// Fuzz target: the first byte picks cloths.txt, xplodes.txt, morph.mrp, anims.anm, trlparts.tpt,
// trlsegs.tsg or trails.trl and the rest is that script; the effects library starts on it (the other
// scripts hold a small valid set), then a cloth medium, a morph, an animation and a trail are
// started, stepped and drawn on the recording device. Bad scripts are fatal by design: the fatal
// hook throws and the harness closes the script and shuts down.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvmodels/fvffile.h"
#include "engine/qvscene/qvscene.h"
#include "fuzz/support/fuzz_support.h"
#include "gamelibs/gseffects/fxcloth.h"
#include "gamelibs/gseffects/fxshapes.h"
#include "gamelibs/gseffects/fxtrail.h"
#include "platform/gfx/plgfx_rec.h"

namespace {
// Setup happens once per process: it writes the fixed files, opens the device, makes the material
// and builds the scene and frame kept here. Every input then rewrites all seven varied scripts,
// starts the effects library on them, plays the effects if it started, and shuts the library down
// again, so no script carries over to the next input.
std::string g_dir;
SCENE* g_scene = nullptr;
CRD* g_frame = nullptr;

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return fuzzWriteFile(path, bytes.data(), bytes.size());
}

// Two three-vertex models of position and normal, for the morph's source and targets.
FVFMODEL tri(float y) {
  FVFMODEL m{};
  m.sphere[3] = 10.0f;
  FVFSECTION s{};
  // 0x012 is D3DFVF_XYZ with D3DFVF_NORMAL: six floats, hence the 24-byte stride and the v[6]
  // below.
  s.fvf = 0x012;
  s.vertexSize = 24;
  s.vertexCount = 3;
  for (int i = 0; i < 3; ++i) {
    const float v[6] = {static_cast<float>(i), y, 0, 0, 0, -1};
    s.vertices.insert(s.vertices.end(), reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(v + 6));
  }
  s.entries.push_back(FVFENTRY{0, nullptr, {0, 0, 0, 10}, 0, 3, 3, {0, 1, 2}});
  m.sections.push_back(std::move(s));
  m.materialNames = {"flag"};
  return m;
}

constexpr int kScripts = 7;
const char* const kNames[kScripts] = {"cloths.txt",   "xplodes.txt", "morph.mrp", "anims.anm",
                                      "trlparts.tpt", "trlsegs.tsg", "trails.trl"};
// Entries run parallel to kNames. The names inside tie the set together: trail T uses segment S,
// which uses part P, and run() asks for FLAG, WAVE, A and T, so rename them together.
const char* const kTexts[kScripts] = {
    "MAXCLOTHS 1\nCLOTH FLAG\n XSIZE 100 8\n ZSIZE 60 4\n MATERIAL flag 1 1\n ANCHORS 1\n 0 0\nENDCLOTH\n",
    "MAXPLODES 1\nBEGINXPLODE CRATE\n MASS 1\nENDXPLODE\n",
    "MORPH WAVE\n LOAD_SOURCE\n SOURCE W0\n AT 0 W0\n AT 1 W1\n LIFE 1\nENDMORPH\n",
    "ANIMATION A\n AT 0 F\n AT 0.5 F SCALE 2\n REPEAT 1\nENDANIMATION\n",
    "TRAILPART P\n MATERIAL flag\n FADEOUT_TIME 0.2\nENDTRAILPART\n",
    "TRAILSEG S\n LIFE 0.3\n PARTICLE_NUM 1\n TRAILSEG_PARTICLE P\n MAIN_MATERIAL flag\n END_MATERIAL flag\nENDTRAILSEG\n",
    "TRAIL T\n INTERVAL 0.1\n TRAILSEG S\nENDTRAIL\n",
};

void run() {
  FXCALLBACK slots[3] = {};
  EFFECTINST inst{};
  inst.frame = g_frame;
  inst.scale[0] = inst.scale[1] = inst.scale[2] = 1.0f;
  FXMEDIUM* cloth = clothCreateMedium(1.0f);
  for (const char* name : {"FLAG", "%FLAG", "none"}) clothMediumAddLODByName(cloth, name);
  FXMEDIUM* clone = fxMediumClone(cloth);
  const DVEC3 at{0, 0, 50};
  fxMediumPlace(clone, g_frame, &at);
  void* cache = nullptr;
  // The fuzzed script may not define WAVE, so the morph is triggered only when the lookup finds
  // it, with the result already in the cache.
  if (MORPHDEF* m = FindMorphDef("WAVE")) {
    cache = m;
    fxTriggerMorph(&inst, &slots[0], nullptr, "WAVE", &cache);
  }
  // Cleared so that the animation trigger is not handed the morph's definition.
  cache = nullptr;
  fxTriggerAnim(&inst, &slots[1], nullptr, "A", &cache);
  if (TRAIL* t = FindTrailDef("T")) {
    cache = t;
    fxTriggerTrail(&inst, &slots[2], nullptr, "T", &cache);
  }
  // Eight steps of 0.1 cover 0.8, past the valid segment's life of 0.3, while the frame moves in x
  // from 0 to 210 to give the trail a path.
  for (int i = 0; i < 8; ++i) {
    const VEC3 p{static_cast<float>(i) * 30.0f, 0, 50};
    qvcrdSetPosition(g_frame, nullptr, &p);
    fxUpdateEffects(0.1f);
    if (d3dBeginScene() == 1) {
      fxRenderEffects();
      d3dEndScene();
    }
  }
  fxMediumFree(clone);
  fxMediumFree(cloth);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  qvSqrtInit();
  qvSetProcessorRecord(QVCPU_INTEL, 1u << 25);
  g_dir = fuzzMakeDataDir("fuzz_fxmedia");
  for (const char* sub : {"/scripts", "/bmf", "/dmf"}) mkdir((g_dir + sub).c_str(), 0700);
  fuzzWriteText(g_dir + "/scripts/effects.sfx", "");
  // No input replaces these scripts, so writing them empty once is enough.
  for (const char* name : {"volumes.vol", "particle.ptl", "emitters.emt", "light.lts", "flash.fsh"})
    fuzzWriteText(g_dir + "/scripts/" + name, "");
  const FVFMODEL w0 = tri(0.0f), w1 = tri(5.0f);
  writeBytes(g_dir + "/bmf/w0.fvf", fvfWrite(&w0));
  writeBytes(g_dir + "/bmf/w1.fvf", fvfWrite(&w1));
  BMF b = bmfBuildStart("flag");
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  bmfBuildBox(&b, lo, hi);
  bmfBuildFinish(&b);
  writeBytes(g_dir + "/bmf/f.bmf", bmfWrite(&b));
  fuzzWriteText(g_dir + "/dmf/f.dmf", "[BEGINDMF]\nNAME f\nNUMLODS 1\nLOD f.bmf 0\n[ENDDMF]\n");
  qvfsInit("");
  qvSetFatalHook(fuzzThrowOnFatal);
  plgfxSetBackend(PLGFX_BACKEND_REC);
  d3dUseDriver();
  qvmatInstallDeviceHooks();
  if (qvdevOpen(nullptr) != 0 || qvmatInit(32) != 1) return 1;
  // The valid scripts and both meshes name this material, so it is made before any input runs.
  MATDESCRIPTION d{"flag", 0, 0, 0};
  MATERIAL flag = nullptr;
  if (qvmatCreate(&d, &flag) != 1) return 1;
  g_scene = qvscnCreate();
  g_frame = crdCreate(qvscnGetRootCrd(g_scene));
  fxSetScene(g_scene);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (fuzzLongestScriptLine(data + 1, size - 1) > static_cast<size_t>(PMAX_LINE_LENGTH - 1)) return 0;
  // A first byte of 9 gives 9 % 7 = 2, which puts the input in morph.mrp.
  const int pick = data[0] % kScripts;
  // All seven are written each time because the previous input left its own bytes in one of them.
  for (int i = 0; i < kScripts; ++i) {
    const std::string path = g_dir + "/scripts/" + kNames[i];
    if (!(i == pick ? fuzzWriteFile(path, data + 1, size - 1) : fuzzWriteText(path, kTexts[i]))) return 0;
  }
  try {
    if (fxInitEffects(65536) == 1) run();
  } catch (const FuzzFatal&) {
    // The throw does not say which loader was reading, so each one is told to abandon its load.
    fxAbandonScriptForRecovery();
    clothAbandonLoad();
    xplodeAbandonLoad();
    morphAbandonLoad();
    animAbandonLoad();
    fxAbandonTrailLoad();
    qvFatalRecover();
  }
  // Reached on both paths: a throw inside run() skips its own frees, and the media left over go
  // here before the library shuts down.
  fxMediumFreeAll();
  fxShutdownEffects();
  return 0;
}
