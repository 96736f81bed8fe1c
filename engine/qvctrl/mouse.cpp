// The mouse: window messages or the captive mouse feed one block of input devices.
#include "engine/qvctrl/mouse.h"

#include <algorithm>
#include <cstdio>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvwin.h"
#include "platform/input/plinput.h"

namespace {
// Feeds a block of named devices from one of two sources: window messages through winMouseMessage,
// or buffered events of the captive mouse through diMousePoll. The init function that is called
// selects the source and registers the devices. Both sources report buttons through the same
// helpers, which keep a press state per button, and mousePassSeen moves that state on between
// input passes. Positions persist from one reading to the next, while relative motion starts again
// at 0.
struct MOUSESTATE {
  MOUSEBLOCK block;
  int present = 0;
  int captive = 0;
  int exitRegistered = 0;
  // Captive mouse: system values and the double-click test.
  int multiplier = 1;
  uint32_t dblTime = 500;
  int halfWidth = 2, halfHeight = 2;
  int swapped = 0;
  int32_t boxX = 0, boxY = 0;
  uint32_t lastPress[3] = {};
  int armed[3] = {};
  // Window messages: the previous position.
  int32_t lastX = 0, lastY = 0;
  // Per button (left, middle, right): where a press stands with respect to the input passes.
  uint8_t pass[3] = {};
} g_mouse;

// A click shorter than a frame arrives whole between two passes: its press must still be seen by
// one pass, or a quick click on a menu does nothing. A press is "fresh" until a pass has seen it;
// released while fresh, the button stays down for that one pass and is let go at the next.
enum : uint8_t { kSeen = 0, kFresh, kReleasedFresh, kReleaseNext };

// The order is that of the slots: registerDevices looks names up by slot number, and the button
// code adds 0, 1 or 2 to the first button slot. A change of order has to be made in the slot
// constants too.
constexpr const char* kNames[MOUSE_SLOTS] = {"MOUSE_XAXIS", "MOUSE_YAXIS", "",
                                             "MOUSE_XREL",  "MOUSE_YREL",  "",
                                             "MOUSE_L_BUTTON", "MOUSE_M_BUTTON", "MOUSE_R_BUTTON",
                                             "MOUSE_L_DBLCLK", "MOUSE_M_DBLCLK", "MOUSE_R_DBLCLK"};

// Both init functions come through here with the same names, and a name taken already is fatal, so
// only one of them may run until diiInit has emptied the registry.
void registerDevices(MOUSEBLOCK* block) {
  for (int i = 0; i < MOUSE_SLOTS; ++i) {
    IPDEV& d = block->dev[i];
    d = IPDEV{};
    // The two wheel slots are counted but not registered.
    if (i == MOUSE_ZPOS || i == MOUSE_ZREL) continue;
    snprintf(d.name, sizeof d.name, "%s", kNames[i]);
    // The kind follows from the slot's place: positions come first, then relative motion, then
    // buttons and double clicks.
    d.kind = i <= MOUSE_YPOS ? IPDEV_POINTER : i <= MOUSE_ZREL ? IPDEV_ANALOG : IPDEV_BUTTON;
    if (i == MOUSE_XREL || i == MOUSE_YREL) d.range = 45;
    RegisterIPDEV(&d);
  }
}

void readSystemValues() {
  // A multiplier of 0 would swallow all motion, so 1 is the least.
  g_mouse.multiplier = std::max(1, plinMouseSpeed());
  g_mouse.dblTime = plwinDoubleClickTime();
  int cx = 0, cy = 0;
  plwinDoubleClickBox(&cx, &cy);
  // The box is centred on the first press, hence the halves. A width of 4 reaches 2 to each side;
  // a width of 1 would halve to 0 and is raised to 1.
  g_mouse.halfWidth = std::max(1, cx / 2);
  g_mouse.halfHeight = std::max(1, cy / 2);
  g_mouse.swapped = plinMouseButtonsSwapped();
}

// v + d held within the 32-bit range.
int32_t saturatingAdd(int32_t v, int64_t d) {
  // The sum is formed in 64 bits and cut to the limits before the cast, so a long run of motion
  // stops at the limit instead of changing sign.
  return static_cast<int32_t>(std::clamp<int64_t>(v + d, INT32_MIN, INT32_MAX));
}

// Both ends are included: 630 plus 20 with a high of 640 gives 640, and 5 minus 20 gives 0. A
// negative high counts as 0, because std::clamp needs its limits in order.
int32_t clampAdd(int32_t v, int64_t d, int32_t high) {
  return static_cast<int32_t>(std::clamp<int64_t>(v + d, 0, std::max<int32_t>(high, 0)));
}

// Button 0 left, 1 middle, 2 right, from either source.
void buttonDown(IPDEV* dev, int button) {
  dev->value = 1;
  // A new press also cancels a release still waiting from the click before.
  g_mouse.pass[button] = kFresh;
}

void buttonUp(IPDEV* dev, IPDEV* dbl, int button) {
  dbl->value = 0;
  uint8_t& p = g_mouse.pass[button];
  // A press no pass has seen keeps its value of 1 and only notes the release; mousePassSeen clears
  // it later. A press already seen is let go at once, and a release already waiting needs nothing
  // more.
  if (p == kFresh) p = kReleasedFresh;
  else if (p == kSeen) dev->value = 0;
}

// A double click takes the place of the press before it.
void doubleClick(IPDEV* dev, IPDEV* dbl, int button) {
  dbl->value = 1;
  // With the button at 0 and its state at kSeen, the release that follows only has the double
  // click to clear.
  dev->value = 0;
  g_mouse.pass[button] = kSeen;
}

// One button event of the captive mouse.
void captiveButton(MOUSEBLOCK* b, int button, bool pressed, uint32_t time) {
  IPDEV& dev = b->dev[MOUSE_LBUTTON + button];
  IPDEV& dbl = b->dev[MOUSE_LDBLCLK + button];
  if (!pressed) {
    buttonUp(&dev, &dbl, button);
    return;
  }
  int32_t x = b->dev[MOUSE_XPOS].value, y = b->dev[MOUSE_YPOS].value;
  // The unsigned difference stays right when the time stamp wraps: from 0xFFFFFFF0 to 0x10 is 32.
  // With a limit of 500, presses at 1000 and 1300 pair up, while a gap of exactly 500 does not.
  // The armed flag tells a press at time 0 from no press.
  bool inTime = g_mouse.armed[button] && time - g_mouse.lastPress[button] < g_mouse.dblTime;
  bool inBox = x >= g_mouse.boxX - g_mouse.halfWidth && x <= g_mouse.boxX + g_mouse.halfWidth &&
               y >= g_mouse.boxY - g_mouse.halfHeight && y <= g_mouse.boxY + g_mouse.halfHeight;
  if (inTime && inBox) {
    doubleClick(&dev, &dbl, button);
    // Disarming makes a third quick press a plain one that starts a new pair, instead of a second
    // double click.
    g_mouse.lastPress[button] = 0;
    g_mouse.armed[button] = 0;
    return;
  }
  // A press that completes no pair becomes the first of a possible next one, with the box moved to
  // it.
  g_mouse.boxX = x;
  g_mouse.boxY = y;
  g_mouse.lastPress[button] = time;
  g_mouse.armed[button] = 1;
  buttonDown(&dev, button);
}
}  // namespace

