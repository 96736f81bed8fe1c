// Frame begin and end with the engine's frame clock, the wireframe switch and planes through three
// points.
#include <cmath>
#include <cstring>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvhook.h"
#include "engine/qvddoo/qvdev.h"

namespace {
struct FrameClock {
  double lastEnd = 0;
  double windowStart = 0;
  int windowCount = 0;
  int first = 1;
  float frameTime = 0;
  float frameRate = 0;
};
FrameClock g_clock;
}  // namespace

void Video_BeginFrame() {
  auto* begin = qvHookEntry(qvdevHooks()->matmgrBeginFrame, "QVDEVHOOKS", "matmgrBeginFrame");
  if (begin && !begin())
    QV_FATAL("Video_BeginFrame: Failed to begin frame. %s", qvInterpretErrorCode(0));
}

void Video_EndFrame() {
  double now = qvPerfSeconds();
  // Frame rate over ten intervals: a window spans eleven frame ends.
  if (g_clock.windowCount == 0) {
    g_clock.windowStart = now;
    g_clock.windowCount = 1;
  } else if (g_clock.windowCount == 10) {
    double elapsed = now - g_clock.windowStart;
    if (elapsed > 0) g_clock.frameRate = static_cast<float>(10.0 / elapsed);
    g_clock.windowStart = now;
    g_clock.windowCount = 0;
  } else {
    ++g_clock.windowCount;
  }
  // The frame time has no upper limit: the game takes a long pause as one long step.
  if (g_clock.first) {
    g_clock.first = 0;
    g_clock.frameTime = 0;
  } else {
    g_clock.frameTime = static_cast<float>(now - g_clock.lastEnd);
  }
  g_clock.lastEnd = now;
}

float qvGetFrameTime() { return g_clock.frameTime; }
float qvGetFrameRate() { return g_clock.frameRate; }
void qvResetFrameClockForTest() { g_clock = FrameClock{}; }

void qvEnableWireFrame(int on) {
  if (qvdevSetWireFrame(on) != 0) QV_FATAL("qvEnableWireFrame: Failed to enable wireframe mode.");
}

void qvPlaneFromPoints(QVPLANE* out, const float* a, const float* b, const float* c) {
  float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  float len = qvfSqrt ? qvfSqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) : std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len > 0) {
    n[0] /= len;
    n[1] /= len;
    n[2] /= len;
  }
  out->a = n[0];
  out->b = n[1];
  out->c = n[2];
  out->d = -(n[0] * a[0] + n[1] * a[1] + n[2] * a[2]);
}
