// Sample GUI pictures: the GUI's materials below "gui\mats" (flat materials coloured by their
// corners, so that they draw without textures; the controls' buttons, bar, knob, track and list
// rows among them) and one backdrop bitmap, "gui\backdrop.bmp".
#include <cstdint>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdfiles.h"

namespace {

struct GuiMaterial {
  const char* name;
  uint32_t type;
  float colour[3];
};

// "qenmat", the hover-help box, is written with the other sample materials.
const GuiMaterial kMaterials[] = {
    {"panel", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, {1, 1, 1}},
    {"hand", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, {1, 0.8f, 0.4f}},
    {"button", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG | QVMAT_TYPE_SEMITRANS, {1, 1, 1}},
    // The controls of "gui\widgets.wnd": button states, the bar graph, the slider and the list.
    {"btnup", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, {0.3f, 0.6f, 1}},
    {"btndown", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, {0.15f, 0.3f, 0.6f}},
    {"btnhi", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, {0.4f, 0.7f, 1}},
    {"barbg", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, {0.1f, 0.1f, 0.1f}},
    {"bar", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, {0.2f, 0.8f, 0.3f}},
    {"track", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, {0.2f, 0.2f, 0.25f}},
    {"knob", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, {0.9f, 0.8f, 0.25f}},
    {"listrow", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, {0.05f, 0.05f, 0.1f}},
};

// A 24-bit picture of a dusk sky over dark hills, bottom row first as the format stores it.
std::vector<uint8_t> backdrop(int w, int h) {
  std::vector<uint8_t> b = sdBmpBlank(w, h, 24);
  for (int row = 0; row < h; ++row) {
    const int y = h - 1 - row;  // from the top
    uint8_t* dst = sdBmpRow(b, row);
    for (int x = 0; x < w; ++x) {
      const int hill = h * 2 / 3 + ((x * 7) % 23) - 11;
      uint8_t r, g, bl;
      if (y > hill) {
        r = 20, g = 40, bl = 20;
      } else {
        r = static_cast<uint8_t>(60 + 150 * y / h);
        g = static_cast<uint8_t>(40 + 60 * y / h);
        bl = static_cast<uint8_t>(120 - 60 * y / h);
      }
      dst[x * 3 + 0] = bl;
      dst[x * 3 + 1] = g;
      dst[x * 3 + 2] = r;
    }
  }
  return b;
}

int makeGui(const std::string&, const std::string& outDir) {
  for (const GuiMaterial& m : kMaterials) {
    if (int r = sdWriteFlatMaterial(outDir + "/gui/mats/" + m.name, m.type, m.colour)) return r;
  }
  std::vector<uint8_t> bmp = backdrop(160, 120);
  return sdWriteFile(outDir + "/gui/backdrop.bmp", bmp.data(), bmp.size());
}

SdRegister reg("gui", makeGui);

}  // namespace
