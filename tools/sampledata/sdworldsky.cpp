// The sample tracks' sky: the sun's disc "bmf\sunball.bmf", the glow "bigsun1" with its soft
// picture, the lens-flare materials, and the horizon "bmf\horizon.bmf": a ring of rolling hills,
// lit by the track's lights and textured, under a dome of sky whose material scrolls the
// "clouds" picture across it. The dusk track has a sky of its own: "bmf\duskhzn.bmf" with
// hazier, warmer hills under an evening sky, and the low orange sun "bmf\duskball.bmf".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdfiles.h"
#include "tools/sampledata/sdtexture.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr uint32_t kAddGlow = QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG | QVMAT_TYPE_ADDITIVE | QVMAT_TYPE_SEMITRANS;

// The glow's picture is clamped, so that its rim stays dark however far the quad reaches; the
// hills repeat theirs around the ring, filtered between its texels and its smaller levels (bilinear
// filtering is the mipmapped stage's own: asked for beside it, the stage has no valid filters and
// the far hills show their texels as blocks). The hills refuse fog: they stand far beyond the
// fog's end, where fog would flatten them to its colour, and their picture carries the haze instead.
const SDMATERIAL kMaterials[] = {
    {"mats/bigsun1", kAddGlow, 9, {1.0f, 0.95f, 0.85f}, 1.0f, QVMAT_STAGE_BILINEAR, "bigsun1"},
    {"mats/flare1", kAddGlow, 9, {1.0f, 0.9f, 0.7f}, 1.0f, 0, nullptr},
    {"mats/flare2", kAddGlow, 9, {0.6f, 0.8f, 1.0f}, 1.0f, 0, nullptr},
    {"mats/sunball", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, 8, {1.0f, 0.97f, 0.85f}, 1.0f, 0, nullptr},
    {"mats/horizon", QVMAT_TYPE_NOFOG, 7, {1.0f, 1.0f, 1.0f}, 1.0f,
     QVMAT_STAGE_WRAP | QVMAT_STAGE_MIPMAP | QVMAT_STAGE_MIPLINEAR, "hills"},
    {"mats/duskball", QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG, 8, {1.0f, 0.62f, 0.30f}, 1.0f, 0, nullptr},
    {"mats/duskhill", QVMAT_TYPE_NOFOG, 7, {1.0f, 1.0f, 1.0f}, 1.0f,
     QVMAT_STAGE_WRAP | QVMAT_STAGE_MIPMAP | QVMAT_STAGE_MIPLINEAR, "duskhills"},
};

uint32_t rgb(float r, float g, float b) {
  auto c = [](float v) { return static_cast<uint32_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
  return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

// A small repeatable noise in [0, 1) over the texel grid, wrapping at the picture's side.
float noise(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x & (kSdTextureSide - 1)) * 73856093u ^
               static_cast<uint32_t>(y & (kSdTextureSide - 1)) * 19349663u ^ seed * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xFFFF) / 65536.0f;
}

// The noise between its grid points, eased so that patches have no corners; wraps every 8 points
// across (the picture's repeat) and runs on downwards.
float smoothNoise(float x, float y, uint32_t seed) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  auto ease = [](float t) { return t * t * (3.0f - 2.0f * t); };
  const float fx = ease(x - static_cast<float>(x0)), fy = ease(y - static_cast<float>(y0));
  auto at = [&](int i, int j) { return noise((x0 + i) % 8, y0 + j, seed); };
  const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * fx, bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * fx;
  return top + (bottom - top) * fy;
}

// The glow drawn additively: warm white at the middle, falling smoothly to black at the rim of
// the inscribed circle (and black beyond it), with six faint rays so that its two turned copies
// show. Its middle is kept modest: the sun's own disc must still stand out against it.
std::vector<uint32_t> glowPicture() {
  std::vector<uint32_t> px(static_cast<size_t>(kSdTextureSide) * kSdTextureSide);
  const float half = static_cast<float>(kSdTextureSide) * 0.5f;
  for (int y = 0; y < kSdTextureSide; ++y)
    for (int x = 0; x < kSdTextureSide; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f - half) / half, dy = (static_cast<float>(y) + 0.5f - half) / half;
      const float r = std::sqrt(dx * dx + dy * dy);
      float p = 0.0f;
      if (r < 1.0f) {
        const float rays = 0.8f + 0.2f * std::cos(6.0f * std::atan2(dy, dx));
        p = 0.22f * (1.0f - r) * (1.0f - r) * rays;
      }
      px[static_cast<size_t>(y * kSdTextureSide + x)] = rgb(p, p * 0.94f, p * 0.82f);
    }
  return px;
}

