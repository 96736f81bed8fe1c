// Floats read from files to integers: rounded, and kept inside the integer's range.
#pragma once
#include <cstdint>

#include "engine/qvmath/qvmath.h"

// For values whose size nothing bounds: v to the nearest integer (ties to even), saturated to the
// 32-bit range; NaN gives 0.
int32_t qvRoundSat(double v);
// Angle units to the nearest integer, kept to their low 16 bits (0 .. 65535), as a 16-bit angle
// wraps; a value that is not finite gives 0.
ANGLE16 qvRoundAngle(double units);
