// The video device manager: device and mode choice, the driver slot table, the frame clock and
// the debug overlay.
#pragma once
#include <cstdint>

#include "engine/qvcore/qvwin.h"  // VIDMODEREQ, the mode request the start-up shares
#include "engine/qvmath/qvmath.h"
#include "platform/window/plwin.h"

struct D3DDEVENTRY;

// One display mode of a device.
struct VIDMODE {
  char name[256];  // "%0dx%0d(%0dbpp @ %0dHz)"
  uint32_t width, height, refresh;
  // Red, green, blue, alpha masks; shifts; maximum values; bit counts; losses; bits per pixel.
  uint32_t pixelFormat[21];
  uint32_t created;  // 1 once made
  int windowed;
  int usable;
};

// The nine slots through which the engine reaches the rendering driver.
struct VIDDRIVER {
  int (*create)();
  void (*release)();
  void (*wireframe)(int on);
  int (*check)();
  void (*suspend)();
  void (*resume)();
  int (*restore)();
  int (*recreate)();
  void (*free)();
};

// One display device (one per Direct3D device entry).
struct VIDDEVICE {
  char name[64];
  D3DDEVENTRY* entry;
  int modeCount;
  VIDMODE** modes;
  void (*install)(VIDDRIVER* slots);
};

// A surface record of the blit manager; the manager owns the one of the screen.
struct BLTMGRSURFACE {
  uint32_t surface;  // the graphics layer's surface (the back buffer's is PLGFX_TARGET_BACKBUFFER)
  int kind;          // 1 back buffer, 2 none, 3 memory surface, 4 texture
  int spare;
  int width, height, bpp, pitch;
  void* pixels;
};

// Hooks through which the device reaches the material, texture, vertex-buffer and blit code;
// an empty hook does nothing (and a result hook succeeds). The material layer fills its entries
// as the program starts, so an empty one of those notes once that it was reached (qvhook.h); the
// vertex-buffer entries stay empty until the first buffer is made, when there is nothing to do.
struct QVDEVHOOKS {
  void (*matmgrDeleteAll)();
  void (*matmgrReset)();
  void (*matmgrResetFogHooks)();
  int (*matmgrBeginFrame)();  // pushes pending material-group changes; 1 on success
  void (*bltResetHooks)();
  void (*bltInstallD3DHooks)();
  void (*d3dmatResetStates)();
  void (*d3dmatInit)();
  void (*d3dmatSetWireframe)(int on);
  void (*d3dmatInstallZHooks)();
  void (*d3dFogInstall)();
  int (*d3dvbRecreateAll)();
  int (*d3dvbRestoreAll)();
  void (*qvvbFreeAll)();
  int (*texRestoreAll)();
  void (*texEndFrame)();
};
// The hooks, for the modules that fill them.
QVDEVHOOKS* qvdevHooks();

// The rendering driver's entry points that the manager calls before a device is chosen. The
// driver builds on the manager, never the other way round.
struct QVDEVDRIVER {
  int (*enumerate)(int* count);                   // appends its devices (qvdevAppendDevice); 0 or an error
  int (*deviceGuid)(int device, uint8_t* guid);  // 0 on success
  void (*reset)();                                // forgets the enumeration (tests)
};
// Installs the driver the manager enumerates (the start-up installs the Direct3D driver's);
// without one no device is found. A test reset keeps it.
void qvdevSetDriver(const QVDEVDRIVER* driver);

// Opens the display device for the window; 0 on success, 1 when the create slot failed.
int qvdevOpen(PLHWND window);
// Closes the device; 3 when it is not open.
int qvdevClose();
// Makes a mode current (re-creating an open device in it); 0 on success.
int qvdevSetMode(VIDMODE* mode);
// Makes the selected device's mode for the stored preferences current (640 by 480 full screen
// when none matches them); 0 on success.
int qvdevSetPreferredMode();
// True while qvdevSetMode makes the device again, in another mode for the same window.
int qvdevChangingMode();
// The current mode.
int qvdevGetMode(VIDMODE** out);
// The selected device's mode that matches the request; 46 and null when none does.
int qvdevFindMode(const VIDMODEREQ* request, VIDMODE** out);
// Copy one field of a mode; always 0.
int qvdevModeGetWidth(const VIDMODE* mode, int* out);
int qvdevModeGetHeight(const VIDMODE* mode, int* out);
int qvdevModeIsWindowed(const VIDMODE* mode, int* out);
// Fills a request from a mode.
int qvdevModeGetDesc(const VIDMODE* mode, VIDMODEREQ* out);
// The current mode's 21-word pixel-format block.
int qvdevGetPixelFormat(uint32_t* out);
// The screen surface record.
int qvdevGetScreenSurface(BLTMGRSURFACE** out);
// Calls the wireframe slot; always 0.
int qvdevSetWireFrame(int on);
// Call the suspend and resume slots.
int qvdevSuspend();
int qvdevResume();
// Tests the cooperative level and restores a lost device; non-zero when a frame may be drawn.
int qvdevCheck();
// The text of an engine error code (codes 92 and above are fatal).
const char* qvInterpretErrorCode(int code);

// --- For the Direct3D driver -------------------------------------------------------------------

// Appends a device record during enumeration; fatal when the array cannot grow.
VIDDEVICE* qvdevAppendDevice();
// The selected device (the dummy one before a choice).
VIDDEVICE* qvdevSelected();
// The current mode (never null) and making another one current without re-creating.
VIDMODE* qvdevCurrentMode();
void qvdevMakeCurrent(VIDMODE* mode);
// The window the device was opened for.
PLHWND qvdevWindow();
// Forgets every device, mode and choice (tests begin each case from a fresh process state).
void qvdevResetForTest();

// --- Frames ------------------------------------------------------------------------------------

// Pushes pending material changes to the device before a frame.
void Video_BeginFrame();
// Runs the frame clock after a frame was presented.
void Video_EndFrame();
// Seconds between the last two frame ends (0 after the first) and frames per second.
float qvGetFrameTime();
float qvGetFrameRate();
// Starts the frame clock afresh (tests only).
void qvResetFrameClockForTest();
// Wireframe fill on or off through the driver.
void qvEnableWireFrame(int on);

// The plane through three points (unit normal along (b − a) × (c − a)).
void qvPlaneFromPoints(QVPLANE* out, const float* a, const float* b, const float* c);