// Noise over a lattice of `period` points a side laid over the whole picture, eased between the
// points and wrapping on both axes, so that the picture tiles without a seam.
float tiledNoise(int x, int y, int period, uint32_t seed) {
  const float step = static_cast<float>(kSdTextureSide) / static_cast<float>(period);
  const float fx = static_cast<float>(x) / step, fy = static_cast<float>(y) / step;
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  auto ease = [](float t) { return t * t * (3.0f - 2.0f * t); };
  const float tx = ease(fx - static_cast<float>(x0)), ty = ease(fy - static_cast<float>(y0));
  auto at = [&](int i, int j) { return noise((x0 + i) % period, (y0 + j) % period, seed); };
  const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * tx, bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * tx;
  return top + (bottom - top) * ty;
}

// The sky's clouds, top row first: the picture runs from the top of the dome (row 0) down to the
// hills (the last row), and repeats six times round. Soft white heaps and wisps over a clear blue
// overhead thin out towards the horizon, where the sky pales to a clear haze: the cloud layer
// fades out above the hills instead of ending in an edge. No mark or seam across the picture's
// sides, since every copy round the dome meets the next.
// The sky's colours: the clear sky overhead and at the horizon, and the clouds' lit tops and
// shaded undersides.
struct SkyColours {
  float top[3], low[3], lit[3], under[3];
};

const SkyColours kDaySky = {{0.52f, 0.66f, 0.88f}, {0.70f, 0.80f, 0.93f}, {0.96f, 0.97f, 0.99f}, {0.88f, 0.89f, 0.91f}};
// Dusk: a deep blue overhead going to amber at the hills, the clouds rose-lit from below.
const SkyColours kDuskSky = {{0.22f, 0.24f, 0.44f}, {0.96f, 0.58f, 0.32f}, {0.62f, 0.46f, 0.52f}, {0.98f, 0.60f, 0.42f}};

std::vector<uint32_t> cloudPicture(const SkyColours& sky) {
  std::vector<uint32_t> px(static_cast<size_t>(kSdTextureSide) * kSdTextureSide);
  for (int y = 0; y < kSdTextureSide; ++y) {
    const float down = static_cast<float>(y) / static_cast<float>(kSdTextureSide - 1);  // 0 overhead, 1 at the hills
    float fade = std::fmin(std::fmax((down - 0.45f) / 0.45f, 0.0f), 1.0f);
    fade = fade * fade * (3.0f - 2.0f * fade);
    for (int x = 0; x < kSdTextureSide; ++x) {
      // The clouds' noise repeats three times down the dome, as round it, so they keep their shape.
      const int ny = (y * 3) % kSdTextureSide;
      const float n = 0.5f * tiledNoise(x, ny, 4, 11) + 0.3f * tiledNoise(x, ny, 8, 12) + 0.2f * tiledNoise(x, ny, 16, 13);
      float c = std::fmin(std::fmax((n - 0.48f) / 0.26f, 0.0f), 1.0f);
      c = c * c * (3.0f - 2.0f * c) * (1.0f - fade);
      // Cloud bodies take their undersides' colour where they are thickest and low down; the
      // clear sky turns to its horizon colour towards the hills.
      const float under = std::fmin(1.0f, c * c * (0.4f + 0.6f * down));
      float out[3];
      for (int k = 0; k < 3; ++k) {
        const float clear = sky.top[k] + (sky.low[k] - sky.top[k]) * down * down;
        const float cloud = sky.lit[k] + (sky.under[k] - sky.lit[k]) * under;
        out[k] = clear + (cloud - clear) * c;
      }
      px[static_cast<size_t>(y * kSdTextureSide + x)] = rgb(out[0], out[1], out[2]);
    }
  }
  return px;
}

