// The menu tracks trk1, trk5 (the demonstration), trk8 and trk9, made entirely by code: each
// track is a closed course of straights and bends that starts north along x = 0 through the
// grid. The course decides everything else: the terrain is its own landscape flattened into a
// road along the course, the racing lines follow it with heights read back from that terrain,
// and the signposts and grid stand beside it. The tiles go through the track writer like the
// hand-written tracks' heightfields.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sampledata/sampledata.h"
#include "tools/trackgen/trackgen.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kTiles = 4, kTileSize = 4096, kQuads = 16;
constexpr float kHalf = kTiles * kTileSize * 0.5f;  // the world spans -kHalf .. kHalf on x and z
constexpr float kCell = static_cast<float>(kTileSize) / kQuads;
constexpr float kOvertakeOffset = 700.0f;  // the overtaking line runs this far outside the optimum
constexpr float kEdge = 7400.0f;           // no line point may come nearer the world's edge
constexpr float kLineAhead = 200.0f;       // the racing lines begin this far ahead of the grid's front row

// One piece of a course: a straight of `length`, or a bend of `radius` turning `degrees`
// (positive to the right, seen from above with north up).
struct Piece {
  float length, radius, degrees;
};

enum Land { LAND_VALLEY, LAND_CLIMB, LAND_DUNES, LAND_RIDGES };

struct TrackDef {
  const char* name;
  const char* what;  // one line saying what the track is
  float startZ;      // where the start straight begins, heading north at x = 0
  std::vector<Piece> pieces;
  Land land;
  int laps;
  // The sky: fog and background colour, fog ranges; the sun's bearing and elevation.
  int fog[3], background[3];
  int fogNear, fogFar;
  int sunBearing, sunElevation;
  float lightDir[3];
  float wind[3];
};

struct Pt {
  float x, z, heading;  // heading: radians clockwise from north (+z)
  bool bend;
  float radius;
};

// Walks the course and samples it at most 500 units apart; fails when it does not close.
bool walkCourse(const TrackDef& t, std::vector<Pt>* out) {
  float x = 0.0f, z = t.startZ, h = 0.0f;
  for (const Piece& p : t.pieces) {
    if (p.radius <= 0.0f) {
      const int n = std::max(1, static_cast<int>(std::ceil(p.length / 500.0f)));
      for (int i = 0; i < n; ++i) {
        out->push_back({x, z, h, false, 0.0f});
        x += std::sin(h) * p.length / static_cast<float>(n);
        z += std::cos(h) * p.length / static_cast<float>(n);
      }
    } else {
      const float turn = p.degrees * kPi / 180.0f;
      const float side = turn > 0.0f ? 1.0f : -1.0f;  // centre to the right (+) or left (-)
      const float cx = x + std::cos(h) * p.radius * side, cz = z - std::sin(h) * p.radius * side;
      const int n = std::max(2, static_cast<int>(std::ceil(std::fabs(turn) * p.radius / 450.0f)));
      const float a0 = std::atan2(x - cx, z - cz);
      for (int i = 0; i < n; ++i) {
        const float a = a0 + turn * static_cast<float>(i) / static_cast<float>(n);
        out->push_back({cx + std::sin(a) * p.radius, cz + std::cos(a) * p.radius,
                        h + turn * static_cast<float>(i) / static_cast<float>(n), true, p.radius});
      }
      const float a = a0 + turn;
      x = cx + std::sin(a) * p.radius;
      z = cz + std::cos(a) * p.radius;
      h += turn;
    }
  }
  if (std::hypot(x, z - t.startZ) > 1.0f || std::fabs(std::remainder(h, 2.0f * kPi)) > 1e-3f) {
    fprintf(stderr, "torvane-sampledata: %s: the course does not close (%.1f %.1f)\n", t.name, static_cast<double>(x),
            static_cast<double>(z));
    return false;
  }
  return true;
}

