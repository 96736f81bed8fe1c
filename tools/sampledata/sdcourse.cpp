// The sample tracks' courses: each a closed run of straights and bends at a racing size (laps of
// 1.7 to 2.1 km at 100 game units a metre), a road that rises and falls along it, a landscape
// blended into the road beside it, and banks at the world's edges too steep for a car to climb.
// The racing lines follow the course with their heights from that terrain and their speeds from
// the bends' radii.
#include "tools/sampledata/sdcourse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/sampledata/sdground.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kTiles = 12, kTileSize = 10240, kQuads = 16;
constexpr float kHalf = kTiles * kTileSize * 0.5f;  // the world spans -kHalf .. kHalf on x and z
constexpr float kCell = static_cast<float>(kTileSize) / kQuads;
constexpr float kBank = 10000.0f;        // the banks rise over this much of the world's rim
constexpr float kBankHeight = 12000.0f;  // and reach this height at its very edge
constexpr float kEdge = kHalf - kBank - 1200.0f;  // no line point comes nearer the world's edge
constexpr float kOvertakeOffset = 700.0f;  // the overtaking line runs this far outside the optimum
constexpr float kRoadHalf = 900.0f;        // the road's half width; mud verges to kVerge
constexpr float kVerge = 1500.0f;
constexpr float kFlat = 1200.0f;   // the ground is the road's height this far out from the middle
constexpr float kBlend = 15000.0f;  // then the landscape's swells come in over this distance
constexpr float kLineAhead = 200.0f;  // the racing lines begin this far ahead of the grid's front row

// One piece of a course: a straight of `length`, or a bend of `radius` turning `degrees`
// (positive to the right, seen from above with north up).
struct Piece {
  float length, radius, degrees;
};

enum Land { LAND_VALLEY, LAND_CANYON, LAND_DUNES, LAND_RIDGES, LAND_PLAIN };

struct CourseDef {
  const char* name;
  float scale;   // the pieces below are drawn small and scaled up by this
  float startZ;  // where the start straight begins, heading north at x = 0 (scaled too)
  std::vector<Piece> pieces;
  Land land;
  // The road's rise and fall along the lap: amplitudes (game units) of 1, 2 and 3 waves a lap,
  // each wave's trough at the grid.
  float waves[3];
};

const CourseDef kCourses[] = {
    // The -nogui track: a right-handed loop of two long straights.
    {"trk2", 6.0f, -3500.0f, {{7000, 0, 0}, {0, 3000, 180}, {7000, 0, 0}, {0, 3000, 180}}, LAND_PLAIN, {700, 250, 0}},
    // The network track: the same loop over rolling ground.
    {"trk3", 6.0f, -3500.0f, {{7000, 0, 0}, {0, 3000, 180}, {7000, 0, 0}, {0, 3000, 180}}, LAND_VALLEY, {400, 0, 200}},
    // Canyon: a rounded rectangle up a long climb between steep walls.
    {"trk1", 6.5f, -3000.0f,
     {{6000, 0, 0}, {0, 2200, 90}, {1500, 0, 0}, {0, 2200, 90}, {6000, 0, 0}, {0, 2200, 90}, {1500, 0, 0}, {0, 2200, 90}},
     LAND_CANYON, {2200, 300, 0}},
    // Forest, the demonstration track: a left-handed loop along a valley floor between hills.
    {"trk5", 6.5f, -3500.0f, {{7000, 0, 0}, {0, 2600, -180}, {7000, 0, 0}, {0, 2600, -180}}, LAND_VALLEY, {500, 300, 0}},
    // Dunes: a rounded triangle over long waves.
    {"trk8", 8.0f, -1800.0f, {{3600, 0, 0}, {0, 1500, 120}, {3600, 0, 0}, {0, 1500, 120}, {3600, 0, 0}, {0, 1500, 120}},
     LAND_DUNES, {300, 0, 700}},
    // Quarry: right-handed with an S-bend between ridges.
    {"trk9", 7.0f, -2500.0f,
     {{5000, 0, 0}, {0, 2500, 90}, {1000, 0, 0}, {0, 2500, 90}, {2000, 0, 0}, {0, 1500, 90}, {0, 1500, -90}, {0, 1500, 90},
      {0, 1500, 90}},
     LAND_RIDGES, {900, 400, 0}},
};
constexpr int kCourseCount = static_cast<int>(sizeof kCourses / sizeof kCourses[0]);

