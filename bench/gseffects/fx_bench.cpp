// One frame of the effects core with 1,000 live instances of a three-event effect whose parts keep
// running, in microseconds per frame, and the engine heap requests per frame in steady state.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvcore/qvcpu.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/gseffects/fxparts.h"
#include "platform/gfx/plgfx_rec.h"

namespace {
// Counts only while countingAlloc is installed. The benchmarks zero it next to installing the
// hook, so requests made during their preparation are left out of the figure.
long g_allocs = 0;
void* countingAlloc(size_t size) {
  ++g_allocs;
  return malloc(size);
}
void keepStop(void*) {}
// Starts nothing: it fills the event's slot with a stop function that does nothing, passes the
// slot itself as that function's argument, and returns 1. The filled slots are what hold an
// instance in the update after its last event.
int keepTrigger(EFFECTINST*, FXCALLBACK* slot, FXCALLBACK*, const char*, void**) {
  *slot = {keepStop, slot};
  return 1;
}

std::string g_dir;

// The path is relative to g_dir, so setUp must have run first, and a subfolder must already exist
// because fopen does not make one.
void writeText(const std::string& rel, const char* text) {
  FILE* f = fopen((g_dir + "/" + rel).c_str(), "w");
  if (!f) abort();
  fputs(text, f);
  fclose(f);
}

// Leaves the effects core started with the THREE effect loaded. It runs at the start of each
// benchmark call, so only the folder and the file system are made once, with g_dir as the flag;
// the scripts are written and the core started anew each time.
void setUp() {
  std::string& dir = g_dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/bench_gsfx_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    dir = tmpl;
    mkdir((dir + "/scripts").c_str(), 0700);
    setenv("QENAPPDATA", dir.c_str(), 1);
    qvfsInit("");
  }
  // Opening for writing cuts each script to nothing, which also clears particle text left by an
  // earlier benchmark. The wind script is not in this list and keeps its text until a benchmark
  // rewrites it.
  for (const char* name : {"effects.sfx", "volumes.vol", "particle.ptl", "emitters.emt", "light.lts", "flash.fsh", "xplodes.txt",
                           "morph.mrp", "anims.anm", "trlparts.tpt", "trlsegs.tsg", "trails.trl"}) {
    FILE* f = fopen((dir + "/scripts/" + name).c_str(), "w");
    if (!f) abort();
    fclose(f);
  }
  FILE* t = fopen((dir + "/scripts/bench.sfx").c_str(), "w");
  if (!t) abort();
  // The last event is at 0.2 s, so the single 0.5 s update before the timed loop passes all three.
  fputs("EFFECT THREE\n AT 0 KEEP A\n AT 0.1 KEEP B\n AT 0.2 KEEP C\nENDEFFECT\n", t);
  fclose(t);
  if (fxInitEffects(65536) != 1) abort();
  fxResetEffectDefs();
  // KEEP has to be known before the script is loaded, since its three events name that type.
  fxRegisterEffectType("KEEP", keepTrigger, nullptr);
  LoadEffectDesc("bench");
}
}  // namespace

static void BM_UpdateThousandInstances(benchmark::State& state) {
  setUp();
  EFFECT* def = fxFindEffectDef("THREE");
  DVEC3 at{0, 0, 0};
  for (int i = 0; i < 1000; ++i) fxStartEffectAtPos(&at, nullptr, def);
  fxUpdateEffects(0.5f);  // every event fired; the parts keep the instances alive
  qvSetHeapAllocForTest(countingAlloc);
  g_allocs = 0;
  long frames = 0;
  for (auto _ : state) {
    fxUpdateEffects(1.0f / 60.0f);
    fxRenderEffects();
    ++frames;
  }
  qvSetHeapAllocForTest(nullptr);
  state.counters["heap_allocs_per_frame"] = frames ? static_cast<double>(g_allocs) / static_cast<double>(frames) : 0.0;
  fxShutdownEffects();
}
BENCHMARK(BM_UpdateThousandInstances)->Unit(benchmark::kMicrosecond);

