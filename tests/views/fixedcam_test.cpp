// Fixed trackside cameras: the kind words, the camera layer's lines and limits, and the trackside
// view switching cameras as the car crosses their zones.
#include <fstream>
#include <string>

#include "engine/qvmodels/qvcolbox.h"
#include "tests/views/views_fixture.h"

using namespace viewtest;

namespace {

// Writes camera layers and zone boxes into the test's data directory, for FixedCamLoad to read
// back by name. Box files must exist before the load, because a camera line naming a missing box
// is fatal.
class FixedCams : public ViewsTest {
 protected:
  // Each call replaces cams.env. The stream closes on return, so the file is complete before a
  // load.
  void layer(const std::string& lines) {
    std::ofstream out(data + "/cams.env", std::ios::binary);
    out << "CAMERALAYER\nVERSION 1\nCAMERAS\n" << lines;
  }
  // Writes a cube centred on the origin as raw 32-bit integers: after the leading 1 come the three
  // minima, then the three maxima. A half of 50 spans -50 to 50 on each axis.
  void zoneBox(const char* name, int32_t half) {
    modeltest::fs::create_directories(data + "/box");
    std::ofstream out(data + "/box/" + name, std::ios::binary);
    int32_t v[7] = {1, -half, -half, -half, half, half, half};
    out.write(reinterpret_cast<const char*>(v), sizeof v);
  }
  // The single letters are filler that keeps the numbers and names at their places in the line.
  // Angles are whole numbers with 65536 to the turn, so 16384 is a quarter.
  static std::string line(const std::string& kind, double x, double y, double z, int ax, int ay, int az,
                          const std::string& name, const char* slow = "NORMAL") {
    return "CAM " + kind + " a b c " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) +
           " d " + std::to_string(ax) + " " + std::to_string(ay) + " " + std::to_string(az) + " e " + name + " " +
           slow + "\n";
  }
};

TEST_F(FixedCams, KindWords) {
  struct Case {
    const char* word;
    int kind;
  };
  // The words are searched for inside the name, not compared whole, so both FIXWIDE and WIDEFIX
  // are fixed cameras.
  const Case cases[] = {
      {"FIX", FIXCAM_FIXED},         {"FIXWIDE", FIXCAM_FIXED},      {"WIDEFIX", FIXCAM_FIXED},
      {"MOVING", FIXCAM_TRACK},      {"CAM_WIDE", FIXCAM_WIDE},      {"ZONE.BOX", FIXCAM_COLBOX},
      {"INTERN", FIXCAM_INTERN},     {"WHEEL", FIXCAM_WHEEL},        {"REARINT", FIXCAM_REARINT},
      {"REARBUMP", FIXCAM_REARBUMP}, {"FRONTBUMP", FIXCAM_FRONTBUMP}, {"OTHER", FIXCAM_NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedCamKind(c.word), c.kind) << c.word;
}

TEST_F(FixedCams, LinesLoad) {
  zoneBox("gate.box", 50);
  const std::string longName(300, 'n');
  layer(line("fix_wide", 10, 20, 30, 16384, 0, 0, "First", "slowmo") +
        line("gate.box", 100, 0, 0, 0, 0, 0, "first") + line("mov", 0, 0, 0, 0, 0, 0, longName));
  FixedCamLoad("cams");
  ASSERT_EQ(GetNumFixedCams(), 3);
  const FIXEDCAM* a = GetFixedCam(0);
  EXPECT_EQ(a->kind, FIXCAM_FIXED);  // lower case upper-cased; FIX is found before WIDE
  EXPECT_EQ(a->position[2], 30.0);
  EXPECT_NEAR(a->angles[0], 3.14159265358979 / 2, 1e-6);
  EXPECT_STREQ(a->name, "First");
  EXPECT_EQ(a->slowMotion, 1);
  EXPECT_EQ(a->zone, nullptr);
  const FIXEDCAM* z = GetFixedCam(1);
  EXPECT_EQ(z->kind, FIXCAM_COLBOX);
  ASSERT_NE(z->zone, nullptr);
  EXPECT_EQ(z->zone->max[0], 50.0f);
  EXPECT_EQ(z->slowMotion, 0);
  // The 300 letters are cut to 255, leaving room for the terminating zero.
  EXPECT_EQ(strlen(GetFixedCam(2)->name), 255u);  // cut to the record
  VEC3 near{90, 0, 0};
  // The index counts all cameras, not just zones: the zone is the second line, hence 1.
  EXPECT_EQ(FindNearestCamZone(&near), 1);
  EXPECT_EQ(FindFixedCam("FIRST"), 0);  // any case, never the zone itself
  EXPECT_EQ(FindFixedCam("none"), -1);
}

using FixedCamsDeathTest = FixedCams;

TEST_F(FixedCamsDeathTest, LimitsAndMissingFilesAreFatal) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += line("FIX", i, 0, 0, 0, 0, 0, "c" + std::to_string(i));
  layer(hundred);
  FixedCamLoad("cams");
  EXPECT_EQ(GetNumFixedCams(), 100);
  // Drops the hundred cameras, so that the next failure comes from the 101st line of a single file
  // and not from cameras already loaded.
  FreeFixedCams();
  layer(hundred + line("FIX", 0, 0, 0, 0, 0, 0, "extra"));
  EXPECT_EXIT(FixedCamLoad("cams"), testing::ExitedWithCode(255), "FixedCamLoad - Max camera positions exceeded");
  EXPECT_EXIT(FixedCamLoad("nosuch"), testing::ExitedWithCode(255), "LoadEnv - unable to read file nosuch.env");
  // No lost.box is written. The expected message has the name in capitals because the loader
  // upper-cases it.
  layer(line("lost.box", 0, 0, 0, 0, 0, 0, "x"));
  EXPECT_EXIT(FixedCamLoad("cams"), testing::ExitedWithCode(255),
              "FixedCamLoad - Unable to find associated collision box box.LOST.BOX");
}

