// Sample files of the cloth, morph, animated-shape and trail effects: their materials below
// "fxdata\mats\" (the smoke trail's with pictures of their own below "fxdata\textures\"), the two
// wave shapes a morph blends between ("fxdata\bmf\wave0.fvf" and "wave1.fvf", the same vertices
// flat and rippled) and the flame quad of the flame animation.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvmodels/fvffile.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdfiles.h"
#include "tools/sampledata/sdtexture.h"

namespace {

struct PlainMaterial {
  const char* name;
  uint32_t type;
  float colour[3];
  float opacity;
};

int writeMaterial(const std::string& outDir, const PlainMaterial& m) {
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  d.type = m.type;
  d.priority = 5;
  for (int i = 0; i < 3; ++i) d.info.diffuse[i] = d.info.ambient[i] = m.colour[i];
  d.info.diffuse[3] = 1.0f;
  d.info.opacity = m.opacity;
  d.info.power = 10.0f;
  d.info.blendFactor = 128;
  const std::vector<uint8_t> bytes = matfileWrite(&d);
  return sdWriteFile(outDir + "/fxdata/mats/" + m.name, bytes.data(), bytes.size());
}

// A strip of 2 x 9 vertices in the x-y plane (position, normal, one texture pair); rippled, each
// column is pushed along z by a sine of its x.
FVFMODEL wave(float ripple) {
  constexpr int kColumns = 9;
  FVFMODEL m{};
  FVFSECTION s{};
  s.fvf = 0x112;
  s.vertexSize = 32;
  s.vertexCount = 2 * kColumns;
  for (int c = 0; c < kColumns; ++c) {
    const float x = static_cast<float>(c) * 25.0f - 100.0f;
    const float z = ripple * std::sin(static_cast<float>(c) * 0.8f);
    for (int r = 0; r < 2; ++r) {
      const float v[8] = {
          x, static_cast<float>(r) * 60.0f, z, 0, 0, -1, static_cast<float>(c) / (kColumns - 1), static_cast<float>(r)};
      s.vertices.insert(s.vertices.end(), reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(v + 8));
    }
  }
  FVFENTRY e{};
  e.vertexCount = s.vertexCount;
  for (int c = 0; c + 1 < kColumns; ++c) {
    const auto a = static_cast<uint16_t>(2 * c);
    const uint16_t quad[6] = {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 3),
                              a, static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 2)};
    e.indices.insert(e.indices.end(), quad, quad + 6);
  }
  e.indexCount = static_cast<uint16_t>(e.indices.size());
  e.sphere[1] = 30.0f;
  e.sphere[3] = 110.0f * 110.0f;
  s.entries.push_back(e);
  m.sections.push_back(std::move(s));
  m.box_min[0] = -100;
  m.box_max[0] = 100;
  m.box_max[1] = 60;
  m.box_min[2] = -ripple;
  m.box_max[2] = ripple;
  m.sphere[1] = 30.0f;
  m.sphere[3] = 110.0f * 110.0f;
  m.materialNames = {"flag"};
  return m;
}

int writeWave(const std::string& outDir, const char* file, float ripple) {
  const FVFMODEL m = wave(ripple);
  const std::vector<uint8_t> bytes = fvfWrite(&m);
  return sdWriteFile(outDir + "/fxdata/bmf/" + file, bytes.data(), bytes.size());
}

int writeFlame(const std::string& outDir) {
  BMF m = bmfBuildStart("flame");
  const float a[3] = {-20, 0, 0}, b[3] = {-20, 60, 0}, c[3] = {20, 60, 0}, d[3] = {20, 0, 0};
  const float uvA[6] = {0, 1, 0, 0, 1, 0}, uvB[6] = {0, 1, 1, 0, 1, 1};
  bmfBuildTri(&m, a, b, c, uvA);
  bmfBuildTri(&m, a, c, d, uvB);
  bmfBuildFinish(&m);
  const std::vector<uint8_t> bytes = bmfWrite(&m);
  return sdWriteFile(outDir + "/fxdata/bmf/flame.bmf", bytes.data(), bytes.size());
}

// The exhaust's smoke and the dust it carries, in its pictures: a light grey-brown, lumpy, its
// alpha the smoke's density. The trail's vertices are white, their alpha fading the smoke over its
// life: its colour is its picture's, unlit, blended by the picture's alpha times the vertices'.
constexpr float kTwoPi = 6.2831853f;
constexpr uint32_t kSmokeStage = QVMAT_STAGE_WRAP | QVMAT_STAGE_MIPMAP | QVMAT_STAGE_MIPLINEAR;

// A pixel of smoke of the given density (0..1) and lumpiness (0..1: thin to thick).
uint32_t smokePixel(float density, float lump) {
  const float shade = 0.85f + 0.15f * lump;
  const auto r = static_cast<uint32_t>(168.0f * shade), g = static_cast<uint32_t>(156.0f * shade),
             b = static_cast<uint32_t>(138.0f * shade);
  const float a = std::fmin(1.0f, std::fmax(0.0f, density));
  return static_cast<uint32_t>(std::lround(a * 255.0f)) << 24 | r << 16 | g << 8 | b;
}

