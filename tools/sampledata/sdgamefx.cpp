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

namespace {

struct FxMaterial {
  const char* path;
  uint32_t type, priority;
  float diffuse[3];
  float opacity;
};

const FxMaterial kMaterials[] = {
    {"fxdata/mats/tyremark", QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_NOZWRITE, 4, {0.12f, 0.1f, 0.08f}, 0.7f},
    {"fxdata/mats/road", 0, 5, {0.8f, 0.8f, 0.8f}, 1.0f},
    {"fxdata/mats/grass", 0, 3, {0.6f, 0.9f, 0.5f}, 1.0f},
    {"fxdata/mats/mud", 0, 3, {0.7f, 0.6f, 0.5f}, 1.0f},
};

int writeMaterial(const std::string& outDir, const FxMaterial& m) {
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  d.type = m.type;
  d.priority = m.priority;
  for (int i = 0; i < 3; ++i) {
    d.info.diffuse[i] = m.diffuse[i];
    d.info.ambient[i] = m.diffuse[i];
    d.info.emissive[i] = (m.type & QVMAT_TYPE_NOLIGHT) ? m.diffuse[i] : 0.0f;
  }
  d.info.diffuse[3] = m.opacity;
  d.info.opacity = m.opacity;
  d.info.power = 10.0f;
  d.info.blendFactor = 128;
  std::vector<uint8_t> bytes = matfileWrite(&d);
  return sdWriteFile(outDir + "/" + m.path, bytes.data(), bytes.size());
}

int makeTrackEffects(const std::string&, const std::string& outDir) {
  for (const FxMaterial& m : kMaterials)
    if (int r = writeMaterial(outDir, m)) return r;
  return 0;
}

SdRegister reg("gamefx", makeTrackEffects);

}  // namespace
