// Controllers through SDL's virtual joystick: axes, buttons, hat directions, unplugging and
// plugging back, the head tracker by name, force feedback absent, effect conversion.
#include <gtest/gtest.h>

#include "engine/qvctrl/ctrl.h"
#include "engine/qvctrl/ffjstick.h"
#include "engine/qvctrl/jstick.h"
#include "platform/input/plinput_sdl.h"
#include "tests/qvctrl/input_fixture.h"

namespace {
class JoyTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_EQ(plinInit(), PLIN_OK);
  }
  void TearDown() override {
    for (SDL_Joystick* j : opened_) SDL_JoystickClose(j);
    opened_.clear();
    InputTest::TearDown();
    while (SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_NumJoysticks() > 0) {
      if (!SDL_JoystickIsVirtual(0) || SDL_JoystickDetachVirtual(0) != 0) break;
    }
  }
  // Attaches a virtual stick; returns its device index.
  int attach(const char* name, int axes, int buttons, int hats) {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    d.naxes = static_cast<Uint16>(axes);
    d.nbuttons = static_cast<Uint16>(buttons);
    d.nhats = static_cast<Uint16>(hats);
    d.vendor_id = 0x1234;
    d.product_id = 0x0042;
    d.name = name;
    int index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(index, 0) << SDL_GetError();
    return index;
  }
  // The test's own handle on a virtual device, to move its controls.
  SDL_Joystick* handle(int index) {
    SDL_Joystick* j = SDL_JoystickOpen(index);
    EXPECT_NE(j, nullptr);
    opened_.push_back(j);
    return j;
  }
  int indexOf(const char* name) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (strcmp(SDL_JoystickNameForIndex(i), name) == 0) return i;
    }
    return -1;
  }
  std::vector<SDL_Joystick*> opened_;
};

TEST_F(JoyTest, StickAxesButtonsAndHat) {
  int index = attach("Test Stick", 4, 40, 1);
  startInput();
  ASSERT_EQ(jsJoystickPresent(), 1);
  EXPECT_EQ(jsHeadTrackerPresent(), 0);
  SDL_Joystick* j = handle(index);
  IPDEV* x = diiFindDevice("PCJOY_0_XAXIS");
  ASSERT_NE(x, nullptr);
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
    Sint16 raw;
    float expected;
  } axes[] = {{-32768, -1.0f}, {32767, 1.0f}, {-1, 0.0f}, {16383, 0.5f}};
  for (auto& a : axes) {
    SDL_JoystickSetVirtualAxis(j, 0, a.raw);
    ProcessInput(0.02f);
    EXPECT_NEAR(steer.value, a.expected, 1e-4f) << a.raw;
  }
  SDL_JoystickSetVirtualButton(j, 3, 1);
  ProcessInput(0.02f);
  EXPECT_EQ(fire.bits, 1u);
  EXPECT_EQ(joyAnyButton(), 1);
  SDL_JoystickSetVirtualButton(j, 3, 0);
  ProcessInput(0.02f);
  EXPECT_EQ(fire.bits, 0u);

  struct {
    Uint8 hat;
    const char* on;
  } hats[] = {{SDL_HAT_UP, "PCJOY_0_POVUP"},       {SDL_HAT_RIGHTUP, "PCJOY_0_POVUP"},
              {SDL_HAT_RIGHT, "PCJOY_0_POVRIGHT"}, {SDL_HAT_RIGHTDOWN, "PCJOY_0_POVDOWN"},
              {SDL_HAT_DOWN, "PCJOY_0_POVDOWN"},   {SDL_HAT_LEFT, "PCJOY_0_POVLEFT"},
              {SDL_HAT_LEFTUP, "PCJOY_0_POVUP"},   {SDL_HAT_CENTERED, nullptr}};
  const char* names[] = {"PCJOY_0_POVUP", "PCJOY_0_POVDOWN", "PCJOY_0_POVLEFT", "PCJOY_0_POVRIGHT",
                         "PCJOY_0_POVPRESSED"};
  for (auto& h : hats) {
    SDL_JoystickSetVirtualHat(j, 0, h.hat);
    ProcessInput(0.02f);
    for (const char* n : names) EXPECT_EQ(value(n), h.on && strcmp(n, h.on) == 0 ? 1 : 0) << int(h.hat) << " " << n;
  }
  algUnlink(&steer);
  algUnlink(&fire);
}

