// Box corners: the corner index rule, transforms, extremes and the minimum-x tie rule.
#include <gtest/gtest.h>

#include "engine/qvmath/qvmath.h"

namespace {
TEST(Box, CornerIndicesFollowTheBits) {
  BOXCORNERS b;
  for (BOXCORNER& c : b.c) c.w = 42;
  const VEC3 min = {0, 0, 0}, max = {1, 2, 3};
  qvBoxCorners(&b, &min, &max);
  struct Case {
    int i;
    float x, y, z;
  } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 2, 0}, {5, 1, 0, 3}, {6, 0, 2, 3}, {7, 1, 2, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(b.c[c.i].x, c.x) << c.i;
    EXPECT_EQ(b.c[c.i].y, c.y) << c.i;
    EXPECT_EQ(b.c[c.i].z, c.z) << c.i;
  }
  for (const BOXCORNER& c : b.c) EXPECT_EQ(c.w, 42);
  EXPECT_EQ(qvBoxOppositeCorner(2), 5);
  EXPECT_EQ(qvBoxOppositeCorner(0), 7);
}

TEST(Box, TransformAndExtremes) {
  BOXCORNERS b;
  const VEC3 min = {-1, -2, -3}, max = {1, 2, 3};
  qvBoxCorners(&b, &min, &max);
  MAT34 m;
  qvMtxMakeTranslation(&m, 10, 0, 0);
  qvMtxRotateLocalZ(&m, 0x4000);  // local x goes along world y
  qvBoxCornersTransform(&b, &m);
  EXPECT_EQ(b.c[1].x, 12);  // local (1, -2, -3)
  EXPECT_EQ(b.c[1].y, 1);
  EXPECT_EQ(qvBoxCornersMinX(&b), 8);
  EXPECT_EQ(qvBoxCornersMaxX(&b), 12);
  EXPECT_EQ(qvBoxCornersMinY(&b), -1);
  EXPECT_EQ(qvBoxCornersMaxY(&b), 1);
  EXPECT_EQ(qvBoxCornersMinZ(&b), -3);
  EXPECT_EQ(qvBoxCornersMaxZ(&b), 3);
  // The smallest world x is where local y is largest: corner 2 first (bit 1 set).
  EXPECT_EQ(qvBoxCornersMinXIndex(&b), 2);
}

TEST(Box, MinXIndexTieRule) {
  BOXCORNERS b;
  VEC3 min = {0, 0, 0}, max = {1, 1, 1};
  qvBoxCorners(&b, &min, &max);
  EXPECT_EQ(qvBoxCornersMinXIndex(&b), 0);
  max.x = 0;  // flat in x: corner 1 wins its tie with corner 0, later ties keep it
  qvBoxCorners(&b, &min, &max);
  EXPECT_EQ(qvBoxCornersMinXIndex(&b), 1);
  b.c[0].x = -1;
  b.c[4].x = -1;  // tie between later corners keeps the earlier one
  EXPECT_EQ(qvBoxCornersMinXIndex(&b), 0);
  b.c[0].x = 0;
  EXPECT_EQ(qvBoxCornersMinXIndex(&b), 4);
}
}  // namespace
