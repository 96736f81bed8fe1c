// Trackside scenery of the sample tracks: a small set of shared models (two kinds of tree, a
// bush, two rocks, a run of tyre wall, a start gantry, a marshal tent) with pictures drawn here,
// each with a detailed near level and a plainer far one (the small pieces drawn no more beyond a
// distance), the trees beyond that a picture of a tree turned to face the camera; and for every
// track a STATIC layer "trees" that stands hundreds of
// them on the ground beside its course. The placing is seeded from the track's name, so that the
// builder makes the same bytes every time. Everything keeps clear of where cars drive: a wide
// margin from the course, nothing on the grid or its run-off, and the trackside cameras' spots
// left free. Tyre walls line the outside of the sharpest bends; the gantry's legs, the walls,
// the trunks and the rocks carry collision boxes, so a car that leaves the road meets them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdcourse.h"
#include "tools/sampledata/sdfiles.h"
#include "tools/sampledata/sdtexture.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// ---- A small seeded generator of our own (the game's generator is not the builder's).
struct Rng {
  uint32_t s;
  explicit Rng(const std::string& seed) : s(2166136261u) {
    for (unsigned char ch : seed) s = (s ^ ch) * 16777619u;
    if (s == 0) s = 1;
  }
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }  // [0, 1)
  float range(float a, float b) { return a + (b - a) * unit(); }
};

// ---- Mesh helpers. Triangles are turned to face away from a given inside point, so that the
// helpers need not mind their winding.
struct Mesh {
  BMF m;
  explicit Mesh(const char* material) : m(bmfBuildStart(material)) {}
  void group(const char* material) { bmfBuildGroup(&m, bmfBuildAddMaterial(&m, material)); }
  void tri(const float a[3], const float b[3], const float c[3], const float uv[6], const float inside[3]) {
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float out[3] = {(a[0] + b[0] + c[0]) / 3 - inside[0], (a[1] + b[1] + c[1]) / 3 - inside[1],
                          (a[2] + b[2] + c[2]) / 3 - inside[2]};
    if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] >= 0.0f) {
      bmfBuildTri(&m, a, b, c, uv);
    } else {
      const float uv2[6] = {uv[0], uv[1], uv[4], uv[5], uv[2], uv[3]};
      bmfBuildTri(&m, a, c, b, uv2);
    }
  }
  void quad(const float a[3], const float b[3], const float c[3], const float d[3], float u0, float v0, float u1,
            float v1, const float inside[3]) {
    const float uvA[6] = {u0, v0, u1, v0, u1, v1}, uvB[6] = {u0, v0, u1, v1, u0, v1};
    tri(a, b, c, uvA, inside);
    tri(a, c, d, uvB, inside);
  }
  // A frustum round the upright through (cx, cz) from y0 (radius r0) to y1 (radius r1), with a
  // top cap when r1 > 0; the texture wraps `wraps` times round it.
  void frustum(float cx, float cz, float y0, float y1, float r0, float r1, int sides, float wraps, float phase = 0.0f) {
    const float inside[3] = {cx, (y0 + y1) * 0.5f, cz};
    for (int i = 0; i < sides; ++i) {
      const float a0 = phase + 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
      const float a1 = phase + 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(sides);
      const float p00[3] = {cx + r0 * std::cos(a0), y0, cz + r0 * std::sin(a0)};
      const float p01[3] = {cx + r0 * std::cos(a1), y0, cz + r0 * std::sin(a1)};
      const float p10[3] = {cx + r1 * std::cos(a0), y1, cz + r1 * std::sin(a0)};
      const float p11[3] = {cx + r1 * std::cos(a1), y1, cz + r1 * std::sin(a1)};
      const float u0 = wraps * static_cast<float>(i) / static_cast<float>(sides);
      const float u1 = wraps * static_cast<float>(i + 1) / static_cast<float>(sides);
      if (r1 > 0.0f) {
        quad(p00, p01, p11, p10, u0, 1, u1, 0, inside);
        const float top[3] = {cx, y1, cz}, uv[6] = {0.5f, 0.5f, 0, 0, 1, 0};
        const float below[3] = {cx, y1 - 1.0f, cz};
        tri(top, p10, p11, uv, below);
      } else {
        const float apex[3] = {cx, y1, cz}, uv[6] = {u0, 1, u1, 1, (u0 + u1) * 0.5f, 0};
        tri(p00, p01, apex, uv, inside);
      }
    }
  }
  // A cone skirt: the underside ring of a tier of branches, seen from below.
  void skirt(float cx, float cz, float y, float r, float inner, int sides) {
    for (int i = 0; i < sides; ++i) {
      const float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
      const float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(sides);
      const float p0[3] = {cx + r * std::cos(a0), y, cz + r * std::sin(a0)};
      const float p1[3] = {cx + r * std::cos(a1), y, cz + r * std::sin(a1)};
      const float c[3] = {cx, y + inner, cz}, above[3] = {cx, y + inner + 100.0f, cz};
      const float uv[6] = {0, 0, 1, 0, 0.5f, 1};
      tri(p0, p1, c, uv, above);
    }
  }
  // A lumpy ellipsoid (crowns, bushes, rocks): rings x segs, each point pushed in or out a little.
  void blob(float cx, float cy, float cz, float rx, float ry, float rz, int rings, int segs, float lump, Rng* rng,
            float flatBase = -1.0f) {
    std::vector<float> pts;
    for (int r = 0; r <= rings; ++r) {
      const float t = kPi * static_cast<float>(r) / static_cast<float>(rings);
      for (int s = 0; s < segs; ++s) {
        const float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segs);
        const float k = (r == 0 || r == rings) ? 1.0f : 1.0f + lump * (rng->unit() * 2.0f - 1.0f);
        float y = std::cos(t) * ry * k;
        if (flatBase > -1.0f && y < -ry * flatBase) y = -ry * flatBase;
        pts.push_back(cx + std::sin(t) * std::cos(a) * rx * k);
        pts.push_back(cy + y);
        pts.push_back(cz + std::sin(t) * std::sin(a) * rz * k);
      }
    }
    const float inside[3] = {cx, cy, cz};
    auto at = [&](int r, int s) { return &pts[static_cast<size_t>((r * segs + (s % segs)) * 3)]; };
    for (int r = 0; r < rings; ++r)
      for (int s = 0; s < segs; ++s) {
        const float u0 = static_cast<float>(s) / static_cast<float>(segs), u1 = static_cast<float>(s + 1) / static_cast<float>(segs);
        const float v0 = static_cast<float>(r) / static_cast<float>(rings), v1 = static_cast<float>(r + 1) / static_cast<float>(rings);
        const float uvA[6] = {u0, v0, u1, v0, u1, v1}, uvB[6] = {u0, v0, u1, v1, u0, v1};
        if (r > 0) tri(at(r, s), at(r, s + 1), at(r + 1, s + 1), uvA, inside);
        if (r < rings - 1) tri(at(r, s), at(r + 1, s + 1), at(r + 1, s), uvB, inside);
      }
  }
  void box(const float lo[3], const float hi[3]) { bmfBuildBox(&m, lo, hi); }
};

