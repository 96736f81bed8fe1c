// The sine table, sine and cosine by quadrant, and the radian conversions with their ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvmath/qvmath.h"

namespace {
// Slightly larger than the double M_PI, so exact comparisons with the conversions must use this
// value.
constexpr double kPiF = 3.1415927410125732;  // pi at float precision

// A full turn is 65536 steps and the table covers one quarter with both ends included, so 16384 is
// the last valid index.
TEST(SineTable, EndsAndAccuracyOfTheQuadrant) {
  EXPECT_EQ(qvSinTableEntry(0), 0.0f);
  EXPECT_EQ(qvSinTableEntry(16384), 1.0f);
  EXPECT_EQ(qvSinTableEntry(16385), 0.0f);  // outside the table
  for (int i = 0; i <= 16384; i += 97)
    EXPECT_NEAR(qvSinTableEntry(i), std::sin(i * 2 * M_PI / 65536), 1e-7) << i;
}

// The quarter points must be exact, not merely close. Angles outside one turn wrap: -0x4000 equals
// 0xC000, with a sine of -1.
TEST(SineTable, WorkedValuesPerQuadrant) {
  struct Case {
    ANGLE16 a;
    float sin, cos;
  } cases[] = {
      {0, 0.0f, 1.0f},         {0x4000, 1.0f, 0.0f},  {0x8000, 0.0f, -1.0f},
      {0xC000, -1.0f, 0.0f},   {0x10000, 0.0f, 1.0f}, {-0x4000, -1.0f, 0.0f},
      {0x14000, 1.0f, 0.0f},   {-0x8000, 0.0f, -1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qvSin(c.a), c.sin) << c.a;
    EXPECT_EQ(qvCos(c.a), c.cos) << c.a;
  }
}

TEST(SineTable, EveryAngleMatchesTheLibrarySineAndWraps) {
  for (int a = 0; a < 0x10000; ++a) {
    const double r = a * 2 * M_PI / 65536;
    ASSERT_NEAR(qvSin(a), std::sin(r), 2e-7) << a;
    ASSERT_NEAR(qvCos(a), std::cos(r), 2e-7) << a;
    ASSERT_EQ(qvSin(a + 0x10000), qvSin(a));
    ASSERT_EQ(qvCos(a - 0x10000), qvCos(a));
  }
  // No interpolation: the second quadrant reads the same entries mirrored.
  EXPECT_EQ(qvSin(0x4000 + 123), qvSinTableEntry(0x4000 - 123));
  // Cosine in the last quadrant rises from 0 as sine does in the first, so 5 steps past 0xC000
  // reads entry 5.
  EXPECT_EQ(qvCos(0xC000 + 5), qvSinTableEntry(5));
}

// The divisor is 32768 / pi, the steps in one radian, so each quotient lands on a chosen fraction
// of a step. One radian is 10430.378 steps and rounds to 10430.
TEST(RadianToAngle, RangeAndRounding) {
  struct Case {
    double r;
    int32_t a;
  } cases[] = {
      {kPiF, 32768},
      {-kPiF, -32768},
      {2 * kPiF, 65536},
      {4 * kPiF, 131072},  // not reduced to 16 bits
      {0.0, 0},
      {0.5 / 10430.37806021874, 0},   // a tie goes to the even neighbour
      {1.5 / 10430.37806021874, 2},
      {2.5 / 10430.37806021874, 2},
      {-2.5 / 10430.37806021874, -2},
      {0.49 / 10430.37806021874, 0},
      {0.51 / 10430.37806021874, 1},
      {1.0, 10430},
  };
  for (const Case& c : cases) EXPECT_EQ(qvRadianToAngle(c.r), c.a) << c.r;
}

// Results lie above -pi and up to pi itself: 0x8000 gives +pi, while 0x8001 wraps to one step (pi
// / 32768, about 9.587e-05) above -pi.
TEST(AngleToRadian, HalfOpenRange) {
  EXPECT_DOUBLE_EQ(qvAngleToRadian(0x8000), kPiF);
  EXPECT_DOUBLE_EQ(qvAngleToRadian(0x18000), kPiF);
  EXPECT_LT(qvAngleToRadian(0x8001), 0.0);
  EXPECT_NEAR(qvAngleToRadian(0x8001), -kPiF + 9.58738019107841e-05, 1e-12);
  EXPECT_DOUBLE_EQ(qvAngleToRadian(0x4000), kPiF / 2);
  EXPECT_DOUBLE_EQ(qvAngleToRadian(-0x4000), -kPiF / 2);
  EXPECT_DOUBLE_EQ(qvAngleToRadian(0xFFFF), -9.58738019107841e-05);
  EXPECT_EQ(qvAngleToRadian(0x10000), 0.0);
}

// At most one turn is added or taken away. 3 pi becomes pi, but 5 pi becomes 3 pi, which is still
// outside and is returned with a trace.
TEST(RadianInRange, OneTurnEachWayAndTheTraces) {
  struct Case {
    double in, out;
    const char* trace;  // null: no trace
  } cases[] = {
      {3 * kPiF, kPiF, nullptr},
      {-3 * kPiF, -kPiF, nullptr},
      {kPiF, kPiF, nullptr},
      {1.0, 1.0, nullptr},
      {5 * kPiF, 3 * kPiF, "qvRadianInRange() - Angle still greater than PI"},
      {-5 * kPiF, -3 * kPiF, "qvRadianInRange() - Angle in still less than PI"},
  };
  // The trace level is shared state, so the old one is kept and put back after the loop.
  const int oldLevel = qvSetTraceLevel(0);
  for (const Case& c : cases) {
    // Capturing for each case apart lets the rows without a trace check for complete silence.
    testing::internal::CaptureStderr();
    const double r = qvRadianInRange(c.in);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NEAR(r, c.out, 1e-12) << c.in;
    if (c.trace) {
      EXPECT_NE(err.find(c.trace), std::string::npos) << err;
      EXPECT_NE(err.find("transcnd"), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "") << c.in;
    }
  }
  qvSetTraceLevel(oldLevel);
}
}  // namespace
