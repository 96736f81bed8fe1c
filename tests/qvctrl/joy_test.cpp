// Controllers injected through the input layer: axes, buttons, hat directions, unplugging and
// plugging back, the head tracker by name, force feedback absent.
#include <gtest/gtest.h>

#include <string>

#include "engine/qvcore/qvfatal.h"

#include "engine/qvctrl/ctrl.h"
#include "engine/qvctrl/ffjstick.h"
#include "engine/qvctrl/jstick.h"
#include "platform/input/plinput.h"
#include "tests/qvctrl/input_fixture.h"

namespace {
// Feeds virtual controllers through the platform's injection calls and checks what the input layer
// makes of them. A test attaches its controllers first and then calls startInput, which looks for
// sticks and registers named devices for them. From then on an injected change shows only after
// ProcessInput has polled the stick, updated the devices and run the linked controls. TearDown
// resets the input layer before it detaches the controllers, so the next test starts with none.
class JoyTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_EQ(plinInit(), PLIN_OK);
  }
  void TearDown() override {
    InputTest::TearDown();
    plinInjectJoystickDetachAll();
  }
  // Plugs in a controller; returns the handle that moves its controls.
  int attach(const char* name, int axes, int buttons, int hats) {
    int handle = plinInjectJoystickAttach(name, axes, buttons, hats);
    // A fatal assertion cannot be used in a function that returns a value, so a failed attach is
    // reported here and the test goes on.
    EXPECT_GT(handle, 0) << name;
    return handle;
  }
};

TEST_F(JoyTest, StickAxesButtonsAndHat) {
  int j = attach("Test Stick", 4, 40, 1);
  startInput();
  ASSERT_EQ(jsJoystickPresent(), 1);
  EXPECT_EQ(jsHeadTrackerPresent(), 0);
  IPDEV* x = diiFindDevice("PCJOY_0_XAXIS");
  ASSERT_NE(x, nullptr);
  // Raw positions run from 0 to 65535, so centre and range of 32767 map them to about -1 to 1.
  EXPECT_EQ(x->centre, 32767);
  EXPECT_EQ(x->range, 32767);
  ASSERT_NE(diiFindDevice("PCJOY_0_ZAXIS"), nullptr);
  ASSERT_NE(diiFindDevice("PCJOY_0_RAXIS"), nullptr);
  EXPECT_NE(diiFindDevice("PCJOY_0_BUTTON31"), nullptr);
  EXPECT_EQ(diiFindDevice("PCJOY_0_BUTTON32"), nullptr);  // 40 buttons: 32 are taken
  // Force feedback: a virtual stick has none, and that is a clean "no".
  EXPECT_EQ(ffPresent(), 0);

  ALG steer{}, fire{};
  algLink(&steer, nullptr, ALG_ANALOG);
  algLink(&fire, nullptr, ALG_BITS);
  ASSERT_NE(algAddNamedDevice(&steer, 1, &diiProcess[IPP_LINEAR], "%s_%d_XAXIS", "PCJOY", 0), nullptr);
  ASSERT_NE(algAddNamedDevice(&fire, 1, &diiProcess[IPP_OR], "PCJOY_0_BUTTON%d", 3), nullptr);
  struct {
    int32_t state;
    // Worked through the linear record: 49151 gives 16384 / 32767, about 0.5. 65535 gives 32768 /
    // 32767, a hair over 1 and within the tolerance even before clamping.
    float expected;
  } axes[] = {{0, -1.0f}, {65535, 1.0f}, {32767, 0.0f}, {49151, 0.5f}};
  for (auto& a : axes) {
    ASSERT_EQ(plinInjectJoystickAxis(j, 0, a.state), PLIN_OK);
    ProcessInput(0.02f);
    EXPECT_NEAR(steer.value, a.expected, 1e-4f) << a.state;
  }
  plinInjectJoystickButton(j, 3, 1);
  ProcessInput(0.02f);
  EXPECT_EQ(fire.bits, 1u);
  EXPECT_EQ(joyAnyButton(), 1);
  plinInjectJoystickButton(j, 3, 0);
  ProcessInput(0.02f);
  EXPECT_EQ(fire.bits, 0u);

  // Hat positions are hundredths of a degree clockwise from up. The diagonals listed go to their
  // vertical neighbour: 4500 and 31500 count as up, 13500 as down, and never as two directions at
  // once.
  struct {
    uint32_t pov;
    const char* on;
  } hats[] = {{0, "PCJOY_0_POVUP"},        {4500, "PCJOY_0_POVUP"},  {9000, "PCJOY_0_POVRIGHT"},
              {13500, "PCJOY_0_POVDOWN"},  {18000, "PCJOY_0_POVDOWN"}, {27000, "PCJOY_0_POVLEFT"},
              {31500, "PCJOY_0_POVUP"},    {PLIN_POV_CENTRED, nullptr}};
  const char* names[] = {"PCJOY_0_POVUP", "PCJOY_0_POVDOWN", "PCJOY_0_POVLEFT", "PCJOY_0_POVRIGHT",
                         "PCJOY_0_POVPRESSED"};
  for (auto& h : hats) {
    ASSERT_EQ(plinInjectJoystickHat(j, 0, h.pov), PLIN_OK);
    ProcessInput(0.02f);
    // Exactly the row's device reads 1 and the others 0. No row names PCJOY_0_POVPRESSED, so it
    // must read 0 throughout; the centred row has a null name, which is tested before strcmp sees
    // it.
    for (const char* n : names) EXPECT_EQ(value(n), h.on && strcmp(n, h.on) == 0 ? 1 : 0) << h.pov << " " << n;
  }
  // These controls are locals, so they must leave the list before the test returns, or a later
  // ProcessInput would walk into dead stack memory.
  algUnlink(&steer);
  algUnlink(&fire);
}