// Distant hillsides, top row first: grass and darker stands of trees, hazed towards the sky's
// colour low on the horizon as the eye drops to their feet, with a lighter ridge along the top.
// The horizon is drawn unlit, so `light` (1 a channel at full daylight) is the light on it.
std::vector<uint32_t> hillPicture(const float haze[3], const float light[3]) {
  std::vector<uint32_t> px(static_cast<size_t>(kSdTextureSide) * kSdTextureSide);
  for (int y = 0; y < kSdTextureSide; ++y)
    for (int x = 0; x < kSdTextureSide; ++x) {
      // Woods come in clumps: coarse noise, smoothly between the points of an 8 x 6 texel grid.
      const float patch = smoothNoise(static_cast<float>(x) / 8.0f, static_cast<float>(y) / 6.0f, 2);
      const float fine = noise(x, y, 1);
      float r = 0.30f, g = 0.45f, b = 0.24f;  // grass
      const float wood = std::fmin(std::fmax((patch - 0.5f) * 6.0f, 0.0f), 1.0f);
      r += (0.17f - r) * wood, g += (0.29f - g) * wood, b += (0.15f - b) * wood;
      const float grain = 0.85f + 0.3f * fine;
      r *= grain, g *= grain, b *= grain;
      if (y < 3) r += 0.08f, g += 0.1f, b += 0.06f;  // the ridge catches the light
      const float h = 0.25f + 0.35f * static_cast<float>(y) / static_cast<float>(kSdTextureSide - 1);
      r += (haze[0] - r) * h, g += (haze[1] - g) * h, b += (haze[2] - b) * h;
      r *= light[0], g *= light[1], b *= light[2];
      px[static_cast<size_t>(y * kSdTextureSide + x)] = rgb(r, g, b);
    }
  return px;
}

int writeMesh(const std::string& outDir, const char* file, const BMF& mesh) {
  const std::vector<uint8_t> bytes = bmfWrite(&mesh);
  return sdWriteFile(outDir + "/bmf/" + file, bytes.data(), bytes.size());
}

// The sun: a disc of 16 triangles in the x-y plane facing -z, so that a frame whose z axis follows
// the camera's shows it face on.
BMF sunDisc(const char* material, float radius) {
  BMF m = bmfBuildStart(material);
  const float centre[3] = {0, 0, 0};
  const float uv[6] = {0.5f, 0.5f, 0, 0, 1, 0};
  for (int i = 0; i < 16; ++i) {
    const float a0 = kTwoPi * static_cast<float>(i) / 16.0f, a1 = kTwoPi * static_cast<float>(i + 1) / 16.0f;
    const float p0[3] = {radius * std::cos(a0), radius * std::sin(a0), 0};
    const float p1[3] = {radius * std::cos(a1), radius * std::sin(a1), 0};
    bmfBuildTri(&m, centre, p1, p0, uv);
  }
  bmfBuildFinish(&m);
  return m;
}

// The hills' height at an angle round the ring: a few waves of different lengths, never flat.
float hillHeight(float a, float height) {
  const float h = 0.55f + 0.22f * std::sin(3.0f * a + 0.7f) + 0.14f * std::sin(7.0f * a + 2.1f) +
                  0.09f * std::sin(13.0f * a + 4.0f);
  return height * std::fmax(h, 0.2f);
}

// Gives every corner of the first `tris` triangles the mean of the faces' normals at its vertex,
// so that the light runs smoothly over the surface instead of shading each face flat.
void smoothNormals(BMF* m, size_t tris) {
  std::vector<float> sum(m->vertices.size() * 3, 0.0f);
  for (size_t i = 0; i < tris; ++i) {
    const BMFVEC4& n = m->normals[m->tris[i].faceNormal];
    for (const uint16_t v : m->tris[i].v) sum[v * 3u] += n.x, sum[v * 3u + 1] += n.y, sum[v * 3u + 2] += n.z;
  }
  std::vector<int> index(m->vertices.size(), -1);
  for (size_t i = 0; i < tris; ++i)
    for (int k = 0; k < 3; ++k) {
      const uint16_t v = m->tris[i].v[k];
      if (index[v] < 0) {
        const float* s = &sum[v * 3u];
        const float len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        index[v] = static_cast<int>(m->normals.size());
        m->normals.push_back({s[0] / len, s[1] / len, s[2] / len, 0.0f});
      }
      m->tris[i].n[k] = static_cast<uint16_t>(index[v]);
    }
}

