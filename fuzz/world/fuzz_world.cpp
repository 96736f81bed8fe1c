// Fuzz target: arbitrary bytes as a track's world file and as its one layer file ("l", of any
// kind the bytes name). Bad data is fatal by design: the fatal hook throws, the harness closes
// what was open and frees the layers, so only crashes, sanitizer reports and a world with values
// no file may produce count.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "fuzz/support/fuzz_support.h"
#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"

namespace {
std::string g_dir;

bool put(const std::string& rel, const uint8_t* data, size_t size) {
  FILE* f = fopen((g_dir + "/" + rel).c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

void check() {
  const WORLDDESC* d = GetWorldDesc();
  if (d->landscape[0]) {
    if (d->tilesX < 1 || d->tilesZ < 1 || d->tileW < 1 || d->tileD < 1) abort();
    if (static_cast<int64_t>(d->tilesX) * d->tilesZ > 65536) abort();
  }
  for (const ENVLAYERKIND& k : d->layers)
    if (k.count < 0 || k.count > ENVLAYER_PER_KIND) abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_world");
  std::filesystem::create_directories(g_dir + "/tracks/f/env");
  qvfsInit("");
  InitShapes();
  InitHOBJs(8, 28, 16, 0, 4);
  qvSetFatalHook(fuzzThrowOnFatal);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fuzzLongestScriptLine(data, size) > static_cast<size_t>(PMAX_LINE_LENGTH - 1)) return 0;
  if (!put("tracks/f/f.wld", data, size) || !put("tracks/f/env/l.env", data, size)) return 0;
  InitSpatialGrids();
  InitEnvLayers();
  try {
    LoadWorld("tracks\\f\\f");
    check();
    LoadEnvs();
    SwapSpatialGrids();
    AddStaticLayerToGrid();
    AddOnDemandLayerToGrid();
    const float view[3] = {0, 0, 0};
    SetEnvViewPosition(view);
    UpdateOnDemandEnvObjects();
  } catch (const FuzzFatal&) {
    AbandonWorldReadForRecovery();
    hobjAbandonLoadForRecovery();
    qvFatalRecover();
  }
  FreeEnvLayers();
  return 0;
}
