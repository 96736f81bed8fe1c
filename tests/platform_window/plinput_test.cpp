// The input layer's SDL side: force-feedback effects in the classic units become SDL's.
#include <gtest/gtest.h>

#include "platform/input/plinput_sdl.h"

namespace {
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
  // 333333 in decimal: times come in microseconds and SDL takes milliseconds, so the period
  // becomes 333, its fraction dropped.
  sine.period = 0x51615;
  SDL_HapticEffect e;
  ASSERT_EQ(plinFfToSdl(&sine, &e), 1);
  EXPECT_EQ(e.type, SDL_HAPTIC_SINE);
  EXPECT_EQ(e.periodic.length, 500u);
  EXPECT_EQ(e.periodic.period, 333);
  EXPECT_EQ(e.periodic.attack_length, 250);
  EXPECT_EQ(e.periodic.fade_length, 750);
  // Half of SDL's 32767 at full gain, 16383.5, cut to a whole number.
  EXPECT_EQ(e.periodic.magnitude, 16383);
  // SDL counts trigger buttons from 1 and keeps 0 for none, so -1 becomes 0 and button 2 below
  // becomes 3.
  EXPECT_EQ(e.periodic.button, 0);
  EXPECT_EQ(e.periodic.direction.type, SDL_HAPTIC_POLAR);
  PLFFEFFECT constant{};
  constant.type = PLIN_FF_CONSTANT;
  constant.duration = PLIN_FF_INFINITE;
  constant.gain = 5000;
  constant.triggerButton = 2;
  // Full negative force at half gain gives -16383, cut towards zero.
  constant.magnitude = -10000;
  ASSERT_EQ(plinFfToSdl(&constant, &e), 1);
  EXPECT_EQ(e.type, SDL_HAPTIC_CONSTANT);
  EXPECT_EQ(e.constant.length, SDL_HAPTIC_INFINITY);
  EXPECT_EQ(e.constant.level, -16383);
  EXPECT_EQ(e.constant.button, 3);
  PLFFEFFECT unknown{};
  EXPECT_EQ(plinFfToSdl(&unknown, &e), 0);
}

}  // namespace