int writeMesh(const std::string& outDir, const std::string& file, Mesh& mesh) {
  bmfBuildFinish(&mesh.m);
  const std::vector<uint8_t> bytes = bmfWrite(&mesh.m);
  return sdWriteFile(outDir + "/bmf/" + file, bytes.data(), bytes.size());
}

int writeText(const std::string& path, const std::string& text) { return sdWriteFile(path, text.data(), text.size()); }

// A far tree's sprite: one upright quad in the model's x-y plane facing -z, standing on y = 0. Its
// level turns the model's z axis along the camera's view about the upright, so that it faces the
// camera and keeps the tree's scale. A texture's v runs up from its picture's bottom row.
void sprite(Mesh* mesh, float halfWidth, float height) {
  const float a[3] = {-halfWidth, 0, 0}, b[3] = {halfWidth, 0, 0}, c[3] = {halfWidth, height, 0},
              d[3] = {-halfWidth, height, 0};
  const float inside[3] = {0, height * 0.5f, 10.0f};
  mesh->quad(a, b, c, d, 0, 0, 1, 1, inside);
}

// ---- Pictures, 64 x 64 A8R8G8B8, top row first.
using Picture = std::vector<uint32_t>;
constexpr int kSide = kSdTextureSide;

uint32_t rgb(int r, int g, int b, int a = 255) {
  auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

template <typename F>
Picture paint(F f) {
  Picture px(static_cast<size_t>(kSide * kSide));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) px[static_cast<size_t>(y * kSide + x)] = f(x, y);
  return px;
}

// A repeatable speckle in [-1, 1] of a pixel.
float speck(uint32_t seed, int x, int y) {
  uint32_t h = seed ^ (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xFFFF) / 32767.5f - 1.0f;
}

struct Texture {
  const char* name;  // the material's and the texture's name
  int alpha;         // 0 opaque, 3 alpha tested (the file "<name>_at"; sdWriteTexture)
  Picture px;
};

