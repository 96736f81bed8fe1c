// One frame of the effects core with 1,000 live instances of a three-event effect whose parts keep
// running, in microseconds per frame, and the engine heap requests per frame in steady state.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "gamelibs/gseffects/fx.h"

namespace {
long g_allocs = 0;
void* countingAlloc(size_t size) {
  ++g_allocs;
  return malloc(size);
}
void keepStop(void*) {}
int keepTrigger(EFFECTINST*, FXCALLBACK* slot, FXCALLBACK*, const char*, void**) {
  *slot = {keepStop, slot};
  return 1;
}

void setUp() {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/bench_gsfx_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    dir = tmpl;
    mkdir((dir + "/scripts").c_str(), 0700);
    setenv("QENAPPDATA", dir.c_str(), 1);
    qvfsInit("");
  }
  for (const char* name : {"effects.sfx", "volumes.vol", "particle.ptl", "emitters.emt"}) {
    FILE* f = fopen((dir + "/scripts/" + name).c_str(), "w");
    if (!f) abort();
    fclose(f);
  }
  FILE* t = fopen((dir + "/scripts/bench.sfx").c_str(), "w");
  if (!t) abort();
  fputs("EFFECT THREE\n AT 0 KEEP A\n AT 0.1 KEEP B\n AT 0.2 KEEP C\nENDEFFECT\n", t);
  fclose(t);
  if (fxInitEffects(65536) != 1) abort();
  fxResetEffectDefs();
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

BENCHMARK_MAIN();
