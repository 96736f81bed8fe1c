// The mouse through injected input: window messages and the captive mouse, double clicks,
// clamping, button release on activation.
#include <gtest/gtest.h>

#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/ctrl.h"
#include "engine/qvctrl/mouse.h"
#include "tests/qvctrl/input_fixture.h"

namespace {
using MouseTest = InputTest;

TEST_F(MouseTest, WindowMessagesPositionMovementAndButtons) {
  startInput();
  motion(100, 50, 0, 0);
  EXPECT_EQ(value("MOUSE_XAXIS"), 100);
  EXPECT_EQ(value("MOUSE_YAXIS"), 50);
  motion(90, 60, 0, 0);
  EXPECT_EQ(value("MOUSE_XREL"), -10);
  EXPECT_EQ(value("MOUSE_YREL"), 10);
  button(MB_RIGHT, true, 90, 60, 1000);
  EXPECT_EQ(value("MOUSE_XREL"), 0);  // every mouse message clears the movement
  EXPECT_EQ(value("MOUSE_R_BUTTON"), 1);
  button(MB_MIDDLE, true, 90, 60, 3000);
  EXPECT_EQ(value("MOUSE_M_BUTTON"), 1);
  focus(false);
  EXPECT_EQ(value("MOUSE_R_BUTTON"), 0);
  EXPECT_EQ(value("MOUSE_M_BUTTON"), 0);
  IPDEV* d = diiFindDevice("MOUSE_XREL");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->range, 45);
}

TEST_F(MouseTest, WindowDoubleClickInsideTimeAndBoxOnly) {
  startInput();
  struct Case {
    uint32_t secondTime;
    int secondX;
    int dbl;
  } cases[] = {{200, 10, 1}, {499, 12, 1}, {700, 10, 0}, {200, 13, 0}};
  uint32_t base = 10000;
  for (const Case& c : cases) {
    button(MB_LEFT, true, 10, 10, base);
    EXPECT_EQ(value("MOUSE_L_BUTTON"), 1);
    EXPECT_EQ(value("MOUSE_L_DBLCLK"), 0);
    button(MB_LEFT, false, 10, 10, base + 50);
    button(MB_LEFT, true, c.secondX, 10, base + c.secondTime);
    EXPECT_EQ(value("MOUSE_L_DBLCLK"), c.dbl) << c.secondTime << " " << c.secondX;
    EXPECT_EQ(value("MOUSE_L_BUTTON"), 1 - c.dbl);
    // A button-up clears the double click at once; a press no pass has seen yet is held for one.
    button(MB_LEFT, false, c.secondX, 10, base + c.secondTime + 10);
    EXPECT_EQ(value("MOUSE_L_DBLCLK"), 0);
    ProcessInput(0.02f);
    ProcessInput(0.02f);
    EXPECT_EQ(value("MOUSE_L_BUTTON"), 0);
    base += 10000;
  }
}

// A click that starts and ends between two passes (shorter than a frame) is seen down by the next
// pass, as a press, and up by the one after; a button held across a pass is let go at once. The
// same holds for the window messages and for the captive mouse's buffered events.
TEST_F(MouseTest, AClickBetweenTwoPassesIsSeenByTheNextPass) {
  for (bool captive : {false, true}) {
    startInput(captive);
    ALG pressed{};
    algLink(&pressed, nullptr, ALG_BITS);
    ASSERT_NE(algAddNamedDevice(&pressed, 1, &diiProcess[IPP_PRESSED], "MOUSE_L_BUTTON"), nullptr);
    ProcessInput(0.02f);
    button(MB_LEFT, true, 10, 10, 1000);
    button(MB_LEFT, false, 10, 10, 1020);
    ProcessInput(0.02f);
    EXPECT_EQ(value("MOUSE_L_BUTTON"), 1) << captive;
    EXPECT_NE(pressed.bits, 0u) << captive;
    ProcessInput(0.02f);
    EXPECT_EQ(value("MOUSE_L_BUTTON"), 0) << captive;
    EXPECT_EQ(pressed.bits, 0u) << captive;
    // Held across a pass: the release is seen as it comes.
    button(MB_RIGHT, true, 10, 10, 5000);
    ProcessInput(0.02f);
    button(MB_RIGHT, false, 10, 10, 5100);
    if (captive) ProcessInput(0.02f);
    EXPECT_EQ(value("MOUSE_R_BUTTON"), 0) << captive;
    algUnlink(&pressed);
  }
}

class CaptiveTest : public InputTest {
 protected:
  void press(int mouseButton, int down, uint32_t time) {
    button(mouseButton, down, 0, 0, time);
    ProcessInput(0.02f);
  }
};