float smooth(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Walks the course and samples it: straights every 1000 units at most, bends every 700.
std::string walkCourse(const CourseDef& t, std::vector<SDCOURSEPOINT>* out) {
  float x = 0.0f, z = t.startZ * t.scale, h = 0.0f;
  for (const Piece& raw : t.pieces) {
    const Piece p{raw.length * t.scale, raw.radius * t.scale, raw.degrees};
    if (p.radius <= 0.0f) {
      const int n = std::max(1, static_cast<int>(std::ceil(p.length / 1000.0f)));
      for (int i = 0; i < n; ++i) {
        out->push_back({x, z, h, 0.0f, false, 0.0f});
        x += std::sin(h) * p.length / static_cast<float>(n);
        z += std::cos(h) * p.length / static_cast<float>(n);
      }
    } else {
      const float turn = p.degrees * kPi / 180.0f;
      const float side = turn > 0.0f ? 1.0f : -1.0f;  // centre to the right (+) or left (-)
      const float cx = x + std::cos(h) * p.radius * side, cz = z - std::sin(h) * p.radius * side;
      const int n = std::max(2, static_cast<int>(std::ceil(std::fabs(turn) * p.radius / 700.0f)));
      const float a0 = std::atan2(x - cx, z - cz);
      for (int i = 0; i < n; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(n);
        out->push_back({cx + std::sin(a0 + turn * f) * p.radius, cz + std::cos(a0 + turn * f) * p.radius, h + turn * f, 0.0f,
                        true, p.radius});
      }
      x = cx + std::sin(a0 + turn) * p.radius;
      z = cz + std::cos(a0 + turn) * p.radius;
      h += turn;
    }
  }
  if (std::hypot(x, z - t.startZ * t.scale) > 5.0f || std::fabs(std::remainder(h, 2.0f * kPi)) > 1e-3f) {
    char text[96];
    snprintf(text, sizeof text, "the course does not close (%.1f %.1f)", static_cast<double>(x), static_cast<double>(z));
    return text;
  }
  float along = 0.0f;
  for (size_t i = 0; i < out->size(); ++i) {
    (*out)[i].distance = along;
    const SDCOURSEPOINT& a = (*out)[i];
    const SDCOURSEPOINT& b = (*out)[(i + 1) % out->size()];
    along += std::hypot(b.x - a.x, b.z - a.z);
  }
  for (const SDCOURSEPOINT& p : *out)
    if (std::fabs(p.x) > kEdge - kOvertakeOffset || std::fabs(p.z) > kEdge - kOvertakeOffset) return "the course leaves the world";
  return "";
}

float courseHand(const CourseDef& t) {
  float sum = 0.0f;
  for (const Piece& p : t.pieces) sum += p.radius > 0.0f ? p.degrees : 0.0f;
  return sum >= 0.0f ? 1.0f : -1.0f;
}

// The integral of a smoothstep from 0 to L: 0 below 0, easing in to a slope of 1 by L.
float ramp(float x, float L) {
  if (x <= 0.0f) return 0.0f;
  if (x >= L) return x - 0.5f * L;
  const float u = x / L;
  return L * (u * u * u - 0.5f * u * u * u * u);
}

// Ground that rises away from the road at `slope`, easing in over `ease` and easing out again
// `length` further on to a plateau: no kink and no crest sharper than the ease allows, so that a
// car driven over it at speed stays on the ground.
float rise(float out, float slope, float ease, float length) { return slope * (ramp(out, ease) - ramp(out - length, ease)); }

// The landscape beside the road, as a rise above the road's own height: the track's slopes away
// from the road and its swells, which come in slowly with the distance from the road.
float landAt(Land land, float x, float z, float d) {
  const float out = std::max(0.0f, d - kFlat);
  const float w = smooth(out / kBlend);
  switch (land) {
    case LAND_VALLEY:  // hills rising away from the valley floor the road runs along
      return rise(out, 0.15f, 8000.0f, 12000.0f) + w * 900.0f * std::sin(x / 9000.0f) * std::cos(z / 11000.0f);
    case LAND_CANYON:  // walls rising steeply beside the road to a broken rim
      return rise(out, 0.40f, 6000.0f, 10000.0f) + w * 700.0f * std::sin(x / 5000.0f + 1.0f) * std::sin(z / 7000.0f);
    case LAND_DUNES:  // long low waves
      return w * (900.0f * std::sin((x + z) / 9000.0f) + 500.0f * std::cos((x - 2.0f * z) / 13000.0f));
    case LAND_RIDGES:  // ridges across the course
      return rise(out, 0.08f, 8000.0f, 12000.0f) +
             w * (1800.0f * std::fabs(std::sin(x / 14000.0f)) + 600.0f * std::cos(z / 7000.0f));
    case LAND_PLAIN:  // gentle swells
      return rise(out, 0.05f, 8000.0f, 10000.0f) + w * 400.0f * std::sin(x / 12000.0f + 0.5f) * std::cos(z / 15000.0f);
  }
  return 0.0f;
}

// The banks round the world's rim: ever steeper towards the edge, a wall no car climbs.
float bankAt(float x, float z) {
  const float e = kHalf - std::max(std::fabs(x), std::fabs(z));
  if (e >= kBank) return 0.0f;
  const float t = (kBank - e) / kBank;
  return kBankHeight * (0.15f * t + 0.85f * t * t * t);
}

// The road's own height at a distance along the lap.
float roadAt(const CourseDef& t, float along, float length, float gridAlong) {
  float h = 0.0f;
  for (int k = 0; k < 3; ++k)
    h += t.waves[k] * 0.5f * (1.0f - std::cos(2.0f * kPi * static_cast<float>(k + 1) * (along - gridAlong) / length));
  return h;
}

// Turns the course into the track's racing-line points: the overtaking line lies outside the turns.
std::vector<SDLINEPOINT> lineOf(const std::vector<SDCOURSEPOINT>& course, const TGDESC& d, float off) {
  std::vector<SDLINEPOINT> pts;
  size_t first = 0;
  // The first point sits just past the grid's front row: a point level with the front row would
  // have that car over the start line before the start, counting its first crossing early.
  for (size_t i = 0; i < course.size(); ++i)
    if (!course[i].bend && std::fabs(course[i].x) < 1.0f && course[i].z >= kLineAhead) {
      first = i;
      break;
    }
  for (size_t k = 0; k < course.size(); ++k) {
    const SDCOURSEPOINT& p = course[(first + k) % course.size()];
    const float x = p.x + std::cos(p.heading) * off, z = p.z - std::sin(p.heading) * off;
    pts.push_back({x, tgHeightAt(d, x, z), z, 0.0f});
  }
  return pts;
}

// Speeds (m/s / 100) along a line: the bend's radius sets what its grip allows, and the line
// eases off before each bend so that a driver brakes into it in time.
void lineSpeeds(std::vector<SDLINEPOINT>* pts, const std::vector<SDCOURSEPOINT>& course, size_t first, float off,
                float hand) {
  const size_t n = pts->size();
  constexpr float kTop = 52.0f, kGrip = 10.0f, kBrake = 6.0f;  // m/s, m/s², m/s²
  std::vector<float> v(n, kTop);
  for (size_t k = 0; k < n; ++k) {
    const SDCOURSEPOINT& p = course[(first + k) % n];
    if (!p.bend) continue;
    const float r = (p.radius - off * hand) / 100.0f;
    v[k] = std::min(kTop, std::sqrt(kGrip * std::max(r, 5.0f)));
  }
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = n; k-- > 0;) {
      const SDLINEPOINT& a = (*pts)[k];
      const SDLINEPOINT& b = (*pts)[(k + 1) % n];
      const float metres = std::hypot(b.x - a.x, b.z - a.z) / 100.0f;
      v[k] = std::min(v[k], std::sqrt(v[(k + 1) % n] * v[(k + 1) % n] + 2.0f * kBrake * metres));
    }
  for (size_t k = 0; k < n; ++k) (*pts)[k].speed = v[k] / 100.0f;
}

