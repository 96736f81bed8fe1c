// The race cars' bodies and wheels, in world units like their hierarchies: a body lofted through
// cross-sections from tail to nose (bumpers, wheel arches with wells, bonnet and boot deck), a
// cabin with windscreen, side and rear windows between painted pillars, and tyres with tread
// blocks round a silver hub. Two cars share the lower body: the saloon with its long cabin
// ("hmf\racecar1.hmf" to "racecar4.hmf", the BCAR grid) and the pick-up with a short, tall cab,
// a load bed and a roll bar ("hmf\pickup1.hmf" to "pickup4.hmf", the CAR grid). Every car comes in
// four liveries, one per grid place: a colour of its own, stripes on the bonnet and boot and its
// number on the doors and the roof, all from one small texture per livery, so the four cars on a
// grid differ at a glance. Each body has a plainer level for far away, where its facets are a few
// pixels.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvmodels/modelscript.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdtexture.h"

namespace {

struct V3 {
  float x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 lerp(V3 a, V3 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct UV {
  float u, v;
};

// A car's look: the names of its body meshes and models ("<body><N>.bmf", its plain level
// "<body><N>l.bmf", the model "<body><N>.dmf"), of its paint materials ("<paint><N>") and livery
// pictures ("textures/<livery><N>"), the colours of liveries 1 to 4, and its shape.
struct CarStyle {
  const char* body;
  const char* paint;
  const char* livery;
  uint32_t colours[4];
  bool pickup;  // a short, tall cab with a load bed behind it, else the saloon's long cabin
};
// The saloon the demonstration and the BCAR grid drive: red (the player's place), blue, yellow and
// green. The pick-up of the CAR grid: orange, white, purple and teal.
constexpr CarStyle kSaloon = {"rcbody", "paint", "livery", {0xC81E1A, 0x1E50D2, 0xE8B414, 0x1E9E3C}, false};
constexpr CarStyle kPickup = {"pubody", "pupaint", "pulivery", {0xE2661A, 0xE4E4DC, 0x6C2C9C, 0x148C8C}, true};

// Triangles gathered per material so that each material is one group, one draw, however the
// surfaces that use it interleave.
enum Part { kPaint, kGlass, kTrim, kParts };

struct Tri {
  V3 p[3];
  UV t[3];
};

struct Builder {
  std::vector<Tri> tris[kParts];

  // A quad a-b-c-d, turned so that its face looks along `out`; degenerate quads are left out.
  void quad(Part part, V3 a, V3 b, V3 c, V3 d, UV ta, UV tb, UV tc, UV td, V3 out) {
    const V3 n = cross(b - a, c - a);
    const V3 n2 = cross(c - a, d - a);
    if (dot(n, n) + dot(n2, n2) < 1e-6f) return;
    if (dot(n, out) + dot(n2, out) < 0) {
      tri(part, a, d, c, ta, td, tc);
      tri(part, a, c, b, ta, tc, tb);
    } else {
      tri(part, a, b, c, ta, tb, tc);
      tri(part, a, c, d, ta, tc, td);
    }
  }
  void quad(Part part, V3 a, V3 b, V3 c, V3 d, UV t, V3 out) { quad(part, a, b, c, d, t, t, t, t, out); }
  void tri(Part part, V3 a, V3 b, V3 c, UV ta, UV tb, UV tc) {
    const V3 n = cross(b - a, c - a);
    if (dot(n, n) < 1e-6f) return;
    tris[part].push_back({{a, b, c}, {ta, tb, tc}});
  }

  // The mesh names only the materials of the parts that have triangles, the first of them first.
  BMF finish(const char* const materials[kParts]) const {
    int first = 0;
    while (first + 1 < kParts && tris[first].empty()) ++first;
    BMF m = bmfBuildStart(materials[first]);
    for (int k = first; k < kParts; ++k) {
      if (tris[k].empty()) continue;
      bmfBuildGroup(&m, k == first ? 0 : bmfBuildAddMaterial(&m, materials[k]));
      for (const Tri& t : tris[k]) {
        const float a[3] = {t.p[0].x, t.p[0].y, t.p[0].z}, b[3] = {t.p[1].x, t.p[1].y, t.p[1].z};
        const float c[3] = {t.p[2].x, t.p[2].y, t.p[2].z};
        const float uv[6] = {t.t[0].u, t.t[0].v, t.t[1].u, t.t[1].v, t.t[2].u, t.t[2].v};
        bmfBuildTri(&m, a, b, c, uv);
      }
    }
    bmfBuildFinish(&m);
    return m;
  }
};

// Where the livery texture's parts lie: the plain colour, the stripes (running along v) and the
// number disc. A texture's v runs up from its bottom row, so the disc in the picture's upper half
// lies at v 0.5 to 1, read upright with v falling.
constexpr UV kPlain = {0.12f, 0.25f};
UV stripes(float across) { return {0.25f + 0.25f * across, 0.25f}; }
UV number(float u, float v) { return {0.5f + 0.5f * u, 1.0f - 0.5f * v}; }

// The body's cross-section at a distance z along it: half-width, sill (rising over the wheels as
// the arch), shoulder and top.
struct Section {
  float z, halfWidth, sill, shoulder, top;
};

constexpr float kFloor = 30.0f;    // the underside between the wheel wells
constexpr float kAxle = 130.0f;    // the wheels' distance fore and aft of the middle
constexpr float kArch = 48.0f;     // the arch's half-length
constexpr float kArchTop = 84.0f;  // 8 above the tyre
constexpr float kWell = 22.0f;     // how far in from the side the wheel well reaches

Section section(float z) {
  Section s{z, 78.0f, kFloor, 88.0f, 98.0f};
  const float dz = std::fabs(std::fabs(z) - kAxle);
  if (dz < kArch) s.sill = kFloor + (kArchTop - kFloor) * std::sqrt(1.0f - (dz / kArch) * (dz / kArch));
  if (z > 70.0f) s.top = 98.0f - (z - 70.0f) * 0.07f;  // the bonnet falls towards the nose
  const float end = std::fabs(z) - 180.0f;
  if (end > 0) {
    const float t = end / 35.0f;  // 0 to 1 over the last 35
    s.halfWidth = 78.0f - 12.0f * t * t;
    s.shoulder = 88.0f - (z > 0 ? 18.0f : 10.0f) * t;
    s.top = (z > 0 ? 90.3f : 98.0f) - (z > 0 ? 16.0f : 16.0f) * t;
  }
  return s;
}

// The stations from tail to nose: the arches in `archSteps` pieces each, the doors' edges where
// the number starts and ends.
std::vector<float> stations(int archSteps) {
  std::vector<float> z = {-215.0f, -205.0f, -195.0f};
  auto arch = [&](float centre) {
    for (int i = 0; i <= archSteps; ++i) z.push_back(centre - kArch + 2.0f * kArch * static_cast<float>(i) / archSteps);
  };
  arch(-kAxle);
  z.insert(z.end(), {-30.0f, 30.0f});
  arch(kAxle);
  z.insert(z.end(), {195.0f, 205.0f, 215.0f});
  return z;
}

// An axis-aligned block, every face turned outwards.
void box(Builder& b, Part part, V3 lo, V3 hi) {
  const V3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                   {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}};
  const V3 outs[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  for (int k = 0; k < 6; ++k)
    b.quad(part, c[faces[k][0]], c[faces[k][1]], c[faces[k][2]], c[faces[k][3]], kPlain, outs[k]);
}

void buildBody(Builder& b, int archSteps) {
  const std::vector<float> zs = stations(archSteps);
  for (size_t i = 0; i + 1 < zs.size(); ++i) {
    const Section s0 = section(zs[i]), s1 = section(zs[i + 1]);
    const bool door = zs[i] >= -30.0f && zs[i + 1] <= 30.0f;
    for (int side = -1; side <= 1; side += 2) {
      const float f = static_cast<float>(side);
      auto at = [f](const Section& s, float in, float y) { return V3{f * (s.halfWidth - in), y, s.z}; };
      // The side from sill to shoulder: on the doors, the number, read from outside either way.
      const V3 c0 = at(s0, 0, s0.sill), c1 = at(s1, 0, s1.sill), d0 = at(s0, 0, s0.shoulder), d1 = at(s1, 0, s1.shoulder);
      if (door) {
        auto u = [f](float z) { return f > 0 ? (z + 30.0f) / 60.0f : (30.0f - z) / 60.0f; };
        auto v = [](const Section& s, float y) { return (s.shoulder - y) / (s.shoulder - kFloor); };
        b.quad(kPaint, c0, c1, d1, d0, number(u(s0.z), v(s0, s0.sill)), number(u(s1.z), v(s1, s1.sill)),
               number(u(s1.z), 0), number(u(s0.z), 0), {f, 0, 0});
      } else {
        b.quad(kPaint, c0, c1, d1, d0, kPlain, {f, 0, 0});
      }
      // The shoulder, sloping in to the top.
      const V3 e0 = at(s0, 8, s0.top), e1 = at(s1, 8, s1.top);
      b.quad(kPaint, d0, d1, e1, e0, kPlain, {f, 1, 0});
      // The wheel well: its roof (the arch seen from below) and its inner wall.
      const V3 w0 = at(s0, kWell, s0.sill), w1 = at(s1, kWell, s1.sill);
      const V3 f0 = at(s0, kWell, kFloor), f1 = at(s1, kWell, kFloor);
      b.quad(kTrim, w0, w1, c1, c0, kPlain, {0, -1, 0});
      b.quad(kTrim, f0, f1, w1, w0, kPlain, {f, 0, 0});
    }
    // The top, striped.
    auto top = [](const Section& s, float f) { return V3{f * (s.halfWidth - 8), s.top, s.z}; };
    b.quad(kPaint, top(s0, -1), top(s0, 1), top(s1, 1), top(s1, -1), stripes(0), stripes(1), stripes(1), stripes(0),
           {0, 1, 0});
  }
  // The floor between the wells: three panels, the middle one and the two narrowing ends.
  auto floor = [](const Section& s, float f) { return V3{f * (s.halfWidth - kWell), kFloor, s.z}; };
  const Section cuts[4] = {section(zs.front()), section(-180.0f), section(180.0f), section(zs.back())};
  for (int k = 0; k < 3; ++k)
    b.quad(kTrim, floor(cuts[k], -1), floor(cuts[k], 1), floor(cuts[k + 1], 1), floor(cuts[k + 1], -1), kPlain,
           {0, -1, 0});
  // The tail painted, the nose a dark grille: fans round each end's outline.
  for (int end = 0; end < 2; ++end) {
    const Section s = section(end == 0 ? zs.front() : zs.back());
    const V3 out = {0, 0, end == 0 ? -1.0f : 1.0f};
    const V3 pts[6] = {{s.halfWidth, kFloor, s.z},        {s.halfWidth, s.shoulder, s.z},
                       {s.halfWidth - 8, s.top, s.z},     {-(s.halfWidth - 8), s.top, s.z},
                       {-s.halfWidth, s.shoulder, s.z},   {-s.halfWidth, kFloor, s.z}};
    const V3 mid = {0, (kFloor + s.top) / 2, s.z};
    for (int k = 0; k < 6; ++k) {
      const V3 a = pts[k], c = pts[(k + 1) % 6];
      b.quad(end == 0 ? kPaint : kTrim, mid, a, c, c, kPlain, out);
    }
  }
  // Bumpers standing proud of both ends, below the lamps.
  box(b, kTrim, {-72, 28, 208}, {72, 46, 224});
  box(b, kTrim, {-72, 28, -224}, {72, 44, -210});
}

// A flat four-cornered panel split at the given fractions along (u) and up (v); the cells the
// `glass` test picks are windows, the rest painted frame.
void panel(Builder& b, V3 lo0, V3 lo1, V3 hi0, V3 hi1, const std::vector<float>& us, const std::vector<float>& vs,
           bool (*glass)(size_t, size_t), V3 out) {
  auto at = [&](float u, float v) { return lerp(lerp(lo0, lo1, u), lerp(hi0, hi1, u), v); };
  for (size_t i = 0; i + 1 < us.size(); ++i)
    for (size_t j = 0; j + 1 < vs.size(); ++j)
      b.quad(glass(i, j) ? kGlass : kPaint, at(us[i], vs[j]), at(us[i + 1], vs[j]), at(us[i + 1], vs[j + 1]),
             at(us[i], vs[j + 1]), kPlain, out);
}

// A cabin on the body's top: its base and roof outlines (half-widths and their ends along z) and
// its side windows, two for the saloon, one for the pick-up's short cab.
struct Cabin {
  float roofY, baseW, roofW, baseRear, baseFront, roofRear, roofFront;
  bool oneWindow;
};
constexpr Cabin kSaloonCabin = {150.0f, 70.0f, 56.0f, -120.0f, 70.0f, -95.0f, 10.0f, false};
constexpr Cabin kPickupCabin = {168.0f, 70.0f, 60.0f, -64.0f, 74.0f, -58.0f, 14.0f, true};

void buildCabin(Builder& b, bool detailed, const Cabin& cab) {
  const float baseY = 98.0f, roofY = cab.roofY, baseW = cab.baseW, roofW = cab.roofW;
  const float baseRear = cab.baseRear, baseFront = cab.baseFront, roofRear = cab.roofRear, roofFront = cab.roofFront;
  const V3 bl[2] = {{-baseW, baseY, baseRear}, {baseW, baseY, baseRear}};  // rear corners, left and right
  const V3 bf[2] = {{-baseW, baseY, baseFront}, {baseW, baseY, baseFront}};
  const V3 rl[2] = {{-roofW, roofY, roofRear}, {roofW, roofY, roofRear}};
  const V3 rf[2] = {{-roofW, roofY, roofFront}, {roofW, roofY, roofFront}};
  // Screens: a pillar each side and a painted strip along the bottom.
  const std::vector<float> screenU = detailed ? std::vector<float>{0, 0.08f, 0.92f, 1} : std::vector<float>{0, 1};
  const std::vector<float> screenV = detailed ? std::vector<float>{0, 0.06f, 1} : std::vector<float>{0, 1};
  auto screenGlass = detailed ? +[](size_t i, size_t j) { return i == 1 && j == 1; } : +[](size_t, size_t) { return true; };
  panel(b, bf[0], bf[1], rf[0], rf[1], screenU, screenV, screenGlass, {0, 1, 1});
  panel(b, bl[1], bl[0], rl[1], rl[0], screenU, screenV, screenGlass, {0, 1, -1});
  // Sides: rear, middle and front pillars and a sill, two windows between them (the short cab:
  // one window between its two pillars).
  std::vector<float> sideU = {0, 1};
  if (detailed) sideU = cab.oneWindow ? std::vector<float>{0, 0.14f, 0.88f, 1} : std::vector<float>{0, 0.1f, 0.48f, 0.54f, 0.9f, 1};
  const std::vector<float> sideV = detailed ? std::vector<float>{0, 0.1f, 1} : std::vector<float>{0, 1};
  auto sideGlass = !detailed       ? +[](size_t, size_t) { return true; }
                   : cab.oneWindow ? +[](size_t i, size_t j) { return i == 1 && j == 1; }
                                   : +[](size_t i, size_t j) { return (i == 1 || i == 3) && j == 1; };
  for (int s = 0; s < 2; ++s)
    panel(b, bl[s], bf[s], rl[s], rf[s], sideU, sideV, sideGlass, {s == 0 ? -1.0f : 1.0f, 0.3f, 0});
  // The roof carries the number, upright to a camera behind the car.
  auto roofUv = [&](V3 p) { return number((p.x + roofW) / (2 * roofW), (roofFront - p.z) / (roofFront - roofRear)); };
  b.quad(kPaint, rl[0], rl[1], rf[1], rf[0], roofUv(rl[0]), roofUv(rl[1]), roofUv(rf[1]), roofUv(rf[0]), {0, 1, 0});
}

// The pick-up's load bed behind its cab: rails along both sides and a tailgate, painted; near, a
// roll bar over the bed and a lamp bar on the cab's roof, dark trim.
void buildPickupParts(Builder& b, bool detailed) {
  box(b, kPaint, {-70, 98, -182}, {-62, 114, -64});
  box(b, kPaint, {62, 98, -182}, {70, 114, -64});
  box(b, kPaint, {-70, 98, -190}, {70, 114, -182});
  if (!detailed) return;
  box(b, kTrim, {-58, 98, -74}, {-52, 154, -68});
  box(b, kTrim, {52, 98, -74}, {58, 154, -68});
  box(b, kTrim, {-58, 154, -74}, {58, 162, -68});
  box(b, kTrim, {-40, 168, 0}, {40, 175, 8});
}

BMF bodyMesh(const CarStyle& style, int livery, bool detailed) {
  Builder b;
  buildBody(b, detailed ? 4 : 2);
  buildCabin(b, detailed, style.pickup ? kPickupCabin : kSaloonCabin);
  if (style.pickup) buildPickupParts(b, detailed);
  char paint[24];
  snprintf(paint, sizeof paint, "%s%d", style.paint, livery);
  const char* const materials[kParts] = {paint, "carglass", "cartrim"};
  return b.finish(materials);
}

// The cockpit's dashboard in the "dash" node's frame, its face towards the driver at z 0: a slab
// across the car and a hood over the instruments before the left seat.
BMF dashMesh() {
  Builder b;
  box(b, kPaint, {-66, 0, 0}, {66, 24, 34});
  box(b, kPaint, {-48, 24, 2}, {-12, 31, 20});
  const char* const materials[kParts] = {"dash", "", ""};
  return b.finish(materials);
}

// The steering wheel, upright in its node's x-y plane, which the STEERING part turns about the
// node's z axis: a rim of radius 16, three spokes (left, right and down) and a hub.
BMF steeringWheelMesh() {
  Builder b;
  const int sides = 16;
  const float in = 13.0f, out = 16.0f, half = 1.5f;
  auto at = [](float r, int i, float z) {
    const float a = 6.28318531f * static_cast<float>(i) / static_cast<float>(sides);
    return V3{r * std::cos(a), r * std::sin(a), z};
  };
  for (int i = 0; i < sides; ++i) {
    const V3 radial = lerp(at(1, i, 0), at(1, i + 1, 0), 0.5f);
    b.quad(kTrim, at(in, i, -half), at(out, i, -half), at(out, i + 1, -half), at(in, i + 1, -half), kPlain, {0, 0, -1});
    b.quad(kTrim, at(in, i, half), at(out, i, half), at(out, i + 1, half), at(in, i + 1, half), kPlain, {0, 0, 1});
    b.quad(kTrim, at(out, i, -half), at(out, i, half), at(out, i + 1, half), at(out, i + 1, -half), kPlain, radial);
    b.quad(kTrim, at(in, i, -half), at(in, i, half), at(in, i + 1, half), at(in, i + 1, -half), kPlain,
           {-radial.x, -radial.y, 0});
  }
  box(b, kTrim, {-in, -1.5f, -1}, {-3, 1.5f, 1});
  box(b, kTrim, {3, -1.5f, -1}, {in, 1.5f, 1});
  box(b, kTrim, {-1.5f, -in, -1}, {1.5f, -3, 1});
  box(b, kTrim, {-3, -3, -2}, {3, 3, 2});
  const char* const materials[kParts] = {"", "", "cartrim"};
  return b.finish(materials);
}

// A tyre of radius 38 and width 30 round the x axis, drawn with one texture: its tread blocks
// wrap round the drum four times, and each face is one disc showing the sidewall, the silver rim
// with its spokes and the cap (the same wheel turns on either side of the car).
BMF wheelMesh(int sides) {
  Builder b;
  const float half = 15.0f, radius = 38.0f;
  auto ring = [sides](float x, float r, int i) {
    const float a = 6.28318531f * static_cast<float>(i) / static_cast<float>(sides);
    return V3{x, r * std::cos(a), r * std::sin(a)};
  };
  auto faceUv = [sides](int i) {
    const float a = 6.28318531f * static_cast<float>(i) / static_cast<float>(sides);
    return UV{0.75f + 0.24f * std::cos(a), 0.75f + 0.24f * std::sin(a)};
  };
  for (int i = 0; i < sides; ++i) {
    const float v0 = 4.0f * static_cast<float>(i) / static_cast<float>(sides);
    const float v1 = 4.0f * static_cast<float>(i + 1) / static_cast<float>(sides);
    const V3 p = ring(0, 1, i), q = ring(0, 1, i + 1);
    b.quad(kTrim, ring(-half, radius, i), ring(half, radius, i), ring(half, radius, i + 1), ring(-half, radius, i + 1),
           UV{0.02f, v0}, UV{0.48f, v0}, UV{0.48f, v1}, UV{0.02f, v1}, V3{0, p.y + q.y, p.z + q.z});
    for (int s = -1; s <= 1; s += 2) {
      const float f = static_cast<float>(s);
      const V3 end = ring(f * half, radius, i + 1);
      b.quad(kTrim, V3{f * half, 0, 0}, ring(f * half, radius, i), end, end, UV{0.75f, 0.75f}, faceUv(i),
             faceUv(i + 1), faceUv(i + 1), V3{f, 0, 0});
    }
  }
  const char* const materials[kParts] = {"", "", "tyre"};
  return b.finish(materials);
}

// The wheel's texture: on the left the tread, blocks of rubber between darker grooves across it
// and round it; on the upper right the face, a rubber sidewall round a silver rim with five
// spokes over the dark hub and a silver cap.
std::vector<uint32_t> wheelPicture() {
  const int n = kSdTextureSide;
  std::vector<uint32_t> px(static_cast<size_t>(n) * n, 0xFF1A1A1Cu);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < 32; ++x) {
      // Two rows of blocks, offset by half a block; grooves of 2 pixels round and across.
      const int row = x < 15 ? 0 : 1;
      const bool across = ((y + row * 4) % 8) < 2, round = x == 15 || x == 16 || x < 2 || x > 29;
      px[static_cast<size_t>(y) * n + x] = across || round ? 0xFF0A0A0Bu : 0xFF2A2A2Cu;
    }
  for (int y = 0; y < 32; ++y)
    for (int x = 32; x < 64; ++x) {
      const float dx = static_cast<float>(x) - 47.5f, dy = static_cast<float>(y) - 15.5f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float a = std::atan2(dy, dx);
      uint32_t c = 0xFF202022u;                                                  // sidewall
      if (r < 9.5f) c = 0xFFB8B8C0u;                                             // rim
      if (r < 7.5f && r > 2.5f && std::cos(5.0f * a) < 0.3f) c = 0xFF303034u;   // between the spokes
      if (r < 2.0f) c = 0xFFD8D8E0u;                                             // cap
      px[static_cast<size_t>(y) * n + x] = c;
    }
  return px;
}

// The livery's texture: its colour on the left half with two white stripes in the second
// quarter; on the right, a white disc with the car's number as black bars.
std::vector<uint32_t> liveryPicture(uint32_t colour, int digit) {
  const int n = kSdTextureSide;
  std::vector<uint32_t> px(static_cast<size_t>(n) * n, 0xFF000000u | colour);
  auto set = [&](int x, int y, uint32_t c) { px[static_cast<size_t>(y) * n + x] = 0xFF000000u | c; };
  for (int y = 0; y < n; ++y)
    for (int x = 16; x < 32; ++x)
      if ((x >= 19 && x < 22) || (x >= 26 && x < 29)) set(x, y, 0xF0F0F0);
  // The disc of radius 14 round (48, 16), the digit's seven bars inside it.
  for (int y = 0; y < 32; ++y)
    for (int x = 32; x < 64; ++x) {
      const float dx = static_cast<float>(x) - 47.5f, dy = static_cast<float>(y) - 15.5f;
      if (dx * dx + dy * dy < 14.0f * 14.0f) set(x, y, 0xF4F4F4);
    }
  struct Bar {
    int x0, y0, x1, y1;
  };
  const Bar bars[7] = {{42, 5, 54, 8}, {51, 5, 54, 16}, {51, 15, 54, 27}, {42, 24, 54, 27},
                       {42, 15, 45, 27}, {42, 5, 45, 16}, {42, 14, 54, 17}};
  // Bars a to g of the digits 0 to 9.
  const uint8_t masks[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  for (int k = 0; k < 7; ++k)
    if (masks[digit % 10] & (1 << k))
      for (int y = bars[k].y0; y < bars[k].y1; ++y)
        for (int x = bars[k].x0; x < bars[k].x1; ++x) set(x, y, 0x101010);
  return px;
}

int writeMesh(const std::string& outDir, const std::string& name, const BMF& m) {
  const std::vector<uint8_t> bytes = bmfWrite(&m);
  return sdWriteFile(outDir + "/bmf/" + name, bytes.data(), bytes.size());
}

}  // namespace

int sdWriteColourMaterial(const std::string& outDir, const char* name, uint32_t type, const float colour[3],
                          const char* texture) {
  MATFILEDATA d{};
  d.version = MATFILE_CURRENT_VERSION;
  d.type = type;
  d.priority = 5;
  for (int i = 0; i < 3; ++i) d.info.diffuse[i] = d.info.ambient[i] = colour[i];
  d.info.diffuse[3] = 1.0f;
  d.info.opacity = 1.0f;
  d.info.power = 10.0f;
  d.info.blendFactor = 128;
  if (texture) {
    d.stageMask = 1;
    d.stageCount = 1;
    d.stages[0].flags = QVMAT_STAGE_WRAP | QVMAT_STAGE_BILINEAR;
    const float transform[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k) d.stages[0].transform[k] = transform[k];
    snprintf(d.stages[0].texName, sizeof d.stages[0].texName, "%s", texture);
  }
  const std::vector<uint8_t> bytes = matfileWrite(&d);
  return sdWriteFile(outDir + "/mats/" + name, bytes.data(), bytes.size());
}

namespace {

// Where the plain levels take over: 25 metres, beyond which a car is a few dozen pixels long.
constexpr float kFar = 2500.0f;

// The body's two levels: the full one near, the plain one far.
std::string bodyModel(const CarStyle& style, const std::string& name, int livery) {
  const std::string mesh = style.body + std::to_string(livery);
  const std::vector<DMFSCRIPT> m = {{name, {{mesh + ".bmf", 0, "", 0}, {mesh + "l.bmf", kFar, "", 0}}, "", false}};
  return dmfWriteScript(m);
}

int makeCarBodies(const std::string&, const std::string& outDir) {
  const float white[3] = {1, 1, 1}, glass[3] = {0.12f, 0.16f, 0.22f}, trim[3] = {0.13f, 0.13f, 0.14f};
  const float unshaded[3] = {1, 1, 1};
  for (const CarStyle* style : {&kSaloon, &kPickup}) {
    for (int k = 1; k <= 4; ++k) {
      const std::string n = std::to_string(k), body = style->body + n;
      const std::string livery = style->livery + n, paint = style->paint + n;
      if (sdWriteTexture(outDir + "/textures/" + livery, liveryPicture(style->colours[k - 1], k), 0) != 0) return 1;
      if (sdWriteColourMaterial(outDir, paint.c_str(), 0, white, livery.c_str()) != 0) return 1;
      if (writeMesh(outDir, body + ".bmf", bodyMesh(*style, k, true)) != 0) return 1;
      if (writeMesh(outDir, body + "l.bmf", bodyMesh(*style, k, false)) != 0) return 1;
      const std::string dmf = bodyModel(*style, body, k);
      if (sdWriteFile(outDir + "/dmf/" + body + ".dmf", dmf.data(), dmf.size()) != 0) return 1;
    }
  }
  // The plain "car" hierarchy wears the saloon's first livery.
  const std::string dmf = bodyModel(kSaloon, "rcbody", 1);
  if (sdWriteFile(outDir + "/dmf/rcbody.dmf", dmf.data(), dmf.size()) != 0) return 1;
  if (sdWriteColourMaterial(outDir, "carglass", 0, glass, nullptr) != 0) return 1;
  if (sdWriteColourMaterial(outDir, "cartrim", 0, trim, nullptr) != 0) return 1;
  // The cockpit that the view from inside draws in place of the body (its hierarchy, "hmf\carint.hmf",
  // is sdcar.cpp's): a dashboard a shade lighter than the trim and the steering wheel.
  const float dash[3] = {0.24f, 0.22f, 0.2f};
  if (sdWriteColourMaterial(outDir, "dash", 0, dash, nullptr) != 0) return 1;
  if (writeMesh(outDir, "rcdash.bmf", dashMesh()) != 0) return 1;
  if (writeMesh(outDir, "rcsteer.bmf", steeringWheelMesh()) != 0) return 1;
  if (sdWriteTexture(outDir + "/textures/tyre", wheelPicture(), 0) != 0) return 1;
  if (sdWriteColourMaterial(outDir, "tyre", 0, unshaded, "tyre") != 0) return 1;
  if (writeMesh(outDir, "rcwheel.bmf", wheelMesh(12)) != 0) return 1;
  if (writeMesh(outDir, "rcwheell.bmf", wheelMesh(8)) != 0) return 1;
  const std::vector<DMFSCRIPT> wheel = {{"rcwheel", {{"rcwheel.bmf", 0, "", 0}, {"rcwheell.bmf", kFar, "", 0}}, "", false}};
  const std::string wheelText = dmfWriteScript(wheel);
  return sdWriteFile(outDir + "/dmf/rcwheel.dmf", wheelText.data(), wheelText.size());
}

SdRegister reg("carbody", makeCarBodies);

}  // namespace
