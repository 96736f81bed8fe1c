// The device viewport and transforms: projection building and the MAT34 widening.
#include "engine/qvgrph/d3dvp.h"

#include <cmath>
#include <cstring>

void d3dBuildProjection(float* m, float nearClip, float farClip, float fovH, float fovV) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = 1.0f / std::tan(fovH * 0.5f);
  m[5] = 1.0f / std::tan(fovV * 0.5f);
  m[10] = farClip / (farClip - nearClip);
  m[11] = 1.0f;
  m[14] = -nearClip * farClip / (farClip - nearClip);
}

void d3dBuildProjectionOffCentre(float* m, float nearClip, float farClip, float fovH, float fovV,
                                 const QVRECT* screen, const QVRECT* device) {
  // The usual off-centre perspective with the device rectangle's edges as the window on the near
  // plane: the scale grows by the ratio of the full width to the visible width, and the shift moves
  // the picture by the distance between the two rectangles' centres in half device widths. Scaling
  // the tangent (not the angle) is what keeps every pixel where the unclipped picture has it.
  d3dBuildProjection(m, nearClip, farClip, fovH, fovV);
  const float sw = static_cast<float>(screen->right - screen->left);
  const float sh = static_cast<float>(screen->bottom - screen->top);
  const float cw = static_cast<float>(device->right - device->left);
  const float ch = static_cast<float>(device->bottom - device->top);
  if (sw <= 0.0f || sh <= 0.0f || cw <= 0.0f || ch <= 0.0f) return;
  const float scx = static_cast<float>(screen->left) + sw * 0.5f;
  const float scy = static_cast<float>(screen->top) + sh * 0.5f;
  const float ccx = static_cast<float>(device->left) + cw * 0.5f;
  const float ccy = static_cast<float>(device->top) + ch * 0.5f;
  m[0] *= sw / cw;
  m[5] *= sh / ch;
  m[8] = (scx - ccx) / (cw * 0.5f);   // m31: x grows to the right in pixels and on the device
  m[9] = (ccy - scy) / (ch * 0.5f);   // m32: y grows downward in pixels, upward on the device
}

void d3dMatrixFromMat34(float* m, const MAT34* src) {
  const VEC3* rows[4] = {&src->x, &src->y, &src->z, &src->t};
  for (int i = 0; i < 4; ++i) {
    m[i * 4 + 0] = rows[i]->x;
    m[i * 4 + 1] = rows[i]->y;
    m[i * 4 + 2] = rows[i]->z;
    m[i * 4 + 3] = 0.0f;
  }
  m[15] = 1.0f;
}
