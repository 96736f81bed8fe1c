// Drawing the window list: the tree walk with its origin, entry and exit transitions, the fade,
// windows with their mouse zones, material slots, captions and the text helpers of the controls.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/blt.h"
#include "gamelibs/applib/hotzone.h"
#include "gamelibs/applib/prim.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/qvgui/guiint.h"

namespace {
// Draws the window list and moves its transitions on by the frame's ticks. guiDrawWindows starts
// the walk; guiDrawGadgets shifts a gadget's rectangle through guiApplyTransitions, calls its draw
// function, puts the rectangle back and then descends into its children. The origin kept here is
// added to gadget coordinates, so the drawing and rectangle helpers depend on the walk having set
// it. A window's viewport stays open for its children until the next window or the end of the
// walk. Fade steps just note a level, which is applied to the listed materials after the walk.
int32_t g_ox = 0, g_oy = 0;
// One slot, not a stack: a gadget's rectangle must be restored before the walk enters its
// children, or they would overwrite it.
int32_t g_saved[4] = {};

// Mode 1 means entry and 2 exit. The gadgets share this pair, so the last fade step in a walk
// wins.
int g_fadeLevel = 0, g_fadeMode = 0;
struct Fade {
  bool entry = false, exit = false;
  MATREC* material = nullptr;  // a reference held by the list
};
std::vector<Fade> g_fades;
constexpr size_t kMaxFades = 100;

gadget* g_dragWindow = nullptr;
int32_t g_dragDX = 0, g_dragDY = 0;

// The entry countdown and the exit countdown share this: true while the delay still holds.
bool delayHolds(GTRANSITION& t, int ticks) {
  // In the frame that uses up the delay the result is already false, so the transition starts at
  // once: 10 left at 4 ticks a frame gives 6, 2, then -2 and go.
  if (t.delayLeft > 0) {
    t.delayLeft -= ticks;
    if (t.delayLeft > 0) return true;
  }
  return false;
}

// Displaces the rectangle by the time left: slides start a whole screen size away and slow down as
// they arrive, by the square of d/T. With W 800, T 20 and d 10 the offset is 10 * 10 * 800 / 20 /
// 20 = 200. At d 0 it returns early and the gadget stands in its own place.
void entryStep(gadget* g, int64_t W, int64_t H) {
  GTRANSITION& t = g->on;
  // In 64 bits: long transitions square their tick counts past 32 bits.
  const int64_t T = t.durationTotal, d = t.durationLeft;
  if (T == 0 || d < 1) return;
  switch (t.kind) {
    case GT_LR: g->x = static_cast<int32_t>(g->x - (((d * d * W) / T) / T)); break;
    case GT_RL: g->x = static_cast<int32_t>(g->x + (((d * d * W) / T) / T)); break;
    case GT_TB: g->y = static_cast<int32_t>(g->y - (((H * d * d) / T) / T)); break;
    case GT_BT: g->y = static_cast<int32_t>(g->y + (((H * d * d) / T) / T)); break;
    case GT_ZOOMIN: {
      // Both sizes grow around a fixed centre: height 200 at T 20 and d 15 gives 50, and y moves
      // down by half the difference, 75.
      const int64_t h2 = g->height * (T - d) / T;
      g->y = static_cast<int32_t>(g->y + ((g->height - h2) >> 1));
      g->height = static_cast<int32_t>(h2);
      const int64_t w2 = g->width * (T - d) / T;
      g->x = static_cast<int32_t>(g->x + ((g->width - w2) >> 1));
      g->width = static_cast<int32_t>(w2);
      break;
    }
    case GT_ZOOMOUT: {
      // As an entry: from twice the size down onto its place, the mirror of ZOOMIN's growth.
      const int64_t h2 = g->height * (T + d) / T;
      g->y = static_cast<int32_t>(g->y - ((h2 - g->height) >> 1));
      g->height = static_cast<int32_t>(h2);
      const int64_t w2 = g->width * (T + d) / T;
      g->x = static_cast<int32_t>(g->x - ((w2 - g->width) >> 1));
      g->width = static_cast<int32_t>(w2);
      break;
    }
    case GT_GROWH: {
      const int64_t h2 = (T - d) * g->height / T;
      g->y = static_cast<int32_t>(g->y + ((g->height - h2) >> 1));
      g->height = static_cast<int32_t>(h2);
      break;
    }
    case GT_GROWW: {
      const int64_t w2 = (T - d) * g->width / T;
      g->x = static_cast<int32_t>(g->x + ((g->width - w2) >> 1));
      g->width = static_cast<int32_t>(w2);
      break;
    }
    // With T 20 and d 5, fading in gives 63 and fading out 255 - 63 = 192.
    case GT_FADEIN: g_fadeLevel = static_cast<int>(d * 255 / T), g_fadeMode = 1; break;
    case GT_FADEOUT: g_fadeLevel = static_cast<int>(255 - d * 255 / T), g_fadeMode = 1; break;
    default: return;
  }
  const int ticks = guiGetFrameTicks();
  // The rectangle was shifted above, so a gadget waiting out its delay is already held at its
  // starting state. The sound goes off on the first step after the delay, when the time left still
  // equals the total.
  if (delayHolds(t, ticks)) return;
  if (t.durationLeft == T) guiPlayTransitionSound(t.sound);
  t.durationLeft -= ticks;
  if (t.durationLeft < 1) t.durationLeft = 0;
}

// Clearing each flag makes its action happen once; when linked is false the flags stay set and
// nothing is done. The walk still draws the gadget and reads its children afterwards, so it must
// stay allocated until the walk has moved on.
void finishClosing(gadget* g, bool linked) {
  if ((g->flags & GF_CLOSING) && linked) {
    guiDetachGadget(g);
    g->flags &= ~GF_CLOSING;
  }
  if ((g->flags & GF_DESTROY) && linked) {
    guiAddPending(g);
    g->flags &= ~GF_DESTROY;
  }
}

// Works on the elapsed time p, so slides start slowly and speed up: W 800 and T 20 give an offset
// of 200 at p 10 and 722 at p 19. With d resting at 1 that last offset is the one a finished
// gadget keeps.
void exitStep(gadget* g, int64_t W, int64_t H) {
  GTRANSITION& t = g->off;
  const int64_t T = t.durationTotal, d = t.durationLeft, p = T - d;
  // No exit is set or running: a gadget marked for closing or destruction goes at once, without
  // animation, and for others finishClosing does nothing.
  if (T == 0 || d < 1) {
    finishClosing(g, true);
    return;
  }
  switch (t.kind) {
    case GT_LR: g->x = static_cast<int32_t>(g->x - (((W * p * p) / T) / T)); break;
    case GT_RL: g->x = static_cast<int32_t>(g->x + (((W * p * p) / T) / T)); break;
    case GT_TB: g->y = static_cast<int32_t>(g->y - (((H * p * p) / T) / T)); break;
    case GT_BT: g->y = static_cast<int32_t>(g->y + (((H * p * p) / T) / T)); break;
    case GT_ZOOMIN:
    case GT_ZOOMOUT: {
      const int64_t h2 = g->height * (T - p) / T, w2 = g->width * (T - p) / T;
      const int64_t dy = (g->height - h2) >> 1, dx = (g->width - w2) >> 1;
      const int64_t sign = t.kind == GT_ZOOMIN ? -1 : 1;
      g->y = static_cast<int32_t>(g->y + sign * dy);
      g->x = static_cast<int32_t>(g->x + sign * dx);
      g->height = static_cast<int32_t>(h2);
      g->width = static_cast<int32_t>(w2);
      break;
    }
    case GT_GROWH: {
      const int64_t h2 = (T - p) * g->height / T;
      g->y = static_cast<int32_t>(g->y + ((g->height - h2) >> 1));
      g->height = static_cast<int32_t>(h2);
      break;
    }
    case GT_GROWW: {
      const int64_t w2 = (T - p) * g->width / T;
      g->x = static_cast<int32_t>(g->x + ((g->width - w2) >> 1));
      g->width = static_cast<int32_t>(w2);
      break;
    }
    case GT_FADEIN: g_fadeLevel = static_cast<int>(d * 255 / T), g_fadeMode = 2; break;
    case GT_FADEOUT: g_fadeLevel = static_cast<int>(255 - d * 255 / T), g_fadeMode = 2; break;
    default: finishClosing(g, g->parent != nullptr); return;
  }
  const int ticks = guiGetFrameTicks();
  if (delayHolds(t, ticks)) return;
  if (t.durationLeft == T) guiPlayTransitionSound(t.sound);
  t.durationLeft -= ticks;
  if (t.durationLeft < 1) {
    // The final exit state holds; the head of a window list (no parent, no previous) stays listed.
    t.durationLeft = 1;
    finishClosing(g, g->parent || g->prev);
  }
}

void windowDrag(int32_t x, int32_t y, uint32_t buttons, HOTZONE*, void* userData) {
  auto* w = static_cast<gadget*>(userData);
  if (w->cursor) guiSetCursor(w->cursor);
  if (!(buttons & HZ_LEFT_HELD)) {
    g_dragWindow = nullptr;
    return;
  }
  guiSetFocus(w);
  // The offsets taken at the press keep the grabbed point under the pointer: a window at 100
  // pressed at 110 stores -10, and a pointer at 150 then puts it at 140.
  w->setPosition(w, x + g_dragDX, y + g_dragDY);
  hotzoneSetCapture(nullptr, &windowDrag, w, 0, 0);
}

void windowHotZone(int32_t x, int32_t y, uint32_t buttons, HOTZONE*, void* userData) {
  auto* w = static_cast<gadget*>(userData);
  if (w->cursor) guiSetCursor(w->cursor);
  if (!(buttons & HZ_LEFT_PRESSED)) return;
  // Focus follows the press even for a window that cannot be dragged.
  guiSetFocus(w);
  g_dragDX = w->x - x;
  g_dragDY = w->y - y;
  if (w->flags & GF_DRAGGABLE) {
    g_dragWindow = w;
    hotzoneSetCapture(nullptr, &windowDrag, w, 0, 0);
  }
}

// The alpha must fit in 8 bits: 0x112233 with 0x80 gives 0x80112233.
uint32_t withAlpha(uint32_t colour, uint32_t a) { return (colour & 0xFFFFFFu) | a << 24; }

uint32_t materialAlpha(MATREC* m) {
  uint32_t type = 0;
  qvmatGetType(m, &type);
  // A material without the semitransparent type bit counts as opaque whatever its alpha says. For
  // the others an opacity of 0.5 gives 127.5, which rounds to 128.
  if (!(type & QVMAT_TYPE_SEMITRANS)) return 255;
  float opacity = 1;
  qvmatGetAlpha(m, &opacity);
  return static_cast<uint32_t>(std::lround(static_cast<double>(opacity) * 255.0)) & 0xFF;
}

// The whole surface into the virtual rectangle, cut to the viewport where it crosses an edge.
void blitSurface(BLITSURFACE* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!s) return;
  int32_t sw = 0, sh = 0;
  GetBlitSurfaceSize(s, &sw, &sh);
  const QVRECT from{0, 0, sw, sh}, to{x0, y0, x1, y1};
  vportBlit(s, &from, &to);
}