TEST_F(JoyTest, UnpluggingReleasesEveryControlUntilTheStickIsBack) {
  int j = attach("Test Stick", 2, 4, 1);
  startInput();
  ASSERT_EQ(jsJoystickPresent(), 1);
  ALG throttle{}, fire{}, hat{};
  algLink(&throttle, nullptr, ALG_ANALOG);
  algLink(&fire, nullptr, ALG_BITS);
  algLink(&hat, nullptr, ALG_BITS);
  algAddNamedDevice(&throttle, 1, &diiProcess[IPP_LINEAR], "PCJOY_0_YAXIS");
  algAddNamedDevice(&fire, 1, &diiProcess[IPP_OR], "PCJOY_0_BUTTON0");
  algAddNamedDevice(&hat, 1, &diiProcess[IPP_OR], "PCJOY_0_POVLEFT");
  plinInjectJoystickAxis(j, 1, 65535);
  plinInjectJoystickButton(j, 0, 1);
  plinInjectJoystickHat(j, 0, 27000);
  ProcessInput(0.02f);
  EXPECT_NEAR(throttle.value, 1.0f, 1e-4f);
  EXPECT_EQ(fire.bits, 1u);
  EXPECT_EQ(hat.bits, 1u);

  // The stick goes away at full throttle with the button and hat held. Keeping the last polled
  // values would leave all three stuck, so they must fall back to rest.
  ASSERT_EQ(plinInjectJoystickDetach(j), PLIN_OK);
  ProcessInput(0.02f);
  EXPECT_FLOAT_EQ(throttle.value, 0.0f);
  EXPECT_EQ(fire.bits, 0u);
  EXPECT_EQ(hat.bits, 0u);
  // A further poll while the stick is missing must not bring the old values back.
  ProcessInput(0.02f);
  EXPECT_FLOAT_EQ(throttle.value, 0.0f);
  EXPECT_EQ(jsJoystickPresent(), 1);  // still the bound device, waiting

  // The returning stick has a new handle, but the controls are not linked again: their links point
  // at the named devices, which outlast the unplugging.
  int j2 = attach("Test Stick", 2, 4, 1);
  ProcessInput(0.02f);  // taken back
  // The opposite end from before, so -1 can only come from the new stick and not from a remembered
  // position.
  plinInjectJoystickAxis(j2, 1, 0);
  plinInjectJoystickButton(j2, 0, 1);
  ProcessInput(0.02f);
  EXPECT_NEAR(throttle.value, -1.0f, 1e-4f);
  EXPECT_EQ(fire.bits, 1u);
  algUnlink(&throttle);
  algUnlink(&fire);
  algUnlink(&hat);
}

