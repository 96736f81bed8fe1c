// The GUI's start and end, the frame step, the window list operations and finding gadgets.
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"
#include "gamelibs/applib/hotzone.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/qvgui/guiint.h"

namespace {
// Holds the state one GUI frame shares and manages the gadget trees, which are sibling lists with
// a child list under each gadget. guiRunFrame stores the ticks and selects the virtual screen,
// draws the windows, then handles the mouse and hot keys, so input meets what this frame drew.
// Destroying is split in two: guiAddPending queues a gadget, and guiDestroyPending later detaches
// and frees it. guiInit must come first, because it creates the viewports and the function
// registry.
vport* g_screen = nullptr;
VIEWPORT* g_input = nullptr;
VIEWPORT* g_fade = nullptr;
int g_ticks = 0;
gadget* g_focus = nullptr;
// Entries can be null: freeList blanks a freed gadget's slot instead of erasing it, and
// guiPendingCount still counts that slot.
std::vector<gadget*> g_pending;
int32_t g_mouseX = 0, g_mouseY = 0;
bool g_started = false;
// Above 0 while guiDestroyGadgets is freeing, so a nested call from a gadget's destroy does not
// run onDestroy a second time.
int g_destroyDepth = 0;

VIEWPORT* wholeScreen(bool noFog) {
  const QVRECT r{0, 0, qvScreenWidth, qvScreenHeight};
  VIEWPORT* vp = qvvpCreate(QVVP_2D, &r, guiGetScene());
  if (!vp) QV_FATAL("Failed to create 2D viewport, invalid arguments");
  qvvpSetClipAbsolute(vp, 1);
  if (noFog) qvvpSetFog(vp, 0);
  return vp;
}

// A parent hears before its children. The links are read after the callback, so onDestroy must
// leave its own gadget allocated and linked.
void callOnDestroy(gadget* list) {
  for (gadget* g = list; g; g = g->next) {
    g->onDestroy(g);
    callOnDestroy(g->firstChild);
  }
}

// Frees children before their parent and clears firstChild, so destroy finds no child list to free
// again. The next link is saved first because the gadget may be gone after destroy.
void freeList(gadget* list) {
  while (list) {
    gadget* next = list->next;
    if (list->font) qvfontRelease(list->font);
    list->font = nullptr;
    freeList(list->firstChild);
    list->firstChild = nullptr;
    for (size_t i = 0; i < g_pending.size(); ++i)
      if (g_pending[i] == list) g_pending[i] = nullptr;  // freed here: the pending pass skips it
    guiForgetDrag(list);
    if (g_focus == list) g_focus = nullptr;
    list->destroy(list);
    list = next;
  }
}

void startOff(gadget* list) {
  for (gadget* g = list; g; g = g->next) {
    g->off.durationLeft = g->off.durationTotal;
    startOff(g->firstChild);
  }
}
}  // namespace

VIEWPORT* guiInputViewport() { return g_input; }
VIEWPORT* guiFadeViewport() { return g_fade; }
vport* guiGetVirtualScreen() { return g_screen; }

// The registry is emptied here, so functions must be registered after this call, at most
// functionCapacity of them.
void guiInit(int functionCapacity) {
  if (g_started) guiShutdown();
  g_screen = vportCreate(800, 600, 0, 0, qvScreenWidth, qvScreenHeight, 0, 0, 0, 0);
  if (!g_screen) QV_FATAL("unable to create res independent viewport");
  g_input = wholeScreen(true);
  g_fade = wholeScreen(false);
  guiInstallControls();
  guiBuildWindowTree();
  hotzoneInit();
  qvgRegistryCreate(functionCapacity);
  guiHotKeysInit();
  guiReadIni();
  g_pending.reserve(2);
  g_started = true;
}

void guiShutdown() {
  guiHotKeysShutdown();
  guiCloseAudio();
  guiFreePending();
  qvgRegistryFree();
  hotzoneShutdown();
  guiFreeExtraWindows();
  guiFreeCursors();
  guiShowSystemCursor();
  guiFreeFades();
  guiResetHoverHelp();
  if (g_fade) qvvpDestroy(g_fade);
  if (g_input) qvvpDestroy(g_input);
  g_fade = g_input = nullptr;
  // Deselected before it is freed, so the current virtual screen never points at released memory.
  if (vportGetCurrent() == g_screen) vportSetCurrent(nullptr);
  if (g_screen) FreeMem(g_screen);
  g_screen = nullptr;
  g_focus = nullptr;
  g_started = false;
}

void guiRunFrame(gadget* list, int ticks) {
  vport* previous = vportGetCurrent();
  guiBeginFrame(ticks);
  guiDrawWindows(list);
  guiProcessInput();
  vportSetCurrent(previous);
}

