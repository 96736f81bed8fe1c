// Benchmarks of the settings file: parsing .reg text of 1, 2, 4 and 8 MB, laid out as many small
// application keys and as one key holding many values.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/regfile/plreg.h"

namespace {

// About megabytes of .reg text: keys of three values each, or one key of numbered values.
std::string regText(int megabytes, bool oneKey) {
  std::string text = "REGEDIT4\n";
  if (oneKey) text += "\n[HKEY_CURRENT_USER\\SOFTWARE\\Pelmora\\Torvane]\n";
  const size_t want = static_cast<size_t>(megabytes) << 20;
  char block[320];
  for (int i = 0; text.size() < want; ++i) {
    if (oneKey) {
      snprintf(block, sizeof block, "\"Value %07d\"=dword:%08x\n\"Name %07d\"=\"Device number %d\"\n", i, i, i, i);
    } else {
      snprintf(block, sizeof block,
               "\n[HKEY_CURRENT_USER\\SOFTWARE\\Pelmora\\App %07d]\n\"Windowed\"=dword:%08x\n"
               "\"Preferred Audio Device Name\"=\"Device number %d\"\n"
               "\"Preferred Video Device\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f\n",
               i, i, i);
    }
    text += block;
  }
  return text;
}

void parse(benchmark::State& state, bool oneKey) {
  std::string text = regText(static_cast<int>(state.range(0)), oneKey);
  for (auto _ : state) {
    PLREGFILE file;
    int bad = plregParseText(text, &file);
    if (bad != 0) state.SkipWithError("the text did not parse clean");
    benchmark::DoNotOptimize(file.keys.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ParseManyKeys(benchmark::State& state) { parse(state, false); }
void BM_ParseOneKeyManyValues(benchmark::State& state) { parse(state, true); }

BENCHMARK(BM_ParseManyKeys)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOneKeyManyValues)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
