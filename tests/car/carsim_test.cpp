// The cars' pool, parts pools, controls, gearbox, physics step and settling, on the sample
// physics data with the physics' own flat ground (model y = 30.48, game y = 3048).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/qvio/qvfs.h"
#include "game/car/car.h"
#include "game/car/carparts.h"
#include "game/car/cardesc.h"
#include "game/gamefx/gamefx.h"
#include "game/hobj/hobj.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "tests/car/car_physics.h"

namespace {
constexpr float kGround = 3048.0f;

CARINPUT g_input;
void readInput(CARINPUT* out) { *out = g_input; }

class CarSim : public testing::Test {
 protected:
  static void SetUpTestSuite() { carphys::openModels(); }
  void SetUp() override {
    carphys::resetCars(nullptr);
    g_input = CARINPUT{};
    SetCarInputReader(readInput);
    SetPlayerSteer(0.0f);
  }
  void TearDown() override { carphys::destroyModels(); }
  // A bare car with a sample physics model, level at height y.
  CAR* car(float y, const char* model = "KESTREL") {
    CAR* c = AllocCAR(nullptr);
    c->model = gsCreateModel(model);
    EXPECT_NE(c->model, nullptr);
    const char* labels[4] = {"REARLEFT", "REARRIGHT", "FRONTLEFT", "FRONTRIGHT"};
    for (int k = 0; k < 4; ++k) c->attach[k] = gsBindAttachment(c->model, labels[k]);
    c->position = VEC3{100.0f, y, -200.0f};
    const VEC3 a{0, 0, 0};
    gsSetAngles(c->model, &a);
    gsSetPosition(c->model, &c->position);
    return c;
  }
};

TEST_F(CarSim, PoolHandsOutTenRecordsNewestFirst) {
  for (int i = 0; i < MAXCARS; ++i) AllocCAR(nullptr);
  EXPECT_EQ(GetNumCARs(), 10);
  EXPECT_EQ(NextCAR(nullptr)->poolIndex, 9);
  CAR* five = GetCARByIndex(5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->wheels[3].soundIndex, -1);
  EXPECT_EQ(five->display[0], 1u);
  ReleaseCAR(five);
  EXPECT_EQ(GetCARByIndex(5), nullptr);
  EXPECT_EQ(AllocCAR(nullptr)->poolIndex, 5);
  EXPECT_EQ(GetCARByIndex(10), nullptr);
  EXPECT_EQ(GetCARByIndex(-1), nullptr);
}

using CarSimDeathTest = CarSim;

TEST_F(CarSimDeathTest, PoolsAndUnknownCarsAreFatal) {
  EXPECT_EXIT(
      {
        for (int i = 0; i <= MAXCARS; ++i) AllocCAR(nullptr);
      },
      testing::ExitedWithCode(255), testing::HasSubstr("MAXCARS 10 reached"));
  EXPECT_EXIT(MakeCAR("NOSUCHCAR"), testing::ExitedWithCode(255),
              testing::HasSubstr("MakeCAR() - Unknown CAR type NOSUCHCAR"));
  EXPECT_EXIT(
      {
        AllocMovPart(MAXMOVPARTS);
        AllocMovPart(1);
      },
      testing::ExitedWithCode(255), testing::HasSubstr("AllocMovPart() - Insufficient Moving Parts"));
  EXPECT_EXIT(AllocExt(MAXSTRUTEXTS + 1), testing::ExitedWithCode(255),
              testing::HasSubstr("AllocExt() - Insufficient Strut extensions"));
  CAR* bare = AllocCAR(nullptr);
  EXPECT_EXIT(SettleCARModel(bare), testing::ExitedWithCode(255), testing::HasSubstr("CAR has no complex model defined *"));
}

TEST_F(CarSim, MovingPartsComeBackAndNoneRunsAfterInit) {
  MOVPART* chain = AllocMovPart(MAXMOVPARTS);
  EXPECT_EQ(GetMovPartsInUse(), 10);
  int n = 0;
  for (MOVPART* m = chain; m; m = m->next) ++n;
  EXPECT_EQ(n, 10);
  FreeMovParts(chain);
  EXPECT_EQ(GetMovPartsInUse(), 0);
  EXPECT_NE(AllocMovPart(MAXMOVPARTS), nullptr);  // all ten are free again
  InitMovParts();
  EXPECT_EQ(GetMovPartsInUse(), 0);
  UpdateMovParts();  // nothing to call
  STRUTEXT* s = AllocExt(2);
  EXPECT_EQ(s->limits[0], 3.4028235e38f);
  EXPECT_EQ(s->next->next, nullptr);
}

// Automatic gears at speed 6, in third gear, with the engine at r and the pedal at d.
TEST_F(CarSim, AutomaticGearboxShiftsByRevsAndPedal) {
  struct Case {
    int revs;
    float drive;
    float speed;
    int gear;
    int expected;
  } cases[] = {
      {6100, -1.0f, 6.0f, 3, 4},   // full throttle past 6000: up
      {5900, -1.0f, 6.0f, 3, 3},   // full throttle below 6000: hold
      {4600, -0.3f, 6.0f, 3, 4},   // light throttle past 4500: up
      {4600, -0.5f, 6.0f, 3, 3},   // exactly -0.5 at 4600: nothing
      {2900, -0.3f, 6.0f, 3, 2},   // light throttle, low revs: down
      {3900, -1.0f, 6.0f, 3, 2},   // full throttle below 4000: down
      {6100, -1.0f, 4.0f, 3, 1},   // below speed 5: first
      {1000, -1.0f, 0.0f, 0, 1},   // throttle in reverse: first
      {1000, 1.0f, 0.5f, 1, 0},    // brake standing: reverse
      {3000, 1.0f, 8.0f, 3, 2},    // braking at speed, low revs: down
      {3000, 0.005f, 8.0f, 3, 3},  // dead band
  };
  CAR* c = car(kGround + 60.0f);
  c->started = 1;
  for (const Case& k : cases) {
    gsSetGear(c->model, k.gear);
    c->revs = k.revs;
    c->drive = k.drive;
    c->localVelocity.z = k.speed;
    AutoGears(c);
    EXPECT_EQ(gsGetGear(c->model), k.expected) << k.revs << " " << k.drive << " " << k.speed;
  }
  c->started = 0;
  gsSetGear(c->model, 3);
  AutoGears(c);
  EXPECT_EQ(gsGetGear(c->model), 1);
}

TEST_F(CarSim, PlayerSteeringTakesSmallInputAtOnceAndFullLockInFourTenths) {
  CAR* c = car(kGround + 60.0f);
  c->controller = 0;
  g_input.turn = 0.05f;
  PlayerControls(c, 0.02f);
  EXPECT_FLOAT_EQ(c->steer, 0.05f);
  SetPlayerSteer(0.0f);
  g_input.turn = 1.0f;
  for (int i = 0; i < 19; ++i) PlayerControls(c, 0.02f);
  EXPECT_LT(c->steer, 1.0f);
  EXPECT_NEAR(c->steer, 0.95f, 1e-4f);
  PlayerControls(c, 0.02f);
  EXPECT_NEAR(c->steer, 1.0f, 1e-5f);
  // Back towards the centre at 3.8 a second.
  g_input.turn = -1.0f;
  PlayerControls(c, 0.1f);
  EXPECT_NEAR(c->steer, 0.62f, 1e-4f);
  // Counter-steer help: sliding the other way at speed gives full lock at once.
  SetPlayerSteer(0.0f);
  g_input.turn = 0.2f;
  c->localVelocity.z = 3.0f;
  c->spin.y = -0.2f;
  PlayerControls(c, 0.02f);
  EXPECT_NEAR(c->steer, 0.05f, 1e-5f);  // towards 1.0 at 2.5 a second
}

TEST_F(CarSim, FrameStepIsCappedAtHalfASecond) {
  CAR* a = car(kGround + 300.0f);
  GSMODEL* twin = gsCreateModel("KESTREL");
  const VEC3 zero{0, 0, 0};
  gsSetAngles(twin, &zero);
  gsSetPosition(twin, &a->position);
  a->started = 1;
  StepCARPhysics(a, 0.8f);
  gsUpdateModel(twin, 0.5f);
  VEC3 p{};
  gsGetPosition(twin, &p);
  EXPECT_FLOAT_EQ(a->position.y, p.y);
  EXPECT_LT(a->position.y, kGround + 300.0f);
  gsDestroyModel(twin);
}

TEST_F(CarSim, BeforeTheStartACarFallsAndTiltsButKeepsItsPlace) {
  CAR* c = car(kGround + 120.0f);
  c->angles[1] = 0.5f;
  const VEC3 a{0.05f, 0.5f, 0.0f};
  gsSetAngles(c->model, &a);
  const VEC3 sideways{3.0f, 0.0f, 2.0f};
  gsSetLocalVelocity(c->model, &sideways);
  for (int i = 0; i < 50; ++i) StepCARPhysics(c, 0.02f);
  EXPECT_NEAR(c->position.x, 100.0f, 1e-3f);
  EXPECT_NEAR(c->position.z, -200.0f, 1e-3f);
  EXPECT_FLOAT_EQ(c->angles[1], 0.5f);
  EXPECT_LT(c->position.y, kGround + 120.0f);
  EXPECT_EQ(c->angles16[1], 5215);  // 0.5 rad in 16-bit units, rounded
}

// The red lights: a player holding the throttle before the start spins the engine against the
// hold, but the car gathers no speed that it would take off with at the green.
TEST_F(CarSim, AThrottleHeldBeforeTheStartGathersNoSpeed) {
  CAR* c = car(kGround + 2.0f);
  SettleCARModel(c);
  c->controller = 0;
  g_input.drive = -1.0f;  // the throttle held
  for (int i = 0; i < 150; ++i) {
    UpdateCARControls(c, 0.02f);
    StepCARPhysics(c, 0.02f);
  }
  VEC3 v{};
  gsGetVelocity(c->model, &v);
  EXPECT_NEAR(v.x, 0.0f, 1e-3f);
  EXPECT_NEAR(v.z, 0.0f, 1e-3f);
}

TEST_F(CarSim, SettlingRestsTheCarOnItsStruts) {
  CAR* c = car(kGround + 2.0f);
  SettleCARModel(c);
  EXPECT_EQ(GetUpdateCAR(), c);
  VEC3 p{};
  gsGetPosition(c->model, &p);
  EXPECT_EQ(c->position.y, p.y);
  EXPECT_NE(c->position.y, kGround + 2.0f);
  int touching = 0;
  for (int k = 0; k < 4; ++k) {
    float value = 0.0f;
    gsGetAttachmentValue(c->model, c->attach[k], 5, &value);
    touching += value != 0.0f;
  }
  EXPECT_EQ(touching, 4);
  VEC3 v{};
  gsGetVelocity(c->model, &v);
  EXPECT_LT(std::fabs(v.y), 0.5f);
  // It stays there: another second changes the height by little.
  const float rested = c->position.y;
  for (int i = 0; i < 50; ++i) StepCARPhysics(c, 0.02f);
  EXPECT_NEAR(c->position.y, rested, 3.0f);
}

// Settling and resetting place the car's frame origin, whatever turn its model held before: a
// model never turned yet, or one last turned over and round, leaves the car over its place.
TEST_F(CarSim, SettlingAndResettingKeepTheCarOverItsPlace) {
  struct Case {
    const char* name;
    bool turnedBefore;
    VEC3 before;
    float heading;
  };
  const Case cases[] = {
      {"fresh model", false, {0, 0, 0}, 0.0f},
      {"fresh model, turned car", false, {0, 0, 0}, 1.2f},
      {"model last upside down", true, {3.1415927f, 2.0f, 0.0f}, 0.3f},
  };
  for (const Case& k : cases) {
    for (int reset = 0; reset < 2; ++reset) {
      SCOPED_TRACE(std::string(k.name) + (reset ? ", reset" : ", settle"));
      CAR* c = AllocCAR(nullptr);
      c->model = gsCreateModel("KESTREL");
      ASSERT_NE(c->model, nullptr);
      const char* labels[4] = {"REARLEFT", "REARRIGHT", "FRONTLEFT", "FRONTRIGHT"};
      for (int a = 0; a < 4; ++a) c->attach[a] = gsBindAttachment(c->model, labels[a]);
      if (k.turnedBefore) gsSetAngles(c->model, &k.before);
      c->position = VEC3{100.0f, kGround + 2.0f, -200.0f};
      c->angles[1] = k.heading;
      if (reset) {
        ResetCAR(c, 0);
        VEC3 p{};
        gsGetPosition(c->model, &p);
        EXPECT_NEAR(p.x, 100.0f, 1e-2f);
        EXPECT_NEAR(p.y, kGround + 152.0f, 1e-2f);
        EXPECT_NEAR(p.z, -200.0f, 1e-2f);
      } else {
        SettleCARModel(c);
        // Dropping two units onto flat ground, it may shift by little, not by the centre of mass.
        EXPECT_NEAR(c->position.x, 100.0f, 0.5f);
        EXPECT_NEAR(c->position.z, -200.0f, 0.5f);
        EXPECT_NEAR(c->position.y, kGround, 5.0f);
      }
      gsDestroyModel(c->model);
      c->model = nullptr;
      FreeCAR(c);
    }
  }
}

// The wheel effects hold what a strut last laid, threw and heard: settling and the start of a replay
// begin them afresh, one record per strut.
TEST_F(CarSim, WheelEffectsStartAfreshAfterSettlingAndForAReplay) {
  FXCARSTATE fx[2]{};
  CAR* cars[2] = {car(kGround + 2.0f), car(kGround + 2.0f, "BRUTE")};
  auto dirty = [](FXCARSTATE& f) {
    for (FXSTRUT* r = f.struts; r; r = r->next) {
      r->lastId = 9;
      r->persistTimer = 5.0f;
    }
  };
  auto fresh = [](const FXCARSTATE& f, const CAR* c) {
    int n = 0, strutCount = 0, clean = 0;
    for (const GSSTRUT* s = c->model->struts; s; s = s->next) ++strutCount;
    for (const FXSTRUT* r = f.struts; r; r = r->next, ++n) clean += r->lastId == -1 && r->persistTimer == 0.0f;
    return n == strutCount && clean == n && n >= 4;
  };
  for (int i = 0; i < 2; ++i) {
    fx[i].model = cars[i]->model;
    CreateFXStruts(&fx[i]);
    cars[i]->strutEffects = &fx[i];
    dirty(fx[i]);
  }
  SettleCARModel(cars[0]);
  EXPECT_TRUE(fresh(fx[0], cars[0]));
  EXPECT_FALSE(fresh(fx[1], cars[1]));
  dirty(fx[0]);
  ResetAllFXStruts();
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(fresh(fx[i], cars[i])) << i;
    FreeFXStruts(&fx[i]);
    cars[i]->strutEffects = nullptr;
  }
}