// The sprites' crowns, at (x, y) of the picture (0..1, y down from the top row): how far the point
// lies inside the silhouette, above 0 inside. The trunk below reaches the picture's bottom row,
// which stands on the ground.
float firShape(float x, float y) {
  // Four tiers of branches, each wider at its foot, over a short stem.
  const float cx = std::fabs(x - 0.5f);
  const float tier = std::fmod((y - 0.03f) * 4.0f, 1.0f);
  const float width = 0.05f + 0.40f * y * (0.72f + 0.28f * tier);
  return y < 0.9f ? width - cx : -1.0f;
}
float oakShape(float x, float y) {
  // Three lumps of crown over the trunk.
  const float lumps[3][3] = {{0.5f, 0.33f, 0.30f}, {0.28f, 0.45f, 0.21f}, {0.72f, 0.42f, 0.22f}};
  float best = -1.0f;
  for (const auto& l : lumps) best = std::max(best, l[2] - std::hypot(x - l[0], (y - l[1]) * 1.1f));
  return best;
}

// A sprite's picture: the crown in the given leaf colour, lit from the upper left, its rim ruffled
// by a little noise, over a trunk from trunkTop down, on a clear ground; the clear pixels keep the
// leaves' colour, so that filtering at the rim blends green with green.
Picture spritePicture(float (*shape)(float, float), float trunkTop, float trunkHalf, int r, int g, int b,
                      uint32_t seed) {
  return paint([=](int x, int y) {
    const float u = (static_cast<float>(x) + 0.5f) / kSide, v = (static_cast<float>(y) + 0.5f) / kSide;
    const float inside = shape(u, v) + speck(seed, x / 2, y / 2) * 0.012f;
    if (inside > 0.0f) {
      const float lit =
          0.82f + 0.32f * (1.0f - u) * (1.0f - v) + speck(seed + 1, x, y) * 0.10f - (inside < 0.03f ? 0.12f : 0.0f);
      return rgb(static_cast<int>(static_cast<float>(r) * lit), static_cast<int>(static_cast<float>(g) * lit),
                 static_cast<int>(static_cast<float>(b) * lit));
    }
    if (v > trunkTop && std::fabs(u - 0.5f) < trunkHalf) return rgb(84, 60, 38);
    return rgb(r, g, b, 0);
  });
}

std::vector<Texture> textures() {
  std::vector<Texture> t;
  t.push_back({"scbark", 0, paint([](int x, int y) {
                 const float s = speck(1, x, y / 6) * 18 + speck(2, x / 3, y) * 10;
                 const int groove = (x % 9 < 2) ? -30 : 0;
                 return rgb(92 + static_cast<int>(s) + groove, 64 + static_cast<int>(s * 0.8f) + groove, 40 + groove);
               })});
  t.push_back({"scneedle", 0, paint([](int x, int y) {
                 const float s = speck(3, x, y) * 22;
                 const int band = ((y + x / 4) % 8 < 2) ? -18 : 0;
                 return rgb(34 + static_cast<int>(s * 0.5f), 78 + static_cast<int>(s) + band, 42 + band);
               })});
  t.push_back({"scleaf", 0, paint([](int x, int y) {
                 const float s = speck(4, x / 2, y / 2) * 30, f = speck(5, x / 5, y / 5) * 20;
                 return rgb(88 + static_cast<int>(f), 128 + static_cast<int>(s), 44 + static_cast<int>(f * 0.5f));
               })});
  t.push_back({"scrock", 0, paint([](int x, int y) {
                 const float s = speck(6, x, y) * 14 + speck(7, x / 4, y / 4) * 22;
                 const int crack = (std::abs((x * 3 + y * 2) % 37 - 18) < 1) ? -40 : 0;
                 const int v = 128 + static_cast<int>(s) + crack;
                 return rgb(v + 6, v, v - 10);
               })});
  // Tyre wall: painted bands, red and white, across a black tread.
  t.push_back({"sctyre", 0, paint([](int x, int y) {
                 const int band = (x / 16) % 2;
                 const bool tread = (y % 8) < 2;
                 if (tread) return rgb(24, 24, 26);
                 return band ? rgb(220, 220, 214) : rgb(196, 34, 30);
               })});
  // The gantry's banner: a chequer with a plain strip along its middle.
  t.push_back({"scbanner", 0, paint([](int x, int y) {
                 if (y >= 24 && y < 40) return rgb(30, 80, 170);
                 return ((x / 8 + y / 8) % 2) ? rgb(240, 240, 240) : rgb(20, 20, 20);
               })});
  t.push_back({"scsteel", 0, paint([](int x, int y) {
                 const int v = 170 + static_cast<int>(speck(8, x, y) * 8) - ((y % 16) < 1 ? 40 : 0);
                 return rgb(v, v, v + 6);
               })});
  // Marshal tents: orange and white stripes.
  t.push_back({"sctent", 0, paint([](int x, int) { return (x / 10) % 2 ? rgb(245, 245, 240) : rgb(240, 120, 20); })});
  // The far trees' sprites, in their near meshes' colours.
  t.push_back({"scfirspr", 3, spritePicture(firShape, 0.86f, 0.035f, 36, 82, 44, 9)});
  t.push_back({"scoakspr", 3, spritePicture(oakShape, 0.55f, 0.05f, 88, 128, 44, 11)});
  return t;
}

