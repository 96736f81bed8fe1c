// The ground of the sample tracks: the materials the terrain tiles name and their textures. The
// tiles load with their track folder as the current folder, so these live in
// "tracks\<track>\mats" and "tracks\<track>\textures", not beside the shared materials. The
// pictures are generated: soft patches of colour over fine grain, seamless so that every quad
// of a tile repeats them without a seam.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdtexture.h"

namespace {

struct Ground {
  const char* name;
  uint32_t dark, light;  // 0xRRGGBB at the two ends of the patches
  int grain;             // how far single pixels stray, per channel
  int cells;             // patches across the picture
};

const Ground kGrounds[] = {
    {"grass", 0x2E5A1E, 0x5E8A34, 18, 4},
    {"mud", 0x4A3220, 0x7A5A3A, 14, 8},
    {"road", 0x47474C, 0x66646A, 10, 16},
};

const char* const kTracks[] = {"trk2", "trk3", "trk1", "trk5", "trk8", "trk9"};

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  return h ^ (h >> 15);
}

// Value noise on a lattice of cells x cells that wraps, so the picture tiles: 0 .. 1.
float patches(int x, int y, int cells, uint32_t seed) {
  const float step = static_cast<float>(kSdTextureSide) / static_cast<float>(cells);
  const float fx = static_cast<float>(x) / step, fy = static_cast<float>(y) / step;
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  auto at = [&](int cx, int cy) {
    return static_cast<float>(hash(static_cast<uint32_t>(cx % cells), static_cast<uint32_t>(cy % cells), seed) & 0xFFFF) / 65535.0f;
  };
  const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
  const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return top + (bottom - top) * sy;
}

std::vector<uint32_t> picture(const Ground& g, uint32_t seed) {
  std::vector<uint32_t> px(static_cast<size_t>(kSdTextureSide) * kSdTextureSide);
  for (int y = 0; y < kSdTextureSide; ++y)
    for (int x = 0; x < kSdTextureSide; ++x) {
      const float t = patches(x, y, g.cells, seed);
      const int grain = static_cast<int>(hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed + 7) % static_cast<uint32_t>(2 * g.grain + 1)) - g.grain;
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift <= 16; shift += 8) {
        const float a = static_cast<float>((g.dark >> shift) & 0xFF), b = static_cast<float>((g.light >> shift) & 0xFF);
        int v = static_cast<int>(a + (b - a) * t + 0.5f) + grain;
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        out |= static_cast<uint32_t>(v) << shift;
      }
      px[static_cast<size_t>(y) * kSdTextureSide + static_cast<size_t>(x)] = out;
    }
  return px;
}

// A lit, fogged material with the texture on its one mipmapped stage; white diffuse and ambient
// so that the lights and the texture alone give the colour.
std::vector<uint8_t> material(const char* texture) {
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  d.type = 0;
  d.stageMask = 1;
  d.stageCount = 1;
  d.priority = 3;
  for (int i = 0; i < 4; ++i) d.info.diffuse[i] = d.info.ambient[i] = 1.0f;
  d.info.opacity = 1.0f;
  d.info.power = 10.0f;
  d.info.blendFactor = 128;
  MATFILESTAGE& s = d.stages[0];
  s.flags = QVMAT_STAGE_WRAP | QVMAT_STAGE_MIPMAP | QVMAT_STAGE_MIPLINEAR;
  const float transform[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) s.transform[i] = transform[i];
  snprintf(s.texName, sizeof s.texName, "%s", texture);
  return matfileWrite(&d);
}

int makeGround(const std::string&, const std::string& outDir) {
  uint32_t seed = 1;
  for (const Ground& g : kGrounds) {
    const std::vector<uint32_t> px = picture(g, seed++);
    const std::vector<uint8_t> mat = material(g.name);
    for (const char* track : kTracks) {
      const std::string folder = outDir + "/tracks/" + track;
      if (sdWriteTexture(folder + "/textures/" + g.name, px, 0) != 0) return 1;
      if (sdWriteFile(folder + "/mats/" + g.name, mat.data(), mat.size()) != 0) return 1;
    }
  }
  return 0;
}

SdRegister reg("ground", makeGround);

}  // namespace
