// The device viewport and transforms sent to the device; every failure is fatal with the device's text.
#include "engine/qvcore/qvfatal.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvgrph/d3dvp.h"

int d3dSetViewport(const PLGFXVIEWPORT* viewport) {
  int32_t r = plgfxSetViewport(viewport);
  if (r != PLGFX_OK) QV_FATAL("Failed to set viewport. %s", d3dErrorText(r));
  return 1;
}

namespace {
// Shared by the four transform setters; what only names the matrix in the fatal message.
void setTransform(int which, const float* m, const char* what) {
  int32_t r = plgfxSetTransform(which, m);
  if (r != PLGFX_OK) QV_FATAL("Failed to set %s transformation matrix. - %s", what, d3dErrorText(r));
}
}  // namespace

// The matrix is built in the caller's 16 floats, so the caller still has it after the call.
int d3dSetProjection(float* m, float nearClip, float farClip, float fovH, float fovV) {
  d3dBuildProjection(m, nearClip, farClip, fovH, fovV);
  d3dSetProjectionTransform(m);
  return 1;
}

int d3dSetProjectionOffCentre(float* m, float nearClip, float farClip, float fovH, float fovV, const QVRECT* screen,
                              const QVRECT* device) {
  // If either rectangle has no width or height, the builder stops at the symmetric projection, and
  // that is what gets set.
  d3dBuildProjectionOffCentre(m, nearClip, farClip, fovH, fovV, screen, device);
  d3dSetProjectionTransform(m);
  return 1;
}

void d3dSetProjectionTransform(const float* m) { setTransform(PLGFX_TS_PROJECTION, m, "projection"); }

// The shadow matrix replaces the projection in the device, so the projection has to be set again
// before normal drawing.
void d3dSetShadowTransform(const float* m) { setTransform(PLGFX_TS_PROJECTION, m, "shadow"); }
void d3dSetViewTransform(const float* m) { setTransform(PLGFX_TS_VIEW, m, "view"); }
void d3dSetWorldTransform(const float* m) { setTransform(PLGFX_TS_WORLD, m, "model"); }

namespace {
// The number of user clip planes is asked of the device on every call.
bool planeSupported(uint32_t number) {
  // Plane numbers start at 0: with 6 planes, 0 to 5 pass and 6 is refused.
  if (number < static_cast<uint32_t>(d3dGetMaxUserClipPlanes())) return true;
  QV_TRACE(3, "Unsupported number of render planes.");
  return false;
}
}  // namespace

// This stores the plane's equation only; clipping by it starts once d3dEnableClipPlane sets its
// bit.
int d3dSetClipPlane(uint32_t number, const float* plane) {
  if (!planeSupported(number)) return 0;
  int32_t r = plgfxSetClipPlane(number, plane);
  if (r != PLGFX_OK) QV_FATAL("Failed to set arbitrary clipping plane. - %s.", d3dErrorText(r));
  return 1;
}

int d3dEnableClipPlane(uint32_t number, int on) {
  if (!planeSupported(number)) return 0;
  uint32_t mask = 0;
  // The mask is read back from the device and one bit changed, which keeps the other planes as
  // they are. From mask 5 (planes 0 and 2), switching plane 1 on gives 7, and then switching plane
  // 2 off gives 3.
  int32_t r = plgfxGetRenderState(PLGFX_RS_CLIPPLANEENABLE, &mask);
  if (r != PLGFX_OK) QV_FATAL("Failed to get enabled arbitrary clipping planes. - %s", d3dErrorText(r));
  if (on) mask |= 1u << number;
  else mask &= ~(1u << number);
  r = plgfxSetRenderState(PLGFX_RS_CLIPPLANEENABLE, mask);
  if (r != PLGFX_OK) QV_FATAL("Failed to enable arbitrary clipping plane. - %s", d3dErrorText(r));
  return 1;
}
