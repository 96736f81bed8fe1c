// Spatial grids: cell edges, newest-first cell lists, the two dynamic grids.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"

namespace {

// Checks how world positions map to cells and how the objects in a cell are linked. The grids are
// shared state that outlives a test while the entered objects are locals, so each test begins with
// InitSpatialGrids. An add returns the address of the cell's head pointer, or null off the grid;
// the tests compare that address with the cell getters and with the links left in the object.
ENVOBJ at(float x, float z) {
  ENVOBJ o{};
  o.position[0] = x;
  o.position[2] = z;
  return o;
}

TEST(SpatialGrid, EdgesPlaceObjectsInTheRightCellOrNone) {
  struct Case {
    float x, z;
    int column, row;  // -1: not entered
  };
  // The expected cells fit 8192-unit squares counted from -204800: x = 0 gives 204800 / 8192 = 25,
  // and 204800 would give 50, one past the last. The 8191.4 and 8191.6 pair shows rounding to a
  // whole unit first, as 8191.6 becomes 8192 and lands in 26.
  const Case cases[] = {
      {204799.0f, 0.0f, 49, 25}, {204800.0f, 0.0f, -1, -1}, {-204800.0f, 0.0f, 0, 25},
      {-204801.0f, 0.0f, -1, -1}, {0.0f, -1.0f, 25, 24}, {8191.4f, 8191.6f, 25, 26},
      {0.0f, 204800.0f, -1, -1}, {std::numeric_limits<float>::quiet_NaN(), 0.0f, -1, -1},
      {3.0e30f, 0.0f, -1, -1},
  };
  for (const Case& c : cases) {
    // Emptied per case, because the previous case's object has gone out of scope and its cell
    // would still point at it.
    InitSpatialGrids();
    ENVOBJ o = at(c.x, c.z);
    ENVOBJ** head = GridAddStatic(&o);
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    if (c.column < 0) {
      EXPECT_EQ(head, nullptr);
      continue;
    }
    ASSERT_EQ(head, GetStaticGridCell(c.column, c.row));
    EXPECT_EQ(*head, &o);
    EXPECT_EQ(o.cellHead, head);
  }
  EXPECT_EQ(GetStaticGridCell(50, 0), nullptr);
  EXPECT_EQ(GetStaticGridCell(-1, 0), nullptr);
  EXPECT_EQ(GetStaticGridCell(0, 50), nullptr);
  EXPECT_EQ(GetDynamicGridCell(0, -1), nullptr);
}

TEST(SpatialGrid, CellListsComeOutNewestFirstWithLinksBothWays) {
  InitSpatialGrids();
  ENVOBJ a = at(100.0f, 100.0f);
  ENVOBJ b = at(200.0f, 300.0f);
  ENVOBJ** head = GridAddStatic(&a);
  // Both points lie in cell (25, 25), so the second add must return the same head.
  ASSERT_EQ(GridAddStatic(&b), head);
  EXPECT_EQ(*head, &b);
  EXPECT_EQ(b.cellNext, &a);
  EXPECT_EQ(b.cellPrev, nullptr);
  EXPECT_EQ(a.cellPrev, &b);
  EXPECT_EQ(a.cellNext, nullptr);
  InitSpatialGrids();  // emptying clears the heads
  EXPECT_EQ(*head, nullptr);
}

TEST(SpatialGrid, DynamicEntriesUseTheCurrentGridsLinksAndSwapEmptiesTheNewOne) {
  InitSpatialGrids();
  HOBJ h{};
  h.position[0] = -8193;
  h.position[2] = 8192;
  HOBJ** first = GridAddDynamic(&h);
  ASSERT_EQ(first, GetDynamicGridCell(23, 26));
  EXPECT_EQ(*first, &h);
  // One grid's links live in one set of words, so the other grid can hold the same object.
  const int used = h.grid[0] != nullptr ? 0 : 1;
  EXPECT_EQ(h.grid[used], first);
  EXPECT_EQ(h.grid[1 - used], nullptr);
  SwapSpatialGrids();
  HOBJ** second = GridAddDynamic(&h);
  // Same position, but the swapped-in grid has its own heads.
  ASSERT_NE(second, first);
  EXPECT_EQ(h.grid[1 - used], second);
  EXPECT_EQ(h.grid[used], first);  // stale links stay until entered again
  SwapSpatialGrids();
  // The second swap brings the first grid back emptied, although h still holds its old link.
  EXPECT_EQ(*GetDynamicGridCell(23, 26), nullptr);
  h.position[0] = 204800;
  EXPECT_EQ(GridAddDynamic(&h), nullptr);
}

}  // namespace
