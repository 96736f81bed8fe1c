// The tyre model's arc tangent and sine, inline. Every wheel of every car takes three arc tangents
// and a sine in each of the four derivatives of an update, and the library's versions, exact to
// the last bit and out of line, cost the physics a third of its time. These are accurate to a few
// float roundings, which the tyre's own table and thresholds never see.
#pragma once

#include <cmath>

// The arc tangent, within 2.5e-7 radians of std::atan over every float (a minimax polynomial
// over [0, 1], of error 2e-8, with atan(x) = pi/2 - atan(1/x) beyond). NaN gives NaN, and the
// infinities give +-pi/2.
inline float gsAtan(float x) {
  const float ax = std::fabs(x);
  const bool far = ax > 1.0f;
  const float z = far ? 1.0f / ax : ax;
  const float z2 = z * z;
  float p = 0.0028662257f;
  p = p * z2 - 0.0161657367f;
  p = p * z2 + 0.0429096138f;
  p = p * z2 - 0.0752896400f;
  p = p * z2 + 0.1065626393f;
  p = p * z2 - 0.1420889944f;
  p = p * z2 + 0.1999355085f;
  p = p * z2 - 0.3333314528f;
  float r = z + z * z2 * p;
  if (far) r = 1.5707963268f - r;
  return std::copysign(r, x);
}

// The sine of an angle within +-1.6 radians (the tyre's force curve stays below 1.3), within
// 1.5e-7 of std::sin there (a float step near 1): its series to the 13th power, whose first term
// left out is below 1e-9.
inline float gsSinNear(float x) {
  const float x2 = x * x;
  float p = 1.0f / 6227020800.0f;
  p = p * x2 - 1.0f / 39916800.0f;
  p = p * x2 + 1.0f / 362880.0f;
  p = p * x2 - 1.0f / 5040.0f;
  p = p * x2 + 1.0f / 120.0f;
  p = p * x2 - 1.0f / 6.0f;
  return x + x * x2 * p;
}
