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

}  // namespace