// Which way the whole course turns: +1 right-handed, -1 left-handed.
float courseHand(const TrackDef& t) {
  float sum = 0.0f;
  for (const Piece& p : t.pieces) sum += p.radius > 0.0f ? p.degrees : 0.0f;
  return sum >= 0.0f ? 1.0f : -1.0f;
}

// The landscape before the road is cut into it.
float landAt(Land land, float x, float z) {
  switch (land) {
    case LAND_VALLEY:  // hills all round a broad valley floor
      return 120.0f + 0.00002f * (x * x + z * z) * 0.9f + 140.0f * std::sin(x / 1700.0f) * std::cos(z / 2100.0f);
    case LAND_CLIMB:  // one long slope up to the north with bumps across it
      return 300.0f + 0.045f * z + 90.0f * std::sin(x / 1300.0f + 1.0f) * std::sin(z / 1900.0f);
    case LAND_DUNES:  // long low waves
      return 80.0f + 110.0f * std::sin((x + z) / 1600.0f) + 60.0f * std::cos((x - 2.0f * z) / 2300.0f);
    case LAND_RIDGES:
      return 200.0f + 160.0f * std::fabs(std::sin(x / 2500.0f)) + 70.0f * std::cos(z / 1200.0f);
  }
  return 0.0f;
}

// The road's own height: flat on the valley and dune tracks, a steady climb on the hill track.
float roadAt(Land land, float z) {
  switch (land) {
    case LAND_CLIMB:
      return 0.045f * (z + kHalf) * 0.6f;
    case LAND_RIDGES:
      return 40.0f + 40.0f * std::sin(z / 3000.0f);
    default:
      return 0.0f;
  }
}

float distanceToCourse(const std::vector<Pt>& c, float x, float z) {
  float best = 1e30f;
  for (size_t i = 0; i < c.size(); ++i) {
    const Pt& a = c[i];
    const Pt& b = c[(i + 1) % c.size()];
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float len2 = dx * dx + dz * dz;
    float u = len2 > 0.0f ? ((x - a.x) * dx + (z - a.z) * dz) / len2 : 0.0f;
    u = std::clamp(u, 0.0f, 1.0f);
    best = std::min(best, std::hypot(x - (a.x + u * dx), z - (a.z + u * dz)));
  }
  return best;
}

// Heights of the heightfield: the landscape, blended into the road within 1000 units of the
// course (the optimum and overtaking lines and the grid all lie on the flat part).
void makeHeights(const TrackDef& t, const std::vector<Pt>& course, TGDESC* d) {
  const int side = kTiles * kQuads + 1;
  d->heights.resize(static_cast<size_t>(side) * side);
  for (int r = 0; r < side; ++r)
    for (int col = 0; col < side; ++col) {
      const float x = -kHalf + kCell * static_cast<float>(col), z = -kHalf + kCell * static_cast<float>(r);
      const float dist = distanceToCourse(course, x, z);
      float w = std::clamp((dist - 1000.0f) / 900.0f, 0.0f, 1.0f);
      w = w * w * (3.0f - 2.0f * w);
      const float road = roadAt(t.land, z);
      const float h = road + (landAt(t.land, x, z) - road) * w;
      d->heights[static_cast<size_t>(r) * side + static_cast<size_t>(col)] = std::round(h);
    }
}

void appendf(std::string* out, const char* fmt, double a = 0, double b = 0, double c = 0, double e = 0) {
  char line[256];
  snprintf(line, sizeof line, fmt, a, b, c, e);
  *out += line;
}

