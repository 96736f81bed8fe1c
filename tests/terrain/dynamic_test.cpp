// Dynamic environment objects: their layer file, the segment probe against them, and a crate on
// four wheel-less struts settling on the terrain through the vehicle physics.
#include <gtest/gtest.h>

#include <cmath>

#include "game/collision/collision.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "tests/terrain/terrain_fixture.h"

namespace {

using terraintest::field;
using terraintest::TerrainTest;

const char kCrate[] =
    "MODEL CRATE\nMASS 60\nINERTIA 40 40 40\nC_OF_G 0.0 0.25 0.0\n"
    "STRUT -0.40 0.10 0.40\nORIENTATION 0 0\nLENGTH 0.30\nMINLEN 0.05\nSTIFFNESS 8000\nDAMPING 900\nMAXFORCE 0\nENDSTRUT\n"
    "STRUT 0.40 0.10 0.40\nORIENTATION 0 0\nLENGTH 0.30\nMINLEN 0.05\nSTIFFNESS 8000\nDAMPING 900\nMAXFORCE 0\nENDSTRUT\n"
    "STRUT -0.40 0.10 -0.40\nORIENTATION 0 0\nLENGTH 0.30\nMINLEN 0.05\nSTIFFNESS 8000\nDAMPING 900\nMAXFORCE 0\nENDSTRUT\n"
    "STRUT 0.40 0.10 -0.40\nORIENTATION 0 0\nLENGTH 0.30\nMINLEN 0.05\nSTIFFNESS 8000\nDAMPING 900\nMAXFORCE 0\nENDSTRUT\n"
    "ENDMODEL\n";

float g_step = 1.0f / 60.0f;

class DynamicTest : public TerrainTest {
 protected:
  void SetUp() override {
    TerrainTest::SetUp();
    makeDirs("scripts");
    putText("scripts/model.txt", kCrate);
    modeltest::fs::copy_file(std::string(TORVANE_DATA_SOURCE) + "/scripts/tyrdat.dat", data + "/scripts/tyrdat.dat");
    gsInitModels();
    gsSetWorldScale(0.01f);
    gsSetGroundQuery(&CarGroundQuery);
    gsSetStrutCallbacks(&CarStrutBefore, &CarStrutAfter);
    WORLDHOOKS hooks{};
    g_step = 1.0f / 60.0f;
    hooks.frameStep = [] { return g_step; };
    SetWorldHooks(&hooks);
  }
  void TearDown() override {
    gsSetGroundQuery(nullptr);
    gsSetStrutCallbacks(nullptr, nullptr);
    TerrainTest::TearDown();
    gsResetModels();
  }
};

TEST_F(DynamicTest, LayerAnglesAndThePoolOfTheFirstMaxobj) {
  putWorld("w", "ENVLAYER DYNAMIC a 0\nENVLAYER DYNAMIC b 0\n");
  putText("tracks/w/env/a.env", "MAXOBJ 2\nADDOBJ post.hmf m 1 at 10 20 30 rot 16384 0 0 model NOSUCH\n");
  putText("tracks/w/env/b.env", "MAXOBJ 50\nADDOBJ post.hmf m 1 at 0 0 0 rot 0 0 0 model NOSUCH\n");
  LoadWorld("tracks\\w\\w");
  LoadEnvs();
  DYNAMENVOBJ* newest = FirstDynamicEnvObject();
  ASSERT_NE(newest, nullptr);
  DYNAMENVOBJ* first = NextDynamicEnvObject(newest);
  ASSERT_NE(first, nullptr);
  float p[3], r[3];
  int32_t a[3];
  GetDynamicEnvState(first, p, r, a);
  EXPECT_FLOAT_EQ(r[0], 1.5707964f);
  EXPECT_EQ(a[0], 16384);
  // No model: the hierarchy stays at the origin and is never stepped.
  EXPECT_EQ(GetDynamicEnvHOBJ(first)->position[1], 0);
  UpdateDynamicEnv();
  GetDynamicEnvState(first, p, r, a);
  EXPECT_FLOAT_EQ(p[1], 20.0f);
  // The second layer's MAXOBJ did not resize the pool of two.
  putText("tracks/w/env/b.env", "ADDOBJ post.hmf m 1 at 0 0 0 rot 0 0 0 model NOSUCH\n");
  EXPECT_EXIT(LoadDynamicEnv("tracks\\w\\env\\b"), testing::ExitedWithCode(255), "2 >= 2 too many objects");
}

TEST_F(DynamicTest, ProbeTakesTheNearestEntryAndSkipsAStartInside) {
  putWorld("w", "ENVLAYER DYNAMIC a 0\n");
  putText("tracks/w/env/a.env",
          "MAXOBJ 4\nADDOBJ post.hmf m 1 at 10 0 0 rot 0 0 0 model NOSUCH\n"
          "ADDOBJ post.hmf m 1 at 20 0 0 rot 0 0 0 model NOSUCH\n");
  LoadWorld("tracks\\w\\w");
  LoadEnvs();
  for (DYNAMENVOBJ* o = FirstDynamicEnvObject(); o; o = NextDynamicEnvObject(o)) {
    float p[3], r[3];
    int32_t a[3];
    GetDynamicEnvState(o, p, r, a);
    MoveHOBJTo(GetDynamicEnvHOBJ(o), p[0], p[1], p[2]);
    SetupHOBJBox(&GetDynamicEnvHOBJ(o)->box, GetDynamicEnvHOBJ(o));
  }
  VEC3 hit, normal, vel;
  float dist = 0;
  const VEC3 s{0, 0.5f, 0.2f}, e{30, 0.5f, 0.2f};
  ASSERT_EQ(ProbeDynamicEnvObjects(&s, &e, &hit, &normal, &vel, &dist), 1);
  EXPECT_NEAR(hit.x, 9.0f, 1e-3);
  EXPECT_NEAR(normal.x, -1.0f, 1e-5);
  EXPECT_EQ(normal.y, 0.0f);
  // Starting inside the nearer box: only the farther one counts.
  const VEC3 inside{10, 0.5f, 0.2f};
  ASSERT_EQ(ProbeDynamicEnvObjects(&inside, &e, &hit, &normal, &vel, &dist), 1);
  EXPECT_NEAR(hit.x, 19.0f, 1e-3);
  const VEC3 above{0, 50, 0}, past{30, 50, 0};
  EXPECT_EQ(ProbeDynamicEnvObjects(&above, &past, &hit, &normal, &vel, &dist), 0);
  EXPECT_EQ(dist, 3.4028235e38f);
}

TEST_F(DynamicTest, ACrateOnFourStrutsSettlesOnTheGround) {
  putTiles("d", 2, 2048, 8, field(17, [](int, int) { return 50.0f; }), false);
  putWorld("d", "LANDSCAPE t d 2 2 2048 2048\nENVLAYER DYNAMIC crates 0\n");
  putText("tracks/d/env/crates.env", "MAXOBJ 1\nADDOBJ post.hmf m 1 at 300 150 -200 rot 0 0 0 model CRATE\n");
  LoadWorld("tracks\\d\\d");
  InitWorldTerrain(nullptr);
  LoadEnvs();
  DYNAMENVOBJ* o = FirstDynamicEnvObject();
  ASSERT_NE(o, nullptr);
  float p[3], r[3], before = 0;
  int32_t a[3];
  for (int step = 0; step < 600; ++step) {
    UpdateDynamicEnv();
    if (step == 539) {
      GetDynamicEnvState(o, p, r, a);
      before = p[1];
    }
  }
  GetDynamicEnvState(o, p, r, a);
  EXPECT_GT(p[1], 50.0f);   // above the ground
  EXPECT_LT(p[1], 150.0f);  // but it came down
  EXPECT_NEAR(p[1], before, 0.5f);  // and stays
  EXPECT_NEAR(p[0], 300.0f, 5.0f);
  EXPECT_EQ(GetDynamicEnvHOBJ(o)->position[1], static_cast<int32_t>(std::lround(p[1])));
}

// A crate turned an eighth about x, its centre of gravity a quarter up its own y: placed by its
// layer, it stands where the layer puts it, so a step of no time leaves it there.
TEST_F(DynamicTest, ATurnedObjectStartsWhereItsLayerPutsIt) {
  g_step = 0.0f;
  putWorld("w", "ENVLAYER DYNAMIC a 0\n");
  putText("tracks/w/env/a.env", "MAXOBJ 1\nADDOBJ post.hmf m 1 at 100 200 -50 rot 8192 0 0 model CRATE\n");
  LoadWorld("tracks\\w\\w");
  LoadEnvs();
  DYNAMENVOBJ* o = FirstDynamicEnvObject();
  ASSERT_NE(o, nullptr);
  UpdateDynamicEnv();
  float p[3], r[3];
  int32_t a[3];
  GetDynamicEnvState(o, p, r, a);
  EXPECT_NEAR(p[0], 100.0f, 1e-3);
  EXPECT_NEAR(p[1], 200.0f, 1e-3);
  EXPECT_NEAR(p[2], -50.0f, 1e-3);
  EXPECT_NEAR(a[0], 8192, 1);
  EXPECT_EQ(GetDynamicEnvHOBJ(o)->position[1], 200);
}

// A strut that touches a falling crate is given the crate's velocity as the physics has it: after
// half a second of falling under a gravity of 15, about 7.5 physics units a second downwards.
TEST_F(DynamicTest, AStrutOnAMovingObjectGetsItsVelocityInPhysicsUnits) {
  putWorld("w", "ENVLAYER DYNAMIC a 0\n");
  putText("tracks/w/env/a.env", "MAXOBJ 1\nADDOBJ post.hmf m 1 at 300 5000 -200 rot 0 0 0 model CRATE\n");
  LoadWorld("tracks\\w\\w");
  LoadEnvs();
  DYNAMENVOBJ* o = FirstDynamicEnvObject();
  ASSERT_NE(o, nullptr);
  for (int step = 0; step < 30; ++step) UpdateDynamicEnv();
  float p[3], r[3];
  int32_t a[3];
  GetDynamicEnvState(o, p, r, a);
  // A strut from above the crate down through it, in physics units.
  const float top[4] = {p[0] * 0.01f, (p[1] + 50.0f) * 0.01f, p[2] * 0.01f, 0.0f};
  const float end[4] = {p[0] * 0.01f, (p[1] - 50.0f) * 0.01f, p[2] * 0.01f, 0.0f};
  float contact[3], normal[4], velocity[4] = {9, 9, 9, 9}, compression = 0.0f;
  ASSERT_EQ(CarGroundQuery(end, top, contact, normal, velocity, &compression), 1);
  EXPECT_NEAR(velocity[1], -15.0f * 0.5f, 0.5f);
  EXPECT_NEAR(velocity[0], 0.0f, 1e-3);
  EXPECT_EQ(velocity[3], 0.0f);
}

}  // namespace