TEST_F(JoyTest, UnpluggingReleasesEveryControlUntilTheStickIsBack) {
  int index = attach("Test Stick", 2, 4, 1);
  startInput();
  ASSERT_EQ(jsJoystickPresent(), 1);
  SDL_Joystick* j = handle(index);
  ALG throttle{}, fire{}, hat{};
  algLink(&throttle, nullptr, ALG_ANALOG);
  algLink(&fire, nullptr, ALG_BITS);
  algLink(&hat, nullptr, ALG_BITS);
  algAddNamedDevice(&throttle, 1, &diiProcess[IPP_LINEAR], "PCJOY_0_YAXIS");
  algAddNamedDevice(&fire, 1, &diiProcess[IPP_OR], "PCJOY_0_BUTTON0");
  algAddNamedDevice(&hat, 1, &diiProcess[IPP_OR], "PCJOY_0_POVLEFT");
  SDL_JoystickSetVirtualAxis(j, 1, 32767);
  SDL_JoystickSetVirtualButton(j, 0, 1);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_LEFT);
  ProcessInput(0.02f);
  EXPECT_NEAR(throttle.value, 1.0f, 1e-4f);
  EXPECT_EQ(fire.bits, 1u);
  EXPECT_EQ(hat.bits, 1u);

  ASSERT_EQ(SDL_JoystickDetachVirtual(indexOf("Test Stick")), 0);
  ProcessInput(0.02f);
  EXPECT_FLOAT_EQ(throttle.value, 0.0f);
  EXPECT_EQ(fire.bits, 0u);
  EXPECT_EQ(hat.bits, 0u);
  ProcessInput(0.02f);
  EXPECT_FLOAT_EQ(throttle.value, 0.0f);
  EXPECT_EQ(jsJoystickPresent(), 1);  // still the bound device, waiting

  int again = attach("Test Stick", 2, 4, 1);
  ProcessInput(0.02f);  // taken back
  SDL_Joystick* j2 = handle(again);
  SDL_JoystickSetVirtualAxis(j2, 1, -32768);
  SDL_JoystickSetVirtualButton(j2, 0, 1);
  ProcessInput(0.02f);
  EXPECT_NEAR(throttle.value, -1.0f, 1e-4f);
  EXPECT_EQ(fire.bits, 1u);
  algUnlink(&throttle);
  algUnlink(&fire);
  algUnlink(&hat);
}

TEST_F(JoyTest, HeadTrackerByNameAndMissingAxes) {
  attach("Union Reality Gear", 2, 2, 0);
  attach("Second Pad", 2, 3, 0);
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

  SDL_Joystick* tracker = handle(indexOf("Union Reality Gear"));
  SDL_Joystick* pad = handle(indexOf("Second Pad"));
  ProcessInput(0.02f);
  joyCalibrate();
  EXPECT_EQ(joyGetMovedAxisName(), nullptr);
  SDL_JoystickSetVirtualAxis(tracker, 1, 20000);
  ProcessInput(0.02f);
  const char* moved = joyGetMovedAxisName();
  ASSERT_NE(moved, nullptr);
  EXPECT_STREQ(moved, "HDTRK_0_YAXIS");
  SDL_JoystickSetVirtualAxis(pad, 0, 32767);
  ProcessInput(0.02f);
  EXPECT_STREQ(joyGetMovedAxisName(), "PCJOY_0_XAXIS");
  EXPECT_EQ(joyRight(), 1);
  EXPECT_EQ(joyLeft(), 0);
  SDL_JoystickSetVirtualButton(tracker, 1, 1);
  SDL_JoystickSetVirtualButton(pad, 1, 1);
  ProcessInput(0.02f);
  SDL_JoystickSetVirtualButton(pad, 1, 0);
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
  ProcessInput(0.02f);
}

TEST(ForceFeedback, EffectsInSdlUnits) {
  PLFFEFFECT sine{};
  sine.type = PLIN_FF_SINE;
  sine.duration = 500000;
  sine.gain = 10000;
  sine.triggerButton = -1;
  sine.axisCount = 2;
  sine.attackTime = 250000;
  sine.fadeTime = 750000;
  sine.magnitude = 5000;
  sine.period = 0x51615;
  SDL_HapticEffect e;
  ASSERT_EQ(plinFfToSdl(&sine, &e), 1);
  EXPECT_EQ(e.type, SDL_HAPTIC_SINE);
  EXPECT_EQ(e.periodic.length, 500u);
  EXPECT_EQ(e.periodic.period, 333);
  EXPECT_EQ(e.periodic.attack_length, 250);
  EXPECT_EQ(e.periodic.fade_length, 750);
  EXPECT_EQ(e.periodic.magnitude, 16383);
  EXPECT_EQ(e.periodic.button, 0);
  EXPECT_EQ(e.periodic.direction.type, SDL_HAPTIC_POLAR);
  PLFFEFFECT constant{};
  constant.type = PLIN_FF_CONSTANT;
  constant.duration = PLIN_FF_INFINITE;
  constant.gain = 5000;
  constant.triggerButton = 2;
  constant.magnitude = -10000;
  ASSERT_EQ(plinFfToSdl(&constant, &e), 1);
  EXPECT_EQ(e.type, SDL_HAPTIC_CONSTANT);
  EXPECT_EQ(e.constant.length, SDL_HAPTIC_INFINITY);
  EXPECT_EQ(e.constant.level, -16383);
  EXPECT_EQ(e.constant.button, 3);
  PLFFEFFECT unknown{};
  EXPECT_EQ(plinFfToSdl(&unknown, &e), 0);
  EXPECT_EQ(ffInit(nullptr), 0);
}

TEST(ErrorText, KnownAndUnknownResults) {
  EXPECT_STREQ(diErrorText(PLIN_ERR_INPUTLOST), "Access to the input device has been lost. It must be reacquired.");
  EXPECT_STREQ(diErrorText(12345), "Unknown error");
}
}  // namespace
