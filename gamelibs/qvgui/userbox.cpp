// User boxes: a background, then a game function called outside the GUI's viewports, so that it
// can draw with the engine's own calls; the GUI goes on in the box's own viewport afterwards.
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/qvgui/ctlint.h"

namespace {

// The rectangle's right and bottom lie just past it: a box whose right edge is at 0 covers no
// pixel of the screen.
bool offScreen(const gadget* g) {
  GUIRECT r;
  guiGetGadgetScreenRect(g, &r);
  return r.right <= 0 || r.left >= qvScreenWidth || r.bottom <= 0 || r.top >= qvScreenHeight;
}

void userBoxDraw(gadget* g) {
  GUSERBOX* u = guiCast<GUSERBOX>(g);
  if (g->width < 1 || g->height < 1 || offScreen(g)) return;
  ctlClip(g);
  guiDrawGadgetMat(g);
  if (g->font) {
    qvfontSetFont(g->font);
    qvfontSetColour(g->textColour);
  }
  if (!u->userFunc || u->userFunc == &guiDoNothing) return;
  if (qvvpGetCurrent()) qvvpEnd();
  u->userFunc(g);
  if (u->ownViewport) qvvpBegin(u->ownViewport);
  vportSetCurrent(guiGetVirtualScreen());
}

void userBoxDestroy(gadget* g) {
  GUSERBOX* u = guiCast<GUSERBOX>(g);
  if (u->ownViewport) qvvpDestroy(u->ownViewport);
  u->ownViewport = nullptr;
  guiDestroyGadgetDefault(g);
}

gadget* makeUserBox(gadget* parent) {
  GUSERBOX* u = static_cast<GUSERBOX*>(guiAllocGadget(parent, GUI_USERBOX));
  if (!u) return nullptr;
  u->ownViewport = ctlWholeScreenViewport();
  u->draw = &userBoxDraw;
  u->destroy = &userBoxDestroy;
  u->userFunc = &guiDoNothing;
  return u;
}

void kwUserFunc(PARSER* p) { ctlCurrent<GUSERBOX>(p)->userFunc = ctlFunction(p); }

const COMTABLE kTable[] = {{"USERFUNC", kwUserFunc}, {nullptr, nullptr}};
}  // namespace

void guiInstallUserBox() { guiSetTypeTable(GUI_USERBOX, "USERBOX", kTable, &makeUserBox); }