// The horizon: rolling hills round the camera, 192 steps round (so that the crest runs smooth
// however near a hill stands) and three rows up, each row set back further than the one below so
// that the slopes face the sky and catch the sun's light, smoothly shaded, under a dome of sky.
// A texture's v runs up from its picture's bottom row: the hills' picture stands with its top row
// along the crest, the sky's with its top row overhead.
BMF hillRing(float radius, float height, const char* hills, const char* sky) {
  BMF m = bmfBuildStart(hills);
  constexpr int kSteps = 192, kRows = 3;
  // The feet reach well below the eye, so that no gap shows between the ground's far edge and
  // the hills; the rows above are fractions of the local height.
  const float rise[kRows + 1] = {0.0f, 0.45f, 0.85f, 1.0f};
  const float back[kRows + 1] = {0.0f, 0.35f, 0.9f, 1.6f};  // set back, in local heights
  auto at = [&](int step, int row, float out[3]) {
    const float a = kTwoPi * static_cast<float>(step % kSteps) / kSteps;
    const float h = hillHeight(a, height);
    const float r = radius + back[row] * h;
    out[0] = r * std::cos(a);
    out[1] = row == 0 ? -0.6f * height : rise[row] * h;
    out[2] = r * std::sin(a);
  };
  for (int i = 0; i < kSteps; ++i)
    for (int row = 0; row < kRows; ++row) {
      float b0[3], b1[3], t0[3], t1[3];
      at(i, row, b0);
      at(i + 1, row, b1);
      at(i, row + 1, t0);
      at(i + 1, row + 1, t1);
      // The picture repeats 16 times round; its top row lies along the crest, half a texel in, so
      // that the wrapped filter does not blend in the feet's row.
      const float u0 = 16.0f * static_cast<float>(i) / kSteps, u1 = 16.0f * static_cast<float>(i + 1) / kSteps;
      const auto up = [](int r) {
        const float half = 0.5f / static_cast<float>(kSdTextureSide);
        return half + (1.0f - 2.0f * half) * static_cast<float>(r) / kRows;
      };
      const float v0 = up(row), v1 = up(row + 1);
      // Wound to face the camera at the centre: seen from inside, the other way round is culled.
      const float uvA[6] = {u0, v0, u1, v1, u0, v1}, uvB[6] = {u0, v0, u1, v0, u1, v1};
      bmfBuildTri(&m, b0, t1, t0, uvA);
      bmfBuildTri(&m, b0, b1, t1, uvB);
    }
  smoothNormals(&m, m.tris.size());
  // The sky above the hills: a dome of the sky material, since the 3-D view does not clear its
  // colour while a horizon is drawn.
  bmfBuildGroup(&m, bmfBuildAddMaterial(&m, sky));
  constexpr int kRings = 6, kSides = 24;
  const float dome = radius * 1.15f;
  for (int r = 0; r < kRings; ++r) {
    // Rings meet edge to edge, the lowest reaching below the horizon behind the hills: rings that
    // overlapped would lay one ring's edge over the next, a line across the fading clouds.
    const float e0 = 1.5707963f * (r == 0 ? -0.1f : static_cast<float>(r) / kRings), e1 = 1.5707963f * static_cast<float>(r + 1) / kRings;
    for (int i = 0; i < kSides; ++i) {
      const float a0 = kTwoPi * static_cast<float>(i) / kSides, a1 = kTwoPi * static_cast<float>(i + 1) / kSides;
      auto on = [&](float a, float e, float out[3]) {
        out[0] = dome * std::cos(e) * std::cos(a);
        out[1] = dome * std::sin(e);
        out[2] = dome * std::cos(e) * std::sin(a);
      };
      float l0[3], u0[3], u1[3], l1[3];
      on(a0, e0, l0);
      on(a0, e1, u0);
      on(a1, e1, u1);
      on(a1, e0, l1);
      // Six copies of the picture round; down the dome once, from its top (the picture's top row,
      // v 1) to the horizon (its last row, v 0), the ring below the horizon keeping that row.
      const float u[2] = {static_cast<float>(i) / 4.0f, static_cast<float>(i + 1) / 4.0f};
      const auto down = [](float e) {
        const float edge = 1.0f / static_cast<float>(kSdTextureSide);
        return std::fmin(std::fmax(e / 1.5707963f, edge), 1.0f - edge);
      };
      const float v[2] = {down(e0), down(e1)};
      const float uvA[6] = {u[0], v[0], u[1], v[1], u[0], v[1]}, uvB[6] = {u[0], v[0], u[1], v[0], u[1], v[1]};
      bmfBuildTri(&m, l0, u1, u0, uvA);
      bmfBuildTri(&m, l0, l1, u1, uvB);
    }
  }
  bmfBuildFinish(&m);
  return m;
}