// Two triangles over the rectangle with the slot's texture rectangle scaled by uvScale.
void drawQuad(const GADGETMAT* slot, int32_t x, int32_t y, int32_t w, int32_t h, float uvScale, bool oneColour) {
  MATREC* m = slot->material;
  qvmatPreLoad(m);
  const uint32_t a = materialAlpha(m);
  const float lu = slot->texRect[1] * uvScale, tv = slot->texRect[0] * uvScale;
  const float ru = slot->texRect[3] * uvScale, bv = slot->texRect[2] * uvScale;
  const uint32_t c0 = withAlpha(slot->colours[0], a);
  auto colour = [&](int i) { return oneColour ? c0 : withAlpha(slot->colours[i], a); };
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float fx1 = static_cast<float>(x + w), fy1 = static_cast<float>(y + h);
  // The slot's four colours run clockwise from the top left; with oneColour the first one serves
  // all corners.
  const VPVERTEX tl{fx, fy, lu, tv, colour(0)}, tr{fx1, fy, ru, tv, colour(1)};
  const VPVERTEX br{fx1, fy1, ru, bv, colour(2)}, bl{fx, fy1, lu, bv, colour(3)};
  if (oneColour) {
    vportTriangle(&tl, &tr, &br, m);
    vportTriangle(&tl, &br, &bl, m);
  } else {
    vportGouraudTriangle(&tl, &tr, &br, m);
    vportGouraudTriangle(&tl, &br, &bl, m);
  }
}

