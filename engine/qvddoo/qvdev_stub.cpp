// Placeholder device manager: the dummy driver alone, with its one windowed 640 by 480 mode.
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvddoo/qvdev.h"

namespace {
// Answers the device manager's calls without any rendering driver, using one shared mode record.
// Opening and closing only flip a flag, and the mode functions hand out or read that record.
// qvdevFindMode succeeds for its size alone, and the wireframe, suspend and resume calls do
// nothing.
VIDMODE g_dummyMode = {"Dummy mode", 640, 480, 60,
                       {0xF800, 0x07E0, 0x001F, 0, 11, 5, 0, 0, 31, 63, 31, 0, 5, 6, 5, 0, 3, 2, 3, 0, 0},
                       16, 1, 1};
// Starts at the dummy mode; qvdevSetMode stores the caller's pointer without copying, so that mode
// must outlive its use here.
VIDMODE* g_current = &g_dummyMode;
int g_open = 0;
char g_errorText[128];
}  // namespace

int qvdevOpen(PLHWND) {
  g_open = 1;
  return 0;
}
int qvdevClose() {
  if (!g_open) return 3;
  g_open = 0;
  return 0;
}
int qvdevSetMode(VIDMODE* mode) {
  g_current = mode;
  return 0;
}
int qvdevGetMode(VIDMODE** out) {
  *out = g_current;
  return 0;
}
int qvdevFindMode(const VIDMODEREQ* request, VIDMODE** out) {
  // Depth and refresh rate are not compared.
  if (request->width == g_dummyMode.width && request->height == g_dummyMode.height) {
    // The record is shared, so this also changes what earlier callers see through their pointer.
    g_dummyMode.windowed = request->windowed;
    *out = &g_dummyMode;
    return 0;
  }
  *out = nullptr;
  return 46;
}
int qvdevModeGetWidth(const VIDMODE* mode, int* out) {
  *out = mode->width;
  return 0;
}
int qvdevModeGetHeight(const VIDMODE* mode, int* out) {
  *out = mode->height;
  return 0;
}
int qvdevModeIsWindowed(const VIDMODE* mode, int* out) {
  *out = mode->windowed;
  return 0;
}
int qvdevModeGetDesc(const VIDMODE* mode, VIDMODEREQ* out) {
  *out = {mode->width, mode->height, mode->bpp, mode->refresh, mode->windowed};
  return 0;
}
int qvdevSetWireFrame(int) { return 0; }
int qvdevSuspend() { return 0; }
int qvdevResume() { return 0; }
// 0 tells the caller that no frame may be drawn.
int qvdevCheck() { return 0; }

const char* qvInterpretErrorCode(int code) {
  code &= 0xFF;
  if (code >= 92) QV_FATAL("qvInterpretErrorCode() - Invalid/unknown error code : %d.", code);
  snprintf(g_errorText, sizeof g_errorText, "ERROR %d (error interpretation is only available in debug builds).\n", code);
  // The next call overwrites this text.
  return g_errorText;
}

void qvDebugInit() {}
void qvDebugShutdown() {}