// The speed a car may hold at each point: 0.30 on straights, less in a bend by its radius, and
// eased down over the 2000 units before a bend so that the drivers brake in time.
std::vector<float> speeds(const std::vector<Pt>& line) {
  const size_t n = line.size();
  std::vector<float> cap(n);
  for (size_t i = 0; i < n; ++i)
    cap[i] = line[i].bend ? std::clamp(0.16f * std::sqrt(line[i].radius / 3000.0f), 0.12f, 0.30f) : 0.30f;
  std::vector<float> out(cap);
  for (size_t i = 0; i < n; ++i) {
    float ahead = 0.0f;
    for (size_t k = 1; k < n && ahead < 2000.0f; ++k) {
      const Pt& a = line[(i + k - 1) % n];
      const Pt& b = line[(i + k) % n];
      ahead += std::hypot(b.x - a.x, b.z - a.z);
      out[i] = std::min(out[i], cap[(i + k) % n] + 0.04f * ahead / 500.0f);
    }
  }
  return out;
}

std::string racingLines(const TrackDef& t, const std::vector<Pt>& course, const TGDESC& d, std::string* err) {
  std::string s;
  s += "STEER_SPEED_FACTOR 250000.000000 \nMAX_RACELINE_OFFSET 1100.000000 \nMAX_RACELINE_OFFSET_DT 55000.000000 \n";
  s += "VELOCITY_FACTOR 100.000000 \nOVERTAKE_DIST 4000.000000 \nOVERTAKE_WIDTH 1.000000 \nVEHICLE_WIDTH 1.000000 \n";
  s += "VEHICLE_LENGTH 500.000000 \nLOOK_AHEAD_TIME 0.500000 \nPWR_SKID_FACTOR 3000.000000 \nPITPOINTS 0 0 \n";
  const float hand = courseHand(t);
  for (int line = 0; line < 2; ++line) {
    // The first point sits just past the grid's front row, as on the hand-made tracks: a point
    // level with the front row would have that car over the start line before the start, counting
    // its first crossing early and its lap timer from the load.
    std::vector<Pt> pts;
    const float off = line == 0 ? 0.0f : -hand * kOvertakeOffset;  // outside the course's turn
    for (const Pt& p : course)
      pts.push_back({p.x + std::cos(p.heading) * off, p.z - std::sin(p.heading) * off, p.heading, p.bend,
                     p.bend ? p.radius - off * hand : 0.0f});
    size_t first = 0;
    for (size_t i = 0; i < pts.size(); ++i)
      if (!pts[i].bend && std::fabs(course[i].x) < 1.0f && course[i].z >= kLineAhead) {
        first = i;
        break;
      }
    std::rotate(pts.begin(), pts.begin() + static_cast<long>(first), pts.end());
    if (pts.size() >= 500) *err = "too many racing-line points";
    const std::vector<float> v = speeds(pts);
    appendf(&s, "RACELINE %.0f \n", line);
    for (size_t i = 0; i < pts.size(); ++i) {
      if (std::fabs(pts[i].x) > kEdge || std::fabs(pts[i].z) > kEdge) *err = "a racing line leaves the world";
      char text[160];
      snprintf(text, sizeof text, "POINT %zu %f %f %f SPEED %.2f \n", i, static_cast<double>(pts[i].x),
               static_cast<double>(tgHeightAt(d, pts[i].x, pts[i].z)), static_cast<double>(pts[i].z),
               static_cast<double>(v[i]));
      s += text;
    }
    s += "ENDRACELINE \n";
  }
  return s;
}

std::string mission(const TrackDef& t, const TGDESC& d) {
  std::string s = std::string("; ") + t.name + ": " + t.what + "; four cars on a staggered grid facing north.\n";
  appendf(&s, "NUMLAPS %.0f\nNUMCARS 4\n", t.laps);
  for (int i = 0; i < 4; ++i) {
    const float x = i % 2 ? 150.0f : -150.0f, z = -400.0f * static_cast<float>(i);
    appendf(&s, "GRIDPOS %.1f %.1f %.1f 0\n", x, tgHeightAt(d, x, z) + 40.0f, z);
  }
  return s;
}