TEST_F(JoyTest, HeadTrackerByNameAndMissingAxes) {
  // Attached ahead of the pad, yet the pad still becomes PCJOY_0: the tracker is told apart by its
  // name, not by its place in the order.
  int tracker = attach("Union Reality Gear", 2, 2, 0);
  int pad = attach("Second Pad", 2, 3, 0);
  startInput();
  ASSERT_EQ(jsHeadTrackerPresent(), 1);
  ASSERT_EQ(jsJoystickPresent(), 1);
  EXPECT_NE(diiFindDevice("HDTRK_0_XAXIS"), nullptr);
  EXPECT_NE(diiFindDevice("HDTRK_0_BUTTON1"), nullptr);
  EXPECT_EQ(diiFindDevice("HDTRK_0_POVUP"), nullptr);  // the head tracker reads no hat
  EXPECT_NE(diiFindDevice("PCJOY_0_BUTTON2"), nullptr);
  // Two axes only: no Z or R axis, so linking them finds nothing.
  ALG c{};
  algLink(&c, nullptr, ALG_ANALOG);
  EXPECT_EQ(algAddNamedDevice(&c, 1, &diiProcess[IPP_LINEAR], "PCJOY_0_ZAXIS"), nullptr);
  EXPECT_EQ(algAddNamedDevice(&c, 1, &diiProcess[IPP_LINEAR], "PCJOY_0_RAXIS"), nullptr);
  EXPECT_EQ(diiFindDevice("PCJOY_0_POVUP"), nullptr);
  algUnlink(&c);

  // The poll comes before the calibration so that current positions are what it takes as rest; no
  // axis counts as moved until one leaves them.
  ProcessInput(0.02f);
  joyCalibrate();
  EXPECT_EQ(joyGetMovedAxisName(), nullptr);
  plinInjectJoystickAxis(tracker, 1, 52768);
  ProcessInput(0.02f);
  const char* moved = joyGetMovedAxisName();
  ASSERT_NE(moved, nullptr);
  EXPECT_STREQ(moved, "HDTRK_0_YAXIS");
  plinInjectJoystickAxis(pad, 0, 65535);
  ProcessInput(0.02f);
  // The tracker's axis is still away from rest, yet the pad's axis is the one named.
  EXPECT_STREQ(joyGetMovedAxisName(), "PCJOY_0_XAXIS");
  EXPECT_EQ(joyRight(), 1);
  EXPECT_EQ(joyLeft(), 0);
  plinInjectJoystickButton(tracker, 1, 1);
  plinInjectJoystickButton(pad, 1, 1);
  ProcessInput(0.02f);
  // Injected but not yet polled, so the button still reads as pressed when the call below starts.
  // It must be queued beforehand: the call waits for the release, and nothing else on this thread
  // could deliver it.
  plinInjectJoystickButton(pad, 1, 0);
  // The joystick's button comes first; the wait ends once it is released.
  EXPECT_STREQ(ctrlGetPressedName(), "PCJOY_0_BUTTON1");
}

TEST_F(JoyTest, NoControllerLinksNothing) {
  startInput();
  EXPECT_EQ(jsJoystickPresent(), 0);
  EXPECT_EQ(diiFindDevice("PCJOY_0_XAXIS"), nullptr);
  EXPECT_EQ(joyAnyButton(), 0);
  EXPECT_EQ(joyUp(), 0);
  EXPECT_EQ(ctrlGetPressedName(), nullptr);
  // Polling with no stick bound must simply do nothing.
  ProcessInput(0.02f);
}

