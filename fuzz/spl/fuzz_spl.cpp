// Fuzz target: the first byte picks the file (even: "t.spl", odd: "t.dxf", converted into the
// overlay), the rest is its text. Bad files are fatal by design: the fatal hook throws and the
// harness closes the file. A load that succeeds must give counts in range and finite lengths.
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "fuzz/support/fuzz_support.h"
#include "game/ai/ai.h"

namespace {
std::string g_dir;
float flatGround(const float*) { return 1.0f; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_spl");
  std::filesystem::create_directories(g_dir + "/t/env");
  setenv("XDG_DATA_HOME", (g_dir + "/share").c_str(), 1);
  qvfsInit("");
  qvSetFatalHook(fuzzThrowOnFatal);
  aiSetGroundHeightFunc(flatGround);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || fuzzLongestScriptLine(data + 1, size - 1) > static_cast<size_t>(PMAX_LINE_LENGTH - 1)) return 0;
  bool dxf = data[0] & 1;
  std::error_code ec;
  std::filesystem::remove_all(g_dir + "/t/env", ec);
  std::filesystem::remove_all(g_dir + "/share", ec);
  std::filesystem::create_directories(g_dir + "/t/env", ec);
  std::string path = g_dir + (dxf ? "/t/env/t.dxf" : "/t/env/t.spl");
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  bool ok = fwrite(data + 1, 1, size - 1, f) == size - 1;
  if (fclose(f) != 0 || !ok) return 0;
  try {
    LoadRacingLine("t\\", "t", 8, 8, 4096.0f, 4096.0f);
  } catch (const FuzzFatal&) {
    aiAbandonRacingLineForRecovery();
    qvFatalRecover();
    return 0;
  }
  const RACELINEDATA* d = aiGetRaceLines();
  if (d->lineCount < 0 || d->lineCount > AI_MAX_RACELINES) abort();
  for (int l = 0; l < d->lineCount; ++l) {
    int n = d->pointCount[l];
    if (n < 1 || n > AI_MAX_RLPOINTS) abort();
    for (int i = 0; i < n; ++i) {
      const RLPOINT& p = d->points[i][l];
      if (p.index != i || std::isnan(p.direction[0]) || std::isnan(p.direction[2])) abort();
    }
  }
  for (int s = 0; s < AI_NUM_SPLITS; ++s) {
    if (d->splits[s] < 0 || (d->lineCount > 0 && d->splits[s] >= d->pointCount[0])) abort();
  }
  return 0;
}
