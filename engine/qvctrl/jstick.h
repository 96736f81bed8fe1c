// Game controllers: the joystick and the head tracker, each a block of named input devices.
#pragma once
#include <cstdint>

#include "engine/qvctrl/dii.h"

struct PLJOY;

constexpr int JOY_MAX_BUTTONS = 32;
// Flags of a block.
constexpr uint32_t JOY_HAS_Z = 1, JOY_HAS_HAT = 2, JOY_HAS_R = 4;

// A controller block.
struct JOYDEV {
  uint32_t number;
  IPDEV buttons[JOY_MAX_BUTTONS];
  IPDEV xAxis, yAxis, rAxis, zAxis;
  IPDEV povUp, povDown, povLeft, povRight, povPressed;
  IPDEV povRaw;  // twice the raw hat value, not registered
  uint32_t buttonCount;
  uint32_t flags;
};

// Takes the first controller that is no head tracker; 1 when a joystick is present.
int jsInitJoystick(JOYDEV* block);
// Takes the first head tracker; 1 when one is present.
int jsInitHeadTracker(JOYDEV* block);
// Starts the controller layer and picks the two devices, once per process.
void jsInitDirectInput();
// One reading of each device (nothing when absent).
void jsPollJoystick(JOYDEV* block);
void jsPollHeadTracker(JOYDEV* block);
// Exit function: gives the devices back.
void jsReleaseDirectInput();
// The description of a result of the controller layer.
const char* diErrorText(int result);
// 1 while the device is present (found at start-up; an unplugged one stays present, centred).
int jsJoystickPresent();
int jsHeadTrackerPresent();
// The controller-layer device of the joystick (force feedback uses it), or null.
PLJOY* jsJoystickDevice();
// Forgets the set-up, so that a test can start again with other devices.
void jsResetForTest();