// The dusk sky's dome: the day sky's scrolling material with the dusk clouds.
int writeDuskSky(const std::string& outDir) {
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  d.type = QVMAT_TYPE_NOLIGHT | QVMAT_TYPE_NOFOG | QVMAT_TYPE_NOZWRITE;
  d.stageMask = 1;
  d.stageCount = 1;
  d.priority = 8;
  for (int i = 0; i < 4; ++i) d.info.diffuse[i] = d.info.ambient[i] = 1.0f;
  d.info.opacity = 1.0f;
  d.info.power = 10.0f;
  d.info.blendFactor = 128;
  MATFILESTAGE& st = d.stages[0];
  st.flags = QVMAT_STAGE_WRAP | QVMAT_STAGE_BILINEAR;
  st.animFlags = QVMAT_ANIM_SCROLL | QVMAT_ANIM_LINEAR;
  const float transform[4] = {0, 0, 1, 1}, scroll[4] = {0.01f, 0.0f, 100.0f, 100.0f};
  memcpy(st.transform, transform, sizeof transform);
  for (int k = 0; k < 4; ++k) memcpy(&st.params[k], &scroll[k], 4);
  snprintf(st.texName, sizeof st.texName, "%s", "duskcloud");
  const std::vector<uint8_t> bytes = matfileWrite(&d);
  return sdWriteFile(outDir + "/mats/dusksky", bytes.data(), bytes.size());
}

int makeSky(const std::string&, const std::string& outDir) {
  for (const SDMATERIAL& m : kMaterials)
    if (int r = sdWriteMaterial(outDir, m)) return r;
  if (int r = writeDuskSky(outDir)) return r;
  const float dayHaze[3] = {0.62f, 0.70f, 0.80f}, duskHaze[3] = {0.62f, 0.44f, 0.40f};
  const float daylight[3] = {1.0f, 1.0f, 1.0f}, dusk[3] = {0.72f, 0.52f, 0.46f};
  if (sdWriteTexture(outDir + "/textures/bigsun1", glowPicture(), 0) != 0) return 1;
  if (sdWriteTexture(outDir + "/textures/hills", hillPicture(dayHaze, daylight), 0) != 0) return 1;
  if (sdWriteTexture(outDir + "/textures/clouds", cloudPicture(kDaySky), 0) != 0) return 1;
  if (sdWriteTexture(outDir + "/textures/duskhills", hillPicture(duskHaze, dusk), 0) != 0) return 1;
  if (sdWriteTexture(outDir + "/textures/duskcloud", cloudPicture(kDuskSky), 0) != 0) return 1;
  if (int r = writeMesh(outDir, "sunball.bmf", sunDisc("sunball", 4000.0f))) return r;
  // The low sun at dusk: larger through the thicker air, and deep orange.
  if (int r = writeMesh(outDir, "duskball.bmf", sunDisc("duskball", 5200.0f))) return r;
  if (int r = writeMesh(outDir, "duskhzn.bmf", hillRing(60000.0f, 6000.0f, "duskhill", "dusksky"))) return r;
  return writeMesh(outDir, "horizon.bmf", hillRing(60000.0f, 6000.0f, "horizon", "sky"));
}

SdRegister reg("worldsky", makeSky);

}  // namespace
