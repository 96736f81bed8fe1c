// Environment-map tests: no reflector is ever made; the texture transform keeps two rotation rows.
#include <gtest/gtest.h>

#include "engine/qvgrph/qvenv.h"

namespace {

TEST(Environment, ReflectorsAreOffAndTheTransformKeepsTwoRows) {
  const VEC3 quad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  REFLECTOR* r = qvenvCreateReflector(nullptr, 7, 0xFF102030u, 0x80FFFFFFu, quad, nullptr);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(qvenvGetReflectorViewport(r), nullptr);
  const MAT34 m = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  qvenvSetTextureTransform(&m);
  const float want[6] = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(qvenvGetTextureTransform()[i], want[i]);
}

}  // namespace
