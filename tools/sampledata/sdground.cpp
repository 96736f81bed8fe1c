// The ground of the sample tracks: the materials the terrain tiles name, their textures, and how
// the tiles' quads map onto them. The tiles load with their track folder as the current folder,
// so these live in "tracks\<track>\mats" and "tracks\<track>\textures", not beside the shared
// materials. The pictures are generated and seamless.
//
// The course ("road" and "mud", told apart by the wheels but drawn alike) is one picture laid
// along the course and across it: its middle row is the middle of the road, its top and bottom
// rows lie 28 m out, and across that span the ruts and gravel of the road give way to churned
// verges that fade into grass over about five metres, the fade's edge wandering along the road.
// Grass and rock are mapped in world space, 25.6 m to a picture; a second stage modulates them
// with slow light and dark patches about 190 m across, so that no repeat of the picture shows
// at a distance. The course takes fine grain on its second stage instead.
#include "tools/sampledata/sdground.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdtexture.h"

namespace {

constexpr float kWorldPeriod = 2560.0f;  // units of ground to one grass or rock picture
constexpr float kLapPeriod = 2560.0f;    // units along the course to one course picture, about
constexpr float kReach = 2800.0f;        // units from the course's middle to its picture's edge
constexpr float kVergeOut = 2300.0f;     // grass quads nearer than this take the course's picture
constexpr int kCourseSide = 256, kGrassSide = 256, kRockSide = 128;
constexpr float kPatchScale = 0.137f;  // the patches' picture spans 1 / this many grass pictures
constexpr float kGrainU = 8.0f;        // grain pictures to one course picture along...
constexpr float kGrainV = 12.5f;       // ... and across: about 3.2 m each way

const char* const kTracks[] = {"trk2", "trk3", "trk1", "trk5", "trk8", "trk9"};

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  return h ^ (h >> 15);
}

float unit(uint32_t h) { return static_cast<float>(h & 0xFFFF) / 65535.0f; }

float ease(float t) { return t * t * (3.0f - 2.0f * t); }

float smoothstep(float a, float b, float x) { return ease(std::clamp((x - a) / (b - a), 0.0f, 1.0f)); }

// Value noise on a lattice of `cells` a side laid over a picture `side` texels a side, wrapping,
// so that the picture tiles: 0 .. 1.
float patches(float x, float y, int side, int cells, uint32_t seed) {
  const float step = static_cast<float>(side) / static_cast<float>(cells);
  const float fx = x / step, fy = y / step;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const float tx = ease(fx - static_cast<float>(x0)), ty = ease(fy - static_cast<float>(y0));
  auto at = [&](int cx, int cy) {
    const int wx = ((cx % cells) + cells) % cells, wy = ((cy % cells) + cells) % cells;
    return unit(hash(static_cast<uint32_t>(wx), static_cast<uint32_t>(wy), seed));
  };
  const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
  const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
  return top + (bottom - top) * ty;
}