// ---- The models. Sizes in game units (100 a metre); every model stands on y = 0.

// A fir: a trunk and four tiers of branches, each a cone over a skirt.
void firNear(Mesh* m, Rng* rng) {
  m->frustum(0, 0, -20, 260, 28, 16, 8, 1.0f);
  m->group("scneedle");
  const float tiers[4][3] = {{140, 420, 260}, {300, 560, 205}, {450, 690, 150}, {590, 860, 95}};  // base, top, radius
  for (const auto& t : tiers) {
    const float r = t[2] * rng->range(0.92f, 1.08f);
    m->frustum(0, 0, t[0], t[1], r, 0, 12, 2.0f, rng->range(0, 1));
    m->skirt(0, 0, t[0], r, 60, 12);
  }
}
void firFar(Mesh* m) {
  // One material, so one draw: the trunk's stub is needles too, too thin to tell at a distance.
  m->frustum(0, 0, 0, 200, 26, 0, 4, 1.0f);
  m->frustum(0, 0, 140, 860, 250, 0, 6, 2.0f);
}
// A broadleaf tree: a trunk with two limbs and a crown of three lumps.
void oakNear(Mesh* m, Rng* rng) {
  m->frustum(0, 0, -20, 380, 34, 22, 8, 1.0f);
  m->frustum(30, 0, 300, 470, 14, 8, 5, 1.0f);
  m->frustum(-28, 10, 320, 480, 14, 8, 5, 1.0f);
  m->group("scleaf");
  m->blob(0, 560, 0, 250, 190, 240, 6, 10, 0.12f, rng);
  m->blob(120, 470, 60, 170, 140, 160, 5, 8, 0.12f, rng);
  m->blob(-110, 500, -70, 160, 130, 170, 5, 8, 0.12f, rng);
}
void oakFar(Mesh* m, Rng* rng) {
  m->frustum(0, 0, 0, 380, 34, 0, 4, 1.0f);
  m->blob(0, 540, 0, 290, 220, 280, 3, 6, 0.0f, rng);
}

std::string dmfText(const char* name, const std::vector<std::string>& lods, const char* colbox) {
  std::string s = std::string("[BEGINDMF]\nNAME ") + name + "\nNUMLODS " + std::to_string(lods.size()) + "\n";
  for (const std::string& l : lods) s += "LOD " + l + "\n";
  s += std::string("COLBOX ") + (colbox ? colbox : "none") + "\n[ENDDMF]\n";
  return s;
}

std::string hmfText(const char* name) {
  return std::string("ComponentShape ") + name + "_shape " + name + ".dmf\n[BeginObject]\nIdentifier " + name +
         "\nComponentShape " + name + "\nTranslation 0 0 0\nInitialAngPos 0 0 0\n[EndObject]\n";
}

int writeBox(const std::string& outDir, const char* name, const std::vector<COLBOXFILEBOX>& boxes) {
  const std::vector<uint8_t> bytes = colboxWrite(boxes);
  return sdWriteFile(outDir + "/box/" + name + ".box", bytes.data(), bytes.size());
}