// Signposts on the inside of the course every few points, standing on the ground there.
std::string signs(const TrackDef& t, const std::vector<Pt>& course, const TGDESC& d, int every, const char* head) {
  std::string s = head;
  const float hand = courseHand(t), off = 1300.0f * hand;
  for (size_t i = 0; i < course.size(); i += static_cast<size_t>(every)) {
    const Pt& p = course[i];
    const float x = p.x + std::cos(p.heading) * off, z = p.z - std::sin(p.heading) * off;
    if (std::fabs(x) > kEdge || std::fabs(z) > kEdge) continue;
    const int angle = static_cast<int>(std::lround(p.heading / (2.0f * kPi) * 65536.0f)) & 0xFFFF;
    char text[160];
    snprintf(text, sizeof text, "ADDOBJ signpost.hmf scale 1.0 at %.0f %.0f %.0f rot 0 %d 0 label NONE\n",
             static_cast<double>(x), static_cast<double>(tgHeightAt(d, x, z)), static_cast<double>(z), angle);
    s += text;
  }
  return s;
}

std::string world(const TrackDef& t) {
  std::string n = t.name;
  std::string s = "; " + n + " world: the terrain tiles, the view range in tiles, light, atmosphere, sun, horizon, wind and layers.\n";
  s += "LANDSCAPE terrain " + n + " 4 4 4096 4096\nRANGE 2\nLIGHTS " + n + "\nATMOS " + n + "\nSUN " + n +
       "\nHORIZON horizon horizon 0\n";
  appendf(&s, "WIND %.1f %.1f %.1f\n", t.wind[0], t.wind[1], t.wind[2]);
  s += "ENVLAYER STATIC scenery 0.0\nENVLAYER ALLOCONDEMAND signs 6000.0\nENVLAYER DYNAMIC crates 0.0\n"
       "ENVLAYER CAMERA cameras 0.0\nENVLAYER COLLISION zones 0.0\nENVLAYER EFFECT leaves 0.0\n";
  return s;
}

std::string atmosphere(const TrackDef& t) {
  std::string s = std::string("; ") + t.name + " atmosphere.\n[BeginAtmosphere]\nLabel= clear\nFarClip= 500\n";
  appendf(&s, "Fog ranges= %.0f %.0f\nFog density= 0 255\n", t.fogNear, t.fogFar);
  appendf(&s, "Fog colour= %.0f %.0f %.0f\n", t.fog[0], t.fog[1], t.fog[2]);
  appendf(&s, "BackgroundColour= %.0f %.0f %.0f\n", t.background[0], t.background[1], t.background[2]);
  s += "Sector Range Search= 2\nRain 0\nLightning 0\n";
  appendf(&s, "Wind %.0f %.1f\n", t.sunBearing, std::hypot(t.wind[0], t.wind[2]) * 2.0f);
  s += "WindSfx wind 4 2 3\n[EndAtmosphere]\n";
  return s;
}

std::string sun(const TrackDef& t) {
  std::string s = std::string("; The sun of ") + t.name + " with a chain of lens-flare rings.\n";
  s += "MININ 255 240 200 255\nMINOUT 255 200 120 0\nMAXIN 255 255 255 0\nMAXOUT 255 255 255 0\n";
  appendf(&s, "DEFSUN sunball 100000 %.0f %.0f\n", t.sunElevation, t.sunBearing);
  s += "TFLARE 0 60 0 400 flare1\nTFLARE 30 20 0 500 flare2\nMININ 120 180 255 200\nTFLARE 60 35 50 600 flare2\n"
       "TFLARE 80 12 0 500 flare1\nTFLARE 120 50 100 700 flare2\n";
  return s;
}

std::string lights(const TrackDef& t) {
  std::string s = std::string("; ") + t.name + " lights: a sky fill and the sun.\n";
  s += "[BEGINLIGHT]\nTYPE AMBIENT\nINTENSITY 90 96 110\n[ENDLIGHT]\n[BEGINLIGHT]\nTYPE DIRECTIONAL\nINTENSITY 255 240 210\n";
  appendf(&s, "DIRECTION vec %.2f %.2f %.2f\n", t.lightDir[0], t.lightDir[1], t.lightDir[2]);
  s += "LIGHTSWITCH ON\nSHDWSTRENGTH 128\n[ENDLIGHT]\n";
  return s;
}

