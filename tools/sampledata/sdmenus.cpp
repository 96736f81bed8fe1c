// Sample pictures and models of the menus: the pointer's arrow ("gui\textures\cursor", its tip in
// the picture's top left corner, where the cursor file puts the hot spot), a small map of each
// menu track's course drawn from its terrain and racing line ("gui\textures\map_<track>" with the
// material "gui\mats\map_<track>"), and the two cars the car boxes turn, "hmf\car1.hmf" and
// "hmf\bcar1.hmf": the pick-up and the saloon that the race draws, lit as the race cars are.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdcourse.h"
#include "tools/sampledata/sdfiles.h"
#include "tools/sampledata/sdtexture.h"

namespace {

constexpr int kSide = kSdTextureSide;

int guiTextureMaterial(const std::string& outDir, const std::string& name, const std::string& texture) {
  const SDMATERIAL m{nullptr, QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG | QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_TEXALPHA, 10,
                     {1, 1, 1}, 1.0f, QVMAT_STAGE_BILINEAR, texture.c_str()};
  SDMATERIAL named = m;
  const std::string path = "gui/mats/" + name;
  named.path = path.c_str();
  return sdWriteMaterial(outDir, named);
}

// The arrow: a white body with a black rim on a clear ground, its tip at (0, 0). The picture is
// 64 pixels a side and the cursor is drawn smaller, so the rim is two pixels wide.
std::vector<uint32_t> arrow() {
  std::vector<uint32_t> px(kSide * kSide, 0);
  // Inside the arrow: the head (a triangle with its left edge upright) and the tail below it.
  auto inside = [](float x, float y, float grow) {
    const bool head = y >= -grow && y <= 44 + grow && x >= -grow && x <= y * 0.66f + grow && x <= (44 - y) * 1.6f + 18 + grow;
    // The tail runs down to the right from the head's lower middle.
    const float u = (x - 12) * 0.45f + (y - 34) * 0.89f;   // along the tail
    const float v = (x - 12) * 0.89f - (y - 34) * 0.45f;   // across it
    const bool tail = u >= -grow && u <= 26 + grow && std::fabs(v) <= 5 + grow;
    return head || tail;
  };
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      uint32_t& p = px[static_cast<size_t>(y * kSide + x)];
      if (inside(fx, fy, -2.5f)) p = 0xFFFFFFFFu;
      else if (inside(fx, fy, 0.0f)) p = 0xFF000000u;
    }
  return px;
}