TEST_F(CarSim, PedalsFollowTheDriveInput) {
  CAR* c = car(kGround + 60.0f);
  c->started = 1;
  struct Case {
    float drive, speed;
    float throttle, brake;
    int braking;
  } cases[] = {
      {-1.0f, 5.0f, 1.0f, 0.0f, 0}, {-0.1f, 5.0f, 0.0f, 0.0f, 0}, {1.0f, 0.2f, 1.0f, 0.0f, 0},
      {0.6f, 5.0f, 0.0f, 0.6f, 1},  {-0.8f, -2.0f, -1.0f, 0.8f, 1},
  };
  for (const Case& k : cases) {
    gsSetThrottle(c->model, -1.0f, 1);
    c->drive = k.drive;
    c->localVelocity.z = k.speed;
    AutoPedals(c);
    EXPECT_EQ(c->braking, k.braking) << k.drive << " " << k.speed;
    EXPECT_FLOAT_EQ(c->model->struts->wheel ? c->model->struts->wheel->brake : 0.0f, k.brake) << k.drive;
    if (k.throttle >= 0.0f) {
      EXPECT_FLOAT_EQ(c->model->engines->throttle, k.throttle) << k.drive;
    }
  }
}

}  // namespace

namespace {

TEST_F(CarSim, WheelVisualsFollowTheStrutsAndOnlyFourWheelsTakeRecords) {
  CAR* c = car(kGround + 2.0f);
  SettleCARModel(c);
  c->struts = AllocExt(6);  // more extensions than wheels
  HOBJECT spinning{}, steered{};
  STRUTEXT* s0 = c->struts;
  STRUTEXT* s2 = s0->next->next;
  s0->node = &spinning;
  s0->restHeight = 38.0f;
  s0->spinRate = 1.0f;
  s0->wheel = 0;
  s2->node = &steered;
  s2->restHeight = 38.0f;
  s2->steers = 1;
  s2->wheel = 2;
  c->displaySteer = 0.5f;
  c->wheels[0].rate = 2.0f;
  UpdateWheelVisuals(c, 0.5f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(c->wheels[k].contact, 1) << k;
  float value = 0.0f;
  gsGetAttachmentValue(c->model, c->attach[0], 5, &value);
  EXPECT_EQ(c->wheels[0].compression, value);
  EXPECT_EQ(spinning.translation[1], hobjRoundSat(value * 0.5f + 38.0f));
  EXPECT_EQ(steered.angles[1], 2500);
  EXPECT_EQ(spinning.angles[1], 0);
  EXPECT_EQ(spinning.angles[0], hobjRoundSat(0.5f * 2.0f * 10435.668f));
  FreeExts(c->struts);
  c->struts = nullptr;
}

TEST_F(CarSim, EdgePushPointsInwardsInTheBodysAxes) {
  CAR* c = car(kGround + 60.0f);
  const VEC3 turned{0.0f, 1.5707964f, 0.0f};  // a quarter turn of heading
  gsSetAngles(c->model, &turned);
  gsUpdateModel(c->model, 0.0f);
  SetCarWorldExtent(1000.0f, 1000.0f);
  c->position = VEC3{990.0f, kGround, 0.0f};
  EdgePush(c);
  // Turned back into the world the force points towards -x, the inside.
  const float* R = c->model->rot;
  const VEC3 f = c->force;
  EXPECT_NEAR(R[0] * f.x + R[1] * f.y + R[2] * f.z, -1.0f, 1e-4f);
  EXPECT_NEAR(R[6] * f.x + R[7] * f.y + R[8] * f.z, 0.0f, 1e-4f);
  c->force = VEC3{0, 0, 0};
  c->position = VEC3{0.0f, kGround, 0.0f};
  EdgePush(c);
  EXPECT_EQ(c->force.x, 0.0f);
  EXPECT_EQ(c->force.z, 0.0f);
  SetCarWorldExtent(0.0f, 0.0f);
}

}  // namespace
