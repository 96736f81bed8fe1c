// 3-D boxes: a model (level-of-detail model, single mesh or object tree) drawn in a 3-D viewport
// moved onto the box, seen from a camera frame, turning by itself or with the mouse.
#include <cctype>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvfmv/qvfmv.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvmodels/qvhmf.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/applib/hotzone.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/qvgui/ctlint.h"

namespace {

// Zones hand the box back as a bare pointer that is read as a gadget, so the gadget part must stay
// at the very start of G3DBOX.
G3DBOX* boxOf(void* userData) { return guiCast<G3DBOX>(static_cast<gadget*>(userData)); }

// Angles turn modulo a whole number of turns: sums wrap in 32 bits without overflowing.
int32_t wrapAdd(int32_t a, int64_t b) {
  // Unsigned sums wrap modulo 2^32. A full turn is 65536 units, which divides 2^32, so the dropped
  // bits are whole turns and the direction stays the same.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(static_cast<uint64_t>(b)));
}

bool fileExists(const char* name) {
  FSHANDLE f = qvfsOpen(name, QVFS_READ);
  if (!f) return false;
  qvfsClose(f);
  return true;
}

void cursorZone(int32_t, int32_t, uint32_t, HOTZONE*, void* userData) {
  G3DBOX* b = boxOf(userData);
  if (b->cursor) guiSetCursor(b->cursor);
}

// Move method that turns the object by dataVec units for each tick of the frame, so the speed does
// not hang on the frame rate. A rate of 10 over 16 ticks adds 160 units, a little under one
// degree.
void rotate(G3DBOX* b) {
  int32_t turn[3];
  qvIVec3Scale(turn, b->dataVec, guiGetFrameTicks());
  qvIVec3Add(b->objAng, b->objAng, turn);
}

// Goes on with a drag begun in mouseZone. Sideways movement turns angle 1 and vertical movement
// angle 0, each scaled by its dataVec entry and the frame's ticks: 3 pixels right, rate 2 and 16
// ticks give -96 units. The 64-bit ticks keep the product from overflowing 32 bits.
void mouseHeld(int32_t x, int32_t y, uint32_t buttons, HOTZONE*, void* userData) {
  G3DBOX* b = boxOf(userData);
  if (!(buttons & HZ_LEFT_HELD)) return;
  const int64_t ticks = guiGetFrameTicks();
  b->objAng[1] = wrapAdd(b->objAng[1], -ticks * (x - b->lastMouseX) * b->dataVec[1]);
  b->objAng[0] = wrapAdd(b->objAng[0], -ticks * (y - b->lastMouseY) * b->dataVec[0]);
  // Saved on each call, so the next one measures only the movement since this one.
  b->lastMouseX = x;
  b->lastMouseY = y;
  // The capture is asked for again each time; on release the early return above skips this and the
  // drag ends.
  hotzoneSetCapture(nullptr, &mouseHeld, b, 0, 0);
}

void mouseZone(int32_t x, int32_t y, uint32_t buttons, HOTZONE*, void* userData) {
  G3DBOX* b = boxOf(userData);
  if (!(buttons & HZ_LEFT_PRESSED)) return;
  // The start position must be set before the capture, or the first step would measure from the
  // previous drag and the object would jump.
  b->lastMouseX = x;
  b->lastMouseY = y;
  hotzoneSetCapture(nullptr, &mouseHeld, b, 0, 0);
}

// Move method that turns nothing itself: it runs on each draw and adds the zone where a drag can
// start.
void mouse(G3DBOX* b) {
  int32_t ox = 0, oy = 0;
  ctlOrigin(&ox, &oy);
  hotzoneAdd(b->x + ox, b->y + oy, b->x + ox + b->width - 1, b->y + oy + b->height - 1, &mouseZone, b, 0, 0);
}

// The default for move, inside and after, which box3dDraw calls without a null test.
void doNothing(G3DBOX*) {}

// Starts from the identity each time, because position and angles are absolute; without the reset
// each draw would add to the last. The angles are passed in the order 1, 0, 2.
void placeFrame(CRD* frame, const float pos[3], const int32_t ang[3]) {
  MAT34 identity;
  qvMtxIdentity(&identity);
  qvcrdSetLocalMatrix(frame, &identity);
  qvcrdTranslate(frame, pos[0], pos[1], pos[2]);
  qvcrdRotateLocal(frame, ang[1], ang[0], ang[2]);
}

// Drops whichever kind of shape the box holds and clears both pointers, so a second call does
// nothing.
void freeShape(G3DBOX* b) {
  if (b->model) dmfDestroy(b->model);
  b->model = nullptr;
  if (b->hierarchy) {
    // The tree was loaded under objFrame; its top frame goes back to the scene root before the
    // tree is destroyed.
    if (b->hierarchy[0] && b->hierarchy[0]->crd && guiGetScene())
      qvcrdSetParent(b->hierarchy[0]->crd, qvscnGetRootCrd(guiGetScene()));
    hmfDestroy(b->hierarchy);
  }
  b->hierarchy = nullptr;
}

// The box's lights go with it: a window opened again and again would otherwise add its lights to
// the scene each time, until the scene has no room for more.
void freeLights(G3DBOX* b) {
  for (LIGHTSOURCE* l : b->lights) {
    // Read before the light is destroyed, since the light cannot be asked afterwards. The frame
    // goes too only when both reference counts are zero, so one still in use elsewhere stays.
    CRD* crd = l->crd;
    qvlightDestroy(l);
    if (crd && crd->int_refs == 0 && crd->ext_refs == 0) qvcrdDestroy(crd);
  }
  b->lights.clear();
}

void box3dDraw(gadget* g) {
  G3DBOX* b = guiCast<G3DBOX>(g);
  int32_t ox = 0, oy = 0;
  ctlOrigin(&ox, &oy);
  hotzoneAdd(g->x + ox, g->y + oy, g->x + ox + g->width - 1, g->y + oy + g->height - 1, &cursorZone, b, 0, 0);
  GUIRECT r;
  guiGetGadgetScreenRect(g, &r);
  // An empty rectangle or one wholly off the screen ends the draw here, before the move method, so
  // such a box does not turn.
  if (r.right <= r.left || r.bottom <= r.top || r.right <= 0 || r.bottom <= 0 || r.left >= qvScreenWidth ||
      r.top >= qvScreenHeight)
    return;
  if (b->view3d) {
    const QVRECT rect{r.left, r.top, r.right, r.bottom};
    qvvpSetRect(b->view3d, &rect);
  }
  ctlClip(g);
  guiDrawGadgetMat(g);
  if (g->font) {
    qvfontSetFont(g->font);
    qvfontSetColour(g->textColour);
  }
  // The open viewport is ended before the 3-D one begins; the last lines of the method begin the
  // box's 2-D one and make the virtual screen current again for what is drawn next.
  if (qvvpGetCurrent()) qvvpEnd();
  if ((b->model || b->hierarchy) && b->view3d && b->camFrame && b->objFrame) {
    // The move method runs before the frames are placed, so its new angles show in this same draw.
    // The view matrix is the inverse of the camera frame and so must be taken after that frame is
    // placed.
    b->move(b);
    placeFrame(b->camFrame, b->camPos, b->camAng);
    placeFrame(b->objFrame, b->objPos, b->objAng);
    qvvpSetViewMatrix(b->view3d, qvcrdGetInverseMatrix(b->camFrame));
    if (qvvpBegin(b->view3d)) {
      // The earlier light mode is kept and put back after the viewport ends.
      const int mode = qvvpSetLightMode(b->view3d, 1);
      rndrSetModelCrd(b->objFrame);
      if (b->model) dmfRender(b->model);
      if (b->hierarchy && b->hierarchy[0]) hmfRender(b->hierarchy[0]);
      // Runs while the 3-D viewport is open, so it can add to the scene; the after callback runs
      // once it is closed, and also when the box has no shape.
      b->inside(b);
      qvvpEnd();
      qvvpSetLightMode(b->view3d, mode);
    }
  }
  b->after(b);
  if (b->view2d) qvvpBegin(b->view2d);
  vportSetCurrent(guiGetVirtualScreen());
}

void box3dDestroy(gadget* g) {
  G3DBOX* b = guiCast<G3DBOX>(g);
  // The shape and the lights go first, while the frames they may hang from still exist; the gadget
  // itself goes last.
  freeShape(b);
  freeLights(b);
  if (b->objFrame) qvcrdDestroy(b->objFrame);
  if (b->camFrame) qvcrdDestroy(b->camFrame);
  if (b->view3d) qvvpDestroy(b->view3d);
  if (b->view2d) qvvpDestroy(b->view2d);
  b->objFrame = b->camFrame = nullptr;
  b->view2d = b->view3d = nullptr;
  guiDestroyGadgetDefault(g);
}

gadget* make3DBox(gadget* parent) {
  G3DBOX* b = static_cast<G3DBOX*>(guiAllocGadget(parent, GUI_3DBOX));
  if (!b) return nullptr;
  b->draw = &box3dDraw;
  b->destroy = &box3dDestroy;
  b->move = b->inside = b->after = &doNothing;
  b->view2d = ctlWholeScreenViewport();
  // Just a starting size: box3dDraw sets the box's own rectangle before each use.
  const QVRECT whole{0, 0, qvScreenWidth, qvScreenHeight};
  b->view3d = qvvpCreate(QVVP_3D, &whole, guiGetScene());
  if (!b->view3d) QV_FATAL("Failed to create 3D viewport for 3dBox");
  qvvpSetClipAbsolute(b->view3d, 1);
  qvvpSetFog(b->view3d, 0);
  SCENE* scene = guiGetScene();
  if (!scene) QV_FATAL("Unable to crd create for 3DBox");
  CRD* root = qvscnGetRootCrd(scene);
  b->objFrame = crdCreate(root);
  b->camFrame = crdCreate(root);
  if (!b->objFrame || !b->camFrame) QV_FATAL("Unable to crd create for 3DBox");
  return b;
}

void kwShape(PARSER* p) { guiBox3DSetShape(ctlCurrent<G3DBOX>(p), ctlWord(p).c_str()); }
void kwLights(PARSER* p) { guiBox3DLoadLights(ctlCurrent<G3DBOX>(p), ctlWord(p).c_str()); }
// Positions in a script are whole numbers, even though the fields are floats.
void readVec(PARSER* p, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(parReadInt(p));
}
void kwObjPos(PARSER* p) { readVec(p, ctlCurrent<G3DBOX>(p)->objPos); }
void kwCamPos(PARSER* p) { readVec(p, ctlCurrent<G3DBOX>(p)->camPos); }
void readAngles(PARSER* p, int32_t out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = guiDegreesToAngle(parReadInt(p));
}
void kwObjAng(PARSER* p) { readAngles(p, ctlCurrent<G3DBOX>(p)->objAng); }
void kwCamAng(PARSER* p) { readAngles(p, ctlCurrent<G3DBOX>(p)->camAng); }
// Taken as raw angle units, not degrees: units per tick for ROTATE, and units per tick and pixel
// for MOUSE.
void kwDataVec(PARSER* p) {
  G3DBOX* b = ctlCurrent<G3DBOX>(p);
  for (int32_t& v : b->dataVec) v = parReadInt(p);
}
void kwMoveMethod(PARSER* p) {
  G3DBOX* b = ctlCurrent<G3DBOX>(p);
  const std::string w = ctlWord(p);
  // Any other word leaves the current method in place, unlike guiBox3DSetMove, where an unknown
  // number turns movement off.
  if (guiSameName(w.c_str(), "ROTATE")) b->move = &rotate;
  else if (guiSameName(w.c_str(), "MOUSE")) b->move = &mouse;
}

const COMTABLE kTable[] = {{"SHAPE", kwShape},   {"LIGHTS", kwLights},   {"OBJPOS", kwObjPos},
                           {"CAMPOS", kwCamPos}, {"OBJANG", kwObjAng},   {"CAMANG", kwCamAng},
                           {"DATAVEC", kwDataVec}, {"MOVEMETHOD", kwMoveMethod}, {nullptr, nullptr}};
}  // namespace