int winMouseMessage(uint32_t message, uintptr_t, intptr_t lParam) {
  // The Windows mouse messages from WM_MOUSEMOVE to WM_MBUTTONDBLCLK have consecutive numbers, so
  // one range test covers them. The wheel message lies above the range and is left unhandled.
  if (message < WM_MOUSEMOVE || message > WM_MBUTTONDBLCLK) return 0;
  IPDEV* d = g_mouse.block.dev;
  // Relative motion belongs to a single message: a button message leaves it at 0.
  d[MOUSE_XREL].value = 0;
  d[MOUSE_YREL].value = 0;
  switch (message) {
    case WM_MOUSEMOVE: {
      auto lp = static_cast<uint32_t>(lParam);
      auto x = static_cast<int32_t>(lp & 0xFFFFu), y = static_cast<int32_t>((lp >> 16) & 0xFFFFu);
      d[MOUSE_XREL].value = x - g_mouse.lastX;
      d[MOUSE_YREL].value = y - g_mouse.lastY;
      g_mouse.lastX = x;
      g_mouse.lastY = y;
      d[MOUSE_XPOS].value = x;
      d[MOUSE_YPOS].value = y;
      break;
    }
    case WM_LBUTTONDOWN: buttonDown(&d[MOUSE_LBUTTON], 0); break;
    case WM_LBUTTONUP: buttonUp(&d[MOUSE_LBUTTON], &d[MOUSE_LDBLCLK], 0); break;
    // Windows sends this in place of the second WM_LBUTTONDOWN, so no press is reported along with
    // it.
    case WM_LBUTTONDBLCLK: doubleClick(&d[MOUSE_LBUTTON], &d[MOUSE_LDBLCLK], 0); break;
    case WM_RBUTTONDOWN: buttonDown(&d[MOUSE_RBUTTON], 2); break;
    case WM_RBUTTONUP: buttonUp(&d[MOUSE_RBUTTON], &d[MOUSE_RDBLCLK], 2); break;
    case WM_RBUTTONDBLCLK: doubleClick(&d[MOUSE_RBUTTON], &d[MOUSE_RDBLCLK], 2); break;
    case WM_MBUTTONDOWN: buttonDown(&d[MOUSE_MBUTTON], 1); break;
    case WM_MBUTTONUP: buttonUp(&d[MOUSE_MBUTTON], &d[MOUSE_MDBLCLK], 1); break;
    case WM_MBUTTONDBLCLK: doubleClick(&d[MOUSE_MBUTTON], &d[MOUSE_MDBLCLK], 1); break;
    default: break;
  }
  return 1;
}

