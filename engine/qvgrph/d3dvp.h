// The device viewport and transforms: row-vector 4 by 4 matrices as the device takes them.
#pragma once

#include "engine/qvgrph/qvvp.h"

// The symmetric perspective projection for the clip distances and fields of view (radians).
void d3dBuildProjection(float* m, float nearClip, float farClip, float fovH, float fovV);
// The projection of the part `device` of the screen rectangle `screen` (both in target pixels):
// every point keeps the pixel it has in the unclipped picture of the whole screen rectangle.
void d3dBuildProjectionOffCentre(float* m, float nearClip, float farClip, float fovH, float fovV,
                                 const QVRECT* screen, const QVRECT* device);
// The 4 by 4 matrix of a MAT34: its three axis rows and translation row, each followed by 0, then 1.
void d3dMatrixFromMat34(float* m, const MAT34* src);