// Three trackside cameras, each made current when a car crosses the zone box of its name: a
// fixed one at the grid, a following one near the end of the start straight and a wide one
// half-way round. They stand on the inside of the course, above the ground there.
std::string cameras(const TrackDef& t, const std::vector<Pt>& course, const TGDESC& d) {
  const float hand = courseHand(t);
  float endZ = 0.0f;  // the last point of the start straight
  for (const Pt& p : course)
    if (!p.bend && std::fabs(p.x) < 1.0f) endZ = std::max(endZ, p.z);
  const Pt& half = course[course.size() / 2];
  const struct {
    const char *cam, *zone, *name, *mode;
    float x, z, inside, lift, heading;
    int range;
  } kCams[] = {{"FIX", "ZONE1.BOX", "START", "NORMAL", 0.0f, 0.0f, 1200.0f, 600.0f, 0.0f, 2000},
               {"MOV", "ZONE2.BOX", "RISE", "NORMAL", 0.0f, endZ - 600.0f, 1500.0f, 500.0f, 0.0f, 0},
               {"WIDE", "ZONE3.BOX", "STRAIGHT", "SLOWMO", half.x, half.z, 1500.0f, 700.0f, half.heading, 0}};
  std::string s = std::string("; ") + t.name + " trackside cameras and the zones that make each current.\n";
  s += std::string("CAMERALAYER ") + t.name + "\nVERSION 1\nCAMERAS 6\n";
  // The fixed camera looks back across the grid from the course's inside, so its turn mirrors with
  // the course's hand; a left-handed course looking the right-handed way sees only open ground.
  const int fixedTurn = hand > 0.0f ? 40000 : 65536 - 40000;
  for (const auto& c : kCams) {
    const float cx = c.x + std::cos(c.heading) * c.inside * hand, cz = c.z - std::sin(c.heading) * c.inside * hand;
    char text[200];
    snprintf(text, sizeof text, "CAM %s a b c %.1f %.1f %.1f d %d %d 0 e %s NORMAL\n", c.cam, static_cast<double>(cx),
             static_cast<double>(tgHeightAt(d, cx, cz) + c.lift), static_cast<double>(cz), c.range, c.range ? fixedTurn : 0,
             c.name);
    s += text;
    snprintf(text, sizeof text, "CAM %s a b c %.1f %.1f %.1f d 0 0 0 e %s %s\n", c.zone, static_cast<double>(c.x),
             static_cast<double>(tgHeightAt(d, c.x, c.z)), static_cast<double>(c.z), c.name, c.mode);
    s += text;
  }
  return s;
}

// A lit spot beside the grid, on the inside of the course.
std::string zones(const TrackDef& t, const TGDESC& d) {
  const float x = 700.0f * courseHand(t);
  char text[240];
  snprintf(text, sizeof text,
           "; %s zone boxes: a lit spot beside the grid.\n"
           "ADDOBJ lamp.box scale 1.0 lit at %.1f %.1f -600.0 rot 0 0 0 label lamp LIGHT 1.0 0.9 0.7 NONE\n",
           t.name, static_cast<double>(x), static_cast<double>(tgHeightAt(d, x, -600.0f)));
  return text;
}

