// What the viewport files share inside the module: the render target and the device side.
#pragma once
#include <cstdint>

#include "engine/qvgrph/qvvp.h"

// The render target the viewports clip against.
struct QVVPTARGET {
  int width, height, pitch;
  uint8_t* pixels;  // null unless the target is locked
};
void qvvpGetTarget(QVVPTARGET* out);

// Rectangles, projection and frustum of the record (no device calls).
void qvvpComputeRects(VIEWPORT* vp);
void qvvpComputeProjection(VIEWPORT* vp);
void qvvpComputeFrustum(VIEWPORT* vp);
// Sends the view of a started viewport and rebuilds the planes; clears the view-dirty flag.
void qvvpRebuildView(VIEWPORT* vp);
// The corner outcode of a world point against the frustum planes.
uint32_t qvvpOutcode(const VIEWPORT* vp, const VEC3* p);
void qvvpSetCurrent(VIEWPORT* vp);

// The device side of the viewports.
// Sends the device viewport and the record's projection (computed for the current rectangles).
void qvvpDeviceSendPosition(VIEWPORT* vp);
void qvvpDeviceSendView(VIEWPORT* vp);
void qvvpDeviceSendFog(VIEWPORT* vp);
// Switches the device to the mode; a started 3-D viewport whose directional doubling changed
// sends its scene's lights again.
void qvvpDeviceLightMode(VIEWPORT* vp, int oldMode, int mode);
// Sends the scene's lights of a 3-D viewport that has a scene (doubled in mode 3).
void qvvpDeviceBeginLights(VIEWPORT* vp);
void qvvpDeviceUserClipPlane(const QVPLANE* plane);
// Queues the text clip rectangle in the caller's coordinates.
void qvvpQueueTextClip(const QVRECT* rect);

// Forgets the current viewport and the fog permission (tests).
void qvvpResetForTest();
// Forgets the open scene and its target (tests).
void qvvpSceneResetForTest();
