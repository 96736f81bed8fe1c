// Fuzz target: arbitrary bytes as a track's mission file, read through the loader's non-fatal
// entry; the grid it reports is then walked whole. Refused files come back as a report.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvpar.h"
#include "fuzz/support/script_fuzz.h"
#include "game/general/loader.h"

namespace {
std::string g_dir;
volatile float g_sink;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_mission");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = g_dir + "/m.mis";
  if (!fuzzWriteScript(path, data, size)) return 0;
  char error[512];
  if (ReadMissionFile("m", error, sizeof error) != MISSION_OK) return 0;
  int n = GetNumGridPositions();
  if (n < 0 || n > MAX_GRID_POSITIONS || GetMissionNumCars() < 1) abort();
  for (int i = 0; i < n; ++i) {
    const GRIDPOS* g = GetGridPosition(i);
    if (!g) abort();
    g_sink = g->x + g->y + g->z + static_cast<float>(g->heading);
  }
  if (GetGridPosition(n)) abort();
  return 0;
}
