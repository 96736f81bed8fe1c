// The sample cars driven: settling, throttle and gears, brakes, steering, walls, slopes and
// repeatability.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/qvcore/qvrand.h"
#include "tests/gsfmodel/gsfixture.h"

namespace {
constexpr float kSlope = 0.17632698f;  // tan 10 degrees

// A ground plane rising along +Z by 10 degrees through y = 30.48.
int slopeGround(const float end[4], const float top[4], float contact[3], float normal[4], float*, float* q) {
  auto height = [](const float* p) { return p[1] - (30.48f + p[2] * kSlope); };
  float he = height(end), ht = height(top);
  if (!(he < 0.0f)) return 0;
  float u = ht > 0.0f ? ht / (ht - he) : 0.0f;
  for (int i = 0; i < 3; ++i) contact[i] = top[i] + (end[i] - top[i]) * u;
  float len = std::sqrt(1.0f + kSlope * kSlope);
  normal[0] = 0.0f;
  normal[1] = 1.0f / len;
  normal[2] = -kSlope / len;
  normal[3] = 0.0f;
  float d[3] = {contact[0] - end[0], contact[1] - end[1], contact[2] - end[2]};
  *q = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  return 1;
}

class GsDrive : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    gsResetSetUp();
    gsLoadSampleData();
  }
  void TearDown() override {
    for (GSMODEL* m : models) gsDestroyModel(m);
    gsResetSetUp();
  }
  // A settled KESTREL on the default ground, clutch in, first gear.
  GSMODEL* settled(int integrator) {
    GSMODEL* m = gsPlace("KESTREL", 0, 3048.0f + 60.0f, 0, integrator);
    models.push_back(m);
    gsSetClutch(m, 1.0f);
    gsSetGear(m, 1);
    gsRun(m, 120);
    return m;
  }
  std::vector<GSMODEL*> models;
};
}  // namespace

TEST_P(GsDrive, DroppedCarSettlesAndStays) {
  GSMODEL* m = gsPlace("KESTREL", 0, 3048.0f + 60.0f, 0, GetParam());
  models.push_back(m);
  gsRun(m, 120);  // two simulated seconds
  VEC3 p0, p1;
  gsGetPosition(m, &p0);
  for (int i = 0; i < 180; ++i) {
    gsUpdateModel(m, 1.0f / 60.0f);
    ASSERT_LT(gsSpeed(m), 0.1f) << "frame " << i;
  }
  gsGetPosition(m, &p1);
  EXPECT_NEAR(p1.x, p0.x, 1.0f);
  EXPECT_NEAR(p1.z, p0.z, 1.0f);
  EXPECT_NEAR(p1.y, 3048.0f, 5.0f);  // resting on its struts
  EXPECT_TRUE(gsStateFinite(m));
}

TEST_P(GsDrive, ThrottleGearsAndBrakes) {
  GSMODEL* m = settled(GetParam());
  gsSetThrottle(m, 1.0f, 1);
  gsRun(m, 90);
  VEC3 lv;
  gsGetLocalVelocity(m, &lv);
  EXPECT_GT(lv.z, 8.0f);  // forward
  EXPECT_LT(std::fabs(lv.x), 0.5f);
  // The revs follow the driven wheels through first gear.
  const GSENGINEDEF* e = m->engines->def;
  float wheels = 0.25f * (gsGetWheelSpin(m, 0) + gsGetWheelSpin(m, 1) + gsGetWheelSpin(m, 2) + gsGetWheelSpin(m, 3));
  float expected = wheels * e->gearRatios[1] * e->finalDrive * 9.549296f;
  EXPECT_NEAR(static_cast<float>(gsGetRevs(m)), expected, 0.1f * expected);
  EXPECT_GT(gsGetRevs(m), e->idleRevs + 1000);
  // Braking stops it.
  gsSetThrottle(m, 0.0f, 1);
  gsSetBrake(m, 1.0f, 1);
  gsSetBrake(m, 1.0f, 2);
  gsRun(m, 180);
  EXPECT_LT(gsSpeed(m), 0.1f);
}

TEST_P(GsDrive, SteeringTurnsSteadily) {
  GSMODEL* m = settled(GetParam());
  gsSetGear(m, 2);
  VEC3 v{0, 0, 15};
  gsSetLocalVelocity(m, &v);
  for (int i = 0; i < 4; ++i) gsSetWheelSpin(m, i, 15.0f / 0.32f);
  gsSetThrottle(m, 0.4f, 1);
  gsSetSteering(m, 0.5f, 1);
  float yaw0 = m->angles.y;
  gsRun(m, 60);
  float yaw1 = m->angles.y;
  // A positive steering value turns the heading towards -X: the yaw falls.
  EXPECT_LT(yaw1, yaw0 - 0.5f);
  for (int i = 0; i < 120; ++i) {
    gsUpdateModel(m, 1.0f / 60.0f);
    VEC3 lv, w;
    gsGetLocalVelocity(m, &lv);
    gsGetAngularVelocity(m, &w);
    // No spin: the car keeps moving forward with little sideways slip at a steady yaw rate.
    ASSERT_GT(lv.z, 5.0f) << "frame " << i;
    ASSERT_LT(std::fabs(lv.x), 0.25f * lv.z) << "frame " << i;
    ASSERT_LT(std::fabs(w.y), 2.0f) << "frame " << i;
  }
}