// Steps over a leading run of dollar signs, "$$Name" to "Name"; later ones stay. The result points
// into the caller's string and is valid just as long.
const char* skipDollars(const char* t) {
  while (*t == '$') ++t;
  return t;
}

int32_t textWidth(const char* t) { return qvfontGetTextWidth(t); }

void fillPixels(uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  primTriangle(colour, x0, y0, x1, y0, x1, y1);
  primTriangle(colour, x1, y1, x0, y1, x0, y0);
}
}  // namespace

// Between frames no virtual screen may be current: windows made then take the GUI's own.
int32_t guiVirtualWidth() {
  vport* v = vportGetCurrent() ? vportGetCurrent() : guiGetVirtualScreen();
  return v ? v->virtualWidth : 0;
}
int32_t guiVirtualHeight() {
  vport* v = vportGetCurrent() ? vportGetCurrent() : guiGetVirtualScreen();
  return v ? v->virtualHeight : 0;
}

// When nonzero, a window whose slot 0 has a material takes the whole virtual screen, and
// guiDrawMat stretches surfaces over it whatever rectangle it was given.
int guiFullScreenBackdrops = 0;
void guiGetOrigin(int32_t* x, int32_t* y) {
  *x = g_ox;
  *y = g_oy;
}
int guiFadeLevel() { return g_fadeLevel; }
int guiFadeMode() { return g_fadeMode; }
int guiFadeCount() { return static_cast<int>(g_fades.size()); }

