// Game controllers: the head tracker and the first other controller, read once per input pass.
#include "engine/qvctrl/jstick.h"

#include <initializer_list>

#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvctrl/ffjstick.h"
#include "platform/input/plinput.h"

namespace {
// Opens up to two controllers, one picked by its name as head tracker and one other as joystick,
// and turns their axes, buttons and hat into named devices in the registry. Start-up comes first;
// an init function then describes the hardware in the caller's block, and later polls copy
// readings into that same block. The block has to stay at its address, since the registry links
// the devices inside it. A lost device reads released and is acquired again, while other reading
// errors are fatal.
constexpr const char* kHeadTrackerName = "Union Reality Gear";

struct JSSTATE {
  int started = 0;
  PLJOY* joystick = nullptr;
  PLJOY* headTracker = nullptr;
  int joystickPresent = 0;
  int headTrackerPresent = 0;
  int exitRegistered = 0;
} g_js;

// A controller the blocks can describe: one with the X and Y axes of a stick.
bool usable(PLJOY* j) {
  // setAxis treats a missing X or Y axis as fatal, so a device without one is turned away here,
  // before a block is set up for it. The limits themselves are not used.
  int32_t lo, hi;
  return plinJoyGetAxisRange(j, PLIN_AXIS_X, &lo, &hi) == PLIN_OK &&
         plinJoyGetAxisRange(j, PLIN_AXIS_Y, &lo, &hi) == PLIN_OK;
}

PLJOY* openDevice(int index, const char* failure) {
  int result = PLIN_OK;
  PLJOY* j = plinJoyOpen(index, &result);
  if (!j) {
    QV_TRACE(10, "%s\n%s", failure, diErrorText(result));
    return nullptr;
  }
  if (!usable(j)) {
    plinJoyClose(j);
    return nullptr;
  }
  return j;
}

void setAxis(IPDEV* d, PLJOY* j, int axis, const char* cls, uint32_t number, const char* suffix, bool required,
             const char* fatalText, uint32_t* flags, uint32_t flag) {
  int32_t lo = 0, hi = 0;
  int r = plinJoyGetAxisRange(j, axis, &lo, &hi);
  if (r != PLIN_OK) {
    if (required) QV_FATAL("%s\n%s", fatalText, diErrorText(r));
    // An optional axis that is missing stays zeroed, unregistered and without its flag.
    return;
  }
  // Sum and difference are taken in 64 bits because they can pass the 32-bit range. Limits 0 and
  // 65535 give centre 32767 and range 32767; limits -1000 and 1000 give centre 0 and range 1000.
  d->centre = static_cast<int32_t>((static_cast<int64_t>(lo) + hi) / 2);
  d->range = static_cast<int32_t>((static_cast<int64_t>(hi) - lo) / 2);
  d->value = d->centre;
  snprintf(d->name, sizeof d->name, "%s_%u_%s", cls, number, suffix);
  d->kind = IPDEV_ANALOG;
  RegisterIPDEV(d);
  if (flags) *flags |= flag;
}

// Clearing the block also wipes the list links inside it, so this must not run on a block whose
// devices are still registered. The class prefix keeps the names of joystick and head tracker
// apart, as both use number 0.
void setUpDevice(PLJOY* j, JOYDEV* b, uint32_t number, const char* cls) {
  *b = JOYDEV{};
  b->number = number;
  b->flags = 0;
  setAxis(&b->xAxis, j, PLIN_AXIS_X, cls, number, "XAXIS", true, "Failed to get DirectInput Property DIJOFS_X", nullptr, 0);
  setAxis(&b->yAxis, j, PLIN_AXIS_Y, cls, number, "YAXIS", true, "Failed to get DirectInput Property DIJOFS_Y", nullptr, 0);
  setAxis(&b->zAxis, j, PLIN_AXIS_Z, cls, number, "ZAXIS", false, "", &b->flags, JOY_HAS_Z);
  setAxis(&b->rAxis, j, PLIN_AXIS_RZ, cls, number, "RAXIS", false, "", &b->flags, JOY_HAS_R);
  PLJOYCAPS caps{};
  plinJoyGetCaps(j, &caps);
  if (caps.hats > 0) {
    b->flags |= JOY_HAS_HAT;
    struct {
      IPDEV* dev;
      const char* suffix;
    } hats[5] = {{&b->povUp, "POVUP"}, {&b->povDown, "POVDOWN"}, {&b->povLeft, "POVLEFT"},
                 {&b->povRight, "POVRIGHT"}, {&b->povPressed, "POVPRESSED"}};
    for (auto& h : hats) {
      // A name has to fit IPDEV_NAME_SIZE with its ending zero: PCJOY_0_POVPRESSED takes 19 of the
      // 20 bytes, and snprintf cuts off what is longer.
      snprintf(h.dev->name, sizeof h.dev->name, "%s_%u_%s", cls, number, h.suffix);
      h.dev->kind = IPDEV_BUTTON;
      RegisterIPDEV(h.dev);
    }
  }
  b->buttonCount = static_cast<uint32_t>(caps.buttons < JOY_MAX_BUTTONS ? caps.buttons : JOY_MAX_BUTTONS);
  // Registering puts a device at the head of the list, so counting down leaves button 0 in front
  // of button 1.
  for (int i = static_cast<int>(b->buttonCount) - 1; i >= 0; --i) {
    IPDEV& d = b->buttons[i];
    snprintf(d.name, sizeof d.name, "%s_%u_BUTTON%d", cls, number, i);
    d.kind = IPDEV_BUTTON;
    RegisterIPDEV(&d);
  }
}

// An unplugged device reads centred and released, so that nothing stays held until it is back.
void releaseBlock(JOYDEV* b) {
  for (IPDEV* a : {&b->xAxis, &b->yAxis, &b->zAxis, &b->rAxis}) a->value = a->centre;
  for (IPDEV& d : b->buttons) d.value = 0;
  b->povUp.value = b->povDown.value = b->povLeft.value = b->povRight.value = b->povPressed.value = 0;
  b->povRaw.value = 0;
}

void reacquire() {
  // Both devices are acquired again, whichever of them was lost.
  if (g_js.headTrackerPresent) plinJoyAcquire(g_js.headTracker);
  if (g_js.joystickPresent) plinJoyAcquire(g_js.joystick);
}

// One reading; 0 when the device was lost (its block then reads released).
bool readDevice(PLJOY* j, JOYDEV* b, PLJOYSTATE* s, const char* location) {
  // A failed poll skips the read, and its code is then judged by the same tests as a failed read.
  int r = plinJoyPoll(j);
  if (r == PLIN_OK) r = plinJoyGetState(j, s);
  if (r == PLIN_ERR_INPUTLOST || r == PLIN_ERR_NOTACQUIRED) {
    releaseBlock(b);
    reacquire();
    return false;
  }
  if (r != PLIN_OK) {
    // The location comes from the caller, so the report tells the joystick's poll from the head
    // tracker's.
    qvFatalAt("Fatal Error", location)("IDirectInputDevice2_GetDeviceState() failed\n%s", diErrorText(r));
    qvFatalEnd();
  }
  b->xAxis.value = s->axis[PLIN_AXIS_X];
  b->yAxis.value = s->axis[PLIN_AXIS_Y];
  b->rAxis.value = s->axis[PLIN_AXIS_RZ];
  b->zAxis.value = s->axis[PLIN_AXIS_Z];
  // Bit 7 marks a pressed button. Buttons past buttonCount have no registered device and are left
  // alone.
  for (uint32_t i = 0; i < b->buttonCount; ++i) b->buttons[i].value = (s->buttons[i] & 0x80) ? 1 : 0;
  return true;
}
}  // namespace