// Lumps of smoke at (x, y) of a picture of the given side: waves whose counts across the picture
// are whole, so that its left and right columns meet as its copies are laid end to end.
float lumps(int x, int y, int side) {
  const float u = static_cast<float>(x) / static_cast<float>(side),
              v = static_cast<float>(y) / static_cast<float>(side);
  const float w = 0.5f + 0.25f * std::sin(kTwoPi * (2.0f * u + 0.7f * v)) +
                  0.15f * std::sin(kTwoPi * (5.0f * u - 1.3f * v) + 1.1f) + 0.1f * std::sin(kTwoPi * (3.0f * v) + 2.0f);
  return std::fmin(1.0f, std::fmax(0.0f, w));
}

// The trail's ribbon, top row first: x along the trail (one segment's length per picture), y across
// it, densest along its middle and clear at both sides.
std::vector<uint32_t> smokeRibbonPicture() {
  const int side = kSdTextureSide;
  std::vector<uint32_t> px(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float across = (static_cast<float>(y) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f;  // -1 .. 1
      const float body = (1.0f - across * across) * (1.0f - across * across);
      const float l = lumps(x, y, side);
      px[static_cast<size_t>(y * side + x)] = smokePixel(body * (0.55f + 0.45f * l), l);
    }
  return px;
}

// A puff the trail leaves behind: round, densest in its middle, clear before its square's rim.
std::vector<uint32_t> smokePuffPicture() {
  const int side = kSdTextureSide;
  std::vector<uint32_t> px(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f;
      const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f;
      const float r2 = std::fmin(1.0f, (dx * dx + dy * dy) / 0.9f);
      const float l = lumps(x, y, side);
      px[static_cast<size_t>(y * side + x)] = smokePixel((1.0f - r2) * (1.0f - r2) * (0.6f + 0.4f * l), l);
    }
  return px;
}

// A fallen leaf, top row first: an oval pointed at both ends, lying corner to corner, yellowing
// green with a darker vein along it; clear around it (alpha tested, its clear pixels keeping the
// leaf's colour so that its filtered edge does not darken).
std::vector<uint32_t> leafPicture() {
  const int side = kSdTextureSide;
  std::vector<uint32_t> px(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f;
      const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f;
      const float along = (dx + dy) * 0.7071f, across = (dx - dy) * 0.7071f;  // -1.41 .. 1.41
      const float t = along / 1.2f;                                           // tip to tip: -1 .. 1
      const float halfWidth = 0.42f * (1.0f - t * t);
      const bool inside = std::fabs(t) < 1.0f && std::fabs(across) < halfWidth;
      const bool vein = std::fabs(across) < 0.03f && std::fabs(t) < 0.95f;
      const float turn = 0.5f + 0.5f * std::sin(3.0f * along + 1.3f * across);  // green to yellow across it
      const float shade = vein ? 0.7f : 1.0f;
      const auto r = static_cast<uint32_t>((90.0f + 90.0f * turn) * shade), g = static_cast<uint32_t>((120.0f + 40.0f * turn) * shade),
                 b = static_cast<uint32_t>(30.0f * shade);
      px[static_cast<size_t>(y * side + x)] = (inside ? 0xFF000000u : 0u) | r << 16 | g << 8 | b;
    }
  return px;
}

int makeEffectMedia(const std::string&, const std::string& outDir) {
  const PlainMaterial mats[] = {
      {"flag", 0, {0.8f, 0.1f, 0.1f}, 1.0f},
      {"flame", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_ADDITIVE | QVMAT_TYPE_SEMITRANS, {1.0f, 0.6f, 0.2f}, 1.0f},
  };
  for (const PlainMaterial& m : mats) {
    if (writeMaterial(outDir, m) != 0) return 1;
  }
  constexpr uint32_t kSmoke = QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_SEMITRANS | QVMAT_TYPE_TEXALPHA | QVMAT_TYPE_NOZWRITE;
  // The dust a wheel throws up is drawn with the smoke's puff; the leaves are alpha tested on
  // their picture's alpha (the stage passes the texture's alpha only to a material that blends by
  // it; without, the clear ground of the picture would draw as a square).
  const SDMATERIAL smoke[] = {
      {"fxdata/mats/smoke", kSmoke, 5, {1, 1, 1}, 1.0f, kSmokeStage, "smoke"},
      {"fxdata/mats/smoketrail", kSmoke, 5, {1, 1, 1}, 1.0f, kSmokeStage, "smoketrail"},
      {"fxdata/mats/puff", kSmoke, 5, {1, 1, 1}, 1.0f, kSmokeStage, "smoke"},
      {"fxdata/mats/leaf", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_TEXALPHA, 5, {1, 1, 1}, 1.0f, QVMAT_STAGE_MIPMAP | QVMAT_STAGE_MIPLINEAR, "leaf"},
  };
  for (const SDMATERIAL& m : smoke) {
    if (sdWriteMaterial(outDir, m) != 0) return 1;
  }
  if (sdWriteTexture(outDir + "/fxdata/textures/smoke_ab", smokePuffPicture(), 1) != 0 ||
      sdWriteTexture(outDir + "/fxdata/textures/smoketrail_ab", smokeRibbonPicture(), 1) != 0 ||
      sdWriteTexture(outDir + "/fxdata/textures/leaf_at", leafPicture(), 3) != 0)
    return 1;
  if (writeWave(outDir, "wave0.fvf", 0.0f) != 0 || writeWave(outDir, "wave1.fvf", 15.0f) != 0) return 1;
  return writeFlame(outDir);
}

SdRegister reg("fxmedia", makeEffectMedia);

}  // namespace