struct Rgb {
  float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

uint32_t pack(Rgb c) {
  auto q = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return 0xFF000000u | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

// Grass at texel (x, y) of a picture 256 texels a side: meadow patches, darker clumps, dry
// yellowing spots and single blades standing out light or dark.
Rgb grassAt(float x, float y) {
  const float big = patches(x, y, 256, 4, 3), mid = patches(x, y, 256, 16, 4), fine = patches(x, y, 256, 64, 5);
  Rgb c = mix(Rgb{0.17f, 0.33f, 0.11f}, Rgb{0.35f, 0.52f, 0.19f}, 0.55f * big + 0.45f * mid);
  c = mix(c, Rgb{0.50f, 0.52f, 0.24f}, 0.5f * smoothstep(0.62f, 0.85f, patches(x, y, 256, 8, 6)));
  const float blade = unit(hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 7)) - 0.5f;
  const float k = 0.82f + 0.25f * fine + 0.3f * blade;
  return {c.r * k, c.g * k, c.b * k};
}

std::vector<uint32_t> grassPicture() {
  std::vector<uint32_t> px(static_cast<size_t>(kGrassSide) * kGrassSide);
  for (int y = 0; y < kGrassSide; ++y)
    for (int x = 0; x < kGrassSide; ++x)
      px[static_cast<size_t>(y) * kGrassSide + static_cast<size_t>(x)] = pack(grassAt(static_cast<float>(x), static_cast<float>(y)));
  return px;
}

// The course, texel (x, y): x along the course, 10 cm a texel; y across, the middle of the road
// between rows 127 and 128 and 22 cm a row out to either edge, the two halves mirrored.
std::vector<uint32_t> coursePicture() {
  std::vector<uint32_t> px(static_cast<size_t>(kCourseSide) * kCourseSide);
  const float half = static_cast<float>(kCourseSide) / 2.0f;
  for (int y = 0; y < kCourseSide; ++y) {
    const float out = std::fabs(static_cast<float>(y) + 0.5f - half) / half;  // 0 .. 1
    const float d = out * kReach;                                              // units from the middle
    const bool left = y < kCourseSide / 2;
    for (int x = 0; x < kCourseSide; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      const uint32_t h = hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 21);
      // Packed dirt and gravel, lighter where the tyres have polished it.
      Rgb c = mix(Rgb{0.36f, 0.31f, 0.25f}, Rgb{0.50f, 0.44f, 0.35f}, patches(fx, fy, 256, 16, 22));
      // Two wheel ruts each side of the middle, dark and damp, wandering a little.
      const float wander = 60.0f * (patches(fx, left ? 0.0f : 128.0f, 256, 8, 23) - 0.5f);
      for (const float rut : {260.0f, 560.0f}) {
        const float t = (d - rut - wander) / 85.0f;
        c = mix(c, Rgb{0.24f, 0.20f, 0.16f}, 0.75f * std::exp(-t * t));
      }
      // Loose stones, thickest at the road's edges where the wheels throw them.
      const float stones = 0.06f + 0.22f * smoothstep(650.0f, 950.0f, d) * (1.0f - smoothstep(1100.0f, 1350.0f, d));
      if (unit(h) < stones) c = mix(c, Rgb{0.66f, 0.62f, 0.55f}, 0.4f + 0.4f * unit(h >> 16));
      // The verge: churned mud, then grass coming in over about five metres; where the fade
      // lies wanders along the course, and tufts reach in ahead of it.
      const float edge = 1150.0f + 220.0f * (patches(fx, left ? 64.0f : 192.0f, 256, 6, 24) - 0.5f);
      c = mix(c, Rgb{0.33f, 0.24f, 0.16f}, 0.6f * smoothstep(850.0f, 1100.0f, d));
      float grass = smoothstep(edge - 250.0f, edge + 250.0f, d);
      grass = std::max(grass, smoothstep(0.72f, 0.9f, patches(fx, fy, 256, 32, 25)) * smoothstep(edge - 500.0f, edge, d));
      const Rgb g = grassAt(fx, fy);
      c = mix(c, g, grass);
      const float grain = 0.9f + 0.2f * unit(h >> 8);
      px[static_cast<size_t>(y) * kCourseSide + static_cast<size_t>(x)] = pack(Rgb{c.r * grain, c.g * grain, c.b * grain});
    }
  }
  return px;
}

// Rock: grey-brown layers, cracked, with lichen.
std::vector<uint32_t> rockPicture() {
  std::vector<uint32_t> px(static_cast<size_t>(kRockSide) * kRockSide);
  for (int y = 0; y < kRockSide; ++y)
    for (int x = 0; x < kRockSide; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      const float layer = 0.5f + 0.5f * std::sin((fy + 12.0f * patches(fx, fy, kRockSide, 4, 31)) * 6.2831853f / 16.0f);
      Rgb c = mix(Rgb{0.33f, 0.31f, 0.29f}, Rgb{0.55f, 0.52f, 0.47f}, 0.5f * layer + 0.5f * patches(fx, fy, kRockSide, 16, 32));
      if (patches(fx, fy, kRockSide, 32, 33) > 0.78f) c = mix(c, Rgb{0.15f, 0.14f, 0.13f}, 0.7f);  // cracks
      c = mix(c, Rgb{0.40f, 0.45f, 0.26f}, 0.5f * smoothstep(0.7f, 0.9f, patches(fx, fy, kRockSide, 8, 34)));
      const float grain = 0.88f + 0.24f * unit(hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 35));
      px[static_cast<size_t>(y) * kRockSide + static_cast<size_t>(x)] = pack(Rgb{c.r * grain, c.g * grain, c.b * grain});
    }
  return px;
}