// Hot key functions are dropped before drawing because drawing registers them anew; press marks
// not yet handled survive.
void guiBeginFrame(int ticks) {
  g_ticks = ticks;
  guiEnableAudio();
  guiClearHotKeys();
  vportSetCurrent(g_screen);
}

// If the viewport cannot begin, the whole step is skipped and key presses stay marked for a later
// frame. The cursor comes last, at the position just read.
void guiProcessInput() {
  if (g_input) vportSetClipRect(g_input, 0, 0, guiVirtualWidth(), guiVirtualHeight());
  if (!g_input || !qvvpBegin(g_input)) return;
  hotzoneProcess(guiVirtualWidth(), guiVirtualHeight());
  hotzoneGetLastPos(&g_mouseX, &g_mouseY);
  guiProcessHotKeys();
  guiDrawCursor(g_mouseX, g_mouseY);
  qvvpEnd();
}

int guiGetFrameTicks() { return g_ticks < 1 ? 1 : g_ticks; }
int guiRawFrameTicks() { return g_ticks; }
void guiGetMousePos(int32_t* x, int32_t* y) {
  *x = g_mouseX;
  *y = g_mouseY;
}

// Appends at the end of head's list. Only gadgets from head onwards are checked for a duplicate,
// and window's old links are overwritten, so it should be detached beforehand.
void guiAttachWindow(gadget* head, gadget* window) {
  if (!head || !window) return;
  gadget* last = head;
  for (gadget* g = head; g; g = g->next) {
    if (g == window) {
      QV_TRACE(0, "Window already attached - abort");
      return;
    }
    last = g;
  }
  last->next = window;
  window->prev = last;
  window->next = nullptr;
  window->parent = head->parent;
}

void guiDetachGadget(gadget* g) {
  if (!g) return;
  // A first child moves its parent's link on, as destroy does: a detached child must not stay
  // reachable from its parent (and be freed with it while it is pending on its own).
  if (!g->prev && g->parent && g->parent->firstChild == g) g->parent->firstChild = g->next;
  if (g->prev) g->prev->next = g->next;
  if (g->next) g->next->prev = g->prev;
  g->parent = g->prev = g->next = nullptr;
}

// The flag test keeps a repeated call from restarting a closing transition that is already
// running.
void guiCloseWindow(gadget* g) {
  if (!g || (g->flags & GF_CLOSING)) return;
  g->flags |= GF_CLOSING;
  g->off.durationLeft = g->off.durationTotal;
  startOff(g->firstChild);
}

void guiResetTransitions(gadget* list) {
  for (gadget* g = list; g; g = g->next) {
    g->flags &= ~GF_CLOSING;
    g->on.durationLeft = g->on.durationTotal;
    g->off.durationLeft = 0;
    guiResetTransitions(g->firstChild);
  }
}

// Takes the gadget, its later siblings and all their children; to destroy just one, detach it
// first, as guiDestroyPending does.
void guiDestroyGadgets(gadget* list) {
  if (!list) return;
  // Every onDestroy runs before the first gadget is freed.
  if (g_destroyDepth == 0) callOnDestroy(list);
  ++g_destroyDepth;
  freeList(list);
  --g_destroyDepth;
  // Focus is dropped even when the focused gadget was not in this list.
  g_focus = nullptr;
}

void guiAddPending(gadget* g) {
  for (gadget* p : g_pending)
    if (p == g) return;
  QV_ALLOC_EXPR(g_pending.push_back(g), "Realloc failed");
}

void guiDestroyPending() {
  // The most recently added first; each is a sibling list of its own once detached.
  while (!g_pending.empty()) {
    gadget* g = g_pending.back();
    // Removed before the destroy, so gadgets queued by a callback are simply picked up by this
    // loop.
    g_pending.pop_back();
    if (!g) continue;
    guiDetachGadget(g);
    guiDestroyGadgets(g);
  }
}

void guiFreePending() {
  g_pending.clear();
  g_pending.shrink_to_fit();
}

int guiPendingCount() { return static_cast<int>(g_pending.size()); }
gadget* guiGetFocus() { return g_focus; }
void guiSetFocus(gadget* g) { g_focus = g; }

// Depth first: a gadget's children are searched before its next sibling, and the first match wins.
gadget* guiFindGadget(gadget* list, const char* name) {
  for (gadget* g = list; g; g = g->next) {
    if (!g->name.empty() && guiSameName(g->name.c_str(), name)) return g;
    if (gadget* found = guiFindGadget(g->firstChild, name)) return found;
  }
  return nullptr;
}

gadget* guiGetRoot(gadget* g) {
  while (g && g->parent) g = g->parent;
  return g;
}
