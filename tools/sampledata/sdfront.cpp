// Sample front-end pictures: flat materials below "gui\mats" for the menus' panels, the
// track buttons, the loading bar and the two car boxes, coloured so that each part reads apart.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdfiles.h"

namespace {

struct FrontMaterial {
  const char* name;
  float colour[3];
};

const FrontMaterial kMaterials[] = {
    // The buttons' faces ("febtn", "febtndn", "febtnhi") are the menus' generator's pictures.
    {"feback", {0.08f, 0.10f, 0.16f}},  {"fetrack", {0.20f, 0.35f, 0.25f}}, {"febarbg", {0.05f, 0.05f, 0.08f}},
    {"febar", {0.90f, 0.70f, 0.10f}},   {"fecar1", {0.70f, 0.15f, 0.15f}},  {"fecar2", {0.15f, 0.30f, 0.70f}},
};

int makeFront(const std::string&, const std::string& outDir) {
  for (const FrontMaterial& m : kMaterials) {
    if (int r = sdWriteFlatMaterial(outDir + "/gui/mats/" + m.name, QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, m.colour)) return r;
  }
  return 0;
}

SdRegister reg("front", makeFront);

}  // namespace
