// Sample track effects: the tyre-mark material and its picture, and the ground materials the
// terrain effect scripts name (found below "fxdata\" while those scripts are read). The sky's
// materials and shapes are sdworldsky.cpp's.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdfiles.h"
#include "tools/sampledata/sdtexture.h"

namespace {

// The tyre marks' strips carry white vertices whose alpha fades them: their colour is their
// picture's, unlit, blended by its alpha (soft at the strip's sides) times the vertices'.
const SDMATERIAL kMaterials[] = {
    {"fxdata/mats/tyremark", QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_NOZWRITE | QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_TEXALPHA, 4,
     {0.12f, 0.1f, 0.08f}, 0.7f, QVMAT_STAGE_WRAP | QVMAT_STAGE_MIPMAP | QVMAT_STAGE_MIPLINEAR, "tyremark"},
    {"fxdata/mats/road", 0, 5, {0.8f, 0.8f, 0.8f}, 1.0f, 0, nullptr},
    {"fxdata/mats/grass", 0, 3, {0.6f, 0.9f, 0.5f}, 1.0f, 0, nullptr},
    {"fxdata/mats/mud", 0, 3, {0.7f, 0.6f, 0.5f}, 1.0f, 0, nullptr},
    {"fxdata/mats/verge", 0, 3, {0.6f, 0.9f, 0.5f}, 1.0f, 0, nullptr},
    {"fxdata/mats/rock", 0, 3, {0.6f, 0.6f, 0.6f}, 1.0f, 0, nullptr},
};

// A tyre mark, top row first: u across the strip, v along it (a strip as long as it is wide
// per picture). Dark, damp rubber and mud with the tread's bars across it, densest in the middle
// and fading out towards both sides.
std::vector<uint32_t> tyreMarkPicture() {
  const int side = kSdTextureSide;
  std::vector<uint32_t> px(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float across = (static_cast<float>(x) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f;  // -1 .. 1
      const uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^ 0x5bd1e995u;
      const float grain = static_cast<float>((h >> 8) & 0xFF) / 255.0f;
      const bool bar = (y % 8) < 3;  // the tread's bars
      const float dark = bar ? 0.8f : 1.0f;
      const float edge = std::fmax(0.0f, 1.0f - std::pow(std::fabs(across), 4.0f));
      const float alpha = std::fmin(1.0f, edge * (bar ? 0.95f : 0.75f) * (0.85f + 0.3f * grain));
      const int r = static_cast<int>(46.0f * dark + 10.0f * grain), g = static_cast<int>(38.0f * dark + 8.0f * grain),
                b = static_cast<int>(30.0f * dark + 6.0f * grain);
      px[static_cast<size_t>(y * side + x)] = (static_cast<uint32_t>(alpha * 255.0f) << 24) | (static_cast<uint32_t>(r) << 16) |
                                              (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
    }
  return px;
}

int makeTrackEffects(const std::string&, const std::string& outDir) {
  for (const SDMATERIAL& m : kMaterials)
    if (int r = sdWriteMaterial(outDir, m)) return r;
  // Below "fxdata\", where its material is read.
  return sdWriteTexture(outDir + "/fxdata/textures/tyremark_ab", tyreMarkPicture(), 1);
}

SdRegister reg("gamefx", makeTrackEffects);

}  // namespace