// The map of a course seen from above, north up: the ground shaded by its height, the road grey,
// the racing line gold over it and the start a white mark.
std::vector<uint32_t> courseMap(const SDCOURSE& c) {
  float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
  for (const SDCOURSEPOINT& p : c.centre) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
  }
  const float margin = c.roadHalfWidth * 3.0f + 200.0f;
  const float span = std::max(x1 - x0, z1 - z0) + 2.0f * margin;
  const float cx = (x0 + x1) / 2.0f, cz = (z0 + z1) / 2.0f;
  const float scale = span / kSide;  // world units a pixel
  auto world = [&](int px, int py, float* x, float* z) {
    *x = cx + (static_cast<float>(px) + 0.5f - kSide / 2.0f) * scale;
    *z = cz - (static_cast<float>(py) + 0.5f - kSide / 2.0f) * scale;
  };
  float hLo = 1e30f, hHi = -1e30f;
  std::vector<float> heights(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      float wx = 0, wz = 0;
      world(x, y, &wx, &wz);
      const float h = tgHeightAt(c.terrain, wx, wz);
      heights[static_cast<size_t>(y * kSide + x)] = h;
      hLo = std::min(hLo, h), hHi = std::max(hHi, h);
    }
  std::vector<uint32_t> px(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      float wx = 0, wz = 0;
      world(x, y, &wx, &wz);
      const float t = hHi > hLo ? (heights[static_cast<size_t>(y * kSide + x)] - hLo) / (hHi - hLo) : 0.5f;
      // Low ground dark green, high ground pale brown.
      int r = static_cast<int>(30 + 110 * t), g = static_cast<int>(60 + 60 * t), b = static_cast<int>(30 + 40 * t);
      if (sdCourseDistance(c, wx, wz) < std::max(c.roadHalfWidth, scale * 0.8f)) r = g = b = 110;
      px[static_cast<size_t>(y * kSide + x)] = 0xFF000000u | static_cast<uint32_t>(r << 16 | g << 8 | b);
    }
  auto plot = [&](float wx, float wz, uint32_t colour) {
    const int x = static_cast<int>(std::floor((wx - cx) / scale + kSide / 2.0f));
    const int y = static_cast<int>(std::floor((cz - wz) / scale + kSide / 2.0f));
    if (x >= 0 && x < kSide && y >= 0 && y < kSide) px[static_cast<size_t>(y * kSide + x)] = colour;
  };
  const std::vector<SDLINEPOINT>& line = c.lines[0];
  for (size_t i = 0; i < line.size(); ++i) {
    const SDLINEPOINT& a = line[i];
    const SDLINEPOINT& b = line[(i + 1) % line.size()];
    for (int k = 0; k < 8; ++k) plot(a.x + (b.x - a.x) * k / 8.0f, a.z + (b.z - a.z) * k / 8.0f, 0xFFFFD040u);
  }
  if (!c.centre.empty())
    for (int dx = -1; dx <= 1; ++dx)
      for (int dz = -1; dz <= 1; ++dz)
        plot(c.centre[0].x + static_cast<float>(dx) * scale, c.centre[0].z + static_cast<float>(dz) * scale, 0xFFFFFFFFu);
  return px;
}

// The buttons' face: a raised plate, light along its top and left edges, dark along the others,
// a little lighter above its middle than below; the window scripts' corner colours tint it.
std::vector<uint32_t> buttonFace() {
  std::vector<uint32_t> px(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // Bright, so that the corner colours show nearly as given.
      int v = 250 - 30 * y / kSide;
      if (y < 4 || x < 2) v = 255;
      else if (y >= kSide - 5 || x >= kSide - 2) v = 140;
      px[static_cast<size_t>(y * kSide + x)] = 0xFF000000u | static_cast<uint32_t>(v << 16 | v << 8 | v);
    }
  return px;
}