void guiAddFade(MATREC* material, int mode) {
  if (!material) return;
  // One entry per material, holding one reference: adding it for entry and later for exit sets
  // both marks. A mode other than 1 counts as exit.
  for (Fade& f : g_fades) {
    if (f.material == material) {
      (mode == 1 ? f.entry : f.exit) = true;
      return;
    }
  }
  if (g_fades.size() >= kMaxFades) {
    QV_TRACE(0, "guiAddFade - fade list full, material ignored");
    return;
  }
  // The list keeps its own reference: a faded window may be destroyed while its entry stays.
  qvmatAddRef(material);
  Fade f;
  f.material = material;
  (mode == 1 ? f.entry : f.exit) = true;
  g_fades.push_back(f);
}

void guiFreeFades() {
  for (Fade& f : g_fades) qvmatRelease(f.material);
  g_fades.clear();
  g_fadeLevel = g_fadeMode = 0;
}

// Must run before a dragged window is freed, since the mouse capture holds its pointer as user
// data. A drag of another window is left alone.
void guiForgetDrag(gadget* g) {
  if (g_dragWindow != g) return;
  g_dragWindow = nullptr;
  hotzoneSetCapture(nullptr, nullptr, nullptr, 0, 0);
}

void guiDrawWindows(gadget* list) {
  // The mode may keep its old value, as it counts below only when the level is nonzero, and the
  // fade steps set both together.
  g_fadeLevel = 0;
  guiDrawGadgets(list);
  if (qvvpGetCurrent()) qvvpEnd();
  if (g_fadeLevel != 0 && qvvpBegin(guiFadeViewport())) {
    for (Fade& f : g_fades) {
      if ((g_fadeMode == 1 && f.entry) || (g_fadeMode == 2 && f.exit)) qvmatSetAlpha(f.material, static_cast<float>(g_fadeLevel));
    }
    qvvpEnd();
  }
}