int writeModels(const std::string& outDir) {
  Rng rng("scenery models");
  for (const Texture& t : textures()) {
    const std::string base = outDir + "/textures/" + t.name + (t.alpha != 0 ? "_at" : "");
    if (sdWriteTexture(base, t.px, t.alpha) != 0) return 1;
    const float white[3] = {1.0f, 1.0f, 1.0f};
    if (t.alpha == 0) {
      if (sdWriteColourMaterial(outDir, t.name, 0, white, t.name) != 0) return 1;
      continue;
    }
    // An alpha-tested picture is tested on the alpha its stage passes on: the texture's, which
    // the stage takes only for a material that blends by the texture's alpha. Without that the
    // stage passes the vertices' alpha, every pixel passes the test, and the clear ground of the
    // picture draws as a dark square. Clamped, so that the trunk's foot does not filter into the
    // crown's tip, and mipmapped, so that a far sprite keeps its shape.
    const std::string path = std::string("mats/") + t.name;
    const SDMATERIAL m{path.c_str(), QVMAT_TYPE_TEXALPHA, 5, {1.0f, 1.0f, 1.0f}, 1.0f,
                       QVMAT_STAGE_MIPMAP | QVMAT_STAGE_MIPLINEAR, t.name};
    if (sdWriteMaterial(outDir, m) != 0) return 1;
  }
  // Trees: the near mesh to 35 m, then a plain one of a tenth of its triangles in one material
  // (one draw), then from 80 m a sprite that turns to the camera, gone beyond 160 m in the haze.
  {
    Mesh n("scbark"), f("scneedle"), s("scfirspr");
    firNear(&n, &rng);
    firFar(&f);
    sprite(&s, 270, 880);
    if (writeMesh(outDir, "scfir.bmf", n) || writeMesh(outDir, "scfirf.bmf", f) || writeMesh(outDir, "scfirs.bmf", s)) return 1;
    if (writeText(outDir + "/dmf/scfir.dmf",
                  dmfText("scfir", {"scfir.bmf 0", "scfirf.bmf 3500", "scfirs.bmf 8000 CROWD", "none 16000"}, "sctrunk.box")))
      return 1;
  }
  {
    Mesh n("scbark"), f("scleaf"), s("scoakspr");
    oakNear(&n, &rng);
    oakFar(&f, &rng);
    sprite(&s, 330, 780);
    if (writeMesh(outDir, "scoak.bmf", n) || writeMesh(outDir, "scoakf.bmf", f) || writeMesh(outDir, "scoaks.bmf", s)) return 1;
    if (writeText(outDir + "/dmf/scoak.dmf",
                  dmfText("scoak", {"scoak.bmf 0", "scoakf.bmf 3500", "scoaks.bmf 8000 CROWD", "none 16000"}, "sctrunk.box")))
      return 1;
  }
  if (writeBox(outDir, "sctrunk", {{{-35, 0, -35}, {35, 400, 35}}})) return 1;
  // A bush: low and wide, no collision (a car drives through it), gone beyond 60 m.
  {
    Mesh n("scleaf"), f("scleaf");
    n.blob(0, 70, 0, 150, 95, 130, 5, 9, 0.18f, &rng, 0.6f);
    f.blob(0, 60, 0, 150, 85, 130, 2, 5, 0.0f, &rng, 0.6f);
    if (writeMesh(outDir, "scbush.bmf", n) || writeMesh(outDir, "scbushf.bmf", f)) return 1;
    if (writeText(outDir + "/dmf/scbush.dmf", dmfText("scbush", {"scbush.bmf 0", "scbushf.bmf 2500", "none 6000"}, nullptr)))
      return 1;
  }
  // Rocks: a boulder and a tall, flat-sided stone.
  {
    Mesh n("scrock"), f("scrock");
    n.blob(0, 40, 0, 150, 110, 120, 5, 8, 0.22f, &rng, 0.35f);
    f.blob(0, 40, 0, 150, 110, 120, 2, 5, 0.0f, &rng, 0.35f);
    if (writeMesh(outDir, "scrock1.bmf", n) || writeMesh(outDir, "scrock1f.bmf", f)) return 1;
    if (writeText(outDir + "/dmf/scrock1.dmf",
                  dmfText("scrock1", {"scrock1.bmf 0", "scrock1f.bmf 3000", "none 8000"}, "scrock1.box")))
      return 1;
    if (writeBox(outDir, "scrock1", {{{-120, 0, -95}, {120, 140, 95}}})) return 1;
  }
  {
    Mesh n("scrock"), f("scrock");
    n.blob(0, 110, 0, 80, 150, 95, 5, 7, 0.18f, &rng, 0.7f);
    f.blob(0, 110, 0, 80, 150, 95, 2, 4, 0.0f, &rng, 0.7f);
    if (writeMesh(outDir, "scrock2.bmf", n) || writeMesh(outDir, "scrock2f.bmf", f)) return 1;
    if (writeText(outDir + "/dmf/scrock2.dmf",
                  dmfText("scrock2", {"scrock2.bmf 0", "scrock2f.bmf 3000", "none 8000"}, "scrock2.box")))
      return 1;
    if (writeBox(outDir, "scrock2", {{{-65, 0, -75}, {65, 240, 75}}})) return 1;
  }
  // A run of tyre wall 6 m long along z: two rows of tyre stacks, three tyres high.
  {
    Mesh n("sctyre"), f("sctyre");
    for (int row = 0; row < 2; ++row)
      for (int k = 0; k < 10; ++k) {
        const float x = row ? 30.0f : -30.0f, z = -270.0f + 60.0f * static_cast<float>(k) + (row ? 30.0f : 0.0f);
        n.frustum(x, z, 0, 90, 30, 30, 8, 1.0f);
      }
    const float lo[3] = {-60, 0, -300}, hi[3] = {60, 90, 300};
    f.box(lo, hi);
    if (writeMesh(outDir, "sctyres.bmf", n) || writeMesh(outDir, "sctyresf.bmf", f)) return 1;
    if (writeText(outDir + "/dmf/sctyres.dmf",
                  dmfText("sctyres", {"sctyres.bmf 0", "sctyresf.bmf 3000", "none 14000"}, "sctyres.box")))
      return 1;
    if (writeBox(outDir, "sctyres", {{{-60, 0, -300}, {60, 90, 300}}})) return 1;
  }
  // The start gantry across the road: two legs, a beam and a banner on either face.
  {
    Mesh n("scsteel");
    const float l1[3] = {-1960, 0, -30}, h1[3] = {-1900, 760, 30}, l2[3] = {1900, 0, -30}, h2[3] = {1960, 760, 30};
    const float bl[3] = {-1960, 700, -25}, bh[3] = {1960, 760, 25};
    n.box(l1, h1);
    n.box(l2, h2);
    n.box(bl, bh);
    n.group("scbanner");
    const float pl[3] = {-1400, 560, -12}, ph[3] = {1400, 700, 12};
    n.box(pl, ph);
    if (writeMesh(outDir, "scgantry.bmf", n)) return 1;
    if (writeText(outDir + "/dmf/scgantry.dmf", dmfText("scgantry", {"scgantry.bmf 0"}, "scgantry.box"))) return 1;
    if (writeBox(outDir, "scgantry", {{{-1960, 0, -30}, {-1900, 760, 30}}, {{1900, 0, -30}, {1960, 760, 30}}})) return 1;
  }
  // A marshal tent: four poles, a striped roof and a table.
  {
    Mesh n("scsteel"), f("sctent");
    for (const float px : {-140.0f, 140.0f})
      for (const float pz : {-140.0f, 140.0f}) {
        const float lo[3] = {px - 5, 0, pz - 5}, hi[3] = {px + 5, 230, pz + 5};
        n.box(lo, hi);
      }
    const float tl[3] = {-90, 70, -40}, th[3] = {90, 80, 40};
    n.box(tl, th);
    n.group("sctent");
    n.frustum(0, 0, 230, 320, 210, 0, 4, 2.0f, kPi / 4);
    n.skirt(0, 0, 230, 210, 0, 4);
    f.frustum(0, 0, 0, 320, 200, 0, 4, 2.0f, kPi / 4);
    if (writeMesh(outDir, "sctent.bmf", n) || writeMesh(outDir, "sctentf.bmf", f)) return 1;
    if (writeText(outDir + "/dmf/sctent.dmf", dmfText("sctent", {"sctent.bmf 0", "sctentf.bmf 4000", "none 16000"}, "sctent.box")))
      return 1;
    if (writeBox(outDir, "sctent", {{{-150, 0, -150}, {150, 230, 150}}})) return 1;
  }
  for (const char* h : {"scfir", "scoak", "scbush", "scrock1", "scrock2", "sctyres", "scgantry", "sctent"})
    if (writeText(outDir + "/hmf/" + h + ".hmf", hmfText(h))) return 1;
  return 0;
}

