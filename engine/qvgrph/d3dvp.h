// The device viewport and transforms: row-vector 4 by 4 matrices as the device takes them.
#pragma once

#include "engine/qvgrph/qvvp.h"
#include "platform/gfx/plgfx.h"

// The symmetric perspective projection for the clip distances and fields of view (radians).
void d3dBuildProjection(float* m, float nearClip, float farClip, float fovH, float fovV);
// The projection of the part `device` of the screen rectangle `screen` (both in target pixels):
// every point keeps the pixel it has in the unclipped picture of the whole screen rectangle.
void d3dBuildProjectionOffCentre(float* m, float nearClip, float farClip, float fovH, float fovV,
                                 const QVRECT* screen, const QVRECT* device);
// The 4 by 4 matrix of a MAT34: its three axis rows and translation row, each followed by 0, then 1.
void d3dMatrixFromMat34(float* m, const MAT34* src);

// --- Sent to the device (fatal on a device failure) ---

// Sets the device viewport; returns 1.
int d3dSetViewport(const PLGFXVIEWPORT* viewport);
// Builds the symmetric projection into m and makes it the projection transform; returns 1.
int d3dSetProjection(float* m, float nearClip, float farClip, float fovH, float fovV);
// Builds the projection of the clipped part of a viewport into m and sets it; returns 1.
int d3dSetProjectionOffCentre(float* m, float nearClip, float farClip, float fovH, float fovV, const QVRECT* screen,
                              const QVRECT* device);
// A projection already built (a viewport's own), the shadow transform (in the projection slot),
// the view and the world transforms.
void d3dSetProjectionTransform(const float* m);
void d3dSetShadowTransform(const float* m);
void d3dSetViewTransform(const float* m);
void d3dSetWorldTransform(const float* m);
// Sets user clip plane `number`; 0 with a trace when the device has fewer planes.
int d3dSetClipPlane(uint32_t number, const float* plane);
// Switches user clip plane `number` on or off, keeping the others; 0 when unsupported.
int d3dEnableClipPlane(uint32_t number, int on);

// --- Lighting modes (how the device mixes material and vertex colours) ---

// Mode 0: lighting off, colour sources unchanged. Mode 1: lighting on, every colour from the
// material. Mode 2: as 1 with the emissive colour from the vertex's first colour. Mode 3: as 1
// with the diffuse colour from the vertex's first colour, directional lights sent doubled.
// Each also tells the material layer whether lighting is allowed.
void d3dLightMode0();
void d3dLightMode1();
void d3dLightMode2();
void d3dLightMode3();
// Runs the operation of a mode 0..3; 0 for another mode (nothing is changed then), else 1.
int d3dLightMode(int mode);
