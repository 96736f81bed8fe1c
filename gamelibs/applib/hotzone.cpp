// Mouse hot zones: immediate-mode hit testing over the mouse controls.
#include "gamelibs/applib/hotzone.h"

#include <cmath>
#include <initializer_list>

#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/dii.h"

namespace {
// Hit-tests rectangles that are registered afresh for each dispatch. hotzoneInit links the
// controls, callers fill zones through hotzoneAdd, and hotzoneProcess scales the pointer, calls
// either the pending capture or the zones under the pointer, and empties the table. Only the first
// count entries of zones are live; later slots may hold leftovers. A capture is pending while its
// callback is not null.
struct HZSTATE {
  ALG pointerX{}, pointerY{}, leftHeld{}, leftPressed{}, leftDouble{}, rightHeld{}, rightPressed{};
  HOTZONE zones[HOTZONE_MAX]{};
  int count = 0;
  HOTZONE capture{};
  int32_t lastX = 0, lastY = 0;
} g_hz;

// The pointer in w x h: integer product, then truncating division by the engine's screen size.
int32_t scaled(const ALG& control, int32_t size, int32_t screen) {
  if (screen <= 0) return 0;
  // Held in 64 bits so that the product with size can't overflow. Pointer 320 on a 640-pixel
  // screen, scaled to 1024, gives 512.
  int64_t v = std::lround(control.value);
  return static_cast<int32_t>(v * size / screen);
}

uint32_t buttonMask() {
  uint32_t m = 0;
  if (g_hz.leftHeld.bits) m |= HZ_LEFT_HELD;
  if (g_hz.rightHeld.bits) m |= HZ_RIGHT_HELD;
  if (g_hz.leftPressed.bits) m |= HZ_LEFT_PRESSED;
  if (g_hz.rightPressed.bits) m |= HZ_RIGHT_PRESSED;
  if (g_hz.leftDouble.bits) m |= HZ_LEFT_DBLCLK;
  return m;
}

// A null rect leaves the corners as they were. In a freshly reset zone they are zero, which covers
// just the point (0, 0); in the capture they are those set before.
void fill(HOTZONE* z, const HZRECT* rect, HOTZONEFN callback, void* userData, uint32_t word1, uint32_t word2) {
  if (rect) {
    z->x0 = rect->x0;
    z->y0 = rect->y0;
    z->x1 = rect->x1;
    z->y1 = rect->y1;
  }
  z->callback = callback;
  z->userData = userData;
  z->word1 = word1;
  z->word2 = word2;
}
}  // namespace

void hotzoneInit() {
  struct {
    ALG* control;
    uint32_t kind;
    int record;
    const char* device;
  } links[] = {{&g_hz.pointerX, ALG_ANALOG, IPP_ADD, "MOUSE_XAXIS"},
               {&g_hz.pointerY, ALG_ANALOG, IPP_ADD, "MOUSE_YAXIS"},
               {&g_hz.leftHeld, ALG_BITS, IPP_OR, "MOUSE_L_BUTTON"},
               {&g_hz.leftPressed, ALG_BITS, IPP_PRESSED, "MOUSE_L_BUTTON"},
               {&g_hz.leftDouble, ALG_BITS, IPP_PRESSED, "MOUSE_L_DBLCLK"},
               {&g_hz.rightHeld, ALG_BITS, IPP_OR, "MOUSE_R_BUTTON"},
               {&g_hz.rightPressed, ALG_BITS, IPP_PRESSED, "MOUSE_R_BUTTON"}};
  for (auto& l : links) {
    algLink(l.control, nullptr, l.kind);
    algAddNamedDevice(l.control, 1, &diiProcess[l.record], "%s", l.device);
  }
  g_hz.count = 0;
  g_hz.capture = HOTZONE{};
}

void hotzoneShutdown() {
  for (ALG* c : {&g_hz.pointerX, &g_hz.pointerY, &g_hz.leftHeld, &g_hz.leftPressed, &g_hz.leftDouble,
                 &g_hz.rightHeld, &g_hz.rightPressed}) {
    algUnlink(c);
  }
  g_hz.count = 0;
  g_hz.capture = HOTZONE{};
}

// The result points into the shared table, so it is good only until the table is emptied and the
// slot is taken again.
HOTZONE* hotzoneAdd(const HZRECT* rect, HOTZONEFN callback, void* userData, uint32_t word1, uint32_t word2) {
  if (g_hz.count >= HOTZONE_MAX) return nullptr;
  HOTZONE* z = &g_hz.zones[g_hz.count++];
  *z = HOTZONE{};
  fill(z, rect, callback, userData, word1, word2);
  return z;
}

HOTZONE* hotzoneAdd(int32_t x0, int32_t y0, int32_t x1, int32_t y1, HOTZONEFN callback, void* userData,
                    uint32_t word1, uint32_t word2) {
  HZRECT r{x0, y0, x1, y1};
  return hotzoneAdd(&r, callback, userData, word1, word2);
}

HOTZONE* hotzoneSetCapture(const HZRECT* rect, HOTZONEFN callback, void* userData, uint32_t word1, uint32_t word2) {
  fill(&g_hz.capture, rect, callback, userData, word1, word2);
  return &g_hz.capture;
}

void hotzoneClear() { g_hz.count = 0; }

// Null user data matches nothing. While a capture's handler runs, its callback is already null, so
// there is nothing to drop unless a new capture was set.
void hotzoneDropCapture(const void* userData) {
  if (userData && g_hz.capture.callback && g_hz.capture.userData == userData) g_hz.capture = HOTZONE{};
}

int hotzoneProcess(int32_t w, int32_t h) {
  int32_t x = scaled(g_hz.pointerX, w, qvScreenWidth);
  int32_t y = scaled(g_hz.pointerY, h, qvScreenHeight);
  // Stored before any callback runs, so handlers can read this frame's position with
  // hotzoneGetLastPos.
  g_hz.lastX = x;
  g_hz.lastY = y;
  uint32_t mask = buttonMask();
  if (HOTZONEFN capture = g_hz.capture.callback) {
    // Cleared first, so that the handler can take the next frame again.
    g_hz.capture.callback = nullptr;
    capture(x, y, mask, &g_hz.capture, g_hz.capture.userData);
    // Zones registered for this frame, or by the handler itself, are discarded without being
    // tested.
    g_hz.count = 0;
    return 1;
  }
  int called = 0;
  int n = g_hz.count;
  // A callback may clear the table or add zones: only the zones of this frame that still exist run.
  for (int i = 0; i < n && i < g_hz.count; ++i) {
    HOTZONE* z = &g_hz.zones[i];
    // Edges count as inside, and the loop doesn't stop at a hit: overlapping zones are called one
    // after another in the order they were added.
    if (x < z->x0 || x > z->x1 || y < z->y0 || y > z->y1 || !z->callback) continue;
    z->callback(x, y, mask, z, z->userData);
    called = 1;
  }
  g_hz.count = 0;
  return called;
}

void hotzoneGetLastPos(int32_t* x, int32_t* y) {
  if (x) *x = g_hz.lastX;
  if (y) *y = g_hz.lastY;
}

// Reads the controls now, so the result can differ from the stored position of the last dispatch.
void hotzoneGetMousePos(int32_t* x, int32_t* y, int32_t w, int32_t h) {
  if (x) *x = scaled(g_hz.pointerX, w, qvScreenWidth);
  if (y) *y = scaled(g_hz.pointerY, h, qvScreenHeight);
}

int hotzoneLeftHeld() { return g_hz.leftHeld.bits != 0; }
int hotzoneIsSuspended() { return 0; }
int hotzoneCount() { return g_hz.count; }
