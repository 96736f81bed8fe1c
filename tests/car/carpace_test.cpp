// The sample cars' pace on the physics' own flat ground with the sample road's rolling drag under
// the wheels: each reaches 100 km/h in 4 to 8 seconds and tops out between 130 and 190 km/h in its
// top gear, the automatic gearbox goes up through every gear and down again under the brakes, the
// gear keys change gear with automatic gears off, and the two cars differ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/qvio/qvfs.h"
#include "game/car/car.h"
#include "game/car/carparts.h"
#include "game/general/options.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "tests/car/car_physics.h"

namespace {
constexpr float kGround = 3048.0f;
constexpr float kStep = 0.02f;
// The ground under the wheels: the sample tracks' road (STATICFRICTION and ROLLINGFRICTION of
// ROADROLL) unless a test puts the car on their mud.
float g_friction = 1.0f, g_drag = 0.0012f;
CARINPUT g_input;
void readInput(CARINPUT* out) { *out = g_input; }
void road(const float*, float* friction, float* drag, GSSTRUT*) {
  *friction = g_friction;
  *drag = g_drag;
}

class CarPace : public testing::Test {
 protected:
  static void SetUpTestSuite() { carphys::openModels(); }
  void SetUp() override {
    carphys::resetCars(road);
    g_input = CARINPUT{};
    SetCarInputReader(readInput);
    SetPlayerSteer(0.0f);
    saved = Options.flags;
    g_friction = 1.0f;
    g_drag = 0.0012f;
  }
  void TearDown() override {
    carphys::destroyModels();
    Options.flags = saved;
  }
  // The player's car with a sample physics model, settled on the ground and released.
  CAR* car(const char* model) {
    CAR* c = AllocCAR(nullptr);
    c->model = gsCreateModel(model);
    EXPECT_NE(c->model, nullptr);
    c->position = VEC3{0.0f, kGround + 60.0f, 0.0f};
    const VEC3 a{0, 0, 0};
    gsSetAngles(c->model, &a);
    gsSetPosition(c->model, &c->position);
    SettleCARModel(c);
    c->controller = 0;
    c->started = 1;
    c->manualShift = 1;
    gsSetClutch(c->model, 1.0f);
    return c;
  }
  uint32_t saved = 0;
};

void frame(CAR* c) {
  UpdateCARControls(c, kStep);
  StepCARPhysics(c, kStep);
}

struct Pace {
  float to100 = 0.0f;       // seconds from rest to 100 km/h
  float top = 0.0f;         // km/h after a minute of full throttle
  int topGear = 0;          // the gear at that speed
  std::vector<int> gears;   // every gear in the order the gearbox took them, under throttle
  std::vector<int> braked;  // ... and under the brakes, down to rest
};

Pace runFlatOut(CAR* c) {
  Pace r;
  Options.flags |= OPT_AUTO_GEARS;
  g_input.drive = -1.0f;
  for (int i = 0; i < 60 * 50; ++i) {
    frame(c);
    const float kmh = c->localVelocity.z * 3.6f;
    if (r.to100 == 0.0f && kmh >= 100.0f) r.to100 = static_cast<float>(i + 1) * kStep;
    const int g = gsGetGear(c->model);
    if (r.gears.empty() || r.gears.back() != g) r.gears.push_back(g);
  }
  r.top = c->localVelocity.z * 3.6f;
  r.topGear = gsGetGear(c->model);
  g_input.drive = 1.0f;
  for (int i = 0; i < 20 * 50 && c->localVelocity.z > 1.0f; ++i) {
    frame(c);
    const int g = gsGetGear(c->model);
    if (r.braked.empty() || r.braked.back() != g) r.braked.push_back(g);
  }
  return r;
}

TEST_F(CarPace, EachCarReachesRacingSpeedsThroughEveryGear) {
  struct Case {
    const char* model;
    int forwardGears;
  } cases[] = {{"KESTREL", 5}, {"BRUTE", 4}};
  Pace runs[2];
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(cases[k].model);
    CAR* c = car(cases[k].model);
    runs[k] = runFlatOut(c);
    const Pace& r = runs[k];
    printf("%s: 0-100 km/h %.2f s, top speed %.1f km/h in gear %d\n", cases[k].model, static_cast<double>(r.to100),
           static_cast<double>(r.top), r.topGear);
    EXPECT_GE(r.to100, 4.0f);
    EXPECT_LE(r.to100, 8.0f);
    EXPECT_GE(r.top, 130.0f);
    EXPECT_LE(r.top, 190.0f);
    EXPECT_EQ(r.topGear, cases[k].forwardGears);
    // Up one gear at a time through every forward gear, never back down under full throttle.
    std::vector<int> up;
    for (int g = 1; g <= cases[k].forwardGears; ++g) up.push_back(g);
    EXPECT_EQ(r.gears, up);
    // Down again under the brakes: every gear to first, then reverse once the car stands.
    std::vector<int> down;
    for (int g = cases[k].forwardGears; g >= 1; --g) down.push_back(g);
    ASSERT_GE(r.braked.size(), down.size());
    EXPECT_EQ(std::vector<int>(r.braked.begin(), r.braked.begin() + static_cast<long>(down.size())), down);
    ReleaseCAR(c);
    gsDestroyModel(c->model);
    c->model = nullptr;
  }
  // The light four-wheel-drive car is the quicker and the faster of the two.
  EXPECT_LT(runs[0].to100 + 0.5f, runs[1].to100);
  EXPECT_GT(runs[0].top, runs[1].top + 10.0f);
}