TEST_P(GsDrive, QueuedWallHolds) {
  GSMODEL* m = settled(GetParam());
  gsSetThrottle(m, 1.0f, 1);
  const float wall = 1000.0f;
  float maxZ = 0.0f;
  int atWall = 0;
  for (int i = 0; i < 600; ++i) {
    VEC3 p;
    gsGetPosition(m, &p);
    if (p.z >= wall) {
      float n[4] = {0, 0, -1, 0};
      gsAddContactPlane(m, n, nullptr);
      ++atWall;
    }
    gsUpdateModel(m, 1.0f / 60.0f);
    gsGetPosition(m, &p);
    maxZ = std::fmax(maxZ, p.z);
  }
  EXPECT_GT(atWall, 100);
  EXPECT_LT(maxZ, wall + 50.0f);  // less than half a model unit past where it met the wall
  EXPECT_TRUE(gsStateFinite(m));
}

TEST_P(GsDrive, BrakedCarHoldsOnASlope) {
  gsSetGroundQuery(&slopeGround);
  GSMODEL* m = gsPlace("KESTREL", 0, 3048.0f + 5.0f, 0, GetParam());
  models.push_back(m);
  VEC3 a{-10.0f * 0.017453292f, 0, 0};  // nose up the slope
  gsSetAngles(m, &a);
  gsSetClutch(m, 1.0f);
  gsSetGear(m, 1);
  gsSetBrake(m, 1.0f, 1);
  gsSetBrake(m, 1.0f, 2);
  gsRun(m, 120);
  VEC3 p0, p1;
  gsGetPosition(m, &p0);
  gsRun(m, 300);
  gsGetPosition(m, &p1);
  EXPECT_NEAR(p1.z, p0.z, 0.1f);
  EXPECT_NEAR(p1.y, p0.y, 0.1f);
  // Without brakes it rolls back down.
  gsSetBrake(m, 0.0f, 1);
  gsSetBrake(m, 0.0f, 2);
  gsRun(m, 120);
  gsGetPosition(m, &p1);
  EXPECT_LT(p1.z, p0.z - 20.0f);
}

// The body's energy per unit of mass: motion, height, turning and what the springs hold.
static float gsEnergy(const GSMODEL* m) {
  const float mass = m->def->mass + m->extraMass;
  const float* s = m->state;
  const VEC3& I = m->def->inertia;
  float e = 0.5f * (s[GS_VEL] * s[GS_VEL] + s[GS_VEL + 1] * s[GS_VEL + 1] + s[GS_VEL + 2] * s[GS_VEL + 2]) + 15.0f * s[GS_POS + 1];
  e += 0.5f * (I.x * s[GS_OMEGA] * s[GS_OMEGA] + I.y * s[GS_OMEGA + 1] * s[GS_OMEGA + 1] + I.z * s[GS_OMEGA + 2] * s[GS_OMEGA + 2]) / mass;
  for (const GSSTRUT* st = m->struts; st; st = st->next) e += 0.5f * st->def->stiffness * st->compression * st->compression / mass;
  return e;
}

// A contact that runs against its wheel's spin (a car stalled on a bank sliding back under wheels
// still spinning forwards, or one pushed forwards while its wheels still turn backwards) and
// slides sideways: nothing drives the car, so the tyres may only take energy away, never give it.
TEST_P(GsDrive, ACarSlidingAgainstItsWheelsSpinGainsNoEnergy) {
  struct Case {
    float lateral, along, spin;
  };
  for (const Case& c : {Case{0.7f, -0.15f, 0.9f}, Case{-0.7f, -0.4f, 2.0f}, Case{0.7f, 0.3f, -2.0f}, Case{1.5f, -0.6f, 3.0f}}) {
    SCOPED_TRACE(testing::Message() << c.lateral << " " << c.along << " " << c.spin);
    GSMODEL* m = settled(GetParam());
    gsSetClutch(m, 0.0f);
    const VEC3 v{c.lateral, 0.0f, c.along};
    gsSetLocalVelocity(m, &v);
    for (int k = 0; k < 4; ++k) gsSetWheelSpin(m, k, c.spin);
    float last = gsEnergy(m);
    for (int i = 0; i < 60; ++i) {
      gsUpdateModel(m, 1.0f / 120.0f);
      const float e = gsEnergy(m);
      ASSERT_LE(e, last + 0.001f) << "step " << i;
      last = e;
    }
  }
}

TEST_P(GsDrive, SameInputsSameTrajectory) {
  auto run = [&](std::vector<float>& trace) {
    qvSrand(1234);
    gsSetSurfaceBumpQuery([](const float*, float* rate, float* size, GSSTRUT*) {
      *rate = 3000.0f;
      *size = 0.05f;
    });
    GSMODEL* m = gsPlace("BRUTE", 0, 3048.0f + 40.0f, 0, GetParam());
    gsSetClutch(m, 1.0f);
    gsSetGear(m, 1);
    for (int i = 0; i < 240; ++i) {
      if (i == 60) gsSetThrottle(m, 1.0f, 1);
      if (i == 150) gsSetSteering(m, -0.6f, 1);
      gsUpdateModel(m, 1.0f / 60.0f);
      trace.insert(trace.end(), m->state, m->state + GS_STATE_SIZE);
    }
    gsDestroyModel(m);
  };
  std::vector<float> a, b;
  run(a);
  run(b);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

INSTANTIATE_TEST_SUITE_P(Integrators, GsDrive, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& i) {
                           return std::string(i.param == 0 ? "Euler" : i.param == 1 ? "SecondOrder" : "FourthOrder");
                         });
