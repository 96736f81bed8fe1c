// Input start-up, the per-pass poll, the activation hook and the "what was just pressed" queries.
#include "engine/qvctrl/ctrl.h"

#include <initializer_list>

#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/dii.h"
#include "engine/qvctrl/jstick.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvctrl/mouse.h"

namespace {
// Sets up the keyboard, the mouse and two controllers, and answers which input was just used.
// ctrlInit hands ctrlPoll to the input layer, whose ProcessInput calls it at the start of each
// pass, so the controller values in g_ctrl are as fresh as the last pass. The button queries may
// run further passes themselves, through ctrlWaitRelease, until the button is up. Rest positions
// and thresholds are 0 until joyCalibrate fills them, so it has to run before joyGetMovedAxisName.
struct CTRLSTATE {
  int windowsMouse = 1;
  JOYDEV joystick{};
  JOYDEV headTracker{};
  int32_t joyRest[4] = {};
  int32_t trackerRest[4] = {};
  int32_t joyThreshold = 0;
  int32_t trackerThreshold = 0;
} g_ctrl;

// The index must be 0 to 3; the rest-position arrays use the same order.
IPDEV* axesOf(JOYDEV* b, int i) {
  IPDEV* axes[4] = {&b->xAxis, &b->yAxis, &b->zAxis, &b->rAxis};
  return axes[i];
}

const char* firstButtonDown(JOYDEV* b) {
  for (uint32_t i = 0; i < b->buttonCount; ++i) {
    if (b->buttons[i].value) {
      ctrlWaitRelease(&b->buttons[i], 0);
      return b->buttons[i].name;
    }
  }
  return nullptr;
}
}  // namespace

int ctrlActivateHook(uint32_t, uintptr_t, intptr_t) {
  // A release that happens while another window has the focus may never arrive, which would leave
  // the key or button down without this reset.
  mouseResetButtons();
  kbReset();
  return 0;
}

void ctrlPoll() {
  if (jsJoystickPresent()) jsPollJoystick(&g_ctrl.joystick);
  if (jsHeadTrackerPresent()) jsPollHeadTracker(&g_ctrl.headTracker);
  // The other mouse path gets its values from window messages and needs no poll.
  if (mouseIsCaptive()) diMousePoll(mouseBlock());
  mousePassSeen();
}

int ctrlInit() {
  // Must come first, because it empties the device list.
  diiInit(&ctrlPoll);
  kbInit();
  qvSetActivateMsgHook(&ctrlActivateHook);
  jsInitJoystick(&g_ctrl.joystick);
  jsInitHeadTracker(&g_ctrl.headTracker);
  if (g_ctrl.windowsMouse) return winMouseInit();
  return diMousePresent(mouseBlock());
}

void ctrlUseWindowsMouse(int useWindows) { g_ctrl.windowsMouse = useWindows; }

void ctrlWaitRelease(IPDEV* device, int clear) {
  if (!device) return;
  do {
    // Cleared before the pass, so the loop goes on only if that pass reports the device as down
    // again.
    if (clear) device->value = 0;
    ProcessInput(0.1f);
  } while (device->value != 0);
}

const char* ctrlGetPressedName() {
  // The keyboard is asked first and, unlike the buttons below, without waiting for a release.
  if (int code = kbTakeLastPressed()) return kbKeyDevice(code)->name;
  if (mousePresent()) {
    MOUSEBLOCK* m = mouseBlock();
    for (int slot : {MOUSE_LBUTTON, MOUSE_MBUTTON, MOUSE_RBUTTON}) {
      if (m->dev[slot].value) {
        ctrlWaitRelease(&m->dev[slot], 1);
        return m->dev[slot].name;
      }
    }
  }
  if (jsJoystickPresent()) {
    if (const char* name = firstButtonDown(&g_ctrl.joystick)) return name;
  }
  if (jsHeadTrackerPresent()) {
    if (const char* name = firstButtonDown(&g_ctrl.headTracker)) return name;
  }
  return nullptr;
}

void joyCalibrate() {
  if (jsJoystickPresent()) {
    for (int i = 0; i < 4; ++i) g_ctrl.joyRest[i] = axesOf(&g_ctrl.joystick, i)->value;
    // One threshold, taken from the x axis, serves all four axes: a range of 300 gives 100 here,
    // and the head tracker's fifth would give 60.
    g_ctrl.joyThreshold = g_ctrl.joystick.xAxis.range / 3;
  }
  if (jsHeadTrackerPresent()) {
    for (int i = 0; i < 4; ++i) g_ctrl.trackerRest[i] = axesOf(&g_ctrl.headTracker, i)->value;
    g_ctrl.trackerThreshold = g_ctrl.headTracker.xAxis.range / 5;
  }
}

const char* joyGetMovedAxisName() {
  struct {
    int present;
    JOYDEV* block;
    int32_t* rest;
    int32_t threshold;
  } devices[2] = {{jsJoystickPresent(), &g_ctrl.joystick, g_ctrl.joyRest, g_ctrl.joyThreshold},
                  {jsHeadTrackerPresent(), &g_ctrl.headTracker, g_ctrl.trackerRest, g_ctrl.trackerThreshold}};
  for (auto& d : devices) {
    if (!d.present) continue;
    for (int i = 0; i < 4; ++i) {
      IPDEV* axis = axesOf(d.block, i);
      // Axes the device lacks have no name and are never reported.
      if (!axis->name[0]) continue;
      // Widened to 64 bits because the difference of two 32-bit positions can overflow 32 bits.
      int64_t moved = static_cast<int64_t>(axis->value) - d.rest[i];
      if (moved < 0) moved = -moved;
      if (moved > d.threshold) return axis->name;
    }
  }
  return nullptr;
}

int joyRight() {
  const JOYDEV& j = g_ctrl.joystick;
  // With centre 100 and range 100 this holds from 151 upwards.
  return jsJoystickPresent() && j.xAxis.value > j.xAxis.centre + j.xAxis.range / 2;
}
int joyLeft() {
  const JOYDEV& j = g_ctrl.joystick;
  return jsJoystickPresent() && j.xAxis.value < j.xAxis.range / 2;
}
int joyDown() {
  const JOYDEV& j = g_ctrl.joystick;
  return jsJoystickPresent() && j.yAxis.value > j.yAxis.centre + j.yAxis.range / 2;
}
int joyUp() {
  const JOYDEV& j = g_ctrl.joystick;
  return jsJoystickPresent() && j.yAxis.value < j.yAxis.range / 2;
}
int joyAnyButton() {
  if (!jsJoystickPresent()) return 0;
  for (uint32_t i = 0; i < g_ctrl.joystick.buttonCount; ++i) {
    if (g_ctrl.joystick.buttons[i].value) return 1;
  }
  return 0;
}

JOYDEV* ctrlJoystick() { return &g_ctrl.joystick; }
JOYDEV* ctrlHeadTracker() { return &g_ctrl.headTracker; }
