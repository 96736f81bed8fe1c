// The engine's window layer: start-up and shutdown, the main window and its messages, and the
// fatal display that the start-up installs.
#pragma once
#include <cstdint>

#include "platform/window/plwin.h"

using QVMSGHOOK = int (*)(uint32_t message, uintptr_t wParam, intptr_t lParam);

struct VIDMODE;  // a display mode of the device

// A display-mode request: what the windowed toggle and the device's other callers ask of a mode.
struct VIDMODEREQ {
  int width, height, bpp, refresh, windowed;
};

// The services above the start-up that it drives: the display device it opens, toggles, checks and
// closes, the debug overlay, the material system's shutdown and the audio engine's two window
// messages. Each slot stands for the service's call of that name. The graphics and the audio fill
// them as the program starts, from objects linked with the start-up, so that every program that
// links the start-up has them all.
struct QVSTARTHOOKS {
  void (*d3dUseDriver)();
  int (*qvdevOpen)(PLHWND window);
  int (*qvdevClose)();
  int (*qvdevCheck)();
  int (*qvdevSuspend)();
  int (*qvdevResume)();
  int (*qvdevGetMode)(VIDMODE** out);
  int (*qvdevModeGetWidth)(const VIDMODE* mode, int* out);
  int (*qvdevModeGetHeight)(const VIDMODE* mode, int* out);
  int (*qvdevModeIsWindowed)(const VIDMODE* mode, int* out);
  int (*qvdevModeGetDesc)(const VIDMODE* mode, VIDMODEREQ* out);
  int (*qvdevFindMode)(const VIDMODEREQ* request, VIDMODE** out);
  int (*qvdevSetMode)(VIDMODE* mode);
  int (*qvdevSetPreferredMode)();
  const char* (*qvInterpretErrorCode)(int code);
  void (*qvDebugInit)();
  void (*qvDebugShutdown)();
  void (*qvmatShutdown)();
  void (*aeMciNotify)(uintptr_t wParam, intptr_t lParam);
  void (*EventHandler)(uintptr_t wParam, intptr_t lParam);
};
// The hooks, for the services that fill them.
QVSTARTHOOKS* qvStartHooks();

// Starts the engine once; 1 on success (also when started already), 0 when no window could be made.
int qvQuendaInit(void* instance, const char* commandLine);
// Shuts the engine down (no-op unless started).
void qvQuendaExit();
PLHWND qvGetMainWindow();
void* qvGetInstance();
void qvSetQuendaWinCaption(const char* text);
// 1: popup; 2: caption and sizing frame; other: caption, system menu, sizing frame, minimise box.
void qvSetWinStyle(int mode);
uint32_t qvGetWinStyle();
// Sets the fatal log to "nimbra.log" in the state folder (made if missing); the program's entry
// calls it first, so that every fatal report, start-up's own included, reaches the log.
void qvInitFatalLog();
void qvDeviceEnable();
int qvToggleWindowed(int fullScreenWanted);
void qvSetAppWndProc(PLWNDPROC proc);
int qvSetMouseMsgHook(QVMSGHOOK hook);
int qvSetActivateMsgHook(QVMSGHOOK hook);
int qvSetKeyMsgHook(QVMSGHOOK hook);
// 1 when the message was translated by the main window's accelerator table.
int qvTranslateAccel(const PLMSG* msg);
void qvMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Non-zero when frames may be drawn (the device's check-and-restore).
int qvDeviceReady();
intptr_t qvWndProc(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Screen size of the current display mode and the full-screen flag.
extern int qvScreenWidth;
extern int qvScreenHeight;
int qvIsFullScreen();
// 1 while the application is active: it holds the focus and its main window is not minimised.
int qvIsAppActive();
int qvIsDeviceEnabled();
// Clears the device-enabled flag (the fatal display does, so that messages stop acting).
void qvClearDeviceEnabled();
// The engine's fatal hook: shows the report in a box, then closes the device (the report has
// written the log already).
void qvFatalDisplay(const char* text);
