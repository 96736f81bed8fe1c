// Sample pictures of the race display: "hudata\mats\<name>" materials and their blended textures
// "hudata\textures\<picture>_ab.bmp", each an original shape drawn from a small formula (the dial,
// the needle, the logo, the start-light board and lamps, and the seven replay buttons). The rev
// counter's dial and needle are finely drawn, larger pictures with smoothed edges.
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
  int side = kSide;  // texels a side
  int samples = 1;   // samples a texel along each axis, averaged: smooth edges for fine drawing
};

constexpr float kPi = 3.14159265f;

// The distance from (x, y) to the segment (ax, ay)-(bx, by).
float toSegment(float x, float y, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  float t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
  t = std::fmin(std::fmax(t, 0.0f), 1.0f);
  return len(x - ax - t * dx, y - ay - t * dy);
}

// Whether (x, y) lies on the digit d drawn as seven rounded strokes in a cell of half width w and
// half height h centred on (cx, cy), strokes `thick` wide.
bool onDigit(int d, float x, float y, float cx, float cy, float w, float h, float thick) {
  // Segments a (top), b (top right), c (bottom right), d (bottom), e (bottom left), f (top left), g (middle).
  static const uint8_t kLit[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  const float l = cx - w, r = cx + w, t = cy - h, m = cy, b = cy + h;
  const float seg[7][4] = {{l, t, r, t}, {r, t, r, m}, {r, m, r, b}, {l, b, r, b}, {l, m, l, b}, {l, t, l, m}, {l, m, r, m}};
  for (int k = 0; k < 7; ++k)
    if ((kLit[d] >> k & 1) && toSegment(x, y, seg[k][0], seg[k][1], seg[k][2], seg[k][3]) < thick * 0.5f) return true;
  return false;
}

// The rev counter's dial as the race display turns its needle: revs r (in thousands) point along
// 102 + 35.16 r degrees, clockwise from the right on the screen, so 0 lies just left of straight
// down and the scale runs clockwise over the top to 7.5 (the cars' top revs) on the right. The
// gap below on the right is left bare for the speed and the gear the display writes there. A dark face with a bright rim,
// a tick at every 500 revs, longer ones with their numbers at every thousand, the top of the
// range in red, and a hub.
uint32_t dial(float x, float y) {
  const float r = len(x, y);
  if (r > 0.99f) return kClear;
  if (r > 0.93f) return 0xFFC8CCD4u;  // the rim
  if (r > 0.9f) return 0xFF30343Cu;
  // The angle clockwise from the right, and the revs it stands for.
  float a = std::atan2(y, x) * 180.0f / kPi;
  if (a < 0.0f) a += 360.0f;
  float revs = (a - 102.0f) / 35.16f;
  if (revs < -0.5f) revs += 360.0f / 35.16f;
  const bool onScale = revs >= -0.02f && revs <= 7.52f;
  if (onScale) {
    const float half = std::round(revs * 2.0f) / 2.0f;
    const float off = std::fabs(revs - half) * 35.16f * kPi / 180.0f * r;  // along the arc, in dial radii
    const bool major = std::fabs(half - std::round(half)) < 0.01f;
    if (off < (major ? 0.022f : 0.013f) && r > (major ? 0.72f : 0.79f)) return half >= 6.5f ? 0xFFFF3020u : 0xFFF4F4F4u;
    if (revs >= 6.5f && r > 0.84f && r < 0.88f) return 0xFFE02018u;  // the red band
  }
  // The numbers, upright, inside the long ticks.
  for (int k = 0; k <= 7; ++k) {
    const float na = (102.0f + 35.16f * static_cast<float>(k)) * kPi / 180.0f;
    const float cx = 0.56f * std::cos(na), cy = 0.56f * std::sin(na);
    if (onDigit(k, x, y, cx, cy, 0.045f, 0.075f, 0.03f)) return k >= 7 ? 0xFFFF4030u : 0xFFF4F4F4u;
  }
  // "x1000" under the hub: a small cross and the digits.
  const float lx = -0.2f, ly = 0.3f;
  if (toSegment(x, y, lx - 0.03f, ly - 0.03f, lx + 0.03f, ly + 0.03f) < 0.01f ||
      toSegment(x, y, lx - 0.03f, ly + 0.03f, lx + 0.03f, ly - 0.03f) < 0.01f)
    return 0xFFB0B4BCu;
  for (int k = 0; k < 4; ++k)
    if (onDigit(k == 0 ? 1 : 0, x, y, lx + 0.08f + 0.06f * static_cast<float>(k), ly, 0.018f, 0.03f, 0.012f)) return 0xFFB0B4BCu;
  if (r < 0.1f) return r < 0.07f ? 0xFF505860u : 0xFF20242Au;  // the hub
  // The face darkens a little towards its rim.
  const uint32_t shade = static_cast<uint32_t>(40.0f - 22.0f * r);
  return 0xF0000000u | shade << 16 | shade << 8 | (shade + 8u);
}

// The needle, lying along +x: the quad is 80 by 16 screen units, its pivot 31 units behind the
// middle (x -0.775). A short counterweight behind the pivot, a blade tapering to the tip, a hub
// cap, all white for the display's red, with a dark edge so it reads on any background.
uint32_t needle(float x, float y) {
  const float px = (x + 0.775f) * 40.0f, py = y * 8.0f;  // screen units from the pivot
  const float hub = len(px, py);
  if (hub < 4.5f) return hub < 3.5f ? 0xFFE0E0E0u : 0xFF202020u;
  const float halfWidth = px < 0.0f ? (px > -8.5f ? 2.6f : 0.0f) : 2.6f * (1.0f - px / 72.0f) + 0.5f;
  if (px > 71.5f || halfWidth <= 0.0f) return kClear;
  const float edge = halfWidth - std::fabs(py);
  if (edge < 0.0f) return kClear;
  return edge < 0.9f ? 0xFF401010u : kInk;
}

const std::vector<HudPicture>& pictures() {
  static const std::vector<HudPicture> list = {
      {"A_SPEEDO", dial, 256, 3},
      {"Z5NEEDLE", needle, 128, 3},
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

// A 32-bit bitmap with alpha, bottom row first. With several samples a texel, the colours are
// averaged by their alpha, so that a shape's edge fades out instead of darkening.
std::vector<uint8_t> bitmap(const HudPicture& p) {
  const int side = p.side, n = p.samples;
  std::vector<uint8_t> b = sdBmpBlank(side, side, 32);
  for (int row = 0; row < side; ++row) {
    const int y = side - 1 - row;
    uint8_t* dst = sdBmpRow(b, row);
    for (int x = 0; x < side; ++x) {
      float sum[4] = {0, 0, 0, 0};  // blue, green, red by alpha; alpha
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          const float fx = (static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / static_cast<float>(n)) / static_cast<float>(side) * 2.0f - 1.0f;
          const float fy = (static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / static_cast<float>(n)) / static_cast<float>(side) * 2.0f - 1.0f;
          const uint32_t v = p.shape(fx, fy);
          const float a = static_cast<float>(v >> 24);
          for (int k = 0; k < 3; ++k) sum[k] += a * static_cast<float>((v >> (8 * k)) & 0xFF);
          sum[3] += a;
        }
      for (int k = 0; k < 3; ++k) dst[x * 4 + k] = static_cast<uint8_t>(sum[3] > 0.0f ? std::lround(sum[k] / sum[3]) : 0);
      dst[x * 4 + 3] = static_cast<uint8_t>(std::lround(sum[3] / static_cast<float>(n * n)));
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
    bytes = bitmap(p);
    if (int r = sdWriteFile(outDir + "/hudata/textures/hud_" + name + "_ab.bmp", bytes.data(), bytes.size())) return r;
  }
  return 0;
}

SdRegister reg("hud", makeHudPictures);

}  // namespace