TEST_F(CarPace, GearKeysChangeGearWithAutomaticGearsOff) {
  CAR* c = car("KESTREL");
  Options.flags &= ~static_cast<uint32_t>(OPT_AUTO_GEARS);
  gsSetGear(c->model, 1);
  g_input.drive = -1.0f;
  for (int i = 0; i < 100; ++i) frame(c);
  EXPECT_EQ(gsGetGear(c->model), 1) << "no gear change without a key";
  const float slow = c->localVelocity.z;
  const int sequence[] = {+1, +1, +1, +1, +1, -1, -1, -1, -1, -1, -1};
  const int expected[] = {2, 3, 4, 5, 5, 4, 3, 2, 1, 0, 0};
  for (int k = 0; k < 11; ++k) {
    g_input.gearUp = sequence[k] > 0;
    g_input.gearDown = sequence[k] < 0;
    frame(c);
    g_input.gearUp = g_input.gearDown = 0;
    frame(c);
    EXPECT_EQ(gsGetGear(c->model), expected[k]) << "key " << k;
  }
  EXPECT_GT(slow, 10.0f);
}

// A wheel locked under the brakes on mud and then spun up by full throttle is spinning, no longer
// locked: a car never crawls with its wheels counted as locked and spinning at once (a locked
// wheel grips at a fifth), and it drives off.
TEST_F(CarPace, WheelsLockedOnMudThenSpunDriveTheCarOff) {
  g_friction = 0.5f;  // MUDROLL
  g_drag = 0.008f;
  Options.flags |= OPT_AUTO_GEARS;
  CAR* c = car("KESTREL");
  for (GSSTRUT* s = gsGetModelStruts(c->model); s; s = s->next)
    if (s->wheel) s->wheel->skid = 1;  // as the brakes left them
  for (int slot = 0; slot < 4; ++slot) gsSetWheelSpin(c->model, slot, 40.0f);  // spun up at once
  g_input.drive = -1.0f;
  frame(c);
  int both = 0;
  for (GSSTRUT* s = gsGetModelStruts(c->model); s; s = s->next) both += s->wheel && s->wheel->skid && s->wheel->slip;
  EXPECT_EQ(both, 0);
  for (int i = 0; i < 6 * 50; ++i) frame(c);
  EXPECT_GT(c->localVelocity.z, 10.0f);
}

}  // namespace
