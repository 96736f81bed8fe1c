// A screen of text a frame: 25 lines of 80 characters queued, played back and laid out as quads;
// and the same screen drawn on the OpenGL device through the glyph pages' materials.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvfonts/ttfont.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "platform/gfx/plgfx.h"
#include "platform/window/plwin.h"

namespace {

TTFont* arial() {
  static TTFont* font = [] {
    // Faces are looked for in the data folder first: an empty one of its own.
    mkdir("/tmp/torvane_bench_qvfonts", 0700);
    setenv("QENAPPDATA", "/tmp/torvane_bench_qvfonts", 1);
    qvfsInit("");
    LOGFONT d{};
    d.height = -16;
    d.weight = 400;
    snprintf(d.faceName, sizeof d.faceName, "%s", "Arial");
    IFont* f = nullptr;
    TTFontCreate(&f, &d);
    return static_cast<TTFont*>(f);
  }();
  return font;
}

const std::string kLine = [] {
  std::string s;
  for (int i = 0; i < 80; ++i) s += static_cast<char>(i % 2 ? 'a' + i % 26 : 0xC0 + i % 64);
  return s;
}();

void BM_ScreenOfText(benchmark::State& state) {
  TTFont* font = arial();
  for (auto _ : state) {
    qvfontSetFont(font);
    for (int row = 0; row < 25; ++row) {
      qvfontMoveTo(0, 20 * (row + 1));
      qvfontPrint(kLine.c_str());
    }
    qvfontFlushText();
    benchmark::DoNotOptimize(font->lastQuads.data());
  }
  state.counters["glyphs/s"] = benchmark::Counter(2000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenOfText);

intptr_t proc(PLHWND h, uint32_t m, uintptr_t w, intptr_t l) { return plwinDefWindowProc(h, m, w, l); }

// The font of a device opened at 800 by 600 (its own height, so it shares nothing with the
// layout-only font above).
TTFont* drawnArial() {
  static TTFont* font = []() -> TTFont* {
    arial();  // starts the file system
    if (!plwinInit()) return nullptr;
    plgfxSetBackend(PLGFX_BACKEND_GL);
    plwinRegisterClass("FontBench", &proc, 0);
    PLHWND window = plwinCreateWindow(0, "FontBench", "fonts", WS_CAPTION, 800, 600);
    if (!window) return nullptr;
    d3dUseDriver();
    qvdevResetForTest();
    qvmatInstallDeviceHooks();
    if (qvdevOpen(window) != 0 || qvmatInit(16) != 1) return nullptr;
    qvfontInitQuadIndices();
    LOGFONT d{};
    d.height = -15;
    d.weight = 400;
    snprintf(d.faceName, sizeof d.faceName, "%s", "Arial");
    IFont* f = nullptr;
    TTFontCreate(&f, &d);
    return static_cast<TTFont*>(f);
  }();
  return font;
}

void BM_ScreenOfTextDrawn(benchmark::State& state) {
  TTFont* font = drawnArial();
  if (!font || font->pages.empty() || !font->pages[0].material) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  BLTMGRSURFACE* screen = nullptr;
  qvdevGetScreenSurface(&screen);
  for (auto _ : state) {
    d3dvpSetRenderInfo(screen);
    d3dBeginScene();
    plgfxClear(PLGFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    for (int row = 0; row < 25; ++row) font->DrawText(0, 20 * row, kLine.c_str());
    d3dEndScene();
    d3dPresent();
  }
  state.counters["glyphs/s"] = benchmark::Counter(2000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenOfTextDrawn)->UseRealTime();

// The baseline: copying the same 2,000 bytes into a buffer of quads' worth of room.
void BM_PlainCopy(benchmark::State& state) {
  std::vector<char> out(2000 * 4);
  for (auto _ : state) {
    for (int row = 0; row < 25; ++row) memcpy(&out[static_cast<size_t>(row) * 80 * 4], kLine.data(), 80);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["glyphs/s"] = benchmark::Counter(2000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainCopy);

}  // namespace

BENCHMARK_MAIN();