TEST_F(FixedCams, ZoneTestInTheCameraFrame) {
  zoneBox("gate.box", 50);
  layer(line("GATE.BOX", 1000, 0, 0, 0, 16384, 0, "g"));  // turned a quarter about Y
  FixedCamLoad("cams");
  const FIXEDCAM* z = GetFixedCam(0);
  struct Case {
    VEC3 p, v;
    int crosses;
  };
  // The step is 0.02, so a speed of 10000 covers 200 units: from 900 to 1100, with both ends
  // outside the 950 to 1050 zone and only the path between them crossing it. A quarter turn maps
  // the cube onto itself, but position and velocity must both be turned: with the velocity left
  // unturned, the third case would miss.
  const Case cases[] = {
      {{1000, 0, 0}, {0, 0, 0}, 1},        {{1100, 0, 0}, {0, 0, 0}, 0},
      {{900, 0, 0}, {10000, 0, 0}, 1},     // passes through within the step
      {{900, 0, 0}, {-10000, 0, 0}, 0},    {{900, 0, 200}, {10000, 0, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CarInCamZone(z, &c.p, &c.v, 0.02f), c.crosses) << c.p.x << " " << c.v.x;
}

TEST_F(FixedCams, TracksideSwitchesAtZones) {
  node("interior", "INCAM", 0, 100, 50);
  zoneBox("near.box", 500);
  // The car starts inside both zones at the origin, the one for A and the one for "nobody".
  g_fake.car.position = DVEC3{0, 0, 0};
  layer(line("FIX", 300, 200, 100, 0, 8192, 0, "A") + line("NEAR.BOX", 0, 0, 0, 0, 0, 0, "A") +
        line("NEAR.BOX", 0, 0, 0, 0, 0, 0, "nobody") + line("INTERN", 0, 0, 0, 0, 0, 0, "B", "SLOWMO") +
        line("FAR.BOX", 90000, 0, 0, 0, 0, 0, "B"));
  // Written after the layer but before the load, which is when the boxes are read.
  zoneBox("far.box", 10);
  FixedCamLoad("cams");
  SetView(VIEW_TRACKSIDE);
  frames(1);
  EXPECT_NEAR(cam()->position.x, 300, 1e-6);  // camera A, its angles at once
  EXPECT_NEAR(cam()->angles[1], 3.14159265358979 / 4, 1e-6);
  EXPECT_EQ(Game.slowMotionRequest, 0);  // the camera chosen on entry does not touch slow motion
  // The zone named "nobody" finds no camera and changes nothing.
  frames(2);
  EXPECT_NEAR(cam()->position.x, 300, 1e-6);
  // Driving into B's zone gives the in-car view of the player's car, black-out off.
  g_fake.car.position = DVEC3{90000, 0, 0};
  frames(1);
  // The INCAM node is 100 above the car at height 0, while camera A stood at 200, so this height
  // shows that the camera has switched.
  EXPECT_NEAR(cam()->position.y, 100, 1e-3);
  EXPECT_EQ(GetBlackoutCheck(), 0);
  EXPECT_EQ(g_fake.display[1], 1u);
  EXPECT_EQ(Game.slowMotionRequest, 1);  // B asks for slow motion
  // The picture is the in-car one, but the selected view must stay trackside so that later zones
  // can still switch cameras.
  EXPECT_EQ(GetView(), VIEW_TRACKSIDE);
}

}  // namespace