void guiDrawGadgets(gadget* list) {
  const int32_t sx = g_ox, sy = g_oy;
  for (gadget* g = list; g;) {
    // Taken first: the exit step may detach the gadget, which clears its links.
    gadget* next = g->next;
    if (g->type == GUI_WINDOW) {
      // A window's position is absolute, so it draws with a zero origin.
      g_ox = g_oy = 0;
      guiApplyTransitions(g);
      g->draw(g);
      // Taken before the rectangle is restored, so children ride along with a moving window: at
      // 100 with a slide offset of -200, a child at 10 shows up at -90.
      g_ox = g->x;
      g_oy = g->y;
      guiRestoreRect(g);
    } else {
      // Set again for each gadget because a window earlier in the same list may have changed it.
      // Children of a plain gadget get the same origin, so their coordinates count from the
      // window, not from their parent.
      g_ox = sx;
      g_oy = sy;
      guiApplyTransitions(g);
      if (qvvpGetCurrent()) g->draw(g);
      guiRestoreRect(g);
    }
    if (g->firstChild && !(g->flags & GF_HIDDEN)) guiDrawGadgets(g->firstChild);
    g = next;
  }
  g_ox = sx;
  g_oy = sy;
}

void guiApplyTransitions(gadget* g) {
  // Saved before the early return, since guiRestoreRect runs in either case and would otherwise
  // put back another gadget's rectangle.
  g_saved[0] = g->x;
  g_saved[1] = g->y;
  g_saved[2] = g->width;
  g_saved[3] = g->height;
  const int32_t W = guiVirtualWidth(), H = guiVirtualHeight();
  if (!vportGetCurrent()) return;
  entryStep(g, W, H);
  exitStep(g, W, H);
}

// Also undoes whatever the draw function did to these four fields, so a full-screen placing made
// by guiDrawWindow does not outlast the draw.
void guiRestoreRect(gadget* g) {
  // A window dragged this frame keeps its new position (set through setPosition after drawing).
  g->x = g_saved[0];
  g->y = g_saved[1];
  g->width = g_saved[2];
  g->height = g_saved[3];
}

void guiDrawWindow(gadget* w) {
  if (guiFullScreenBackdrops && w->slots[0].material) {
    w->setPosition(w, 0, 0);
    w->setSize(w, guiVirtualWidth(), guiVirtualHeight());
  }
  if (qvvpGetCurrent()) qvvpEnd();
  vportSetClipRect(w->viewport, w->x, w->y, w->x + w->width, w->y + w->height);
  // The viewport is not ended here: the gadgets walked next need it current, and the next window
  // or guiDrawWindows ends it.
  if (w->viewport && qvvpBegin(w->viewport)) guiDrawGadgetMat(w);
  if (w->flags & GF_MODAL) {
    // The windows drawn before this one get no mouse and no hot keys this frame.
    hotzoneClear();
    guiClearHotKeys();
  }
  // Added after the clearing, so a modal window keeps its own zone. The zone ends on the last
  // column inside: x 100 and width 50 give 100 to 149.
  if (w->cursor || !w->hoverHelp.empty() || (w->flags & (GF_MODAL | GF_DRAGGABLE)))
    hotzoneAdd(w->x, w->y, w->x + w->width - 1, w->y + w->height - 1, &windowHotZone, w, 0, 0);
}

void guiDrawGadgetDefault(gadget* g) {
  vportSetClipRect(qvvpGetCurrent(), g->x + g_ox, g->y + g_oy, g->x + g_ox + g->width, g->y + g_oy + g->height);
  guiDrawGadgetMat(g);
}

void guiDrawGadgetMat(gadget* g) {
  int32_t index = g->current;
  if (g->flags & GF_HIGHLIGHT) {
    // Drawing uses the offset up, so it has to be set anew for each frame, except while hot zones
    // are suspended. With current 1 and offset 2, slot 3 is drawn once and slot 1 after that. The
    // sum can leave the array, hence the range test below.
    index += g->highlightOffset;
    if (!hotzoneIsSuspended()) g->highlightOffset = 0;
  }
  if (index < 0 || index >= GUI_MAX_SLOTS) return;
  GADGETMAT* s = &g->slots[index];
  if (!s->filled()) return;
  if (g->flags & GF_REZDEP) guiDrawMatRezDep(g, s);
  else guiDrawMat(s, g->x + g_ox, g->y + g_oy, g->width, g->height);
}

void guiDrawMat(GADGETMAT* slot, int32_t x, int32_t y, int32_t width, int32_t height) {
  // A surface wins over a material when the slot holds both.
  if (slot->surface) {
    if (guiFullScreenBackdrops) blitSurface(slot->surface, 0, 0, guiVirtualWidth(), guiVirtualHeight());
    else blitSurface(slot->surface, x, y, x + width, y + height);
    return;
  }
  if (slot->material) drawQuad(slot, x, y, width, height, 1.0f, false);
}