const char* diErrorText(int result) {
  switch (result) {
    case PLIN_OK: return "The operation completed successfully.";
    case PLIN_S_FALSE: return "The device was acquired already.";
    case PLIN_ERR_INPUTLOST: return "Access to the input device has been lost. It must be reacquired.";
    case PLIN_ERR_NOTACQUIRED: return "The operation cannot be performed unless the device is acquired.";
    case PLIN_ERR_OUTOFMEMORY: return "The DirectInput subsystem couldn't allocate sufficient memory to complete the call.";
    case PLIN_ERR_NOTFOUND: return "The requested object does not exist.";
    case PLIN_ERR_UNSUPPORTED: return "The function called is not supported at this time.";
    case PLIN_ERR_NOTINITIALIZED: return "The object has not been initialized.";
    case PLIN_ERR_GENERIC: return "An undetermined error occurred inside the DirectInput subsystem.";
    default: return "Unknown error";
  }
}

void jsInitDirectInput() {
  // The flag is set only at the end, so after a failed plinInit the next call tries again.
  if (g_js.started) return;
  int r = plinInit();
  if (r != PLIN_OK) {
    QV_TRACE(10, "Failed to create DirectInput inteface\nDirectX 5 or later is required\n%s", diErrorText(r));
    return;
  }
  int count = plinJoyCount();
  // The tracker is looked for first, so that the joystick loop can skip its index. With the
  // tracker at 0 and a stick at 1 the joystick is 1; without a tracker, -1 matches no index and
  // the first usable controller is taken.
  int trackerIndex = -1;
  for (int i = 0; i < count; ++i) {
    PLJOYCAPS caps{};
    if (plinJoyGetDeviceCaps(i, &caps) != PLIN_OK || strcmp(caps.name, kHeadTrackerName) != 0) continue;
    if (PLJOY* j = openDevice(i, "Failed to create DirectInputDevice2 interface")) {
      g_js.headTracker = j;
      g_js.headTrackerPresent = 1;
      trackerIndex = i;
      break;
    }
  }
  for (int i = 0; i < count; ++i) {
    if (i == trackerIndex) continue;
    if (PLJOY* j = openDevice(i, "Failed to create DirectInputDevice interface")) {
      g_js.joystick = j;
      g_js.joystickPresent = 1;
      break;
    }
  }
  if (!g_js.exitRegistered) {
    qvAddExitFunction(&jsReleaseDirectInput);
    g_js.exitRegistered = 1;
  }
  g_js.started = 1;
}

