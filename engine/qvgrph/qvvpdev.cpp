// The device side of the viewports: the render target and what reaches the device.
#include "engine/qvcore/qvwin.h"
#include "engine/qvgrph/qvvplocal.h"

void qvvpGetTarget(QVVPTARGET* out) {
  out->width = qvScreenWidth;
  out->height = qvScreenHeight;
  out->pitch = 0;
  out->pixels = nullptr;
}

void qvvpDeviceSendPosition(VIEWPORT*) {}
void qvvpDeviceSendView(VIEWPORT*) {}
void qvvpDeviceSendFog(VIEWPORT* vp) { vp->fogPending = 0; }
void qvvpDeviceLightMode(VIEWPORT*, int) {}
void qvvpDeviceUserClipPlane(const VPPLANE*) {}
void qvvpQueueTextClip(const QVRECT*) {}