// Turns degrees into units of 65536 to a turn: 90 gives 16384, and 1 gives 182 with the fraction
// cut off. Whole turns are not removed, so 450 gives 81920.
int32_t guiDegreesToAngle(int64_t degrees) {
  // In 64 bits: degrees past +-32767 overflow 32 bits once multiplied; the result wraps by whole turns.
  const int64_t units = degrees * 65536 / 360;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(units)));
}

void guiBox3DSetShape(G3DBOX* b, const char* name) {
  // The old shape goes first, so a null, empty or missing name leaves the box without one.
  freeShape(b);
  std::string n = name ? name : "";
  for (char& c : n) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (n.empty() || !fileExists(n.c_str())) return;
  // The ending is looked for anywhere in the lowered name, and the first match in the order .dmf,
  // .bmf, .hmf decides the loader.
  if (n.find(".dmf") != std::string::npos) {
    b->model = LoadDmf(n.c_str());
  } else if (n.find(".bmf") != std::string::npos) {
    if (BMF* mesh = LoadBmf(n.c_str())) {
      // A single mesh is wrapped as level 0 of a new model, so that box3dDraw can render it like
      // any other model. If the mesh fails to load, the model stays null.
      b->model = dmfCreate();
      dmfAddALod(b->model, mesh, 0);
    }
  } else if (n.find(".hmf") != std::string::npos) {
    // Loading under objFrame lets the box's position and angles carry the whole tree.
    b->hierarchy = hmfLoad(b->objFrame, n.c_str());
  }
}

void guiBox3DLoadLights(G3DBOX* b, const char* name) {
  SCENE* scene = guiGetScene();
  if (!name || !*name || !scene || !fileExists(name)) return;
  // Each kind's list takes new lights at its head: those before the old head are this script's.
  const int kinds[3] = {1, 2, 3};
  LIGHTSOURCE* before[3];
  // The heads must be noted before the load. If a list held A and now reads C, B, A, then C and B
  // are taken and the walk stops at A; with an empty list before, all of it is taken. The box then
  // owns these lights until freeLights.
  for (int i = 0; i < 3; ++i) before[i] = qvscnGetFirstLight(scene, kinds[i]);
  qvscnLoadLights(scene, name, 0);
  for (int i = 0; i < 3; ++i)
    for (LIGHTSOURCE* l = qvscnGetFirstLight(scene, kinds[i]); l && l != before[i]; l = l->next) b->lights.push_back(l);
}

void guiBox3DSetMove(G3DBOX* b, int method) {
  b->move = method == 1 ? &rotate : method == 2 ? &mouse : &doNothing;
}

void guiInstall3DBox() { guiSetTypeTable(GUI_3DBOX, "3DBOX", kTable, &make3DBox); }