// The menus' backdrop, a 24-bit bitmap (rows bottom up): a night sky over dark hills, a road
// winding up them to the horizon; dark all over, so that the menus' texts read over it.
std::vector<uint8_t> menuBackdrop(int w, int h) {
  std::vector<uint8_t> b = sdBmpBlank(w, h, 24);
  const float horizon = h * 0.55f;
  for (int row = 0; row < h; ++row) {
    const int y = h - 1 - row;  // from the top
    uint8_t* dst = sdBmpRow(b, row);
    for (int x = 0; x < w; ++x) {
      const float fx = static_cast<float>(x) / w;
      const float ridge = horizon - h * (0.06f * std::sin(fx * 9.0f) + 0.04f * std::sin(fx * 23.0f + 1.0f));
      int r, g, bl;
      if (y < ridge) {
        const float t = y / ridge;  // 0 at the top
        r = static_cast<int>(10 + 18 * t), g = static_cast<int>(14 + 20 * t), bl = static_cast<int>(34 + 26 * t);
      } else {
        // The road: from a point on the horizon, widening towards the viewer as it winds.
        const float depth = (y - horizon) / (h - horizon);  // 0 at the horizon, 1 at the bottom
        const float centre = 0.5f + 0.18f * std::sin(depth * 5.0f) * (1.0f - depth * 0.5f);
        const float half = 0.01f + 0.12f * depth;
        const bool road = depth > 0.0f && std::fabs(fx - centre) < half;
        const int shade = static_cast<int>(8 * std::sin(fx * 40.0f + y * 0.3f));
        if (road) r = 38 + shade / 2, g = 36 + shade / 2, bl = 40 + shade / 2;
        else r = 14 + shade, g = 26 + shade, bl = 20 + shade;
      }
      dst[x * 3 + 0] = static_cast<uint8_t>(std::clamp(bl, 0, 255));
      dst[x * 3 + 1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
      dst[x * 3 + 2] = static_cast<uint8_t>(std::clamp(r, 0, 255));
    }
  }
  return b;
}

// A car box's car: its hierarchy file and the race body it turns.
struct FrontCar {
  const char* hmf;
  const char* body;
};

std::string carHierarchy(const FrontCar& c) {
  // One component a node: the reader makes room for as many nodes as there are components.
  std::string s = std::string("[BeginComponents]\nComponentShape body_shape ") + c.body + "\n";
  const char* names[4] = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
  for (const char* w : names) s += std::string("ComponentShape ") + w + "_shape rcwheel.bmf\n";
  s += "[EndComponents]\n";
  s += "[BeginObject]\nIdentifier body\nComponentShape body_shape\nParent none\nTranslation 0 0 0\n[EndObject]\n";
  const int wheels[4][3] = {{-80, 38, 130}, {80, 38, 130}, {-80, 38, -130}, {80, 38, -130}};
  char line[256];
  for (int i = 0; i < 4; ++i) {
    snprintf(line, sizeof line,
             "[BeginObject]\nIdentifier %s\nParent body\nComponentShape %s_shape\nTranslation %d %d %d\n"
             "[EndObject]\n",
             names[i], names[i], wheels[i][0], wheels[i][1], wheels[i][2]);
    s += line;
  }
  return s;
}

int makeMenus(const std::string&, const std::string& outDir) {
  if (sdWriteTexture(outDir + "/gui/textures/cursor", arrow(), 1) != 0) return 1;
  if (guiTextureMaterial(outDir, "cursor", "cursor") != 0) return 1;
  if (sdWriteTexture(outDir + "/gui/textures/btnface", buttonFace(), 0) != 0) return 1;
  // The menu buttons' three states share the face; their corner colours tell them apart.
  for (const char* name : {"febtn", "febtndn", "febtnhi"})
    if (guiTextureMaterial(outDir, name, "btnface") != 0) return 1;
  const std::vector<uint8_t> back = menuBackdrop(320, 240);
  if (sdWriteFile(outDir + "/gui/menuback.bmp", back.data(), back.size()) != 0) return 1;
  for (const char* track : {"trk1", "trk5", "trk8", "trk9"}) {
    SDCOURSE course;
    const std::string why = sdMakeCourse(track, &course);
    if (!why.empty()) {
      fprintf(stderr, "menus: the map of %s: %s\n", track, why.c_str());
      return 1;
    }
    const std::string name = std::string("map_") + track;
    if (sdWriteTexture(outDir + "/gui/textures/" + name, courseMap(course), 0) != 0) return 1;
    if (guiTextureMaterial(outDir, name, name) != 0) return 1;
  }
  // Each box turns the car its button picks as the grid's first place wears it: the pick-up of the
  // CAR grid (orange) and the saloon of the BCAR grid (red), the bodies the race draws near.
  const FrontCar cars[] = {{"hmf/car1.hmf", "pubody1.bmf"}, {"hmf/bcar1.hmf", "rcbody1.bmf"}};
  for (const FrontCar& c : cars) {
    const std::string text = carHierarchy(c);
    if (sdWriteFile(outDir + "/" + c.hmf, text.data(), text.size()) != 0) return 1;
  }
  // The car boxes' light: a soft fill and a white sun from above the viewer's left.
  const char kLights[] =
      "[BEGINLIGHT]\nTYPE AMBIENT\nINTENSITY 70 70 80\n[ENDLIGHT]\n"
      "[BEGINLIGHT]\nTYPE DIRECTIONAL\nINTENSITY 255 250 240\nDIRECTION vec 0.5 -0.6 0.6\nLIGHTSWITCH ON\n[ENDLIGHT]\n";
  return sdWriteFile(outDir + "/gui/fecars.lit", kLights, sizeof kLights - 1);
}

SdRegister reg("menus", makeMenus);

}  // namespace
