// The control types' shared keyword helpers and their installation into the script reader.
#include <cmath>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvgrph/qvvp.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/qvgui/ctlint.h"

// Helpers the control types share when their keywords are read and when they draw. The parsing
// ones take their value from the line being read; the drawing ones work in the frame's origin and
// tick count. guiInstallControls runs the installer of each control type.
std::string ctlWord(PARSER* p) {
  parNextToken(p);
  return p->token;
}

GADGETFN ctlFunction(PARSER* p) {
  parNextToken(p);
  QVGFUNC f = qvgFindFunction(p->token);
  // An unknown name is no error: callers get a callable function, not null.
  return f ? f : &guiDoNothing;
}

int32_t ctlCycleTicks(PARSER* p) {
  // Rounded to whole ticks before the range checks: 0.25 seconds is 12.5 ticks and becomes 13.
  const double ticks = std::round(static_cast<double>(parReadFloat(p)) * 50.0);
  // A negative period would drive the countdown down without end: refused like an over-long one.
  if (!(ticks <= 5000000.0)) guiScriptError(p, "CYCLE time past 100000 seconds");
  if (ticks < 0) guiScriptError(p, "CYCLE time below 0");
  return static_cast<int32_t>(ticks);
}

void ctlOrigin(int32_t* x, int32_t* y) { guiGetOrigin(x, y); }

void ctlClip(const gadget* g) {
  int32_t ox = 0, oy = 0;
  guiGetOrigin(&ox, &oy);
  const int32_t w = g->width < 1 ? 1 : g->width, h = g->height < 1 ? 1 : g->height;
  vportSetClipRect(qvvpGetCurrent(), g->x + ox, g->y + oy, g->x + ox + w, g->y + oy + h);
}

void ctlCycle(gadget* g, int32_t period, int32_t* countdown, int32_t wrapTo) {
  if (period == 0) return;
  *countdown -= guiGetFrameTicks();
  // A countdown of exactly 0 still holds the picture. With period 5, countdown 2 and 4 elapsed
  // ticks it reaches -2, restarts at 3 and advances one picture; a call never advances more than
  // one.
  if (*countdown >= 0) return;
  *countdown += period;
  if (++g->current >= g->matCount) g->current = wrapTo;
}

VIEWPORT* ctlWholeScreenViewport() {
  const QVRECT r{0, 0, qvScreenWidth, qvScreenHeight};
  VIEWPORT* vp = qvvpCreate(QVVP_2D, &r, guiGetScene());
  if (!vp) QV_FATAL("Failed to create sequential 2D viewport");
  qvvpSetClipAbsolute(vp, 1);
  qvvpSetFog(vp, 0);
  return vp;
}

void guiInstallControls() {
  guiInstallButton();
  guiInstallUserBox();
  guiInstallInput();
  guiInstallText();
  guiInstallSlider();
  guiInstallBitList();
  guiInstall3DBox();
  guiInstallVideoBox();
}

