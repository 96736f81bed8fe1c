// What the hierarchy fuzz targets share: a data folder with a mesh and an attributed model, the
// recording device and materials of the model targets, a scene for the nodes' frames, their
// fatal hook that throws, and the pools started and stopped around each input.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvscene/qvscene.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/model_fuzz.h"
#include "game/hobj/hobj.h"

namespace hobjfuzz {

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
  modelfuzz::openDevice(16);
  const std::vector<uint8_t> bytes = modelfuzz::cubeMesh();
  if (!fuzzWriteFile(dir + "/bmf/cube.bmf", bytes.data(), bytes.size())) abort();
  if (!fuzzWriteText(
          dir + "/dmf/flag.dmf",
          "[BEGINDMF]\nNAME flag\nNUMLODS 1\nLOD cube.bmf 0\n[USERDATA]\nOBSTRUCT\n[ENDUSERDATA]\n[ENDDMF]\n"))
    abort();
  SetHOBJRootFrame(qvscnGetRootCrd(qvscnCreate()));
  SetRotationOrder(2);
  qvSetFatalHook(fuzzThrowOnFatal);
  return dir;
}
}  // namespace hobjfuzz
