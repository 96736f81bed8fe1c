// The terrain type database: pairs numbered from 0, lookups, the full table.
#include <gtest/gtest.h>

#include "game/terrain/terrain.h"

namespace {

// Only the handles' identity matters to the database; these are never dereferenced.
MATREC* fake(int n) {
  static char storage[TERRAINDB_SIZE + 2];
  return reinterpret_cast<MATREC*>(&storage[n]);
}

TEST(Terraindb, PairsGetStableIndexesAndUnknownPairsAreMissing) {
  ClearTerraindb();
  EXPECT_EQ(FindTerraindb(fake(0), 1), -1);  // empty entries end the search
  EXPECT_EQ(UpdateTerraindb(fake(0), 1), 0);
  EXPECT_EQ(UpdateTerraindb(fake(0), 2), 1);
  EXPECT_EQ(UpdateTerraindb(fake(1), 1), 2);
  EXPECT_EQ(UpdateTerraindb(fake(0), 1), 0);
  EXPECT_EQ(FindTerraindb(fake(0), 2), 1);
  EXPECT_EQ(FindTerraindb(fake(1), 2), -1);
  EXPECT_EQ(FindTerraindb(nullptr, 0), -1);
  ClearTerraindb();
  EXPECT_EQ(FindTerraindb(fake(0), 1), -1);
}

TEST(Terraindb, TheHundredAndFirstPairIsFatal) {
  ClearTerraindb();
  for (int i = 0; i < TERRAINDB_SIZE; ++i) ASSERT_EQ(UpdateTerraindb(fake(i), 0), i);
  EXPECT_EQ(UpdateTerraindb(fake(TERRAINDB_SIZE - 1), 0), TERRAINDB_SIZE - 1);
  EXPECT_EXIT(UpdateTerraindb(fake(TERRAINDB_SIZE), 0), testing::ExitedWithCode(255),
              "No more space for terrain in database");
  ClearTerraindb();
}

TEST(Terraindb, WheelSurfacesBlendFromThePreviousTerrain) {
  const TERRAINSURFACE prev{1, 2, 3, 4, 0.5f, 2.0f}, next{10, 20, 30, 40, 0.5f, 2.0f};
  struct Case {
    WHEELSURFACE wheel;
    float first, second, c, d;
  } cases[] = {
      {{nullptr, nullptr, 0}, 1, 0, 0, 0},      // no definition: neutral
      {{&next, nullptr, 0.3f}, 20, 10, 30, 40},  // no previous one: N.B and N.A
      {{&next, &prev, 0}, 20, 10, 30, 40},       // blend time run out
      // d = 0.5 - 0.3 = 0.2, w = 0.04 x 2 = 0.08
      {{&next, &prev, 0.3f}, 0.92f * 2 + 0.08f * 20, 0.92f * 1 + 0.08f * 10, 30, 40},
  };
  for (const Case& k : cases) {
    float a = -1, b = -1, c = -1, d = -1;
    GetWheelSurfaceBlend(&k.wheel, &a, &b);
    GetWheelSurfacePair(&k.wheel, &c, &d);
    EXPECT_NEAR(a, k.first, 1e-5);
    EXPECT_NEAR(b, k.second, 1e-5);
    EXPECT_FLOAT_EQ(c, k.c);
    EXPECT_FLOAT_EQ(d, k.d);
  }
}

}  // namespace