int winMouseInit() {
  // The hook comes first, so that a failure leaves the registry untouched.
  if (!qvSetMouseMsgHook(&winMouseMessage)) return 0;
  registerDevices(&g_mouse.block);
  g_mouse.lastX = g_mouse.lastY = 0;
  g_mouse.present = 1;
  g_mouse.captive = 0;
  return 1;
}

int diMousePresent(MOUSEBLOCK* block) {
  if (plinMouseCreate() != PLIN_OK) {
    QV_TRACE(2, "diMousePresent() : failed to create mouse device.\n");
    return 0;
  }
  int r = plinMouseAcquire();
  // PLIN_S_FALSE means the mouse was acquired already and counts as success.
  if (r != PLIN_OK && r != PLIN_S_FALSE) {
    plinMouseRelease();
    return 0;
  }
  // Names are registered only once the mouse is held, so after a failure winMouseInit can still
  // register them.
  registerDevices(block);
  if (!g_mouse.exitRegistered) {
    qvAddExitFunction(&diMouseRelease);
    g_mouse.exitRegistered = 1;
  }
  readSystemValues();
  g_mouse.boxX = g_mouse.boxY = 0;
  for (int i = 0; i < 3; ++i) g_mouse.lastPress[i] = 0, g_mouse.armed[i] = 0;
  g_mouse.present = 1;
  g_mouse.captive = 1;
  return 1;
}

