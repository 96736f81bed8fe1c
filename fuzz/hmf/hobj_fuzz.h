// What the hierarchy fuzz targets share: a data folder with a mesh and an attributed model, the
// recording device and materials, a scene for the nodes' frames, a fatal hook that throws, and
// the pools started and stopped around each input.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvscene/qvscene.h"
#include "engine/qvtexture/qvtex.h"
#include "fuzz/support/fuzz_support.h"
#include "game/hobj/hobj.h"
#include "platform/gfx/plgfx_rec.h"

namespace hobjfuzz {
struct Fatal {};
inline void throwOnFatal(const char*) { throw Fatal{}; }

inline bool writeFile(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

inline void startPools() {
  InitShapes();
  InitObjAttrs(300);
  InitHOBJs(40, 28, 200, static_cast<int>(sizeof(HOBJECTUD)), 100);
  SetHOBJECTReleaseHook(&FreeObjAttr);
}

inline void stopPools() {
  FreeHOBJTemplates();
  FreeHOBJs();
  FreeObjAttrs();
  FreeShapes();
}

// Returns the data folder.
inline std::string setUp(const char* prefix) {
  qvSetTraceLevel(-1);
  const std::string dir = fuzzMakeDataDir(prefix);
  for (const char* sub : {"/bmf", "/dmf", "/hmf", "/mats"}) mkdir((dir + sub).c_str(), 0700);
  qvfsInit("");
  plgfxSetBackend(PLGFX_BACKEND_REC);
  d3dUseDriver();
  qvmatInstallDeviceHooks();
  if (qvdevOpen(nullptr) != 0) abort();
  qvtexStubReset();
  if (qvmatInit(16) != 1) abort();
  MATDESCRIPTION d{"stone", 0, 0, 0};
  MATERIAL m = nullptr;
  if (qvmatCreate(&d, &m) != 1) abort();
  BMF cube = bmfBuildStart("stone");
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  bmfBuildBox(&cube, lo, hi);
  bmfBuildFinish(&cube);
  const std::vector<uint8_t> bytes = bmfWrite(&cube);
  const std::string dmf = "[BEGINDMF]\nNAME flag\nNUMLODS 1\nLOD cube.bmf 0\n[USERDATA]\nOBSTRUCT\n[ENDUSERDATA]\n[ENDDMF]\n";
  if (!writeFile(dir + "/bmf/cube.bmf", bytes.data(), bytes.size())) abort();
  if (!writeFile(dir + "/dmf/flag.dmf", dmf.data(), dmf.size())) abort();
  SetHOBJRootFrame(qvscnGetRootCrd(qvscnCreate()));
  SetRotationOrder(2);
  qvSetFatalHook(throwOnFatal);
  return dir;
}
}  // namespace hobjfuzz