// A picture that modulates twice over: grey around the middle (128), so that it darkens and
// lightens the first stage without changing its colour on the whole. `spread` is how far from
// grey it strays; `tint` warms the light parts and cools the dark ones.
std::vector<uint32_t> modulatePicture(int cells, float spread, float tint, float speckle, uint32_t seed) {
  std::vector<uint32_t> px(static_cast<size_t>(kSdTextureSide) * kSdTextureSide);
  for (int y = 0; y < kSdTextureSide; ++y)
    for (int x = 0; x < kSdTextureSide; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      float n = 0.65f * patches(fx, fy, kSdTextureSide, cells, seed) + 0.35f * patches(fx, fy, kSdTextureSide, cells * 2, seed + 1);
      n += speckle * (unit(hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed + 2)) - 0.5f);
      const float v = 0.5f + spread * (n - 0.5f) * 2.0f;
      const float w = tint * (n - 0.5f);
      px[static_cast<size_t>(y) * kSdTextureSide + static_cast<size_t>(x)] = pack(Rgb{v + w, v + 0.5f * w, v - w});
    }
  return px;
}

// A lit, fogged material: its picture on a mipmapped first stage, and a second stage that
// modulates it twice over with `over` at the given scale.
std::vector<uint8_t> material(const char* texture, const char* over, float uScale, float vScale) {
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  d.type = 0;
  d.stageMask = 3;
  d.stageCount = 2;
  d.priority = 3;
  for (int i = 0; i < 4; ++i) d.info.diffuse[i] = d.info.ambient[i] = 1.0f;
  d.info.opacity = 1.0f;
  d.info.power = 10.0f;
  d.info.blendFactor = 128;
  const uint32_t mipmapped = QVMAT_STAGE_WRAP | QVMAT_STAGE_MIPMAP | QVMAT_STAGE_MIPLINEAR;
  MATFILESTAGE& s = d.stages[0];
  s.flags = mipmapped;
  const float transform[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) s.transform[i] = transform[i];
  snprintf(s.texName, sizeof s.texName, "%s", texture);
  MATFILESTAGE& t = d.stages[1];
  t.flags = mipmapped | QVMAT_STAGE_MODULATE2X;
  const float scaled[4] = {0, 0, uScale, vScale};
  for (int i = 0; i < 4; ++i) t.transform[i] = scaled[i];
  snprintf(t.texName, sizeof t.texName, "%s", over);
  return matfileWrite(&d);
}

struct Written {
  const char* name;
  std::vector<uint32_t> px;
  int side;
};

int makeGround(const std::string&, const std::string& outDir) {
  const Written textures[] = {
      {"course", coursePicture(), kCourseSide},
      {"grass", grassPicture(), kGrassSide},
      {"rock", rockPicture(), kRockSide},
      {"patches", modulatePicture(4, 0.22f, 0.08f, 0.0f, 41), kSdTextureSide},
      {"grain", modulatePicture(16, 0.12f, 0.0f, 0.25f, 51), kSdTextureSide},
  };
  // Road, mud and the verge's grass look the same (the course's picture runs across them); the
  // wheels tell them apart by their material.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } materials[] = {
      {"road", material("course", "grain", kGrainU, kGrainV)},
      {"mud", material("course", "grain", kGrainU, kGrainV)},
      {"grass", material("grass", "patches", kPatchScale, kPatchScale)},
      {"rock", material("rock", "patches", kPatchScale, kPatchScale)},
      {"verge", material("course", "grain", kGrainU, kGrainV)},
  };
  for (const char* track : kTracks) {
    const std::string folder = outDir + "/tracks/" + track;
    for (const Written& t : textures)
      if (sdWriteTexture(folder + "/textures/" + t.name, t.px, 0, t.side) != 0) return 1;
    for (const auto& m : materials)
      if (sdWriteFile(folder + "/mats/" + m.name, m.bytes.data(), m.bytes.size()) != 0) return 1;
  }
  return 0;
}

SdRegister reg("ground", makeGround);

}  // namespace

uint8_t sdGroundMaterial(const TGDESC& d, int col, int row, float distFromCourse, float roadHalf, float verge) {
  if (distFromCourse < roadHalf) return SDGROUND_ROAD;
  if (distFromCourse < verge) return SDGROUND_MUD;
  // A quad's corners lie at most half its diagonal farther out than its middle: still on the
  // course's picture, short of its edge.
  if (distFromCourse < kVergeOut) return SDGROUND_VERGE;
  // Rock far enough from the course that no car on it meets it.
  if (distFromCourse < 3500.0f) return SDGROUND_GRASS;
  const size_t side = static_cast<size_t>(d.tilesX * d.quads + 1);
  auto h = [&](int c, int r) { return d.heights[static_cast<size_t>(r) * side + static_cast<size_t>(c)]; };
  const float cell = static_cast<float>(d.tileSize) / static_cast<float>(d.quads);
  const float rise = std::max({std::fabs(h(col + 1, row) - h(col, row)), std::fabs(h(col, row + 1) - h(col, row)),
                               std::fabs(h(col + 1, row + 1) - h(col + 1, row)), std::fabs(h(col + 1, row + 1) - h(col, row + 1))});
  return rise > 0.8f * cell ? SDGROUND_ROCK : SDGROUND_GRASS;  // steeper than about 39 degrees
}