const CourseDef* findDef(const char* name) {
  for (const CourseDef& c : kCourses)
    if (std::string(c.name) == name) return &c;
  return nullptr;
}

// Rounds off the landscape's crests: where the ground beside two stretches of road meets between
// them it would fold along a sharp ridge, and any crest sharper than a car's path at speed throws
// the car off the ground. Three passes of a 5-point box (about 15 m) beside the road; the road
// itself keeps its own heights.
void smoothBesideRoad(const SDCOURSE& c, TGDESC* d) {
  const int side = d->tilesX * d->quads + 1;
  std::vector<float> h = d->heights, tmp(h.size());
  auto at = [side](int r, int col) { return static_cast<size_t>(r) * static_cast<size_t>(side) + static_cast<size_t>(col); };
  for (int pass = 0; pass < 3; ++pass)
    for (int axis = 0; axis < 2; ++axis) {
      for (int r = 0; r < side; ++r)
        for (int col = 0; col < side; ++col) {
          float sum = 0.0f;
          for (int k = -2; k <= 2; ++k) {
            const int rr = axis ? std::clamp(r + k, 0, side - 1) : r, cc = axis ? col : std::clamp(col + k, 0, side - 1);
            sum += h[at(rr, cc)];
          }
          tmp[at(r, col)] = sum / 5.0f;
        }
      h.swap(tmp);
    }
  for (int r = 0; r < side; ++r)
    for (int col = 0; col < side; ++col) {
      const float x = -kHalf + kCell * static_cast<float>(col), z = -kHalf + kCell * static_cast<float>(r);
      const float w = smooth((sdCourseDistance(c, x, z) - 600.0f) / 1200.0f);
      float& out = d->heights[at(r, col)];
      out += w * (h[at(r, col)] - out);
    }
}

}  // namespace