// 2,000 particles that never die, half of them near the viewer, half of those camera-facing: one
// frame's update and drawing on the recording device, and the heap requests per frame.
static void BM_TwoThousandParticles(benchmark::State& state) {
  setUp();
  // Undoes the start made by setUp, so that the core can start again below with the scene set and
  // the particle script filled in.
  fxShutdownEffects();
  qvSqrtInit();
  // The recording backend is chosen and the material hooks are installed before the device opens,
  // so the opening already goes through them.
  plgfxSetBackend(PLGFX_BACKEND_REC);
  d3dUseDriver();
  qvdevResetForTest();
  qvmatInstallDeviceHooks();
  if (qvdevOpen(nullptr) != 0 || qvmatInit(16) != 1) abort();
  mkdir((g_dir + "/bmf").c_str(), 0700);
  mkdir((g_dir + "/dmf").c_str(), 0700);
  BMF m = bmfBuildStart("plain");
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  bmfBuildBox(&m, lo, hi);
  bmfBuildFinish(&m);
  std::vector<uint8_t> bytes = bmfWrite(&m);
  FILE* f = fopen((g_dir + "/bmf/puff.bmf").c_str(), "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
  fclose(f);
  writeText("dmf/puff.dmf", "[BEGINDMF]\nNAME puff\nNUMLODS 1\nLOD puff.bmf 0\n[ENDDMF]\n");
  writeText("scripts/particle.ptl",
            "PARTICLE MODEL\n AT 0\n SHAPE PUFF 1\n AT 5\n SHAPE PUFF 2\n AVEL 10 20 30\n IVEL 1 +- 1 0 1\n"
            " WIND 0.5\n LIFE -1\nENDPARTICLE\n"
            "PARTICLE FLAT\n AT 0\n SHAPE PUFF\n FLAT\n IVEL 0 0 1\n LIFE -1\nENDPARTICLE\n");
  writeText("scripts/winddef.txt", "WINDEMITTER CAR\n STRENGTH 1\n RADIUS 400\nENDWINDEMITTER\n");
  SCENE* scene = qvscnCreate();
  fxSetScene(scene);
  if (fxInitEffects(65536) != 1) abort();
  // Separates the two groups placed below: the near one lies at x 0 to 99, the far one well past
  // 500.
  fxSetViewRange(500.0f);
  PARTICLEDEF* model = FindParticleDef("MODEL");
  PARTICLEDEF* flat = FindParticleDef("FLAT");
  for (int i = 0; i < 2000; ++i) {
    // For i = 250 x is 50; for i = 1000 it is 6000 and for i = 1999 it is 6999. Odd and even i
    // alternate the definitions, so each group holds 500 of either kind.
    DVEC3 at{i < 1000 ? static_cast<double>(i % 100) : 5000.0 + i, 0, 0};
    CreateParticle(nullptr, &at, (i % 2) ? flat : model);
  }
  CreateWindEmitter("CAR");
  // One update before the hook goes in keeps the requests of the first update out of the count.
  fxUpdateEffects(1.0f / 60.0f);
  qvSetHeapAllocForTest(countingAlloc);
  g_allocs = 0;
  long frames = 0;
  for (auto _ : state) {
    fxUpdateEffects(1.0f / 60.0f);
    d3dBeginScene();
    fxRenderEffects();
    d3dEndScene();
    // The recording is emptied each frame, so it does not grow with the number of iterations.
    plgfxRecClear();
    ++frames;
  }
  qvSetHeapAllocForTest(nullptr);
  state.counters["heap_allocs_per_frame"] = frames ? static_cast<double>(g_allocs) / static_cast<double>(frames) : 0.0;
  fxShutdownEffects();
  // The library lets go of the scene before the scene is destroyed, so it is not left holding a
  // dead pointer.
  fxSetScene(nullptr);
  qvscnDestroy(scene);
  qvmatShutdown();
  qvdevResetForTest();
  remove((g_dir + "/scripts/particle.ptl").c_str());
  writeText("scripts/particle.ptl", "");
}
BENCHMARK(BM_TwoThousandParticles)->Unit(benchmark::kMicrosecond);

// The wind at one point with all 30 emitters live.
static void BM_WindFieldThirtyEmitters(benchmark::State& state) {
  setUp();
  qvSqrtInit();
  writeText("scripts/winddef.txt", "WINDEMITTER CAR\n STRENGTH 1\n RADIUS 400\n LIFT 2\nENDWINDEMITTER\n");
  windInit("winddef.txt");
  for (int i = 0; i < WIND_MAX_EMITTERS; ++i) CreateWindEmitter("CAR");
  DVEC3 p{30, 5, -20};
  float sum = 0;
  for (auto _ : state) {
    VEC3 w = windField(&p);
    sum += w.x;
    // The running sum is handed to the library so that the compiler cannot drop the call whose
    // result is otherwise unused.
    benchmark::DoNotOptimize(sum);
  }
  fxShutdownEffects();
}
BENCHMARK(BM_WindFieldThirtyEmitters);

BENCHMARK_MAIN();
