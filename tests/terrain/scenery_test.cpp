// Solid scenery: the collision boxes of the models of a STATIC layer's objects keep cars out,
// in the frame each object stands in, and a car body driven at a tyre wall stops at its face.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/qvmodels/bmffile.h"
#include "game/collision/collision.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "tests/terrain/terrain_fixture.h"

namespace {

using terraintest::field;
using terraintest::TerrainTest;

// The sample car's physics, the crate's struts' ground query: a body on four wheels.
const char kCar[] =
    "MODEL RUNNER\nMASS 1000\nINERTIA 1500 1600 450\nC_OF_G 0.0 0.35 0.05\n"
    "STRUT -0.75 0.45 1.30\nORIENTATION 0 0\nLENGTH 0.55\nMINLEN 0.25\nSTIFFNESS 40000\nDAMPING 3500\nMAXFORCE 40000\nENDSTRUT\n"
    "STRUT 0.75 0.45 1.30\nORIENTATION 0 0\nLENGTH 0.55\nMINLEN 0.25\nSTIFFNESS 40000\nDAMPING 3500\nMAXFORCE 40000\nENDSTRUT\n"
    "STRUT -0.75 0.45 -1.25\nORIENTATION 0 0\nLENGTH 0.55\nMINLEN 0.25\nSTIFFNESS 38000\nDAMPING 3300\nMAXFORCE 40000\nENDSTRUT\n"
    "STRUT 0.75 0.45 -1.25\nORIENTATION 0 0\nLENGTH 0.55\nMINLEN 0.25\nSTIFFNESS 38000\nDAMPING 3300\nMAXFORCE 40000\nENDSTRUT\n"
    "ENDMODEL\n";

class SceneryTest : public TerrainTest {
 protected:
  void SetUp() override {
    TerrainTest::SetUp();
    makeDirs("box");
    makeDirs("scripts");
    putText("scripts/model.txt", kCar);
    modeltest::fs::copy_file(std::string(TORVANE_DATA_SOURCE) + "/scripts/tyrdat.dat", data + "/scripts/tyrdat.dat");
    // A run of tyre wall: 1 m thick across x, 6 m long along z, 90 cm high.
    putFile("box/wall.box", colboxWrite({{{-50, 0, -300}, {50, 90, 300}}}));
    putText("dmf/wall.dmf", "[BEGINDMF]\nNAME wall\nNUMLODS 1\nLOD cube.bmf 0\nCOLBOX wall.box\n[ENDDMF]\n");
    putText("dmf/bush.dmf", "[BEGINDMF]\nNAME bush\nNUMLODS 1\nLOD cube.bmf 0\nCOLBOX none\n[ENDDMF]\n");
    for (const char* h : {"wall", "bush"})
      putText(std::string("hmf/") + h + ".hmf", std::string("ComponentShape s ") + h +
                                                    ".dmf\n[BeginObject]\nIdentifier n\nComponentShape s\n"
                                                    "Translation 0 0 0\nInitialAngPos 0 0 0\n[EndObject]\n");
    gsInitModels();
    gsSetWorldScale(0.01f);
    gsSetGroundQuery(&CarGroundQuery);
    gsSetStrutCallbacks(&CarStrutBefore, &CarStrutAfter);
  }
  void TearDown() override {
    gsSetGroundQuery(nullptr);
    gsSetStrutCallbacks(nullptr, nullptr);
    TerrainTest::TearDown();
    gsResetModels();
  }
  // Flat ground at y = 50 and a STATIC layer of the given object lines, loaded as a race does.
  void load(const std::string& objects) {
    putTiles("s", 2, 8192, 8, field(17, [](int, int) { return 50.0f; }), false);
    putWorld("s", "LANDSCAPE t s 2 2 8192 8192\nENVLAYER STATIC things 0\n");
    putText("tracks/s/env/things.env", "MAXOBJ 8\n" + objects);
    LoadWorld("tracks\\s\\s");
    InitWorldTerrain(nullptr);
    LoadEnvs();
    SwapSpatialGrids();
    AddStaticLayerToGrid();
  }
};

TEST_F(SceneryTest, CirclesArePushedOutOfTheBoxesInTheObjectsFrames) {
  // A wall across x at x = 600, the same wall turned a quarter about the upright at z = 1500 (so
  // across z), one at twice the size at x = -600, and a bush without boxes at the origin.
  load("ADDOBJ wall.hmf scale 1.0 at 600 50 0 rot 0 0 0 label NONE\n"
       "ADDOBJ wall.hmf scale 1.0 at 0 50 1500 rot 0 16384 0 label NONE\n"
       "ADDOBJ wall.hmf scale 2.0 at -600 50 0 rot 0 0 0 label NONE\n"
       "ADDOBJ bush.hmf scale 1.0 at 0 50 -1500 rot 0 0 0 label NONE\n");
  const struct {
    const char* what;
    VEC3 at, velocity;
    int pushed;
    VEC3 after, velocityAfter;
  } kCases[] = {
      {"running into the face", {480, 60, 0}, {10, 0, 0}, 1, {450, 60, 0}, {-2, 0, 0}},
      {"touching the face from outside", {450, 60, 0}, {10, 0, 0}, 0, {450, 60, 0}, {10, 0, 0}},
      {"leaving it", {480, 60, 0}, {-10, 0, 3}, 1, {450, 60, 0}, {-10, 0, 3}},
      {"over its top", {480, 140, 0}, {10, 0, 0}, 0, {480, 140, 0}, {10, 0, 0}},
      {"centre inside, out by the nearer side", {590, 60, 100}, {0, 0, 0}, 1, {450, 60, 100}, {0, 0, 0}},
      {"round its end", {600, 60, 370}, {0, 0, -10}, 1, {600, 60, 400}, {0, 0, 2}},
      {"the turned wall", {0, 60, 1380}, {0, 0, 10}, 1, {0, 60, 1350}, {0, 0, -2}},
      {"the doubled wall's far face", {-460, 60, 0}, {-10, 0, 0}, 1, {-400, 60, 0}, {2, 0, 0}},
      {"the bush has no boxes", {0, 60, -1500}, {10, 0, 0}, 0, {0, 60, -1500}, {10, 0, 0}},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    VEC3 p = k.at, v = k.velocity;
    EXPECT_EQ(PushOutOfScenery(&p, &v, 100.0f, 140.0f, 0.2f), k.pushed);
    EXPECT_NEAR(p.x, k.after.x, 0.05f);
    EXPECT_NEAR(p.z, k.after.z, 0.05f);
    EXPECT_EQ(p.y, k.after.y);
    EXPECT_NEAR(v.x, k.velocityAfter.x, 1e-3f);
    EXPECT_NEAR(v.z, k.velocityAfter.z, 1e-3f);
  }
}

TEST_F(SceneryTest, ACarDrivenAtATyreWallStopsAtItsFace) {
  // The wall stands square across the car's way, 10 m ahead; the car rolls at it at 15 m/s.
  for (const bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "with the wall" : "without it");
    FreeEnvLayers();
    FreeWorldTerrain();
    InitSpatialGrids();
    InitEnvLayers();
    load(wall ? "ADDOBJ wall.hmf scale 1.0 at 0 50 1000 rot 0 16384 0 label NONE\n" : "");
    GSMODEL* car = gsCreateModel("RUNNER");
    ASSERT_NE(car, nullptr);
    const VEC3 at{0, 110, 0}, angles{0, 0, 0}, ahead{0, 0, 15.0f};
    gsSetAngles(car, &angles);
    gsSetPosition(car, &at);
    gsSetLocalVelocity(car, &ahead);
    float farthest = 0.0f;
    for (int step = 0; step < 180; ++step) {
      gsUpdateModel(car, 1.0f / 60.0f);
      PushModelOutOfScenery(car, 130.0f, 105.0f, 140.0f, 0.2f);
      VEC3 p{};
      gsGetPosition(car, &p);
      farthest = std::max(farthest, p.z);
    }
    VEC3 p{}, v{};
    gsGetPosition(car, &p);
    gsGetVelocity(car, &v);
    if (wall) {
      // The nose circle (130 ahead, 105 round) meets the face at z = 950: the origin stays behind
      // 715, and the car comes back off the wall rather than on through it.
      EXPECT_LE(farthest, 716.0f);
      EXPECT_LT(p.z, 716.0f);
      EXPECT_LE(v.z, 0.01f);
    } else {
      EXPECT_GT(p.z, 2000.0f);  // it would have rolled on through
    }
    gsDestroyModel(car);
  }
}

}  // namespace
