// The race key that hands the camera to the next car: in pool order, through view 5 when it wraps.
#include "game/car/car.h"
#include "game/general/controls.h"
#include "tests/views/views_fixture.h"

using namespace viewtest;

namespace {

class FocusNext : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    SetCarSystem(nullptr);
    InitCARs();
  }
  void TearDown() override {
    SetFocusCAR(nullptr);
    InitCARs();
    ViewsTest::TearDown();
  }
};

TEST_F(FocusNext, StepsThroughThePoolAndWrapsThroughViewFive) {
  AllocCAR(nullptr);
  AllocCAR(nullptr);
  AllocCAR(nullptr);
  CAR* first = NextCAR(nullptr);
  CAR* second = NextCAR(first);
  CAR* third = NextCAR(second);
  ASSERT_NE(third, nullptr);
  SetFocusCAR(first);
  SetView(0);
  struct Step {
    CAR* focus;
    int view;
  };
  const Step steps[] = {{second, 0}, {third, 0}, {first, 5}, {second, 5}};
  for (const Step& s : steps) {
    // The car left behind is drawn from outside again, whatever the cockpit view had made of it.
    CAR* left = GetFocusCAR();
    left->display[0] = 0;
    left->display[1] = left->display[2] = 1;
    FocusNextCar();
    EXPECT_EQ(GetFocusCAR(), s.focus);
    EXPECT_EQ(GetView(), s.view);
    EXPECT_EQ(left->display[0], 1u);
    EXPECT_EQ(left->display[1], 0u);
    EXPECT_EQ(left->display[2], 0u);
  }
}

TEST_F(FocusNext, ALoneCarKeepsTheFocusAndNoCarOnlyChangesTheView) {
  CAR* only = AllocCAR(nullptr);
  SetFocusCAR(only);
  SetView(1);
  FocusNextCar();
  EXPECT_EQ(GetFocusCAR(), only);
  EXPECT_EQ(GetView(), 5);
  // Releasing the car takes the focus from it: with no car left only the view changes.
  ReleaseCAR(only);
  SetView(0);
  FocusNextCar();
  EXPECT_EQ(GetFocusCAR(), nullptr);
  EXPECT_EQ(GetView(), 5);
}

}  // namespace
