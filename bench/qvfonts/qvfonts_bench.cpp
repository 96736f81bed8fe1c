// A screen of text a frame: 25 lines of 80 characters queued, played back and laid out as quads.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvfonts/qvfont.h"
#include "engine/qvfonts/ttfont.h"
#include "engine/qvio/qvfs.h"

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
