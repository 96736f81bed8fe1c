// The sample tracks' files round their courses (sdcourse.cpp lays the courses out): the terrain
// tiles through the track writer and the racing lines of every track; for the menu tracks trk1,
// trk5 (the demonstration), trk8 and trk9 also the world, sky, mission and layers; for trk2 the
// layers that follow its course (trk2's and trk3's world, sky and mission are text in data/).
// Trackside cameras stand where each sees the stretch of course it covers: the builder checks
// the line of sight from every camera to every point of its stretch.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdcourse.h"
#include "tools/sampledata/sdground.h"
#include "tools/trackgen/trackgen.h"

namespace {

constexpr float kPi = 3.14159265358979f;

struct TrackDef {
  const char* name;
  const char* what;  // one line saying what the track is
  int laps;
  // The sky: fog and background colour, fog ranges (metres); the sun's bearing and elevation.
  int fog[3], background[3];
  int fogNear, fogFar;
  int sunBearing, sunElevation;
  float lightDir[3];
  float wind[3];
  // The light: the sky's fill and the sun's colour; the horizon and sun shapes.
  int ambient[3] = {90, 96, 110}, sunLight[3] = {255, 240, 210};
  const char* horizon = "horizon";
  const char* sunShape = "sunball";
};

void appendf(std::string* out, const char* fmt, double a = 0, double b = 0, double c = 0, double e = 0) {
  char line[256];
  snprintf(line, sizeof line, fmt, a, b, c, e);
  *out += line;
}

double dd(float v) { return static_cast<double>(v); }

std::string racingLines(const SDCOURSE& c) {
  std::string s;
  s += "STEER_SPEED_FACTOR 250000.000000 \nMAX_RACELINE_OFFSET 1100.000000 \nMAX_RACELINE_OFFSET_DT 55000.000000 \n";
  s += "VELOCITY_FACTOR 100.000000 \nOVERTAKE_DIST 4000.000000 \nOVERTAKE_WIDTH 1.000000 \nVEHICLE_WIDTH 1.000000 \n";
  s += "VEHICLE_LENGTH 500.000000 \nLOOK_AHEAD_TIME 0.500000 \nPWR_SKID_FACTOR 3000.000000 \nPITPOINTS 0 0 \n";
  for (int line = 0; line < 2; ++line) {
    appendf(&s, "RACELINE %.0f \n", line);
    for (size_t i = 0; i < c.lines[line].size(); ++i) {
      const SDLINEPOINT& p = c.lines[line][i];
      char text[160];
      snprintf(text, sizeof text, "POINT %zu %f %f %f SPEED %.2f \n", i, dd(p.x), dd(p.y), dd(p.z), dd(p.speed));
      s += text;
    }
    s += "ENDRACELINE \n";
  }
  return s;
}

std::string mission(const TrackDef& t, const SDCOURSE& c) {
  std::string s = std::string("; ") + t.name + ": " + t.what + "; four cars on a staggered grid facing north.\n";
  appendf(&s, "NUMLAPS %.0f\nNUMCARS 4\n", t.laps);
  // The network track's race starts at once in the chase view, 650 units behind each car: its rows
  // stand 900 apart and 600 across, so that the camera behind a car is clear of the car behind it.
  const bool network = std::strcmp(t.name, "trk3") == 0;
  const float across = network ? 300.0f : 150.0f, row = network ? 900.0f : 400.0f;
  for (int i = 0; i < 4; ++i) {
    const float x = i % 2 ? across : -across, z = -row * static_cast<float>(i);
    appendf(&s, "GRIDPOS %.1f %.1f %.1f 0\n", dd(x), dd(tgHeightAt(c.terrain, x, z) + 40.0f), dd(z));
  }
  return s;
}

// A point `off` units to the right of a centre point (negative: to the left).
void beside(const SDCOURSEPOINT& p, float off, float* x, float* z) {
  *x = p.x + std::cos(p.heading) * off;
  *z = p.z - std::sin(p.heading) * off;
}

// Signposts on the inside of the course every so many units, standing on the ground there.
std::string signs(const SDCOURSE& c, float every, float phase, const char* head) {
  std::string s = head;
  const float off = 1600.0f * c.hand;
  float next = phase;
  for (const SDCOURSEPOINT& p : c.centre) {
    if (p.distance < next) continue;
    next += every;
    float x = 0.0f, z = 0.0f;
    beside(p, off, &x, &z);
    // Not where the inside of the course meets itself (the middle of a tight bend).
    if (sdCourseDistance(c, x, z) < 1200.0f) continue;
    const int angle = static_cast<int>(std::lround(p.heading / (2.0f * kPi) * 65536.0f)) & 0xFFFF;
    char text[160];
    snprintf(text, sizeof text, "ADDOBJ signpost.hmf scale 1.0 at %.0f %.0f %.0f rot 0 %d 0 label NONE\n", dd(x),
             dd(tgHeightAt(c.terrain, x, z)), dd(z), angle);
    s += text;
  }
  return s;
}
std::string world(const TrackDef& t) {
  std::string n = t.name;
  std::string s = "; " + n + " world: the terrain tiles, the view range in tiles, light, atmosphere, sun, horizon, wind and layers.\n";
  s += "LANDSCAPE terrain " + n + " 12 12 10240 10240\nRANGE 2\nLIGHTS " + n + "\nATMOS " + n + "\nSUN " + n +
       "\nHORIZON " + t.horizon + " " + t.horizon + " 0\n";
  appendf(&s, "WIND %.1f %.1f %.1f\n", t.wind[0], t.wind[1], t.wind[2]);
  s += "ENVLAYER STATIC scenery 0.0\nENVLAYER ALLOCONDEMAND signs 6000.0\nENVLAYER DYNAMIC crates 0.0\n"
       "ENVLAYER CAMERA cameras 0.0\nENVLAYER COLLISION zones 0.0\nENVLAYER EFFECT leaves 0.0\n"
       "ENVLAYER STATIC trees 0.0\n";  // the trackside scenery of sdscenery.cpp
  return s;
}

std::string atmosphere(const TrackDef& t) {
  std::string s = std::string("; ") + t.name + " atmosphere.\n[BeginAtmosphere]\nLabel= clear\nFarClip= 260\n";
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
  s += std::string("DEFSUN ") + t.sunShape;
  appendf(&s, " 100000 %.0f %.0f\n", t.sunElevation, t.sunBearing);
  s += "TFLARE 0 60 0 400 flare1\nTFLARE 30 20 0 500 flare2\nMININ 120 180 255 200\nTFLARE 60 35 50 600 flare2\n"
       "TFLARE 80 12 0 500 flare1\nTFLARE 120 50 100 700 flare2\n";
  return s;
}

std::string lights(const TrackDef& t) {
  std::string s = std::string("; ") + t.name + " lights: a sky fill and the sun.\n";
  appendf(&s, "[BEGINLIGHT]\nTYPE AMBIENT\nINTENSITY %.0f %.0f %.0f\n[ENDLIGHT]\n", t.ambient[0], t.ambient[1], t.ambient[2]);
  appendf(&s, "[BEGINLIGHT]\nTYPE DIRECTIONAL\nINTENSITY %.0f %.0f %.0f\n", t.sunLight[0], t.sunLight[1], t.sunLight[2]);
  appendf(&s, "DIRECTION vec %.2f %.2f %.2f\n", t.lightDir[0], t.lightDir[1], t.lightDir[2]);
  s += "LIGHTSWITCH ON\nSHDWSTRENGTH 128\n[ENDLIGHT]\n";
  return s;
}


// Whether the ground lets a camera at `from` see the point `to` (both in game units): the segment
// between them stays above the terrain, with a margin, everywhere along it.
bool seesPoint(const TGDESC& d, const float from[3], const float to[3]) {
  const float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
  const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
  const int steps = std::max(1, static_cast<int>(len / 150.0f));
  for (int i = 1; i < steps; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(steps);
    if (tgHeightAt(d, from[0] + dx * f, from[2] + dz * f) > from[1] + dy * f - 40.0f) return false;
  }
  return true;
}

// What a trackside camera looks at on its stretch: a car's roof above the middle of the course.
void carAt(const SDCOURSE& c, const SDCOURSEPOINT& p, float out[3]) {
  out[0] = p.x;
  out[2] = p.z;
  out[1] = tgHeightAt(c.terrain, p.x, p.z) + 150.0f;
}

// The centre points from index a up to (not including) b, round the lap.
std::vector<size_t> stretchOf(const SDCOURSE& c, size_t a, size_t b) {
  std::vector<size_t> out;
  for (size_t i = a; i != b; i = (i + 1) % c.centre.size()) out.push_back(i);
  return out;
}

struct Camera {
  const char* kind;  // "FIX", "MOV" or "WIDE"
  std::string name;
  size_t zone;  // the centre point whose crossing makes it current
  float at[3];
  int angles[3];  // 16-bit units about x, y, z (a fixed camera's view)
  bool slowMotion;
};

int angle16(float radians) { return static_cast<int>(std::lround(radians / (2.0f * kPi) * 65536.0f)) & 0xFFFF; }

// Finds a place beside the middle of a stretch from which every point of it is in sight and no
// farther than `reach`; false when there is none.
bool placeCamera(const SDCOURSE& c, const std::vector<size_t>& stretch, float reach, Camera* cam) {
  const SDCOURSEPOINT& mid = c.centre[stretch[stretch.size() / 2]];
  for (const float lift : {600.0f, 1000.0f, 1600.0f, 2400.0f, 3400.0f})
    for (const float inside : {2200.0f, 3500.0f, -2200.0f, -3500.0f, 5000.0f, -5000.0f}) {
      float x = 0.0f, z = 0.0f;
      beside(mid, inside * c.hand, &x, &z);
      if (sdCourseDistance(c, x, z) < 1500.0f) continue;  // not on another part of the course
      const float at[3] = {x, tgHeightAt(c.terrain, x, z) + lift, z};
      bool ok = true;
      for (size_t i : stretch) {
        float to[3];
        carAt(c, c.centre[i], to);
        if (std::hypot(to[0] - at[0], to[2] - at[2]) > reach || !seesPoint(c.terrain, at, to)) {
          ok = false;
          break;
        }
      }
      if (!ok) continue;
      for (int k = 0; k < 3; ++k) cam->at[k] = at[k];
      return true;
    }
  return false;
}

// The trackside cameras of a course: a fixed one that watches the grid, then following cameras
// round the lap, each covering the stretch from its zone to the next, and half-way round one wide
// camera close to a short stretch, which asks for slow motion.
std::string placeCameras(const SDCOURSE& c, std::vector<Camera>* out) {
  const size_t n = c.centre.size();
  float gridAlong = 0.0f;
  sdCourseDistance(c, 0.0f, -600.0f, &gridAlong);
  auto indexAt = [&](float along) {
    along = std::fmod(along + 2.0f * c.length, c.length);
    size_t best = 0;
    for (size_t i = 0; i < n; ++i)
      if (c.centre[i].distance <= along) best = i;
    return best;
  };
  // Zones: one at the grid, the next past the grid's front, then every `every` units.
  const int following = std::max(5, static_cast<int>(std::ceil((c.length - 6000.0f) / 24000.0f)));
  const float every = (c.length - 6000.0f) / static_cast<float>(following);
  // The wide camera, which asks for slow motion, covers a short stretch of its own (slow motion
  // lasts while it is current), half-way round; a following camera takes the rest of its share.
  const int wideAt = following / 2;
  std::vector<size_t> zones{indexAt(gridAlong)};
  size_t wide = 0;
  for (int k = 0; k < following; ++k) {
    const float along = gridAlong + 4500.0f + every * static_cast<float>(k);
    zones.push_back(indexAt(along));
    if (k == wideAt) {
      wide = zones.size() - 1;
      zones.push_back(indexAt(along + 6000.0f));
    }
  }
  // The fixed camera stands beside the course ahead of the grid and looks back down it.
  Camera start{"FIX", "START", zones[0], {}, {}, false};
  {
    std::vector<size_t> stretch = stretchOf(c, zones[0], zones[1]);
    bool placed = false;
    for (const float lift : {500.0f, 800.0f, 1200.0f}) {
      const float x = 1700.0f * c.hand, z = 5200.0f;
      const float at[3] = {x, tgHeightAt(c.terrain, x, z) + lift, z};
      bool ok = true;
      for (size_t i : stretch) {
        float to[3];
        carAt(c, c.centre[i], to);
        ok = ok && seesPoint(c.terrain, at, to);
      }
      if (!ok) continue;
      // Looking at the grid's middle: yaw from +z towards +x, pitch positive downwards.
      const float gx = 0.0f, gy = tgHeightAt(c.terrain, 0.0f, -600.0f) + 100.0f, gz = -600.0f;
      start.at[0] = at[0], start.at[1] = at[1], start.at[2] = at[2];
      start.angles[0] = angle16(std::atan2(at[1] - gy, std::hypot(gx - at[0], gz - at[2])));
      start.angles[1] = angle16(std::atan2(gx - at[0], gz - at[2]));
      placed = true;
      break;
    }
    if (!placed) return "the grid's camera cannot see the grid";
  }
  out->push_back(start);
  for (size_t k = 1; k < zones.size(); ++k) {
    const size_t b = zones[(k + 1) % zones.size()];
    const std::vector<size_t> stretch = stretchOf(c, zones[k], b);
    Camera cam{k == wide ? "WIDE" : "MOV", "", zones[k], {}, {0, 0, 0}, k == wide};
    char name[16];
    snprintf(name, sizeof name, "TRACK%zu", k);
    cam.name = name;
    // A wide camera does not zoom: it stands closer to what it shows.
    if (!placeCamera(c, stretch, k == wide ? 14000.0f : 20000.0f, &cam)) return "no place for camera " + cam.name + " sees its stretch";
    out->push_back(cam);
  }
  return "";
}

// The camera layer: each camera with the zone box whose crossing makes it current.
std::string cameraLayer(const SDCOURSE& c, const std::vector<Camera>& cams) {
  std::string s = "; " + c.name + " trackside cameras, each seeing the stretch of course from its zone to the next.\n";
  s += "CAMERALAYER " + c.name + "\nVERSION 1\n";
  appendf(&s, "CAMERAS %.0f\n", static_cast<double>(cams.size() * 2));
  const char* const zoneBoxes[3] = {"ZONE1.BOX", "ZONE2.BOX", "ZONE3.BOX"};
  for (size_t k = 0; k < cams.size(); ++k) {
    const Camera& cam = cams[k];
    char text[240];
    snprintf(text, sizeof text, "CAM %s a b c %.1f %.1f %.1f d %d %d %d e %s %s\n", cam.kind, dd(cam.at[0]),
             dd(cam.at[1]), dd(cam.at[2]), cam.angles[0], cam.angles[1], cam.angles[2], cam.name.c_str(),
             cam.slowMotion ? "SLOWMO" : "NORMAL");
    s += text;
    const SDCOURSEPOINT& z = c.centre[cam.zone];
    snprintf(text, sizeof text, "CAM %s a b c %.1f %.1f %.1f d 0 0 0 e %s NORMAL\n", zoneBoxes[k % 3], dd(z.x),
             dd(tgHeightAt(c.terrain, z.x, z.z)), dd(z.z), cam.name.c_str());
    s += text;
  }
  return s;
}

// A lit spot beside the grid, on the inside of the course.
std::string zones(const TrackDef& t, const SDCOURSE& c) {
  const float x = 700.0f * c.hand;
  char text[240];
  snprintf(text, sizeof text,
           "; %s zone boxes: a lit spot beside the grid.\n"
           "ADDOBJ lamp.box scale 1.0 lit at %.1f %.1f -600.0 rot 0 0 0 label lamp LIGHT 1.0 0.9 0.7 NONE\n",
           t.name, dd(x), dd(tgHeightAt(c.terrain, x, -600.0f)));
  return text;
}

// The flag's turn about the upright, in 16-bit angle units, that brings the track's wind (x, z)
// onto it as the -nogui track's wind (1.5, 0.5) meets its unturned flag: mostly from the hoist
// towards the fly, a little across the sheet. The cloth is pushed only across its faces, so a
// wind square to the sheet holds it out stiff as a plank, and one along it leaves it limp.
int flagTurn(float windX, float windZ) {
  const float wanted = std::atan2(0.5f, 1.5f), heading = std::atan2(windZ, windX);
  return static_cast<int>(std::lround((wanted - heading) / (2.0f * kPi) * 65536.0f)) & 0xFFFF;
}

// Leaves fluttering down on the inside of the grid, and a flag beside the start straight.
std::string leaves(const SDCOURSE& c, bool withStrayObject, float windX, float windZ) {
  std::string s = "; " + c.name + " effects: leaves fluttering down beside the grid and a flag ahead of it.\nMAXOBJ 8\n";
  for (const float z : {-200.0f, -900.0f}) {
    const float x = (z < -500.0f ? 1300.0f : 1200.0f) * c.hand;
    appendf(&s, "ADDOBJ STATIC_PARTICLE.hmf scale 1.0 at %.0f %.0f %.0f rot 0 0 0 label NONE effect LEAF\n", dd(x),
            dd(tgHeightAt(c.terrain, x, z) + 650.0f), dd(z));
  }
  // A particle object that names no particle starts nothing.
  if (withStrayObject)
    appendf(&s, "ADDOBJ STATIC_PARTICLE.hmf scale 1.0 at %.0f %.0f -1100 rot 0 0 0 label NONE effect NOSUCH\n",
            dd(1250.0f * c.hand), dd(tgHeightAt(c.terrain, 1250.0f * c.hand, -1100.0f) + 650.0f));
  // A flagpole ahead of the grid on the same side, standing on the ground, its flag a cloth.
  const float x = 1100.0f * c.hand, z = 1500.0f;
  appendf(&s, "ADDOBJ flagpole.hmf scale 1.0 at %.0f %.0f %.0f rot 0 %.0f 0 label NONE\n", dd(x), dd(tgHeightAt(c.terrain, x, z)),
          dd(z), flagTurn(windX, windZ));
  return s;
}

const TrackDef& trackDef(int i) {
  static const TrackDef kDefs[] = {
      {"trk5", "a left-handed loop along a valley floor", 3, {185, 195, 205}, {140, 175, 215}, 70, 240, 140, 25,
       {-0.4f, -0.6f, 0.7f}, {1.0f, 0.0f, 1.0f}},
      {"trk1", "a rounded rectangle climbing a canyon", 3, {200, 200, 190}, {165, 185, 210}, 80, 240, 200, 35,
       {0.3f, -0.7f, 0.6f}, {0.5f, 0.0f, 1.5f}},
      {"trk8", "a rounded triangle over low dunes", 3, {215, 200, 170}, {190, 190, 200}, 70, 230, 250, 18,
       {0.6f, -0.5f, -0.6f}, {1.5f, 0.0f, 0.0f}},
      // Dusk: the sun low in the west-north-west behind warm haze throws long shadows; the sky's
      // fill is dim and cool, the fog closes in warm.
      {"trk9", "a right-handed course with an S-bend between ridges, at dusk", 3, {150, 100, 84}, {120, 84, 90}, 45, 200, 300, 11,
       {0.85f, -0.19f, -0.49f}, {0.0f, 0.0f, 1.5f}, {52, 44, 56}, {255, 205, 150}, "duskhzn", "duskball"},
  };
  return kDefs[i];
}

int write(const std::string& path, const std::string& text) { return sdWriteFile(path, text.data(), text.size()); }

// The tiles, their ground lit by the track's light; trk2's and trk3's light (text in data/) is the
// table's default afternoon light with the sun in the south-west.
int writeTiles(SDCOURSE& c, const TrackDef* t, const std::string& dir) {
  static const TrackDef kAfternoon{"", "", 0, {}, {}, 0, 0, 0, 0, {0.5f, -0.55f, 0.65f}, {}};
  const TrackDef& light = t ? *t : kAfternoon;
  c.terrain.pointColours = sdGroundShade(c.terrain, light.ambient, light.sunLight, light.lightDir);
  std::vector<TGFILE> files;
  const std::string err = tgBuild(c.terrain, &files);
  if (!err.empty()) {
    fprintf(stderr, "torvane-sampledata: %s: %s\n", c.name.c_str(), err.c_str());
    return 1;
  }
  for (const TGFILE& f : files)
    if (sdWriteFile(dir + f.path, f.bytes.data(), f.bytes.size()) != 0) return 1;
  return 0;
}

// The files of one course: every track's tiles and racing lines; the layers that follow the
// course where the track has them.
int makeCourseFiles(const char* name, const TrackDef* t, const std::string& groundDefs, const std::string& outDir) {
  SDCOURSE c;
  std::string err = sdMakeCourse(name, &c);
  std::vector<Camera> cams;
  const bool layers = t || std::string(name) == "trk2";
  if (err.empty() && layers) err = placeCameras(c, &cams);
  if (!err.empty()) {
    fprintf(stderr, "torvane-sampledata: %s: %s\n", name, err.c_str());
    return 1;
  }
  const std::string dir = outDir + "/tracks/" + c.name + "/", n = c.name;
  if (writeTiles(c, t, dir) || write(dir + "env/" + n + ".spl", racingLines(c))) return 1;
  if (!layers) return 0;
  if (write(dir + "env/scenery.env", signs(c, 9000.0f, 0.0f, "; Signposts placed at load round the inside of the course.\n; The pool holds the trackside scenery too.\nMAXOBJ 1500\n")) ||
      write(dir + "env/signs.env", signs(c, 9000.0f, 4500.0f, "; Signposts made only when the view comes near.\n")) ||
      write(dir + "env/cameras.env", cameraLayer(c, cams)) || write(dir + "env/leaves.env", leaves(c, !t, t ? t->wind[0] : 1.5f, t ? t->wind[2] : 0.5f)))
    return 1;
  if (!t) return 0;
  const std::string crate = "; A crate beside the grid.\nMAXOBJ 4\nADDOBJ crate.hmf mass 1.0 at " +
                            std::to_string(static_cast<int>(1100.0f * c.hand)) + ".0 " +
                            std::to_string(static_cast<int>(tgHeightAt(c.terrain, 1100.0f * c.hand, -400.0f)) + 120) +
                            ".0 -400.0 rot 0 0 0 model CRATE\n";
  if (write(dir + n + ".wld", world(*t)) || write(dir + n + ".atm", atmosphere(*t)) || write(dir + n + ".sun", sun(*t)) ||
      write(dir + n + ".lts", lights(*t)) || write(dir + n + ".mis", mission(*t, c)) ||
      write(dir + "env/" + n + ".trk", groundDefs) || write(dir + "env/crates.env", crate) ||
      write(dir + "env/zones.env", zones(*t, c)))
    return 1;
  return 0;
}

bool readAll(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}

int makeTracks(const std::string& sourceDir, const std::string& outDir) {
  // Every track's wheels meet the same three grounds, so they share the ground effects.
  std::string groundDefs;
  if (!readAll(sourceDir + "/tracks/trk2/env/trk2.trk", &groundDefs)) {
    fprintf(stderr, "torvane-sampledata: tracks: no ground effects in %s\n", sourceDir.c_str());
    return 1;
  }
  for (const char* name : {"trk2", "trk3"})
    if (makeCourseFiles(name, nullptr, groundDefs, outDir) != 0) return 1;
  for (int i = 0; i < 4; ++i)
    if (makeCourseFiles(trackDef(i).name, &trackDef(i), groundDefs, outDir) != 0) return 1;
  return 0;
}

SdRegister g_register("tracks", &makeTracks);

}  // namespace
