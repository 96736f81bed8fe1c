// Fuzz target: arbitrary bytes as the tile list of a 4 x 4 grid. Bad lists are fatal by design;
// a list that loads must name sixteen lists of distinct tiles inside the grid.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "fuzz/support/script_fuzz.h"
#include "game/terrain/terrain.h"

namespace {
std::string g_dir;
constexpr int kTiles = 16;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_tilelist");
  qvfsInit("");
  qvSetFatalHook(fuzzThrowOnFatal);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteScript(g_dir + "/t.fls", data, size)) return 0;
  FSHANDLE h = qvfsOpen("t.fls", QVFS_READ);
  if (!h) return 0;
  PARSER* p = parOpen(h);
  try {
    ReadTerrainTileList(p, kTiles);
    for (int t = 0; t < kTiles; ++t) {
      int n = 0;
      const uint16_t* list = GetTerrainTileList(t, &n);
      if (!list && n) abort();
      for (int i = 0; i < n; ++i) {
        if (list[i] >= kTiles) abort();
        for (int j = 0; j < i; ++j)
          if (list[j] == list[i]) abort();
      }
    }
  } catch (const FuzzFatal&) {
    qvFatalRecover();
  }
  parClose(p);
  qvfsClose(h);
  FreeWorldTileList();
  return 0;
}
