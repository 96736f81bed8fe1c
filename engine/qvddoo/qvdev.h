// The video device manager: device and mode choice and the driver slot table.
#pragma once
#include <cstdint>

#include "platform/window/plwin.h"

// One display mode.
struct VIDMODE {
  char name[64];
  int width, height, refresh;
  uint32_t pixelFormat[21];
  int bpp;
  int windowed;
  int usable;
};

// A mode request: what a caller asks of a mode.
struct VIDMODEREQ {
  int width, height, bpp, refresh, windowed;
};

// Opens the display device for the window; 0 on success.
int qvdevOpen(PLHWND window);
// Closes the device; 3 when it is not open.
int qvdevClose();
// Makes a mode current (re-creating an open device in it); 0 on success.
int qvdevSetMode(VIDMODE* mode);
int qvdevGetMode(VIDMODE** out);
int qvdevFindMode(const VIDMODEREQ* request, VIDMODE** out);
int qvdevModeGetWidth(const VIDMODE* mode, int* out);
int qvdevModeGetHeight(const VIDMODE* mode, int* out);
int qvdevModeIsWindowed(const VIDMODE* mode, int* out);
int qvdevModeGetDesc(const VIDMODE* mode, VIDMODEREQ* out);
int qvdevSetWireFrame(int on);
int qvdevSuspend();
int qvdevResume();
// Tests the cooperative level and restores a lost device; non-zero when a frame may be drawn.
int qvdevCheck();
// The text of an engine error code (codes 92 and above are fatal).
const char* qvInterpretErrorCode(int code);

// The debug overlay of the frame module.
void qvDebugInit();
void qvDebugShutdown();