TEST(ForceFeedback, NoDeviceNoEffects) { EXPECT_EQ(ffInit(nullptr), 0); }

// The stick the input start-up opens: with force feedback it gets the two effects, at rest, with
// their parameters; without, or when its capabilities cannot be read, none and a trace saying why.
TEST_F(JoyTest, ForceFeedbackGetsASineAndAConstantForceAtRest) {
  const struct {
    // What the stick answers when asked for its force feedback capabilities. A null trace marks
    // the row where effects are expected.
    int result;
    int present;
    const char* trace;
  } rows[] = {
      {PLIN_OK, 1, nullptr},
      {PLIN_ERR_UNSUPPORTED, 0, "Force Feedback: joystick has no forcefeedback capabilities"},
      {PLIN_ERR_GENERIC, 0, "Force Feedback: GetCapabilities() failed"},
  };
  // Lets the start-up's traces reach the captured stderr; the former level is put back at the end.
  const int level = qvSetTraceLevel(6);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.result);
    const int j = attach("Wheel", 3, 8, 0);
    // Must be set before startInput, which queries the capabilities and creates the effects.
    ASSERT_EQ(plinInjectJoystickForceFeedback(j, r.result), PLIN_OK);
    testing::internal::CaptureStderr();
    startInput();
    const std::string traces = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ffPresent(), r.present);
    // Room for more than the two expected, so that a surplus effect would show in the count.
    PLFFEFFECT made[4];
    const int count = plinInjectFfEffects(j, made, 4);
    if (r.trace) {
      EXPECT_NE(traces.find(r.trace), std::string::npos) << traces;
      EXPECT_EQ(count, 0);
    } else {
      ASSERT_EQ(count, 2);
      const PLFFEFFECT& sine = made[0];
      EXPECT_EQ(sine.type, PLIN_FF_SINE);
      EXPECT_EQ(sine.duration, 500000u);
      EXPECT_EQ(sine.samplePeriod, 0u);
      EXPECT_EQ(sine.period, 333333u);
      EXPECT_EQ(sine.attackLevel, 0u);
      EXPECT_EQ(sine.attackTime, 250000u);
      EXPECT_EQ(sine.fadeLevel, 0u);
      EXPECT_EQ(sine.fadeTime, 750000u);
      const PLFFEFFECT& constant = made[1];
      EXPECT_EQ(constant.type, PLIN_FF_CONSTANT);
      EXPECT_EQ(constant.duration, PLIN_FF_INFINITE);
      EXPECT_EQ(constant.attackTime, 0u);
      EXPECT_EQ(constant.fadeTime, 0u);
      for (const PLFFEFFECT* e : {&sine, &constant}) {
        // Both push nothing: zero magnitude, and the rest as the two effects share it.
        EXPECT_EQ(e->magnitude, 0);
        EXPECT_EQ(e->offset, 0);
        EXPECT_EQ(e->phase, 0u);
        EXPECT_EQ(e->gain, 10000u);
        EXPECT_EQ(e->triggerButton, -1);
        EXPECT_EQ(e->axisCount, 2);
        EXPECT_EQ(e->direction, 0);
        EXPECT_EQ(e->startDelay, 0u);
      }
    }
    // The exit function gives both back.
    ffShutdown();
    EXPECT_EQ(ffPresent(), 0);
    // With no buffer and no room, the call only reports how many effects are left.
    EXPECT_EQ(plinInjectFfEffects(j, nullptr, 0), 0);
    // Run by hand so that each row has its own stick; otherwise the previous row's wheel would
    // still be attached and could be the one opened. The last SetUp is matched by the framework's
    // own TearDown.
    TearDown();
    SetUp();
  }
  qvSetTraceLevel(level);
}

TEST(ErrorText, KnownAndUnknownResults) {
  EXPECT_STREQ(diErrorText(PLIN_ERR_INPUTLOST), "Access to the input device has been lost. It must be reacquired.");
  // An unlisted code gets a fixed text, not null, so the result can go straight into a message.
  EXPECT_STREQ(diErrorText(12345), "Unknown error");
}
}  // namespace