void guiDrawMatRezDep(gadget* g, GADGETMAT* slot) {
  const int32_t x = g->x + g_ox, y = g->y + g_oy;
  if (slot->surface) {
    blitSurface(slot->surface, x, y, x + g->width, y + g->height);
    return;
  }
  const float f = guiResolutionFactor();
  // A factor of 1.6 scales the texture coordinates by 0.625, so less of the texture is spread over
  // the same rectangle. The zero test keeps the division valid.
  const float scale = (guiRezDependent() && f != 0) ? 1.0f / f : 1.0f;
  if (slot->material) drawQuad(slot, x, y, g->width, g->height, scale, true);
}

void guiGetGadgetRect(const gadget* g, GUIRECT* out) {
  out->left = g->x + g_ox;
  out->top = g->y + g_oy;
  out->right = out->left + g->width;
  out->bottom = out->top + g->height;
}

void guiGetGadgetScreenRect(const gadget* g, GUIRECT* out) {
  GUIRECT r;
  guiGetGadgetRect(g, &r);
  *out = {vportToScreenX(r.left), vportToScreenY(r.top), vportToScreenX(r.right), vportToScreenY(r.bottom)};
}

void guiDrawCaption(gadget* g) {
  if (!g->font || g->captionCapacity == 0) return;
  qvfontSetColour(g->textColour);
  qvfontSetFont(g->font);
  const gadget* w = guiGetRoot(g);
  uint32_t stops[GUI_MAX_TABSTOPS];
  // Clamped because the array on the stack holds GUI_MAX_TABSTOPS entries.
  const int n = w->tabStopCount < 0 ? 0 : (w->tabStopCount > GUI_MAX_TABSTOPS ? GUI_MAX_TABSTOPS : w->tabStopCount);
  // Stops count from the window, so the origin is added before scaling to pixels: stop 100 with
  // origin 20 on a screen 1024 wide gives 120 * 1024 * 0.00125 = 153.6, rounded to 154.
  for (int i = 0; i < n; ++i)
    stops[i] = static_cast<uint32_t>(std::lround(static_cast<double>(w->tabStops[i] + g_ox) * qvScreenWidth * 0.00125));
  qvfontSetTabStops(stops, static_cast<uint32_t>(n));
  if (g->flags & GF_MULTILINE) guiPrintMultiline(g);
  else guiPrintAligned(g, g->caption.c_str(), g->x + g_ox, g->y + g->height / 2 + g_oy, g->width, 0);
}

void guiMeasureCursor(const char* text, int cursorIndex, int32_t* before, int32_t* under) {
  const size_t n = strlen(text);
  if (n == 0) {
    *before = 0;
    *under = textWidth(" ");
    return;
  }
  // The index is forced into 0 to n. For "abc", index 1 measures "a" before and "b" under; index 3
  // or more measures the whole text and a space.
  size_t i = cursorIndex < 0 ? 0 : static_cast<size_t>(cursorIndex);
  if (i > n) i = n;
  *before = textWidth(std::string(text, i).c_str());
  const char ch[2] = {i < n ? text[i] : ' ', 0};
  *under = textWidth(ch);
}