// ---- Placing.

struct Placed {
  const char* model;
  float x, z, scale;
  int yaw;  // 16-bit angle units about the upright
};

int angle16(float radians) { return static_cast<int>(std::lround(radians / (2.0f * kPi) * 65536.0f)) & 0xFFFF; }

// The trackside cameras' spots from the track's camera layer (x, z), so that no tree stands in
// front of a lens.
std::vector<std::pair<float, float>> cameraSpots(const std::string& path) {
  std::vector<std::pair<float, float>> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string w[5];
    float x = 0, y = 0, z = 0;
    if (s >> w[0] >> w[1] >> w[2] >> w[3] >> w[4] >> x >> y >> z && w[0] == "CAM") out.emplace_back(x, z);
  }
  return out;
}

// The mix of kinds a track's landscape grows: weights of fir, oak, bush, boulder, stone, and how
// many placing tries each centre point of the course gets.
struct Flora {
  const char* track;
  float weights[5];
  int tries;
};

const Flora kFlora[] = {
    {"trk5", {5, 4, 3, 1, 0.5f}, 14},  // the forest: trees close together
    {"trk1", {3, 1, 2, 3, 2}, 10},     // the canyon: firs and fallen rock
    {"trk8", {0.5f, 1, 4, 3, 1}, 10},  // the dunes: scrub and boulders
    {"trk9", {2, 1, 2, 3, 3}, 10},     // the quarry: stone everywhere
    {"trk2", {3, 3, 3, 1, 1}, 10},
    {"trk3", {3, 3, 3, 1, 1}, 10},
};

