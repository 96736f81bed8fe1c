// What the model fuzz targets share: a data folder with a mesh, a collision box and a
// level-of-detail model, the recording device and a material for the mesh, and a fatal hook that
// throws so that the harness can abandon the read and go on with the next input.
#pragma once
#include <sys/stat.h>

#include <cstdint>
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
#include "engine/qvtexture/qvtex.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/gfx/plgfx_rec.h"

namespace modelfuzz {

// The recording device and the material system (with room for that many materials) started, and
// the material "stone" made; aborts when any of it fails (the target would test nothing).
inline void openDevice(int materials) {
  plgfxSetBackend(PLGFX_BACKEND_REC);
  d3dUseDriver();
  qvmatInstallDeviceHooks();
  if (qvdevOpen(nullptr) != 0) abort();
  qvtexStubReset();
  if (qvmatInit(materials) != 1) abort();
  MATDESCRIPTION d{"stone", 0, 0, 0};
  MATERIAL m = nullptr;
  if (qvmatCreate(&d, &m) != 1) abort();
}

// A mesh file's bytes: a cube of one group drawn with "stone".
inline std::vector<uint8_t> cubeMesh() {
  BMF cube = bmfBuildStart("stone");
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  bmfBuildBox(&cube, lo, hi);
  bmfBuildFinish(&cube);
  return bmfWrite(&cube);
}

// Makes the data folder (returned) with "bmf\cube.bmf", "box\cube.box" and "dmf\flag.dmf", opens
// the recording device and the materials, and installs the throwing fatal hook.
inline std::string setUp(const char* prefix) {
  qvSetTraceLevel(-1);
  const std::string dir = fuzzMakeDataDir(prefix);
  for (const char* sub : {"/bmf", "/dmf", "/hmf", "/box", "/gui", "/gui/mats"}) mkdir((dir + sub).c_str(), 0700);
  qvfsInit("");
  openDevice(64);
  const std::vector<uint8_t> bytes = cubeMesh();
  // The cube, its box and a model stand under the names the sample set's scripts use, so that
  // seeds made from them read through.
  for (const char* mesh : {"cube", "carbody", "wheel", "crate", "tree", "rock", "rcbody", "rcwheel", "brklt", "brklton",
                           "flagknob", "flagpole", "headlt", "revlt", "tile_grass", "tile_mud", "drvarm", "drvbody",
                           "drvhead", "rcdash", "rcshad", "rcsteer"})
    if (!fuzzWriteFile(dir + "/bmf/" + mesh + ".bmf", bytes.data(), bytes.size())) abort();
  // One box of whole-unit corners after its count.
  const int32_t box[7] = {1, -1, -1, -1, 1, 1, 1};
  for (const char* name : {"cube", "carbody", "crate"})
    if (!fuzzWriteFile(dir + "/box/" + name + ".box", box, sizeof box)) abort();
  for (const char* model : {"flag", "barrier", "rcbody", "flagknob"})
    if (!fuzzWriteText(dir + "/dmf/" + model + ".dmf",
                       "[BEGINDMF]\nNAME flag\nNUMLODS 2\nLOD cube.bmf 0\nLOD none 500\nCOLBOX cube.box\n[ENDDMF]\n"))
      abort();
  qvSetFatalHook(fuzzThrowOnFatal);
  return dir;
}
}  // namespace modelfuzz