TEST_F(CaptiveTest, MovementIsClampedToTheScreen) {
  startInput(true);
  EXPECT_EQ(mouseIsCaptive(), 1);
  motion(0, 0, 30, 40);
  motion(0, 0, 5, -10);
  ProcessInput(0.02f);
  EXPECT_EQ(value("MOUSE_XAXIS"), 35);
  EXPECT_EQ(value("MOUSE_YAXIS"), 30);
  EXPECT_EQ(value("MOUSE_XREL"), 35);
  EXPECT_EQ(value("MOUSE_YREL"), 30);
  ProcessInput(0.02f);
  EXPECT_EQ(value("MOUSE_XREL"), 0);  // movement lasts one pass
  motion(0, 0, -5000, 100000);
  ProcessInput(0.02f);
  EXPECT_EQ(value("MOUSE_XAXIS"), 0);
  EXPECT_EQ(value("MOUSE_YAXIS"), qvScreenHeight);
  motion(0, 0, 2000000000, 0);
  motion(0, 0, 2000000000, 0);
  ProcessInput(0.02f);
  EXPECT_EQ(value("MOUSE_XAXIS"), qvScreenWidth);
  // Many small movements between passes add up rather than fill the buffer.
  for (int i = 0; i < 500; ++i) motion(0, 0, -1, 0);
  ProcessInput(0.02f);
  EXPECT_EQ(value("MOUSE_XAXIS"), qvScreenWidth - 500);
}

TEST_F(CaptiveTest, DoubleClickOwnTest) {
  startInput(true);
  motion(0, 0, 100, 100);
  press(MB_LEFT, 1, 5000);
  EXPECT_EQ(value("MOUSE_L_BUTTON"), 1);
  press(MB_LEFT, 0, 5100);
  press(MB_LEFT, 1, 5200);  // 200 ms later at the same place
  EXPECT_EQ(value("MOUSE_L_DBLCLK"), 1);
  EXPECT_EQ(value("MOUSE_L_BUTTON"), 0);
  press(MB_LEFT, 0, 5250);
  EXPECT_EQ(value("MOUSE_L_DBLCLK"), 0);
  press(MB_LEFT, 1, 5300);  // a third quick press is a new first press
  EXPECT_EQ(value("MOUSE_L_BUTTON"), 1);
  EXPECT_EQ(value("MOUSE_L_DBLCLK"), 0);
  press(MB_LEFT, 0, 5350);
  // Outside the box (half width 2): a plain press.
  motion(0, 0, 3, 0);
  press(MB_LEFT, 1, 5400);
  EXPECT_EQ(value("MOUSE_XAXIS"), 103);
  EXPECT_EQ(value("MOUSE_L_DBLCLK"), 0);
  EXPECT_EQ(value("MOUSE_L_BUTTON"), 1);
  press(MB_LEFT, 0, 5450);
  // Outside the time: a plain press.
  press(MB_LEFT, 1, 5900);
  EXPECT_EQ(value("MOUSE_L_DBLCLK"), 0);
  press(MB_LEFT, 0, 5950);
  // The right button has its own last press; the middle one too.
  press(MB_RIGHT, 1, 9000);
  press(MB_RIGHT, 0, 9010);
  press(MB_RIGHT, 1, 9100);
  EXPECT_EQ(value("MOUSE_R_DBLCLK"), 1);
  press(MB_MIDDLE, 1, 9150);
  EXPECT_EQ(value("MOUSE_M_BUTTON"), 1);
  EXPECT_EQ(value("MOUSE_M_DBLCLK"), 0);
}

TEST_F(CaptiveTest, FocusLossDropsTheMouseAndTheNextPassTakesItBack) {
  startInput(true);
  press(MB_LEFT, 1, 1000);
  focus(false);
  EXPECT_EQ(value("MOUSE_L_BUTTON"), 0);
  motion(0, 0, 50, 0);  // not held: not seen
  ProcessInput(0.02f);
  focus(true);
  ProcessInput(0.02f);  // taken again
  motion(0, 0, 7, 0);
  ProcessInput(0.02f);
  EXPECT_EQ(value("MOUSE_XAXIS"), 7);
}

TEST_F(CaptiveTest, SystemValuesFollowTheWindowLayer) {
  // The user's double-click settings, given as the window layer's environment hints.
  setenv("SDL_MOUSE_DOUBLE_CLICK_TIME", "300", 1);
  setenv("SDL_MOUSE_DOUBLE_CLICK_RADIUS", "6", 1);
  startInput(true);
  int multiplier, halfW, halfH, swapped;
  uint32_t time;
  mouseGetSystemValues(&multiplier, &time, &halfW, &halfH, &swapped);
  EXPECT_EQ(multiplier, 1);
  EXPECT_EQ(time, 300u);
  EXPECT_EQ(time, plwinDoubleClickTime());
  EXPECT_EQ(halfW, 6);
  EXPECT_EQ(halfH, 6);
  EXPECT_EQ(swapped, 0);
  unsetenv("SDL_MOUSE_DOUBLE_CLICK_TIME");
  unsetenv("SDL_MOUSE_DOUBLE_CLICK_RADIUS");
  EXPECT_EQ(plwinDoubleClickTime(), 500u);
}

TEST_F(CaptiveTest, PressedNameWaitsForTheButtonAndClearsIt) {
  startInput(true);
  press(MB_RIGHT, 1, 1000);
  const char* name = ctrlGetPressedName();
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "MOUSE_R_BUTTON");
  EXPECT_EQ(value("MOUSE_R_BUTTON"), 0);
}
}  // namespace
