// Sample materials: the surfaces of the sample set written as material files through our writer,
// from a small table of their colours, types and stages.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "tools/sampledata/sampledata.h"

namespace {

uint32_t bitsOf(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

struct SampleStage {
  uint32_t flags, anim;
  float params[4];  // scroll: u rate, v rate, u period, v period; frames: columns, rows, rate, count
  const char* texture;
};

struct SampleMaterial {
  const char* path;  // below the data folder
  uint32_t type, mask, priority;
  float diffuse[3];
  std::vector<SampleStage> stages;
};

constexpr uint32_t kWrapBilinear = QVMAT_STAGE_WRAP | QVMAT_STAGE_BILINEAR;
constexpr uint32_t kMipmapped = QVMAT_STAGE_WRAP | QVMAT_STAGE_MIPMAP | QVMAT_STAGE_MIPLINEAR;

const std::vector<SampleMaterial>& samples() {
  static const std::vector<SampleMaterial> list = {
      {"gui/mats/qenmat", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG | QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_TEXALPHA, 1, 10,
       {1, 1, 1}, {{QVMAT_STAGE_BILINEAR, 0, {0, 0, 0, 0}, "gui"}}},
      {"mats/road", 0, 3, 5, {0.8f, 0.8f, 0.8f},
       {{kMipmapped, 0, {0, 0, 0, 0}, "tarmac"}, {kWrapBilinear | QVMAT_STAGE_MODULATE2X, 0, {0, 0, 0, 0}, "detail"}}},
      {"mats/grass", 0, 1, 3, {0.6f, 0.9f, 0.5f}, {{kMipmapped, 0, {0, 0, 0, 0}, "grass"}}},
      {"mats/mud", 0, 1, 3, {0.7f, 0.6f, 0.5f}, {{kMipmapped, 0, {0, 0, 0, 0}, "mud"}}},
      // Alpha tested on its picture's alpha: without the flag the test saw only the vertices'
      // alpha, which every pixel passes, and the slats' gaps drew solid.
      {"mats/fence", QVMAT_TYPE_TEXALPHA, 1, 2, {1, 1, 1}, {{kWrapBilinear, 0, {0, 0, 0, 0}, "fence"}}},
      {"mats/sky", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG | QVMAT_TYPE_NOZWRITE, 1, 8, {1, 1, 1},
       {{kWrapBilinear, QVMAT_ANIM_SCROLL | QVMAT_ANIM_LINEAR, {0.01f, 0.0f, 100.0f, 100.0f}, "clouds"}}},
      {"mats/water", QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_SPECULAR, 1, 4, {0.5f, 0.6f, 0.9f},
       {{kWrapBilinear, QVMAT_ANIM_SCROLL | QVMAT_ANIM_SINE, {0.1f, 0.1f, 10.0f, 10.0f}, "water"}}},
      {"mats/flame", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_ADDITIVE | QVMAT_TYPE_SEMITRANS, 1, 6, {1, 1, 1},
       {{kWrapBilinear, QVMAT_ANIM_FRAMES | QVMAT_ANIM_LOOP, {4, 4, 15, 16}, "flame"}}},
      {"mats/carpaint", QVMAT_TYPE_SPECULAR, 3, 9, {0.8f, 0.1f, 0.1f},
       {{kWrapBilinear, 0, {0, 0, 0, 0}, "paint"},
        {kWrapBilinear | QVMAT_STAGE_ADD | QVMAT_STAGE_ENVMAP, 0, {0, 0, 0, 0}, "chrome"}}},
      {"mats/shadow", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_MULTIPLY | QVMAT_TYPE_NOZWRITE, 0, 1, {0.5f, 0.5f, 0.5f}, {}},
      // Sparks and screen flashes take their colours from their vertices; gravel is textured. The
      // effects load them with "fxdata\\" as the current folder.
      {"fxdata/mats/spark", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_ADDITIVE | QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_NOZWRITE, 0, 7,
       {1, 1, 1}, {}},
      {"fxdata/mats/gravel", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_SEMITRANS, 1, 6, {1, 1, 1}, {{kWrapBilinear, 0, {0, 0, 0, 0}, "gravel"}}},
      {"fxdata/mats/fade", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG | QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_NOZWRITE, 0, 9, {1, 1, 1}, {}},
  };
  return list;
}

MATFILEDATA fileData(const SampleMaterial& s) {
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  d.type = s.type;
  d.stageMask = s.mask;
  d.stageCount = static_cast<uint32_t>(s.stages.size());
  d.priority = s.priority;
  for (int i = 0; i < 3; ++i) {
    d.info.diffuse[i] = s.diffuse[i];
    d.info.ambient[i] = s.diffuse[i];
  }
  d.info.diffuse[3] = 1.0f;
  d.info.opacity = 1.0f;
  d.info.power = 10.0f;
  d.info.blendFactor = 128;
  for (size_t i = 0; i < s.stages.size() && i < MATFILE_MAX_STAGES; ++i) {
    const SampleStage& st = s.stages[i];
    MATFILESTAGE& out = d.stages[i];
    out.flags = st.flags;
    out.animFlags = st.anim;
    const float transform[4] = {0, 0, 1, 1};
    memcpy(out.transform, transform, sizeof transform);
    if (st.anim & QVMAT_ANIM_FRAMES) {
      out.params[0] = static_cast<uint32_t>(st.params[0]);
      out.params[1] = static_cast<uint32_t>(st.params[1]);
      out.params[2] = bitsOf(st.params[2]);
      out.params[3] = static_cast<uint32_t>(st.params[3]);
    } else if (st.anim & QVMAT_ANIM_SCROLL) {
      for (int k = 0; k < 4; ++k) out.params[k] = bitsOf(st.params[k]);
    }
    snprintf(out.texName, sizeof out.texName, "%s", st.texture);
  }
  return d;
}

int makeMaterials(const std::string&, const std::string& outDir) {
  for (const SampleMaterial& s : samples()) {
    MATFILEDATA d = fileData(s);
    std::vector<uint8_t> bytes = matfileWrite(&d);
    if (int r = sdWriteFile(outDir + "/" + s.path, bytes.data(), bytes.size())) return r;
  }
  return 0;
}

SdRegister reg("mat", makeMaterials);

}  // namespace
