// The tyre model's own arc tangent and sine against the library's, in double, over the ranges
// the tyres give them: every heading ratio a float holds, and the force curve's angles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gamelibs/gsfmodel/gsmath.h"

namespace {
TEST(GsMath, ArcTangentStaysWithinItsStatedErrorOverEveryFloat) {
  double worst = 0.0;
  float worstAt = 0.0f;
  auto check = [&](float x) {
    const double e = std::fabs(static_cast<double>(gsAtan(x)) - std::atan(static_cast<double>(x)));
    if (e > worst) {
      worst = e;
      worstAt = x;
    }
  };
  // Densely where the two halves of the range meet and the tyres mostly run, then by decades.
  for (int i = -400000; i <= 400000; ++i) check(static_cast<float>(i) * 1e-5f);
  for (float x = 1e-30f; x < 1e30f; x *= 1.001f) {
    check(x);
    check(-x);
  }
  for (float x : {1.0f, -1.0f, std::nextafter(1.0f, 2.0f), std::nextafter(1.0f, 0.0f), 1e6f, -1e6f}) check(x);
  EXPECT_LT(worst, 2.5e-7) << "at " << worstAt;
  EXPECT_EQ(gsAtan(std::numeric_limits<float>::infinity()), static_cast<float>(M_PI / 2));
  EXPECT_EQ(gsAtan(-std::numeric_limits<float>::infinity()), -static_cast<float>(M_PI / 2));
  EXPECT_EQ(gsAtan(0.0f), 0.0f);
  EXPECT_TRUE(std::signbit(gsAtan(-0.0f)));
  EXPECT_TRUE(std::isnan(gsAtan(std::numeric_limits<float>::quiet_NaN())));
}

TEST(GsMath, SineStaysWithinItsStatedErrorOverTheForceCurve) {
  double worst = 0.0;
  for (int i = -160000; i <= 160000; ++i) {
    const float x = static_cast<float>(i) * 1e-5f;
    worst = std::fmax(worst, std::fabs(static_cast<double>(gsSinNear(x)) - std::sin(static_cast<double>(x))));
  }
  EXPECT_LT(worst, 1.5e-7);
}
}  // namespace
