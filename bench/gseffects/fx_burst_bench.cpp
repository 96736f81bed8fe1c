// One frame of 1,000 live sparks and 1,000 live debris pieces on the recording device: the update
// and the regeneration of every spark and piece into its vertex buffer, in microseconds per frame,
// with the engine heap requests per frame and the ratio to copying the same vertex bytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxparts.h"
#include "platform/gfx/plgfx_rec.h"

namespace {
long g_allocs = 0;
void* countingAlloc(size_t size) {
  ++g_allocs;
  return malloc(size);
}
uint32_t fixedClock() { return 4242; }

void writeText(const std::string& path, const char* text) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f) abort();
  fputs(text, f);
  fclose(f);
}

// Ten bursts of 100 sparks and ten of 100 pieces, every one thrown at once and never over. The
// data folder, device and materials are made once: the library runs the benchmark several times.
void setUp() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  char tmpl[] = "/tmp/bench_gsfx_bursts_XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  const std::string dir = tmpl;
  mkdir((dir + "/scripts").c_str(), 0700);
  setenv("QENAPPDATA", dir.c_str(), 1);
  qvfsInit("");
  // Every script the effects library reads at its start, empty: the bursts need none of them.
  for (const char* name : {"effects.sfx", "volumes.vol", "particle.ptl", "emitters.emt", "light.lts", "flash.fsh",
                           "xplodes.txt", "morph.mrp", "anims.anm", "trlparts.tpt", "trlsegs.tsg", "trails.trl"}) {
    writeText(dir + "/scripts/" + name, "");
  }
  writeText(dir + "/scripts/sparks.txt",
            "MAX_SPARK_DEFS 1\nBEGINSPARKS LONG\n LIFE 0\n MAX_SPARKS 100\n SPREAD 0.6\n GRAVITY 300\n"
            " SPARK_LIFE 1000000\n SPEED 400\n THRUST 100\n LENGTH 0.02\n COLOUR 255 200 80\n WIDTH 2\nENDSPARKS\n");
  writeText(dir + "/scripts/bitz.txt",
            "MAX_BITZ_DEFS 1\nBEGINBITZ LONG\n DISTANCE 50\n MAX_BITZ 100\n SPREAD 40\n GRAVITY 400\n"
            " BITZ_LIFE 1000000\n MAT gravel\n FADE\n SIZE 4\n POS_XZ_VAR 10\n IVEL 0 30 -50\nENDBITZ\n");
  qvSqrtInit();
  plgfxSetBackend(PLGFX_BACKEND_REC);
  d3dUseDriver();
  qvdevResetForTest();
  qvmatInstallDeviceHooks();
  if (qvdevOpen(nullptr) != 0 || qvmatInit(16) != 1) abort();
  for (const char* name : {"spark", "gravel"}) {
    MATDESCRIPTION d{name, 0, 0, 0};
    MATERIAL m = nullptr;
    if (qvmatCreate(&d, &m) != 1) abort();
  }
  fxSetSparkClock(fixedClock);
  fxSetBitzClock(fixedClock);
}
}  // namespace

static void BM_ThousandSparksAndThousandPieces(benchmark::State& state) {
  setUp();
  SCENE* scene = qvscnCreate();
  fxSetScene(scene);
  if (fxInitEffects(65536) != 1 || !fxSparksUp() || !fxBitzUp()) abort();
  CRD* carrier = crdCreate(qvscnGetRootCrd(scene));
  EFFECTINST inst{};
  inst.frame = carrier;
  FXCALLBACK slots[20];
  for (int i = 0; i < 10; ++i) {
    if (fxTriggerSpark(&inst, &slots[i], nullptr, "LONG", nullptr) != 1) abort();
    if (fxTriggerBitz(&inst, &slots[10 + i], nullptr, "LONG", nullptr) != 1) abort();
  }
  const VEC3 away{200, 0, 0};
  qvcrdSetPosition(carrier, nullptr, &away);
  fxUpdateSparks(0.1f);
  fxUpdateBitz(0.1f);
  const QVRECT r{0, 0, 640, 480};
  VIEWPORT* vp = qvvpCreate(QVVP_3D, &r, nullptr);
  MAT34 view;
  qvMtxIdentity(&view);
  view.t = {-200, 0, 1000};
  qvvpSetViewMatrix(vp, &view);
  if (qvvpBeginScene(nullptr) != 1 || qvvpBegin(vp) != 1) abort();
  plgfxRecSetLimit(64);
  qvSetHeapAllocForTest(countingAlloc);
  g_allocs = 0;
  long frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    fxUpdateSparks(1.0f / 60.0f);
    fxUpdateBitz(1.0f / 60.0f);
    fxRenderSparks();
    fxRenderBitz();
    ++frames;
  }
  const double frameUs =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(frames ? frames : 1);
  qvSetHeapAllocForTest(nullptr);
  if (fxSparkVertsDrawn() != 3000 || fxBitzRunCount() != 1 || fxBitzRuns()[0].count != 4000) abort();
  // The baseline: copying the frame's vertex bytes (3,000 of 16 and 4,000 of 24), measured alike.
  const size_t bytes = 3000 * 16 + 4000 * 24;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  const int copies = 2000;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < copies; ++i) {
    memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  const double copyUs =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / copies;
  state.counters["heap_allocs_per_frame"] = frames ? static_cast<double>(g_allocs) / static_cast<double>(frames) : 0.0;
  state.counters["memcpy_us"] = copyUs;
  state.counters["ratio_to_memcpy"] = copyUs > 0 ? frameUs / copyUs : 0.0;
  qvvpEnd();
  qvvpEndScene();
  qvvpDestroy(vp);
  fxShutdownEffects();
  fxSetScene(nullptr);
  qvscnDestroy(scene);
}
BENCHMARK(BM_ThousandSparksAndThousandPieces)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