// The joystick works without force feedback, so the result of ffInit is ignored. The poll comes
// last because it needs the flags and the button count from setUpDevice; it gives the block real
// values at once.
int jsInitJoystick(JOYDEV* block) {
  jsInitDirectInput();
  if (!g_js.joystickPresent) return 0;
  setUpDevice(g_js.joystick, block, 0, "PCJOY");
  ffInit(g_js.joystick);
  jsPollJoystick(block);
  return 1;
}

int jsInitHeadTracker(JOYDEV* block) {
  jsInitDirectInput();
  if (!g_js.headTrackerPresent) return 0;
  setUpDevice(g_js.headTracker, block, 0, "HDTRK");
  jsPollHeadTracker(block);
  return 1;
}

void jsPollJoystick(JOYDEV* b) {
  if (!g_js.joystickPresent) return;
  PLJOYSTATE s;
  // After a loss s holds no valid reading, and the hat devices have been released with the rest of
  // the block.
  if (!readDevice(g_js.joystick, b, &s, QV_LOC)) return;
  if (!(b->flags & JOY_HAS_HAT)) return;
  b->povUp.value = b->povDown.value = b->povLeft.value = b->povRight.value = b->povPressed.value = 0;
  uint32_t v = s.pov[0];
  // The doubling is unsigned, so a large value wraps instead of overflowing: 0xFFFFFFFF is stored
  // as -2.
  b->povRaw.value = static_cast<int32_t>(v * 2u);
  // At most one direction is set, and the diagonals go to up or down: 4500 is up, 9000 right,
  // 13500 and 22500 down, 27000 left, 31500 up. A value above 35900 sets none.
  if (v <= 4500 || (v >= 31500 && v <= 35900)) b->povUp.value = 1;
  else if (v > 4500 && v < 13500) b->povRight.value = 1;
  else if (v >= 13500 && v <= 22500) b->povDown.value = 1;
  else if (v > 22500 && v < 31500) b->povLeft.value = 1;
}

void jsPollHeadTracker(JOYDEV* b) {
  if (!g_js.headTrackerPresent) return;
  PLJOYSTATE s;
  readDevice(g_js.headTracker, b, &s, QV_LOC);
}

void jsReleaseDirectInput() {
  // Force feedback was opened on the joystick, so it has to go before the joystick is closed.
  ffShutdown();
  plinJoyClose(g_js.headTracker);
  plinJoyClose(g_js.joystick);
  g_js.headTracker = g_js.joystick = nullptr;
  g_js.headTrackerPresent = g_js.joystickPresent = 0;
  plinShutdown();
  g_js.started = 0;
}

int jsJoystickPresent() { return g_js.joystickPresent; }
int jsHeadTrackerPresent() { return g_js.headTrackerPresent; }
PLJOY* jsJoystickDevice() { return g_js.joystick; }

void jsResetForTest() {
  // The exit function stays registered, so its flag survives the reset. The registry is not
  // touched: diiInit has to empty it before devices of the same names are set up again.
  int exitRegistered = g_js.exitRegistered;
  jsReleaseDirectInput();
  g_js = JSSTATE{};
  g_js.exitRegistered = exitRegistered;
}
