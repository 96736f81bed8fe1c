// The quarter-wave sine table, sine and cosine by quadrant, and radian conversions.
#include <array>
#include <cmath>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvmath/qvmath.h"
#include "engine/qvmath/qvround.h"

namespace {
constexpr int kSinEntries = 16385;
// 2*pi / 65536 as the double the table grows by.
constexpr double kSinStep = 9.587379924285257e-05;
// pi and its derived factors, all from pi at float precision.
constexpr double kPi = 3.1415927410125732;
constexpr double kTwoPi = 6.2831854820251465;
constexpr double kRadianToAngle = 10430.37806021874;
constexpr double kAngleToRadian = 9.58738019107841e-05;

std::array<float, kSinEntries> g_sinTable;

// Fills the table before every other static initialiser of the program, so that no object
// built at start-up can read an empty table.
struct SinTableFiller {
  SinTableFiller() { qvSinTableInit(); }
};
__attribute__((init_priority(101))) SinTableFiller g_sinTableFiller;
}  // namespace

void qvSinTableInit() {
  // The angle is accumulated, not multiplied out: the entries' last bits are part of the
  // game's numeric behaviour, so they must not depend on how the angle is formed.
  double x = 0.0;
  for (int i = 0; i < kSinEntries; ++i) {
    g_sinTable[static_cast<size_t>(i)] = static_cast<float>(std::sin(x));
    x += kSinStep;
  }
}

float qvSinTableEntry(int i) { return (i >= 0 && i < kSinEntries) ? g_sinTable[static_cast<size_t>(i)] : 0.0f; }

float qvSin(ANGLE16 angle) {
  uint32_t a = static_cast<uint32_t>(angle) & 0xFFFFu;
  if (a < 0x4000u) return g_sinTable[a];
  if (a < 0x8000u) return g_sinTable[0x8000u - a];
  if (a < 0xC000u) return -g_sinTable[a - 0x8000u];
  return -g_sinTable[0x10000u - a];
}

float qvCos(ANGLE16 angle) {
  uint32_t a = static_cast<uint32_t>(angle) & 0xFFFFu;
  if (a < 0x4000u) return g_sinTable[0x4000u - a];
  if (a < 0x8000u) return -g_sinTable[a - 0x4000u];
  if (a < 0xC000u) return -g_sinTable[0xC000u - a];
  return g_sinTable[a - 0xC000u];
}

int32_t qvRadianToAngle(double radians) {
  // Rounded to float first, then to the nearest integer in the current (nearest-even) mode.
  // lrint keeps out-of-range values defined; the narrowing to 32 bits wraps.
  float product = static_cast<float>(radians * kRadianToAngle);
  return static_cast<int32_t>(std::lrint(product));
}

int32_t qvRoundSat(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::nearbyint(v);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

ANGLE16 qvRoundAngle(double units) {
  if (!std::isfinite(units)) return 0;
  // fmod is exact, so the low bits are those of the rounded value however large it is.
  double a = std::fmod(std::nearbyint(units), 65536.0);
  if (a < 0) a += 65536.0;
  return static_cast<ANGLE16>(a);
}

double qvAngleToRadian(ANGLE16 angle) {
  int32_t a = static_cast<int32_t>(static_cast<uint32_t>(angle) & 0xFFFFu);
  if (a > 0x8000) a -= 0x10000;
  return static_cast<double>(a) * kAngleToRadian;
}

double qvRadianInRange(double r) {
  if (r > kPi) r -= kTwoPi;
  if (r < -kPi) r += kTwoPi;
  if (r > kPi) QV_TRACE(0, "qvRadianInRange() - Angle still greater than PI");
  if (r < -kPi) QV_TRACE(0, "qvRadianInRange() - Angle in still less than PI");
  return r;
}
