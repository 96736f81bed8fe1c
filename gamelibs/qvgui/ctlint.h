// What the control types share: their keyword helpers and the methods one type calls on another
// (buttons step the sliders and bit lists they sit in).
#pragma once
#include <cstdint>
#include <string>

#include "engine/qvio/qvpar.h"
#include "gamelibs/qvgui/guiint.h"

// The gadget the script's keywords apply to, of the type wanted (fatal otherwise).
template <class T>
T* ctlCurrent(PARSER* p) {
  gadget* g = guiParseCurrent();
  if (!g) guiScriptError(p, "keyword outside a gadget");
  return guiCast<T>(g);
}
// The next word of the line ("" at its end).
std::string ctlWord(PARSER* p);
// The registered function named by the next word, or the do-nothing function.
GADGETFN ctlFunction(PARSER* p);
// Seconds of a CYCLE keyword as ticks of 1/50 second, refused past 100000 seconds.
int32_t ctlCycleTicks(PARSER* p);
// The origin the gadget's rectangle is relative to this frame.
void ctlOrigin(int32_t* x, int32_t* y);
// Clips the active viewport to the rectangle (plus the origin), each side at least 1 unit.
void ctlClip(const gadget* g);
// CYCLE: advances the current picture each period, wrapping to `wrapTo` at the material count.
void ctlCycle(gadget* g, int32_t period, int32_t* countdown, int32_t wrapTo);

// A 2-D viewport over the whole screen in the GUI scene, absolute clipping, no fog (fatal when it
// cannot be made).
VIEWPORT* ctlWholeScreenViewport();

// The makers and type hooks of each control.
void guiInstallButton();
void guiInstallText();
void guiInstallSlider();
void guiInstallBitList();
void guiInstallInput();
void guiInstallUserBox();
void guiInstall3DBox();
void guiInstallVideoBox();

// The press functions given to "__inc" and other buttons inside sliders and bit lists.
void guiSliderIncrement(gadget* button);
void guiSliderDecrement(gadget* button);
void guiBitListIncrement(gadget* button);
void guiBitListDecrement(gadget* button);
