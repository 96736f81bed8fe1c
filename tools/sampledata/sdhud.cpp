// Sample pictures of the race display: "hudata\mats\<name>" materials and their blended textures
// "hudata\textures\<picture>_ab.bmp", each an original shape drawn from a small formula (the dial,
// the needle, the logo, the start-light board and lamps, and the seven replay buttons).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdfiles.h"

namespace {

constexpr int kSide = 64;

// A shape: the colour (0xAARRGGBB) of a point of the unit square, x and y in -1..1, y downwards.
using Shape = std::function<uint32_t(float x, float y)>;

float len(float x, float y) { return std::sqrt(x * x + y * y); }
// Inside the triangle pointing right with its tip at tipX, from baseX, half height h.
bool arrow(float x, float y, float baseX, float tipX, float h) {
  if (x < baseX || x > tipX) return false;
  return std::fabs(y) <= h * (tipX - x) / (tipX - baseX);
}
constexpr uint32_t kClear = 0x00000000u, kInk = 0xFFFFFFFFu;

struct HudPicture {
  const char* material;  // also the texture's name, in lower case
  Shape shape;
};

const std::vector<HudPicture>& pictures() {
  static const std::vector<HudPicture> list = {
      {"A_SPEEDO",
       [](float x, float y) {
         const float r = len(x, y);
         if (r > 0.98f) return kClear;
         if (r > 0.9f) return 0xFFD0D0D8u;
         // Ticks every 30 degrees on the upper three quarters.
         const float a = std::atan2(y, x) * 180.0f / 3.14159265f;
         if (r > 0.72f && std::fmod(std::fabs(a) + 3.0f, 30.0f) < 6.0f && y < 0.5f) return kInk;
         return 0xC0101828u;
       }},
      {"Z5NEEDLE", [](float x, float y) { return std::fabs(y) < 0.35f * (1.2f - x) / 2.2f + 0.05f ? kInk : kClear; }},
      {"TAVOLOGO",
       [](float x, float y) {
         const float d = std::fabs(x) + std::fabs(y);
         if (d > 0.95f) return kClear;
         if (d > 0.8f) return kInk;
         return y < 0 ? 0xFF2A6FD0u : 0xFFE0A020u;
       }},
      {"a_strtlite",
       [](float x, float y) {
         // The board hangs from above the screen's top edge; its two rows of four lamp sockets sit
         // where the display puts the lamps: x 315, 372, 429 and 486, y 113 and 162 on the 800 by
         // 600 screen, with the board's centre at (400, 73) and its half size 128.
         if (std::fabs(x) > 0.95f || y > 0.92f) return kClear;
         for (float cx : {315.0f, 372.0f, 429.0f, 486.0f})
           for (float cy : {113.0f, 162.0f})
             if (len(x - (cx - 400.0f) / 128.0f, y - (cy - 73.0f) / 128.0f) < 0.14f) return 0xFF202020u;
         return 0xFF505860u;
       }},
      {"a_rlit", [](float x, float y) { return len(x, y) < 0.9f ? (len(x + 0.3f, y + 0.3f) < 0.25f ? kInk : 0xFFFF2010u) : kClear; }},
      {"a_glit", [](float x, float y) { return len(x, y) < 0.9f ? (len(x + 0.3f, y + 0.3f) < 0.25f ? kInk : 0xFF20E040u) : kClear; }},
      {"a_play", [](float x, float y) { return arrow(x, y, -0.5f, 0.6f, 0.6f) ? kInk : kClear; }},
      {"a_ff", [](float x, float y) { return arrow(x, y, -0.7f, 0.0f, 0.5f) || arrow(x, y, 0.0f, 0.7f, 0.5f) ? kInk : kClear; }},
      {"a_rw", [](float x, float y) { return arrow(-x, y, -0.7f, 0.0f, 0.5f) || arrow(-x, y, 0.0f, 0.7f, 0.5f) ? kInk : kClear; }},
      {"a_slowmo",
       [](float x, float y) { return arrow(x, y, -0.3f, 0.6f, 0.5f) || (x > -0.65f && x < -0.45f && std::fabs(y) < 0.5f) ? kInk : kClear; }},
      {"a_pause", [](float x, float y) { return std::fabs(y) < 0.6f && std::fabs(std::fabs(x) - 0.3f) < 0.13f ? kInk : kClear; }},
      {"a_camera",
       [](float x, float y) {
         if (len(x - 0.05f, y + 0.05f) < 0.25f) return kClear;
         return (std::fabs(x) < 0.75f && y > -0.45f && y < 0.5f) || (x > -0.4f && x < 0.0f && y > -0.6f && y < -0.4f) ? kInk
                                                                                                                   : kClear;
       }},
      {"a_target",
       [](float x, float y) {
         const float r = len(x, y);
         return std::fabs(r - 0.6f) < 0.08f || ((std::fabs(x) < 0.05f || std::fabs(y) < 0.05f) && r < 0.85f) ? kInk : kClear;
       }},
  };
  return list;
}

// A 32-bit bitmap with alpha, bottom row first.
std::vector<uint8_t> bitmap(const Shape& shape) {
  std::vector<uint8_t> b = sdBmpBlank(kSide, kSide, 32);
  for (int row = 0; row < kSide; ++row) {
    const int y = kSide - 1 - row;
    uint8_t* dst = sdBmpRow(b, row);
    for (int x = 0; x < kSide; ++x) {
      const float fx = (static_cast<float>(x) + 0.5f) / kSide * 2.0f - 1.0f;
      const float fy = (static_cast<float>(y) + 0.5f) / kSide * 2.0f - 1.0f;
      const uint32_t v = shape(fx, fy);
      for (int k = 0; k < 4; ++k) dst[x * 4 + k] = static_cast<uint8_t>(v >> (8 * k));
    }
  }
  return b;
}

std::string lower(const char* s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

MATFILEDATA material(const std::string& texture) {
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  d.type = QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG | QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_TEXALPHA;
  d.stageMask = 1;
  d.stageCount = 1;
  d.priority = 7;
  for (int i = 0; i < 4; ++i) {
    d.info.diffuse[i] = 1.0f;
    d.info.ambient[i] = 1.0f;
  }
  d.info.opacity = 1.0f;
  d.info.power = 10.0f;
  d.info.blendFactor = 128;
  MATFILESTAGE& st = d.stages[0];
  st.flags = QVMAT_STAGE_BILINEAR;
  const float transform[4] = {0, 0, 1, 1};
  memcpy(st.transform, transform, sizeof transform);
  snprintf(st.texName, sizeof st.texName, "%s", texture.c_str());
  return d;
}

int makeHudPictures(const std::string&, const std::string& outDir) {
  for (const HudPicture& p : pictures()) {
    const std::string name = lower(p.material);
    MATFILEDATA d = material("hud_" + name);
    std::vector<uint8_t> bytes = matfileWrite(&d);
    if (int r = sdWriteFile(outDir + "/hudata/mats/" + name, bytes.data(), bytes.size())) return r;
    bytes = bitmap(p.shape);
    if (int r = sdWriteFile(outDir + "/hudata/textures/hud_" + name + "_ab.bmp", bytes.data(), bytes.size())) return r;
  }
  return 0;
}

SdRegister reg("hud", makeHudPictures);

}  // namespace
