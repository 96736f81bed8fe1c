// The input device layer: game controllers, their force feedback and the captive mouse, with
// the result codes, standard state and buffered events of a classic input device API.
#pragma once
#include <cstdint>

// Results. 0 is success; 1 "nothing to do" (already acquired); negative values are errors.
constexpr int PLIN_OK = 0;
constexpr int PLIN_S_FALSE = 1;
constexpr int PLIN_ERR_GENERIC = -1;
constexpr int PLIN_ERR_INPUTLOST = -2;
constexpr int PLIN_ERR_NOTACQUIRED = -3;
constexpr int PLIN_ERR_OUTOFMEMORY = -4;
constexpr int PLIN_ERR_NOTFOUND = -5;
constexpr int PLIN_ERR_UNSUPPORTED = -6;
constexpr int PLIN_ERR_NOTINITIALIZED = -7;

// Axes of the standard joystick state, in the order the state holds them.
constexpr int PLIN_AXIS_X = 0, PLIN_AXIS_Y = 1, PLIN_AXIS_Z = 2, PLIN_AXIS_RX = 3, PLIN_AXIS_RY = 4,
              PLIN_AXIS_RZ = 5, PLIN_AXIS_SLIDER0 = 6, PLIN_AXIS_SLIDER1 = 7, PLIN_AXIS_COUNT = 8;
// A centred hat (the low word of a point-of-view value).
constexpr uint32_t PLIN_POV_CENTRED = 0xFFFFFFFFu;

// The standard joystick state: axes in 0..65535, hats in hundredths of degrees clockwise from
// up (centred PLIN_POV_CENTRED), buttons with bit 7 set while down.
struct PLJOYSTATE {
  int32_t axis[PLIN_AXIS_COUNT];
  uint32_t pov[4];
  uint8_t buttons[128];
};

// What an attached controller offers.
struct PLJOYCAPS {
  char name[128];
  int axes;     // SDL axes, mapped in order to X, Y, Z, RZ, RX, RY, slider 0, slider 1
  int buttons;
  int hats;
  int forceFeedback;  // 1 when the device can play effects
};

struct PLJOY;

// Starts the controller and force-feedback subsystems once; PLIN_OK or an error.
int plinInit();
// Closes every opened controller; the layer may be started again.
void plinShutdown();
// The number of attached controllers.
int plinJoyCount();
// The capabilities of the attached controller of an index; PLIN_OK or PLIN_ERR_NOTFOUND.
int plinJoyGetDeviceCaps(int index, PLJOYCAPS* caps);
// Opens the controller of an index (input arrives also while the window is in the background).
PLJOY* plinJoyOpen(int index, int* result);
// Closes an opened controller (null is allowed).
void plinJoyClose(PLJOY* joy);
// The capabilities of an opened controller.
int plinJoyGetCaps(PLJOY* joy, PLJOYCAPS* caps);
// The range of an axis of the state (always 0..65535 for axes the device has); PLIN_ERR_NOTFOUND
// when it lacks the axis.
int plinJoyGetAxisRange(PLJOY* joy, int axis, int32_t* minimum, int32_t* maximum);
// Acquires the controller: when it was unplugged and the same device is attached again, it is
// reopened. PLIN_OK, PLIN_S_FALSE when acquired already, else PLIN_ERR_INPUTLOST.
int plinJoyAcquire(PLJOY* joy);
// Reads the device's current values.
int plinJoyPoll(PLJOY* joy);
// The standard state; PLIN_ERR_INPUTLOST while the device is unplugged.
int plinJoyGetState(PLJOY* joy, PLJOYSTATE* state);

// A force-feedback effect, in the units of the classic API: times in microseconds
// (PLIN_FF_INFINITE for no end), gains and magnitudes 0..10000, angles in hundredths of degrees.
constexpr uint32_t PLIN_FF_INFINITE = 0xFFFFFFFFu;
constexpr int PLIN_FF_SINE = 1, PLIN_FF_CONSTANT = 2;
struct PLFFEFFECT {
  int type;
  uint32_t duration;
  uint32_t samplePeriod;
  uint32_t gain;
  int triggerButton;  // -1 none
  int axisCount;      // 1 or 2 (X, then Y)
  int32_t direction;  // polar, hundredths of degrees
  uint32_t attackLevel, attackTime, fadeLevel, fadeTime;
  int32_t magnitude;  // sine: its amplitude; constant: its force (-10000..10000)
  int32_t offset;
  uint32_t phase;
  uint32_t period;
  uint32_t startDelay;
};

