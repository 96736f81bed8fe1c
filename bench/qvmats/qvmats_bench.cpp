// Material selection cost: a frame of 2,000 draws cycling 50 materials, selected through the state
// cache, beside the same frame sending every state of each material without a cache, on the
// recording device (so the figure is the engine's side, not a driver's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/qvtex.h"
#include "platform/gfx/plgfx_rec.h"

namespace {
constexpr int kDraws = 2000, kMaterials = 50;

std::vector<MATERIAL> g_mats;
double g_cachedSeconds = 0;  // per frame, from the first benchmark

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void start() {
  if (!g_mats.empty()) return;
  plgfxSetBackend(PLGFX_BACKEND_REC);
  d3dUseDriver();
  qvdevResetForTest();
  qvmatInstallDeviceHooks();
  qvdevOpen(nullptr);
  // No texture files here: an empty data folder, and small placeholder textures stand in for a
  // track's.
  static char folder[] = "/tmp/bench_qvmats_XXXXXX";
  if (!getenv("QENAPPDATA") && mkdtemp(folder)) setenv("QENAPPDATA", folder, 1);
  qvtexTestPlaceholders(1);
  qvmatInit(kMaterials + 10);
  // A track's worth of variety: one and two stages, opaque, alpha-tested and blended, lit and
  // unlit, fogged and not.
  const uint32_t types[5] = {0, QVMAT_TYPE_NOLIGHT, QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_TEXALPHA, QVMAT_TYPE_NOFOG,
                             QVMAT_TYPE_SPECULAR};
  for (int i = 0; i < kMaterials; ++i) {
    char name[32];
    snprintf(name, sizeof name, "bench%02d", i);
    uint32_t mask = i % 3 == 0 ? 3 : 1;
    MATDESCRIPTION d{name, types[i % 5], mask, 0};
    MATERIAL m = nullptr;
    qvmatCreate(&d, &m);
    uint32_t flags = QVMAT_STAGE_WRAP | (i % 2 ? QVMAT_STAGE_BILINEAR : QVMAT_STAGE_MIPMAP | QVMAT_STAGE_MIPLINEAR);
    char tex[32];
    snprintf(tex, sizeof tex, "t%02d", i % 20);
    qvmatSetStageFlags(m, 1, flags);
    qvmatSetStageTexName(m, 1, tex);
    if (mask == 3) {
      snprintf(tex, sizeof tex, "detail%d", i % 4);
      qvmatSetStageFlags(m, 2, flags | QVMAT_STAGE_MODULATE);
      qvmatSetStageTexName(m, 2, tex);
    }
    g_mats.push_back(m);
  }
  d3dmatSetFogEnable(1);
}

void selectThroughTheCache(benchmark::State& state) {
  start();
  uint64_t calls = 0;
  double spent = 0;
  for (auto _ : state) {
    plgfxRecClear();
    double t0 = now();
    for (int i = 0; i < kDraws; ++i) qvmatSelect(g_mats[static_cast<size_t>(i % kMaterials)], nullptr);
    spent += now() - t0;
    calls += static_cast<uint64_t>(plgfxRecCount());
  }
  g_cachedSeconds = spent / static_cast<double>(state.iterations());
  state.counters["selects_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kDraws, benchmark::Counter::kIsRate);
  state.counters["device_calls_per_frame"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(selectThroughTheCache)->Unit(benchmark::kMicrosecond);

// The baseline: every state word of the material sent on every draw.
void sendEveryState(benchmark::State& state) {
  start();
  uint64_t calls = 0;
  double spent = 0;
  for (auto _ : state) {
    plgfxRecClear();
    double t0 = now();
    for (int i = 0; i < kDraws; ++i) {
      MATREC* m = g_mats[static_cast<size_t>(i % kMaterials)];
      PLGFXMATERIAL mat{};
      plgfxSetMaterial(&mat);
      plgfxSetRenderState(PLGFX_RS_FOGENABLE, m->dev.fogAllowed);
      plgfxSetRenderState(PLGFX_RS_SPECULARENABLE, m->dev.specular);
      plgfxSetRenderState(PLGFX_RS_ALPHATESTENABLE, m->dev.alphaTest);
      plgfxSetRenderState(PLGFX_RS_LIGHTING, !(m->devType & 0x100));
      plgfxSetRenderState(PLGFX_RS_NORMALIZENORMALS, 0);
      for (uint32_t s = 0; s < m->stageCount; ++s) {
        const D3DSTAGEBLOCK& b = m->stages[s].setup;
        plgfxSetTextureStageState(s, PLGFX_TSS_COLOROP, b.colourOp);
        plgfxSetTextureStageState(s, PLGFX_TSS_ALPHAOP, b.alphaOp);
        plgfxSetTextureStageState(s, PLGFX_TSS_ADDRESS, b.address);
        plgfxSetTextureStageState(s, PLGFX_TSS_MINFILTER, b.minFilter);
        plgfxSetTextureStageState(s, PLGFX_TSS_MAGFILTER, b.magFilter);
        plgfxSetTextureStageState(s, PLGFX_TSS_MIPFILTER, b.mipFilter);
        plgfxSetTextureStageState(s, PLGFX_TSS_ALPHAARG1, b.alphaArg1);
        plgfxSetTextureStageState(s, PLGFX_TSS_ALPHAARG2, b.alphaArg2);
        plgfxSetTextureStageState(s, PLGFX_TSS_COLORARG1, b.colourArg1);
        plgfxSetTextureStageState(s, PLGFX_TSS_COLORARG2, b.colourArg2);
      }
      plgfxSetTextureStageState(m->stageCount, PLGFX_TSS_COLOROP, PLGFX_TOP_DISABLE);
      plgfxSetRenderState(PLGFX_RS_ZWRITEENABLE, !m->dev.blended);
      plgfxSetRenderState(PLGFX_RS_ALPHABLENDENABLE, m->dev.blended);
      plgfxSetRenderState(PLGFX_RS_SRCBLEND, m->dev.srcBlend);
      plgfxSetRenderState(PLGFX_RS_DESTBLEND, m->dev.destBlend);
      plgfxSetRenderState(PLGFX_RS_ALPHAREF, m->dev.blended);
    }
    spent += now() - t0;
    calls += static_cast<uint64_t>(plgfxRecCount());
  }
  state.counters["selects_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kDraws, benchmark::Counter::kIsRate);
  state.counters["device_calls_per_frame"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
  // How many times longer a frame takes without the cache.
  if (g_cachedSeconds > 0)
    state.counters["ratio_to_cached"] = spent / static_cast<double>(state.iterations()) / g_cachedSeconds;
}
BENCHMARK(sendEveryState)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
