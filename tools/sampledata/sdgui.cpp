// Sample GUI pictures: the GUI's materials below "gui\mats" (flat materials coloured by their
// corners, so that they draw without textures; the controls' buttons, bar, knob, track and list
// rows among them) and one backdrop bitmap, "gui\backdrop.bmp".
#include <cstdint>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "tools/sampledata/sampledata.h"

namespace {

struct GuiMaterial {
  const char* name;
  uint32_t type;
  float colour[3];
};

// "qenmat", the hover-help box, is written with the other sample materials.
const GuiMaterial kMaterials[] = {
    {"panel", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, {1, 1, 1}},
    {"cursor", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, {1, 1, 0.6f}},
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

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// A 24-bit picture of a dusk sky over dark hills, bottom row first as the format stores it.
std::vector<uint8_t> backdrop(int w, int h) {
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  std::vector<uint8_t> b(54 + stride * static_cast<uint32_t>(h), 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, 54);
  put32(b, 14, 40);
  put32(b, 18, static_cast<uint32_t>(w));
  put32(b, 22, static_cast<uint32_t>(h));
  put16(b, 26, 1);
  put16(b, 28, 24);
  put32(b, 34, stride * static_cast<uint32_t>(h));
  for (int row = 0; row < h; ++row) {
    const int y = h - 1 - row;  // from the top
    uint8_t* dst = b.data() + 54 + static_cast<size_t>(row) * stride;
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
    MATFILEDATA d{};
    d.version = MATFILE_CURRENT_VERSION;
    d.type = m.type;
    d.priority = 10;
    for (int i = 0; i < 3; ++i) d.info.diffuse[i] = d.info.ambient[i] = d.info.emissive[i] = m.colour[i];
    d.info.diffuse[3] = 1.0f;
    d.info.opacity = 1.0f;
    d.info.power = 10.0f;
    d.info.blendFactor = 128;
    std::vector<uint8_t> bytes = matfileWrite(&d);
    if (int r = sdWriteFile(outDir + "/gui/mats/" + m.name, bytes.data(), bytes.size())) return r;
  }
  std::vector<uint8_t> bmp = backdrop(160, 120);
  return sdWriteFile(outDir + "/gui/backdrop.bmp", bmp.data(), bmp.size());
}

SdRegister reg("gui", makeGui);

}  // namespace