namespace {
// The pen for one line of text: the horizontal place by the alignment (false: nothing to print).
bool placeLine(gadget* g, const char* text, int32_t x, int32_t middleY, int32_t width, int cursorIndex, bool caret,
               int32_t* penX, int32_t* penY) {
  // The caller must have set the font already, as these measures come from the current one.
  int32_t ascent = 0, baseline = 0, lineHeight = 0;
  qvfontGetAscent(&ascent);
  qvfontGetBaseline(&baseline);
  qvfontGetLineHeight(&lineHeight);
  *penY = vportToScreenY(middleY) + (ascent / 2 - baseline) - 1 + lineHeight;
  const int32_t left = vportToScreenX(x), right = vportToScreenX(x + width);
  const int32_t w = textWidth(text);
  uint32_t h = g->align & GA_HMASK;
  // The caret starts from the left edge instead of the scrolled position; guiDrawCaret then pulls
  // it back inside, onto the same spot.
  if (caret && h == GA_CURSORTRACK) h = GA_LEFT;
  switch (h) {
    case GA_LEFT: *penX = left; return true;
    case GA_RIGHT: *penX = right - w; return true;
    case GA_CENTRE: *penX = vportToScreenX(x + width / 2) - w / 2; return true;
    case GA_CURSORTRACK: {
      int32_t before = 0, under = 0;
      guiMeasureCursor(text, cursorIndex, &before, &under);
      *penX = left;
      // With edges at 100 and 200, 120 pixels before the cursor and 8 under it, the excess is 28:
      // the text starts at 72 and the cursor's character ends at 200.
      const int32_t excess = left + before + under - right;
      if (excess > 0) *penX -= excess;
      return true;
    }
    default: return false;
  }
}
}  // namespace

void guiPrintAligned(gadget* g, const char* text, int32_t x, int32_t middleY, int32_t width, int cursorIndex) {
  if (!g->font || !text) return;
  qvfontSetFont(g->font);
  text = skipDollars(text);
  int32_t px = 0, py = 0;
  if (!placeLine(g, text, x, middleY, width, cursorIndex, false, &px, &py)) return;
  qvfontMoveTo(px, py);
  qvfontPrint(text);
}

void guiDrawCaret(gadget* g, const char* text, int32_t x, int32_t middleY, int32_t width, int cursorIndex) {
  if (!g->font || !text) return;
  qvfontSetFont(g->font);
  int32_t px = 0, py = 0;
  if (!placeLine(g, text, x, middleY, width, cursorIndex, true, &px, &py)) return;
  int32_t before = 0, under = 0, baseline = 0, lineHeight = 0;
  guiMeasureCursor(text, cursorIndex, &before, &under);
  qvfontGetBaseline(&baseline);
  qvfontGetLineHeight(&lineHeight);
  int32_t left = px + before;
  const int32_t top = py - baseline, right = vportToScreenX(x + width);
  // With the numbers from placeLine the caret would span 220 to 228; moved back by 28 it covers
  // 192 to 200, where the scrolled character stands.
  if ((g->align & GA_HMASK) && left + under > right) left -= left + under - right;
  fillPixels(g->textColour, left, top, left + under, top + lineHeight);
}

void guiPrintMultiline(gadget* g) {
  if (!g->font) return;
  qvfontSetFont(g->font);
  const char* text = skipDollars(g->caption.c_str());
  if (!*text) return;
  // Starts with one empty line so that back() is valid. A bar or a CR LF pair breaks the line,
  // "a||b" leaves a blank one between, and a lone CR or LF stays in the text.
  std::vector<std::string> lines(1);
  for (const char* c = text; *c; ++c) {
    if (*c == '|') lines.emplace_back();
    else if (c[0] == '\r' && c[1] == '\n') lines.emplace_back(), ++c;
    else lines.back() += *c;
  }
  GUIRECT r;
  guiGetGadgetScreenRect(g, &r);
  int32_t h = 0, baseline = 0;
  qvfontGetLineHeight(&h);
  qvfontGetBaseline(&baseline);
  const int32_t n = static_cast<int32_t>(lines.size());
  int32_t top = r.top;
  switch (g->align & GA_VMASK) {
    case GA_MIDDLE: top = (r.top + r.bottom - 1 + (1 - h) * n) >> 1; break;
    // The gap after the last line is not counted: bottom 200, h 10 and two lines give 179, so the
    // lines start at 179 and 190 and end at 200.
    case GA_BOTTOM: top = r.bottom - (h + 1) * n + 1; break;
    default: break;
  }
  int32_t x = 0;
  for (const std::string& line : lines) {
    const int32_t w = textWidth(line.c_str());
    switch (g->align & GA_HMASK) {
      case GA_LEFT: x = r.left; break;
      case GA_RIGHT: x = r.right - w; break;
      case GA_CENTRE: x = (r.left + r.right - w) / 2; break;
      default: break;
    }
    qvfontMoveTo(x, top + baseline);
    qvfontPrint(line.c_str());
    top += h + 1;
  }
}

