// The race's hooks between the cars and the rest of the game: the bound controls drive the
// player's car, the world's segment probe finds cars by their body boxes, and the views read the
// cars' records and the look-behind control.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/qvctrl/dii.h"
#include "engine/qvscene/qvscene.h"
#include "game/car/car.h"
#include "game/collision/collision.h"
#include "game/general/cardraw.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/views.h"
#include "game/hobj/hobj.h"
#include "game/terrain/terrain.h"

namespace {

ALG* control(const char* name) {
  ALG* c = FindControlType(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

void clearControls() {
  for (const char* n : {"DRIVE", "TURN", "GEAR_UP", "GEAR_DOWN", "REAR_CAM", "RESET_CAR", "HAND_BRAKE", "VIEW"}) {
    ALG* c = control(n);
    c->value = 0.0f;
    c->bits = 0;
  }
}

class CarHooks : public testing::Test {
 protected:
  SCENE* scene = nullptr;
  HOBJ body[2]{};
  void SetUp() override {
    scene = qvscnCreate();
    SetCarSystem(nullptr);
    InitCARs();
    InstallCarHooks();
    InstallWorldHooks();
    InstallRaceViewHooks();
    clearControls();
    SetPlayerSteer(0.0f);
  }
  void TearDown() override {
    clearControls();
    SetCarInputReader(nullptr);
    SetCarQueryHooks(nullptr);
    SetCarZoneQuery(nullptr);
    SetViewHooks(nullptr);
    SetWorldHooks(nullptr);
    SetUpdateCAR(nullptr, 1);
    for (CAR* c = NextCAR(nullptr); c; c = c->next)
      if (c->frame) qvcrdDestroy(c->frame);
    InitCARs();
    qvscnDestroy(scene);
  }
  // A bare car at p whose body box is 200 wide, 80 high and 400 long, with radius r.
  CAR* car(int i, VEC3 p, VEC3 velocity = {0, 0, 0}, float r = 150.0f) {
    CAR* c = AllocCAR(nullptr);
    HOBJBOX& b = body[i].box;
    const float bounds[6] = {-100, 100, 0, 80, -200, 200};
    for (int k = 0; k < 6; ++k) b.bounds[k] = bounds[k];
    b.radius = r;
    c->body = &body[i];
    c->frame = crdCreate(qvscnGetRootCrd(scene));
    c->position = c->prevPosition = p;
    c->velocity = velocity;
    qvcrdSetPosition(c->frame, nullptr, &p);
    return c;
  }
};

TEST_F(CarHooks, TheBoundControlsDriveThePlayersCar) {
  CAR* c = car(0, VEC3{0, 0, 0});
  c->controller = 0;
  control("DRIVE")->value = -0.75f;
  control("TURN")->value = 0.05f;  // small steering is taken at once
  control("GEAR_UP")->bits = 1;
  control("HAND_BRAKE")->bits = 1;
  UpdateCARControls(c, 0.02f);
  EXPECT_FLOAT_EQ(c->drive, -0.75f);
  EXPECT_FLOAT_EQ(c->steer, 0.05f);
  const CARINPUT* in = GetLastCarInput();
  EXPECT_EQ(in->gearUp, 1);
  EXPECT_EQ(in->handBrake, 1);
  EXPECT_EQ(in->gearDown, 0);
  EXPECT_EQ(in->resetCar, 0);
  EXPECT_EQ(in->view, 0);

  // Full lock is reached by the ramp, 2.5 a second away from the centre.
  control("TURN")->value = 1.0f;
  for (int i = 0; i < 20; ++i) UpdateCARControls(c, 0.02f);
  EXPECT_NEAR(c->steer, 1.0f, 1e-4f);

  // A computer-driven car ignores the bindings.
  c->controller = 1;
  c->drive = 0.0f;
  control("DRIVE")->value = -1.0f;
  UpdateCARControls(c, 0.02f);
  EXPECT_NE(c->drive, -1.0f);
}

TEST_F(CarHooks, TheWorldProbeFindsCarsByTheirBodyBoxes) {
  CAR* target = car(0, VEC3{0, 50, 0}, VEC3{3, 0, 4});
  CAR* other = car(1, VEC3{5000, 50, 0});
  // The probe is in metres: 0.9 m is 90 units, inside the box 50..130 high.
  const VEC3 from{-5.0f, 0.9f, 0.0f}, to{5.0f, 0.9f, 0.0f};
  struct Case {
    const char* what;
    CAR* updated;
    int contact;
    int hits;
  };
  const Case cases[] = {
      {"outside the car update every car is probed", nullptr, 1, 1},
      {"the car being updated touches another car", other, 1, 1},
      {"the car being updated leaves itself out", target, 1, 0},
      {"without contact no car is probed", other, 0, 0},
  };
  for (const Case& k : cases) {
    SetUpdateCAR(k.updated, k.contact);
    VEC3 hit{}, normal{}, velocity{};
    float distance = 0.0f;
    ASSERT_EQ(WorldSegmentProbe(&from, &to, &hit, &normal, &velocity, &distance), k.hits) << k.what;
    if (!k.hits) {
      EXPECT_EQ(distance, TERRAIN_NO_GROUND) << k.what;
      continue;
    }
    EXPECT_NEAR(hit.x, -1.0f, 1e-3f) << k.what;  // the entry face at x = -100 units
    EXPECT_NEAR(normal.x, -1.0f, 1e-4f) << k.what;
    EXPECT_FLOAT_EQ(normal.y, 0.0f) << k.what;
    EXPECT_FLOAT_EQ(velocity.x, 3.0f) << k.what;
    EXPECT_FLOAT_EQ(velocity.z, 4.0f) << k.what;
    EXPECT_NEAR(distance, 4.0f, 1e-3f) << k.what;
  }
  // The swept spheres give the update's contact flag.
  SetUpdateCAR(nullptr, 1);
  EXPECT_EQ(CarOverlapsAny(target), 0);
  other->position = other->prevPosition = VEC3{250, 50, 0};
  EXPECT_EQ(CarOverlapsAny(target), 1);
}

TEST_F(CarHooks, TheViewsReadTheCarsAndTheLookBehindControl) {
  CAR* c = car(0, VEC3{10, 20, 30}, VEC3{1, 2, 3});
  HOBJ inside{};
  c->interior = &inside;
  c->bodyNode = reinterpret_cast<HOBJECT*>(&inside);  // only compared
  c->angles[1] = 0.5f;
  const VIEWHOOKS* h = GetViewHooks();
  EXPECT_EQ(h->watchedCar(c->bodyNode), c);
  VIEWCAR v{};
  ASSERT_EQ(h->readCar(c, &v), 1);
  EXPECT_EQ(v.body, &body[0]);
  EXPECT_EQ(v.interior, &inside);
  EXPECT_EQ(v.display, c->display);
  EXPECT_FLOAT_EQ(v.velocity.y, 2.0f);
  EXPECT_DOUBLE_EQ(v.position.z, 30.0);
  EXPECT_DOUBLE_EQ(v.angles[1], 0.5);
  EXPECT_EQ(h->rearCamHeld(), 0);
  control("REAR_CAM")->bits = 1;
  EXPECT_EQ(h->rearCamHeld(), 1);
  // Inside the body box grown by 1.2: the cameras are pushed out of it.
  const VEC3 in{10, 60, 30}, out{10, 60, 300};
  EXPECT_EQ(h->pointInAnyCar(&in), 1);
  EXPECT_EQ(h->pointInAnyCar(&out), 0);
}

}  // namespace