// Leaves fluttering down on the inside of the grid, and a flag beside the start straight.
std::string leaves(const TrackDef& t, const TGDESC& d) {
  const float hand = courseHand(t);
  std::string s = std::string("; ") + t.name + " effects: leaves fluttering down beside the grid and a flag ahead of it.\nMAXOBJ 8\n";
  for (const float z : {-200.0f, -900.0f}) {
    const float x = (z < -500.0f ? 600.0f : 500.0f) * hand;
    char text[160];
    snprintf(text, sizeof text, "ADDOBJ STATIC_PARTICLE.hmf scale 1.0 at %.0f %.0f %.0f rot 0 0 0 label NONE effect LEAF\n",
             static_cast<double>(x), static_cast<double>(tgHeightAt(d, x, z) + 650.0f), static_cast<double>(z));
    s += text;
  }
  // A flagpole ahead of the grid on the same side, its flag a simulated cloth.
  const float x = 400.0f * hand, z = 700.0f;
  appendf(&s, "ADDOBJ flagpole.hmf scale 1.0 at %.0f %.0f %.0f rot 0 0 0 label NONE\n", static_cast<double>(x),
          static_cast<double>(tgHeightAt(d, x, z)), static_cast<double>(z));
  return s;
}

const TrackDef& trackDef(int i) {
  static const TrackDef kDefs[] = {
      // The demonstration track: a left-handed loop along a valley floor between hills.
      {"trk5", "a left-handed loop along a valley floor", -3500.0f,
       {{7000, 0, 0}, {0, 2600, -180}, {7000, 0, 0}, {0, 2600, -180}},
       LAND_VALLEY, 3, {185, 195, 205}, {140, 175, 215}, 150, 450, 140, 25, {-0.4f, -0.6f, 0.7f}, {1.0f, 0.0f, 1.0f}},
      // A hill climb: a rounded rectangle whose road rises steadily to the north.
      {"trk1", "a rounded rectangle climbing a long slope", -3000.0f,
       {{6000, 0, 0}, {0, 2200, 90}, {1500, 0, 0}, {0, 2200, 90}, {6000, 0, 0}, {0, 2200, 90}, {1500, 0, 0}, {0, 2200, 90}},
       LAND_CLIMB, 3, {200, 200, 190}, {165, 185, 210}, 170, 470, 200, 35, {0.3f, -0.7f, 0.6f}, {0.5f, 0.0f, 1.5f}},
      // Rounded triangle over dunes.
      {"trk8", "a rounded triangle over low dunes", -1800.0f,
       {{3600, 0, 0}, {0, 1500, 120}, {3600, 0, 0}, {0, 1500, 120}, {3600, 0, 0}, {0, 1500, 120}},
       LAND_DUNES, 3, {215, 200, 170}, {190, 190, 200}, 130, 420, 250, 18, {0.6f, -0.5f, -0.6f}, {2.0f, 0.0f, 0.0f}},
      // Right-handed course with an S-bend on its way back to the start, between ridges.
      {"trk9", "a right-handed course with an S-bend between ridges", -2500.0f,
       {{5000, 0, 0}, {0, 2500, 90}, {1000, 0, 0}, {0, 2500, 90}, {2000, 0, 0}, {0, 1500, 90}, {0, 1500, -90},
        {0, 1500, 90}, {0, 1500, 90}},
       LAND_RIDGES, 3, {170, 180, 200}, {120, 150, 200}, 140, 440, 300, 30, {-0.5f, -0.6f, -0.6f}, {0.0f, 0.0f, 2.0f}},
  };
  return kDefs[i];
}

bool readAll(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}

int write(const std::string& path, const std::string& text) { return sdWriteFile(path, text.data(), text.size()); }

