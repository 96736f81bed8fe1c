// Triangle and segment tests, and atmosphere files.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/qvmodels/bmfbuild.h"
#include "gamelibs/gscam/cam.h"
#include "tests/terrain/terrain_fixture.h"

namespace {

using terraintest::TerrainTest;

TEST(TerrainTri, PointsOnEdgesDegenerateTrianglesAndProjections) {
  // Wound as the ground test accepts from above: (0,0) (0,1) (1,0) in x-z.
  const float a[3] = {0, 0, 0}, b[3] = {0, 0, 10}, c[3] = {10, 0, 0}, d[3] = {10, 0, 10};
  struct Case {
    VEC3 p;
    int first, second;  // inside (a, b, c) and inside the neighbour (b, d, c) over the shared edge b-c
  } cases[] = {
      {{2, 0, 2}, 1, 0}, {{5, 0, 5}, 1, 1}, {{8, 0, 8}, 0, 1}, {{0, 0, 0}, 1, 0}, {{-0.1f, 0, 5}, 0, 0}, {{11, 0, 5}, 0, 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(PointInTriangleXZ(&k.p, a, b, c), k.first) << k.p.x << "," << k.p.z;
    EXPECT_EQ(PointInTriangleXZ(&k.p, b, d, c), k.second) << k.p.x << "," << k.p.z;
    // The swapped projection accepts the other winding only.
    EXPECT_EQ(PointInTriangleZX(&k.p, a, c, b), k.first);
  }
  const VEC3 at{0, 0, 0};
  EXPECT_EQ(PointInTriangleXZ(&at, a, a, c), 0);  // two equal corners: never entered
  // A wall facing +x is tested in z-y.
  BMF wall = bmfBuildStart("w");
  const float uv[6] = {0, 0, 0, 1, 1, 1};
  const float w0[3] = {0, 0, 0}, w1[3] = {0, 10, 0}, w2[3] = {0, 0, 10};
  bmfBuildTri(&wall, w0, w1, w2, uv);
  bmfBuildFinish(&wall);
  ASSERT_GT(std::fabs(wall.normals[0].x), 0.9f);
  wall.tris[0].d = 0;
  const VEC3 onWall{0, 2, 2}, offWall{0, 8, 8};
  EXPECT_NE(PointInTriangle(&onWall, &wall.tris[0], &wall), PointInTriangle(&offWall, &wall.tris[0], &wall));
}

TEST(TerrainTri, PlaneCrossingsAndCellSteps) {
  BMF m = bmfBuildStart("g");
  const float uv[6] = {0, 0, 0, 1, 1, 1};
  const float a[3] = {0, 5, 0}, b[3] = {0, 5, 10}, c[3] = {10, 5, 0};
  bmfBuildTri(&m, a, b, c, uv);
  bmfBuildFinish(&m);
  m.tris[0].d = -5;  // y = 5
  VEC3 x{};
  struct Case {
    VEC3 s, e;
    int crosses;
    float y;
  } cases[] = {
      {{1, 9, 1}, {1, 1, 1}, 1, 5},  // down through the face
      {{1, 1, 1}, {1, 9, 1}, 0, 0},  // up through the back
      {{1, 9, 1}, {1, 5, 1}, 1, 5},  // ends on the plane: the crossing is the end
      {{1, 5, 1}, {4, 5, 4}, 0, 0},  // lies in the plane: 0 / 0 is no crossing
      {{1, 9, 1}, {1, 6, 1}, 0, 0},  // stops above it
  };
  for (const Case& k : cases) {
    EXPECT_EQ(SegmentCrossesTrianglePlane(&k.s, &k.e, &m.tris[0], &m, &x), k.crosses) << k.s.y << ">" << k.e.y;
    if (k.crosses) {
      EXPECT_FLOAT_EQ(x.y, k.y);
    }
  }
  // Exit sides and steps; a segment along z has dx = 0 and must not divide by it.
  struct Exit {
    VEC3 s, e;
    int side;
  } exits[] = {{{5, 0, 5}, {15, 0, 5}, 4}, {{5, 0, 5}, {5, 0, 15}, 2}, {{5, 0, 5}, {-5, 0, 5}, 1},
               {{5, 0, 5}, {5, 0, -5}, 8}, {{5, 0, 5}, {6, 0, 6}, 0}};
  for (const Exit& k : exits) {
    VEC3 clip;
    EXPECT_EQ(GetCellExitSide(&k.s, &k.e, &clip, 0, 0, 10, 10), k.side);
    VEC3 p = clip;
    StepAcrossCellEdge(&p, &k.s, &k.e, k.side);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
  }
}

TEST_F(TerrainTest, AtmospheresClampAndApply) {
  static CAMERA cam;
  cam = CAMERA{};
  WORLDHOOKS hooks{};
  hooks.currentCamera = [] { return &cam; };
  hooks.findSound = [](const char* name) -> uint32_t { return name[0] == 'w' ? 7 : 0; };
  SetWorldHooks(&hooks);
  putText("a.atm",
          "[BeginAtmosphere]\nLabel= first\nFog ranges= 10 300\nRain 500\nWind 90 10\n"
          "WindSfx wind 12 9 0\nFog colour= 1 2 3\nBackgroundColour= 255 0 16\n[EndAtmosphere]\n"
          "[BeginAtmosphere]\nRain -3\nFarClip= 20\nFog density= 4 5\nWindSfx x 3 2 6\n[EndAtmosphere]\n");
  ParseAtmosphereFile("a.atm");
  ASSERT_EQ(GetAtmosphereCount(), 2);
  const ATMOSPHERE* a = GetAtmosphere(0);
  EXPECT_STREQ(a->label, "first");
  EXPECT_EQ(a->rain, 400);
  EXPECT_NEAR(a->wind.x, 9.9999993f, 1e-5);
  EXPECT_NEAR(a->wind.z, 0.0038f, 1e-4);
  EXPECT_EQ(a->windStrength, 10);
  EXPECT_EQ(a->windGustiness, 5);
  EXPECT_EQ(a->windInterval, 60000);
  EXPECT_EQ(a->windSound, 7u);
  EXPECT_FLOAT_EQ(a->farClip, 40000.0f);
  EXPECT_EQ(a->density[1], 255);
  EXPECT_EQ(a->fogColour, 0x010203u);
  EXPECT_EQ(a->background, 0xFF0010u);
  const ATMOSPHERE* b = GetAtmosphere(1);
  EXPECT_EQ(b->rain, 0);
  EXPECT_FLOAT_EQ(b->farClip, 2000.0f);
  EXPECT_EQ(b->density[1], 5);
  EXPECT_EQ(b->windInterval, 6000);
  EXPECT_EQ(GetCurrentAtmosphere(), a);
  EXPECT_EQ(cam.fogStart, 1000);
  EXPECT_EQ(cam.fogEnd, 30000);
  ApplyAtmosphere(5);
  EXPECT_EQ(GetCurrentAtmosphere(), a);
}

TEST_F(TerrainTest, BadAtmosphereFilesAreFatal) {
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += "[BeginAtmosphere]\n[EndAtmosphere]\n";
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {seventeen, "more than 16 atmospheres"},
      {"Label= x\n", "Label outside of Atmosphere Definition"},
      {"Rain 3\n", "Rain outside of Atmosphere Definition"},
      {"WindSfx w 1 1 1\n", "Wind outside of Atmosphere Definition"},
      {"[BeginAtmosphere]\nFog thick 1\n", "Invalid fog type"},
      {"[EndAtmosphere]\n", "without \\[BeginAtmosphere\\]"},
      {"; nothing\n", "No Atmospheres found"},
  };
  putWorld("w", "ATMOS bad\n");
  LoadWorld("tracks\\w\\w");
  for (const Case& c : cases) {
    putText("tracks/w/bad.atm", c.text);
    EXPECT_EXIT(LoadAtmospheres(), testing::ExitedWithCode(255), c.message) << c.text;
  }
  EXPECT_EXIT(ParseAtmosphereFile("none.atm"), testing::ExitedWithCode(255), "unable to read file none.atm");
}

}  // namespace