std::vector<uint32_t> sdGroundShade(const TGDESC& d, const int ambient[3], const int sun[3], const float lightDir[3]) {
  const int side = d.tilesX * d.quads + 1, rows = d.tilesZ * d.quads + 1;
  const float cell = static_cast<float>(d.tileSize) / static_cast<float>(d.quads);
  const float dl = std::sqrt(lightDir[0] * lightDir[0] + lightDir[1] * lightDir[1] + lightDir[2] * lightDir[2]);
  const float to[3] = {-lightDir[0] / dl, -lightDir[1] / dl, -lightDir[2] / dl};  // towards the sun
  const float flat = std::max(to[1], 0.05f);
  auto h = [&](int c, int r) {
    c = std::clamp(c, 0, side - 1), r = std::clamp(r, 0, rows - 1);
    return d.heights[static_cast<size_t>(r) * static_cast<size_t>(side) + static_cast<size_t>(c)];
  };
  std::vector<uint32_t> out(d.heights.size());
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < side; ++c) {
      const float nx = -(h(c + 1, r) - h(c - 1, r)) / (2.0f * cell), nz = -(h(c, r + 1) - h(c, r - 1)) / (2.0f * cell);
      const float nl = std::sqrt(nx * nx + 1.0f + nz * nz);
      // The sun on this slope against the sun on flat ground, capped where a slope faces a low sun.
      const float lit = std::clamp((nx * to[0] + to[1] + nz * to[2]) / nl / flat, 0.0f, 1.6f);
      Rgb col{};
      float* ch[3] = {&col.r, &col.g, &col.b};
      for (int k = 0; k < 3; ++k)
        *ch[k] = 1.15f * static_cast<float>(ambient[k]) / 255.0f + 0.52f * static_cast<float>(sun[k]) / 255.0f * lit;
      out[static_cast<size_t>(r) * static_cast<size_t>(side) + static_cast<size_t>(c)] = pack(col);
    }
  return out;
}

std::function<void(size_t, int, int, int, float*)> sdGroundMapping(SDGROUNDPOINTS points) {
  auto p = std::make_shared<const SDGROUNDPOINTS>(std::move(points));
  const float repeats = std::max(1.0f, std::round(p->lap / kLapPeriod));
  return [p, repeats](size_t material, int gx, int gz, int step, float* uv) {
    const int corner[4][2] = {{gx, gz}, {gx + step, gz}, {gx, gz + step}, {gx + step, gz + step}};
    if (material != SDGROUND_ROAD && material != SDGROUND_MUD && material != SDGROUND_VERGE) {
      for (int k = 0; k < 4; ++k) {
        uv[2 * k] = (p->west + p->cell * static_cast<float>(corner[k][0])) / kWorldPeriod;
        uv[2 * k + 1] = (p->south + p->cell * static_cast<float>(corner[k][1])) / kWorldPeriod;
      }
      return;
    }
    // Along the course a whole number of pictures to the lap, so that the picture meets itself
    // where the lap begins again; across it from the middle (v 0.5) out to the edge (v 1), kept
    // half a texel inside it.
    const float vEdge = 1.0f - 0.75f / static_cast<float>(kCourseSide);
    for (int k = 0; k < 4; ++k) {
      const size_t at = static_cast<size_t>(corner[k][1]) * static_cast<size_t>(p->side) + static_cast<size_t>(corner[k][0]);
      uv[2 * k] = p->along[at] / p->lap * repeats;
      uv[2 * k + 1] = 0.5f + (vEdge - 0.5f) * std::min(p->dist[at] / kReach, 1.0f);
    }
    // A quad across the lap's start takes its corners from the same lap; a quad whose corners
    // are nearest to different stretches of the course (inside a tight bend, or between two
    // stretches) keeps one point along it, since the picture is nearly the same along the course.
    float low = uv[0], high = uv[0];
    for (int k = 1; k < 4; ++k) {
      while (uv[2 * k] - uv[0] > repeats / 2.0f) uv[2 * k] -= repeats;
      while (uv[2 * k] - uv[0] < -repeats / 2.0f) uv[2 * k] += repeats;
      low = std::min(low, uv[2 * k]);
      high = std::max(high, uv[2 * k]);
    }
    if (high - low > 0.5f * static_cast<float>(step) + 0.2f)
      for (int k = 1; k < 4; ++k) uv[2 * k] = uv[0];
  };
}