// Whether a spot keeps clear of the cars' ground: the course with its verges and run-off, the
// grid with the start straight's run-off, the world's rim, the cameras and what stands already.
struct Keeper {
  const SDCOURSE& c;
  std::vector<std::pair<float, float>> cameras;
  std::vector<Placed>* placed;
  bool clear(float x, float z, float margin, float spacing) const {
    if (std::fabs(x) > 47000.0f || std::fabs(z) > 47000.0f) return false;
    // The grid and the straight's run-off either side of it and beyond its ends.
    if (std::fabs(x) < 4500.0f && z > -6000.0f && z < 6000.0f) return false;
    if (sdCourseDistance(c, x, z) < margin) return false;
    for (const auto& cam : cameras)
      if (std::hypot(cam.first - x, cam.second - z) < 1800.0f) return false;
    for (const Placed& p : *placed)
      if (std::fabs(p.x - x) < spacing && std::fabs(p.z - z) < spacing && std::hypot(p.x - x, p.z - z) < spacing)
        return false;
    return true;
  }
};

// How thickly a spot is planted, 0..1: broad woods and clearings from a few crossed waves.
float density(float x, float z, const float phase[4]) {
  const float a = std::sin(x * 0.00021f + phase[0]) * std::cos(z * 0.00017f + phase[1]);
  const float b = std::sin((x + z) * 0.00047f + phase[2]) * 0.5f + std::cos((x - z) * 0.00039f + phase[3]) * 0.5f;
  return std::clamp(0.5f + 0.5f * a + 0.25f * b, 0.0f, 1.0f);
}

// The outside of the course's bend at centre point i: +1 right, -1 left; 0 on a straight.
float outsideOf(const SDCOURSE& c, size_t i) {
  const size_t n = c.centre.size();
  float dh = c.centre[(i + 1) % n].heading - c.centre[i].heading;
  while (dh > kPi) dh -= 2 * kPi;
  while (dh < -kPi) dh += 2 * kPi;
  if (std::fabs(dh) < 1e-4f) return 0.0f;
  return dh > 0.0f ? -1.0f : 1.0f;  // turning right (heading growing clockwise): the outside is left
}

