// Sample track effects: the tyre-mark material and the ground materials the terrain effect
// scripts name (found below "fxdata\" while those scripts are read). The sky's materials and
// shapes are sdworldsky.cpp's.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdfiles.h"

namespace {

const SDMATERIAL kMaterials[] = {
    {"fxdata/mats/tyremark", QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_NOZWRITE, 4, {0.12f, 0.1f, 0.08f}, 0.7f, 0, nullptr},
    {"fxdata/mats/road", 0, 5, {0.8f, 0.8f, 0.8f}, 1.0f, 0, nullptr},
    {"fxdata/mats/grass", 0, 3, {0.6f, 0.9f, 0.5f}, 1.0f, 0, nullptr},
    {"fxdata/mats/mud", 0, 3, {0.7f, 0.6f, 0.5f}, 1.0f, 0, nullptr},
    {"fxdata/mats/verge", 0, 3, {0.6f, 0.9f, 0.5f}, 1.0f, 0, nullptr},
    {"fxdata/mats/rock", 0, 3, {0.6f, 0.6f, 0.6f}, 1.0f, 0, nullptr},
};

int makeTrackEffects(const std::string&, const std::string& outDir) {
  for (const SDMATERIAL& m : kMaterials)
    if (int r = sdWriteMaterial(outDir, m)) return r;
  return 0;
}

SdRegister reg("gamefx", makeTrackEffects);

}  // namespace