struct PLFFDEV;
// Opens force feedback on an opened controller: PLIN_OK, PLIN_ERR_UNSUPPORTED when it has
// none, PLIN_ERR_GENERIC when its capabilities cannot be read.
PLFFDEV* plinFfOpen(PLJOY* joy, int* result);
// Creates an effect on the device (not started); its handle, or -1 when the device cannot.
int plinFfCreateEffect(PLFFDEV* dev, const PLFFEFFECT* effect);
void plinFfDestroyEffect(PLFFDEV* dev, int effect);
void plinFfClose(PLFFDEV* dev);

// The captive mouse: buffered events while acquired, motion as relative counts.
constexpr uint32_t PLIN_MOUSE_X = 0, PLIN_MOUSE_Y = 1, PLIN_MOUSE_Z = 2, PLIN_MOUSE_BUTTON0 = 3,
                   PLIN_MOUSE_BUTTON1 = 4, PLIN_MOUSE_BUTTON2 = 5;
struct PLMOUSEEVENT {
  uint32_t ofs;        // PLIN_MOUSE_*
  int32_t data;        // the movement, or 0x80 for a press and 0 for a release
  uint32_t timeStamp;  // milliseconds
};
// Starts the captive mouse (the event hook of the window layer); PLIN_OK.
int plinMouseCreate();
// Takes the mouse: relative mode, events buffered. PLIN_OK, PLIN_S_FALSE when held already,
// PLIN_ERR_NOTACQUIRED while the window has lost the focus.
int plinMouseAcquire();
void plinMouseUnacquire();
// Takes the oldest buffered event: PLIN_OK with *got 1 or 0, PLIN_ERR_NOTACQUIRED when the mouse
// is not held (the focus was lost).
int plinMouseGetEvent(PLMOUSEEVENT* event, int* got);
// Stops the captive mouse.
void plinMouseRelease();
// System values: the movement multiplier (SDL scales relative motion by its own setting, so 1),
// whether the buttons are swapped (the system swaps them before SDL sees them, so 0).
int plinMouseSpeed();
int plinMouseButtonsSwapped();

// Controllers made up by a test or a scripted run: virtual devices that the layer enumerates,
// opens, loses and takes back like real ones, moved in the units of the standard state.
// Plugs in a controller with a name and counts (after plinInit); a handle above 0, or 0 when
// none can be made.
int plinInjectJoystickAttach(const char* name, int axes, int buttons, int hats);
// Unplugs an injected controller; PLIN_OK or PLIN_ERR_NOTFOUND.
int plinInjectJoystickDetach(int handle);
// Unplugs every injected controller.
void plinInjectJoystickDetachAll();
// Moves an axis (the device's own number, 0 up to its count) to a value 0..65535 of the state.
int plinInjectJoystickAxis(int handle, int axis, int32_t value);
// Presses or releases a button.
int plinInjectJoystickButton(int handle, int button, int down);
// Points a hat: hundredths of degrees clockwise from up in steps of 4500, or PLIN_POV_CENTRED.
int plinInjectJoystickHat(int handle, int hat, uint32_t pov);
// Gives an injected controller force feedback as the next open of it finds: PLIN_OK (present,
// recording the effects made on it), PLIN_ERR_GENERIC (its capabilities cannot be read) or
// PLIN_ERR_UNSUPPORTED (none, as plugged in). PLIN_OK, or PLIN_ERR_NOTFOUND.
int plinInjectJoystickForceFeedback(int handle, int result);
// The effects made on an injected controller's force feedback and not destroyed, in the order
// made: up to max of them into out; returns how many there are.
int plinInjectFfEffects(int handle, PLFFEFFECT* out, int max);