int sdCourseCount() { return kCourseCount; }
const char* sdCourseName(int i) { return i >= 0 && i < kCourseCount ? kCourses[i].name : nullptr; }

namespace {
constexpr size_t kRunLength = 24;  // segments a run: about 24 m of course

// Segment i's distance from (x, z) and the distance along the centre line of its nearest point.
inline float segmentDistance(const std::vector<SDCOURSEPOINT>& centre, size_t i, float x, float z, float* at) {
  const size_t n = centre.size();
  const SDCOURSEPOINT& a = centre[i];
  const SDCOURSEPOINT& b = centre[(i + 1) % n];
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float len2 = dx * dx + dz * dz;
  float u = len2 > 0.0f ? ((x - a.x) * dx + (z - a.z) * dz) / len2 : 0.0f;
  u = std::clamp(u, 0.0f, 1.0f);
  *at = a.distance + u * std::sqrt(len2);
  return std::hypot(x - (a.x + u * dx), z - (a.z + u * dz));
}

// How far (x, z) lies outside a run's box: no segment of the run is nearer.
inline float runBound(const SDCOURSERUN& r, float x, float z) {
  const float ox = std::max({r.minX - x, 0.0f, x - r.maxX});
  const float oz = std::max({r.minZ - z, 0.0f, z - r.maxZ});
  return std::sqrt(ox * ox + oz * oz);
}
}  // namespace

void sdIndexCourse(SDCOURSE* c) {
  c->runs.clear();
  const size_t n = c->centre.size();
  for (size_t first = 0; first < n; first += kRunLength) {
    SDCOURSERUN r{first, std::min(n, first + kRunLength), 1e30f, 1e30f, -1e30f, -1e30f};
    for (size_t i = r.first; i <= r.end; ++i) {  // the runs' segments end on the next run's first point
      const SDCOURSEPOINT& p = c->centre[i % n];
      r.minX = std::min(r.minX, p.x), r.maxX = std::max(r.maxX, p.x);
      r.minZ = std::min(r.minZ, p.z), r.maxZ = std::max(r.maxZ, p.z);
    }
    c->runs.push_back(r);
  }
}

float sdCourseDistance(const SDCOURSE& c, float x, float z, float* along) {
  float best = 1e30f, at = 0.0f;
  size_t bestAt = 0;
  // The nearest segment, the first of equals as a search through every segment in order finds it.
  auto consider = [&](size_t i) {
    float a;
    const float dist = segmentDistance(c.centre, i, x, z, &a);
    if (dist < best || (dist == best && i < bestAt)) best = dist, at = a, bestAt = i;
  };
  size_t runsEnd = 0;
  for (const SDCOURSERUN& r : c.runs) runsEnd = std::max(runsEnd, r.end);
  if (c.runs.empty() || runsEnd != c.centre.size()) {
    for (size_t i = 0; i < c.centre.size(); ++i) consider(i);
  } else {
    // The run whose box is nearest gives a first answer; every run whose box lies nearer than it
    // (with a margin far above the rounding of either figure) is searched too.
    size_t nearest = 0;
    float nearestBound = 1e30f;
    for (size_t k = 0; k < c.runs.size(); ++k) {
      const float b = runBound(c.runs[k], x, z);
      if (b < nearestBound) nearestBound = b, nearest = k;
    }
    for (size_t i = c.runs[nearest].first; i < c.runs[nearest].end; ++i) consider(i);
    for (size_t k = 0; k < c.runs.size(); ++k) {
      if (k == nearest || runBound(c.runs[k], x, z) > best + 1.0f + best * 1e-4f) continue;
      for (size_t i = c.runs[k].first; i < c.runs[k].end; ++i) consider(i);
    }
  }
  if (along) *along = at;
  return best;
}