int makeOne(const TrackDef& t, const std::string& groundDefs, const std::string& outDir) {
  std::vector<Pt> course;
  if (!walkCourse(t, &course)) return 1;
  TGDESC d;
  d.landscape = t.name;
  d.tilesX = d.tilesZ = kTiles;
  d.tileSize = kTileSize;
  d.quads = kQuads;
  d.materials = {{t.land == LAND_CLIMB || t.land == LAND_RIDGES ? 0.0f : 20.0f, "mud"}, {100000.0f, "grass"}};
  d.writeTileList = true;
  d.tileListRadius = 2;
  makeHeights(t, course, &d);
  std::vector<TGFILE> files;
  std::string err = tgBuild(d, &files);
  std::string lines;
  if (err.empty()) lines = racingLines(t, course, d, &err);
  if (!err.empty()) {
    fprintf(stderr, "torvane-sampledata: %s: %s\n", t.name, err.c_str());
    return 1;
  }
  const std::string dir = outDir + "/tracks/" + t.name + "/", n = t.name;
  for (const TGFILE& f : files)
    if (sdWriteFile(dir + f.path, f.bytes.data(), f.bytes.size()) != 0) return 1;
  const std::string crate = "; A crate beside the grid.\nMAXOBJ 4\nADDOBJ crate.hmf mass 1.0 at 500.0 " +
                            std::to_string(static_cast<int>(tgHeightAt(d, 500.0f, -400.0f)) + 120) +
                            ".0 -400.0 rot 0 0 0 model CRATE\n";
  if (write(dir + n + ".wld", world(t)) || write(dir + n + ".atm", atmosphere(t)) || write(dir + n + ".sun", sun(t)) ||
      write(dir + n + ".lts", lights(t)) || write(dir + n + ".mis", mission(t, d)) ||
      write(dir + "env/" + n + ".spl", lines) || write(dir + "env/" + n + ".trk", groundDefs) ||
      write(dir + "env/scenery.env", signs(t, course, d, 9, "; Signposts placed at load round the inside of the course.\nMAXOBJ 40\n")) ||
      write(dir + "env/signs.env", signs(t, course, d, 4, "; Signposts made only when the view comes near.\n")) ||
      write(dir + "env/crates.env", crate) || write(dir + "env/cameras.env", cameras(t, course, d)) ||
      write(dir + "env/zones.env", zones(t, d)) || write(dir + "env/leaves.env", leaves(t, d)))
    return 1;
  return 0;
}

// The network track keeps its hand-made terrain (made into tiles with trk2's); its racing lines
// are laid over that terrain here, a right-handed loop through its grid like trk2's.
int makeNetworkLines(const std::string& sourceDir, const std::string& outDir) {
  const TrackDef t{"trk3", "the network track", -3500.0f, {{7000, 0, 0}, {0, 3000, 180}, {7000, 0, 0}, {0, 3000, 180}},
                   LAND_VALLEY, 3, {}, {}, 0, 0, 0, 0, {}, {}};
  const std::string src = sourceDir + "/tracks/trk3/trk3";
  std::string descText, heightText;
  if (!readAll(src + ".tgd", &descText) || !readAll(src + ".hgt", &heightText)) return 1;
  TGDESC d;
  std::string err = tgParseDesc(descText, &d);
  if (err.empty()) err = tgParseHeights(heightText, &d);
  std::vector<Pt> course;
  if (!walkCourse(t, &course)) return 1;
  std::string lines;
  if (err.empty()) lines = racingLines(t, course, d, &err);
  if (!err.empty()) {
    fprintf(stderr, "torvane-sampledata: trk3: %s\n", err.c_str());
    return 1;
  }
  return write(outDir + "/tracks/trk3/env/trk3.spl", lines);
}

int makeTracks(const std::string& sourceDir, const std::string& outDir) {
  if (makeNetworkLines(sourceDir, outDir) != 0) return 1;
  // Every track's wheels meet the same three grounds, so they share the ground effects.
  std::string groundDefs;
  if (!readAll(sourceDir + "/tracks/trk2/env/trk2.trk", &groundDefs)) {
    fprintf(stderr, "torvane-sampledata: tracks: no ground effects in %s\n", sourceDir.c_str());
    return 1;
  }
  for (int i = 0; i < 4; ++i)
    if (makeOne(trackDef(i), groundDefs, outDir) != 0) return 1;
  return 0;
}

SdRegister g_register("tracks", &makeTracks);

}  // namespace