void diMousePoll(MOUSEBLOCK* b) {
  if (!g_mouse.captive) return;
  // Relative slots collect the motion of one poll, so they start at 0; the positions carry on from
  // the last poll.
  b->dev[MOUSE_XREL].value = 0;
  b->dev[MOUSE_YREL].value = 0;
  b->dev[MOUSE_ZREL].value = 0;
  // Reads until the buffer is empty. Events are taken in order, so a click is tested at the
  // position reached by the motion before it. With a multiplier of 2, X events of 3 and 4 give a
  // relative motion of 14.
  for (;;) {
    PLMOUSEEVENT e;
    int got = 0;
    if (plinMouseGetEvent(&e, &got) != PLIN_OK) {
      // Lost (the window lost the focus): take the mouse again and read on next pass.
      plinMouseAcquire();
      return;
    }
    if (!got) return;
    int64_t d = static_cast<int64_t>(g_mouse.multiplier) * e.data;
    switch (e.ofs) {
      case PLIN_MOUSE_X:
        b->dev[MOUSE_XREL].value = saturatingAdd(b->dev[MOUSE_XREL].value, d);
        b->dev[MOUSE_XPOS].value = clampAdd(b->dev[MOUSE_XPOS].value, d, qvScreenWidth);
        break;
      case PLIN_MOUSE_Y:
        b->dev[MOUSE_YREL].value = saturatingAdd(b->dev[MOUSE_YREL].value, d);
        b->dev[MOUSE_YPOS].value = clampAdd(b->dev[MOUSE_YPOS].value, d, qvScreenHeight);
        break;
      case PLIN_MOUSE_Z:
        // The wheel is added as it comes, without the multiplier, and its position has no screen
        // limit.
        b->dev[MOUSE_ZREL].value = saturatingAdd(b->dev[MOUSE_ZREL].value, e.data);
        b->dev[MOUSE_ZPOS].value = saturatingAdd(b->dev[MOUSE_ZPOS].value, e.data);
        break;
      case PLIN_MOUSE_BUTTON0:
      case PLIN_MOUSE_BUTTON1: {
        // Button 0 is left unless the buttons are swapped, and button 1 is left only when they
        // are. Window messages need no such step, because Windows swaps them before sending.
        bool left = (e.ofs == PLIN_MOUSE_BUTTON0) != (g_mouse.swapped != 0);
        captiveButton(b, left ? 0 : 2, (e.data & 0x80) != 0, e.timeStamp);
        break;
      }
      case PLIN_MOUSE_BUTTON2:
        captiveButton(b, 1, (e.data & 0x80) != 0, e.timeStamp);
        break;
      default:
        break;
    }
  }
}

void diMouseRelease() {
  plinMouseRelease();
  g_mouse.captive = 0;
}

// Clears presses and double clicks in the module's own block and drops releases still waiting;
// position and motion stay.
void mouseResetButtons() {
  for (int i = MOUSE_LBUTTON; i <= MOUSE_RDBLCLK; ++i) g_mouse.block.dev[i].value = 0;
  for (uint8_t& p : g_mouse.pass) p = kSeen;
}

void mousePassSeen() {
  // A press and release before the first call leave kReleasedFresh with the value 1. The first
  // call moves on to kReleaseNext and keeps the 1, the second sets 0. A button still held at the
  // first call becomes kSeen, so its later release acts at once.
  for (int b = 0; b < 3; ++b) {
    uint8_t& p = g_mouse.pass[b];
    if (p == kReleaseNext) {
      g_mouse.block.dev[MOUSE_LBUTTON + b].value = 0;
      p = kSeen;
    } else if (p == kReleasedFresh) {
      p = kReleaseNext;
    } else {
      p = kSeen;
    }
  }
}

int mousePresent() { return g_mouse.present; }
int mouseIsCaptive() { return g_mouse.captive; }
MOUSEBLOCK* mouseBlock() { return &g_mouse.block; }

void mouseGetSystemValues(int* multiplier, uint32_t* doubleClickTime, int* halfWidth, int* halfHeight, int* swapped) {
  // Null pointers are skipped. Until diMousePresent has read the system, the values are the
  // defaults of MOUSESTATE.
  if (multiplier) *multiplier = g_mouse.multiplier;
  if (doubleClickTime) *doubleClickTime = g_mouse.dblTime;
  if (halfWidth) *halfWidth = g_mouse.halfWidth;
  if (halfHeight) *halfHeight = g_mouse.halfHeight;
  if (swapped) *swapped = g_mouse.swapped;
}

void mouseResetForTest() {
  plinMouseRelease();
  // The exit function stays registered, so its flag is carried over. The block is wiped with its
  // list links, so diiInit has to empty the registry before the next set-up.
  int exitRegistered = g_mouse.exitRegistered;
  g_mouse = MOUSESTATE{};
  g_mouse.exitRegistered = exitRegistered;
}