std::string sdMakeCourse(const char* name, SDCOURSE* out) {
  const CourseDef* t = name ? findDef(name) : nullptr;
  if (!t) return "no such course";
  SDCOURSE c;
  c.name = t->name;
  c.hand = courseHand(*t);
  c.roadHalfWidth = kRoadHalf;
  std::string err = walkCourse(*t, &c.centre);
  if (!err.empty()) return err;
  sdIndexCourse(&c);
  const SDCOURSEPOINT& last = c.centre.back();
  c.length = last.distance + std::hypot(c.centre.front().x - last.x, c.centre.front().z - last.z);
  float gridAlong = 0.0f;
  sdCourseDistance(c, 0.0f, -600.0f, &gridAlong);

  TGDESC& d = c.terrain;
  d.landscape = t->name;
  d.tilesX = d.tilesZ = kTiles;
  d.tileSize = kTileSize;
  d.quads = kQuads;
  d.materials = {{0.0f, "road"}, {0.0f, "mud"}, {0.0f, "grass"}, {0.0f, "rock"}, {0.0f, "verge"}};
  d.writeTileList = true;
  d.tileListRadius = 2;
  const int side = kTiles * kQuads + 1;
  d.heights.resize(static_cast<size_t>(side) * side);
  SDGROUNDPOINTS ground{side, kCell, -kHalf, -kHalf, c.length, {}, {}};
  ground.dist.resize(d.heights.size());
  ground.along.resize(d.heights.size());
  for (int r = 0; r < side; ++r)
    for (int col = 0; col < side; ++col) {
      const float x = -kHalf + kCell * static_cast<float>(col), z = -kHalf + kCell * static_cast<float>(r);
      float along = 0.0f;
      const float dist = sdCourseDistance(c, x, z, &along);
      const float road = roadAt(*t, along, c.length, gridAlong);
      d.heights[static_cast<size_t>(r) * side + static_cast<size_t>(col)] = road + landAt(t->land, x, z, dist) + bankAt(x, z);
      ground.dist[static_cast<size_t>(r) * side + static_cast<size_t>(col)] = dist;
      ground.along[static_cast<size_t>(r) * side + static_cast<size_t>(col)] = along;
    }
  smoothBesideRoad(c, &d);
  // The road down the middle, mud verges beside it, grass beyond.
  const int quadsSide = kTiles * kQuads;
  d.quadMaterials.resize(static_cast<size_t>(quadsSide) * quadsSide);
  for (int r = 0; r < quadsSide; ++r)
    for (int col = 0; col < quadsSide; ++col) {
      const float x = -kHalf + kCell * (static_cast<float>(col) + 0.5f), z = -kHalf + kCell * (static_cast<float>(r) + 0.5f);
      const float dist = sdCourseDistance(c, x, z);
      d.quadMaterials[static_cast<size_t>(r) * quadsSide + static_cast<size_t>(col)] = sdGroundMaterial(d, col, r, dist, kRoadHalf, kVerge);
    }
  d.quadUV = sdGroundMapping(std::move(ground));

  size_t first = 0;
  for (size_t i = 0; i < c.centre.size(); ++i)
    if (!c.centre[i].bend && std::fabs(c.centre[i].x) < 1.0f && c.centre[i].z >= kLineAhead) {
      first = i;
      break;
    }
  for (int line = 0; line < 2; ++line) {
    const float off = line == 0 ? 0.0f : -c.hand * kOvertakeOffset;
    c.lines[line] = lineOf(c.centre, d, off);
    lineSpeeds(&c.lines[line], c.centre, first, off, c.hand);
    if (c.lines[line].size() >= 500) return "too many racing-line points";
  }
  *out = std::move(c);
  return "";
}