std::vector<Placed> placeTrack(const SDCOURSE& c, const Flora& flora, const std::vector<std::pair<float, float>>& cams) {
  std::vector<Placed> out;
  Keeper keep{c, cams, &out};
  Rng rng(c.name);
  // The gantry over the grid's front, square across the straight.
  out.push_back({"scgantry", 0.0f, 450.0f, 1.0f, 0});
  // Tyre walls along the outside of the sharpest bends, 23 m out from the middle: a run of tyres
  // every 6 m of the wall's arc, over the bend's middle stretch (where a car runs wide).
  float sharpest = 1e30f;
  for (const SDCOURSEPOINT& p : c.centre)
    if (p.bend && p.radius > 0.0f) sharpest = std::min(sharpest, p.radius);
  const size_t n = c.centre.size();
  auto sharp = [&](size_t i) {
    const SDCOURSEPOINT& a = c.centre[i % n];
    const SDCOURSEPOINT& b = c.centre[(i + 1) % n];
    return a.bend && b.bend && a.radius <= sharpest * 1.05f && outsideOf(c, i % n) != 0.0f;
  };
  // Runs of sharp segments, started where the one before is not sharp.
  for (size_t start = 0; start < n; ++start) {
    if (!sharp(start) || sharp(start + n - 1)) continue;
    size_t len = 0;
    while (len < n && sharp(start + len)) ++len;
    const float side = outsideOf(c, start);
    const float off = 2300.0f * side;
    // The middle of the run, about 150 m of wall: the centre points of a bend lie some 7 m apart,
    // which the wall's greater radius stretches.
    const float radius = c.centre[start % n].radius;
    const float step = 700.0f * (radius + 2300.0f) / radius;
    const size_t keep = std::min(len, static_cast<size_t>(std::ceil(15000.0f / step)));
    const size_t from = start + (len - keep) / 2;
    for (size_t i = from; i < from + keep; ++i) {
      const SDCOURSEPOINT& a = c.centre[i % n];
      const SDCOURSEPOINT& b = c.centre[(i + 1) % n];
      const float ax = a.x + std::cos(a.heading) * off, az = a.z - std::sin(a.heading) * off;
      const float bx = b.x + std::cos(b.heading) * off, bz = b.z - std::sin(b.heading) * off;
      const int pieces = std::max(1, static_cast<int>(std::ceil(std::hypot(bx - ax, bz - az) / 600.0f)));
      for (int k = 0; k < pieces; ++k) {
        const float f = (static_cast<float>(k) + 0.5f) / static_cast<float>(pieces);
        const float x = ax + (bx - ax) * f, z = az + (bz - az) * f;
        if (sdCourseDistance(c, x, z) < 2000.0f) continue;  // another part of the course runs close
        out.push_back({"sctyres", x, z, 1.0f, angle16(std::atan2(bx - ax, bz - az))});
      }
    }
  }
  // Marshal tents beside the straights, at a few places round the lap.
  for (const float at : {0.18f, 0.42f, 0.66f, 0.88f}) {
    const float along = at * c.length;
    size_t best = 0;
    for (size_t i = 0; i < n; ++i)
      if (c.centre[i].distance <= along) best = i;
    const SDCOURSEPOINT& p = c.centre[best];
    for (const float side : {-1.0f, 1.0f}) {
      const float x = p.x + std::cos(p.heading) * 3400.0f * side, z = p.z - std::sin(p.heading) * 3400.0f * side;
      if (!keep.clear(x, z, 3000.0f, 600.0f)) continue;
      out.push_back({"sctent", x, z, 1.0f, angle16(p.heading)});
      break;
    }
  }
  // The plants and stones, thickest near the course and thinning out away from it.
  const char* const kinds[5] = {"scfir", "scoak", "scbush", "scrock1", "scrock2"};
  float total = 0.0f;
  for (float w : flora.weights) total += w;
  const float phase[4] = {rng.range(0, 6.28f), rng.range(0, 6.28f), rng.range(0, 6.28f), rng.range(0, 6.28f)};
  for (size_t i = 0; i < n; ++i) {
    const SDCOURSEPOINT& p = c.centre[i];
    for (int t = 0; t < flora.tries; ++t) {
      const float side = rng.unit() < 0.5f ? -1.0f : 1.0f;
      const float u = rng.unit();
      const float off = (2700.0f + 6000.0f * u * u) * side;
      const float slide = rng.range(-500.0f, 500.0f);
      const float x = p.x + std::cos(p.heading) * off + std::sin(p.heading) * slide;
      const float z = p.z - std::sin(p.heading) * off + std::cos(p.heading) * slide;
      const float keepChance = density(x, z, phase);
      if (rng.unit() > keepChance) continue;
      float pick = rng.unit() * total;
      int kind = 0;
      while (kind < 4 && pick >= flora.weights[kind]) pick -= flora.weights[kind++];
      const bool tree = kind < 2;
      if (!keep.clear(x, z, 2700.0f, tree ? 450.0f : 300.0f)) continue;
      const float scale = tree ? rng.range(0.75f, 1.35f) : rng.range(0.6f, 1.4f);
      out.push_back({kinds[kind], x, z, scale, static_cast<int>(rng.next() & 0xFFFF)});
    }
  }
  return out;
}

std::string layerText(const SDCOURSE& c, const std::vector<Placed>& placed) {
  std::string s = "; " + c.name + " trackside scenery: trees, bushes and rocks beside the course, tyre walls on the\n"
                  "; outside of the sharpest bends, the start gantry and the marshals' tents.\n";
  // The pool is every layer's: the first MAXOBJ of the race sizes it.
  s += "MAXOBJ " + std::to_string(placed.size() + 400) + "\n";
  for (const Placed& p : placed) {
    char line[200];
    snprintf(line, sizeof line, "ADDOBJ %s.hmf scale %.2f at %.0f %.0f %.0f rot 0 %d 0 label NONE\n", p.model,
             static_cast<double>(p.scale), static_cast<double>(p.x), static_cast<double>(tgHeightAt(c.terrain, p.x, p.z)),
             static_cast<double>(p.z), p.yaw);
    s += line;
  }
  return s;
}

int makeScenery(const std::string&, const std::string& outDir) {
  if (writeModels(outDir) != 0) return 1;
  for (const Flora& f : kFlora) {
    SDCOURSE c;
    const std::string err = sdMakeCourse(f.track, &c);
    if (!err.empty()) {
      fprintf(stderr, "torvane-sampledata: scenery: %s: %s\n", f.track, err.c_str());
      return 1;
    }
    const std::string env = outDir + "/tracks/" + c.name + "/env/";
    const std::vector<Placed> placed = placeTrack(c, f, cameraSpots(env + "cameras.env"));
    if (writeText(env + "trees.env", layerText(c, placed)) != 0) return 1;
  }
  return 0;
}

// After "tracks", whose camera layers it reads.
SdRegister reg("tracksscenery", makeScenery);

}  // namespace
