// Models and their forces: stepping, the state access, controls, attachments, struts, the engine
// coupling and the guards that keep the state free of NaN.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/qvcore/qvrand.h"
#include "tests/gsfmodel/gsfixture.h"

namespace {
class GsModel : public testing::Test {
 protected:
  void SetUp() override {
    gsResetSetUp();
    gsLoadTestData();
  }
  void TearDown() override {
    for (GSMODEL* m : models) gsDestroyModel(m);
    gsResetSetUp();
  }
  GSMODEL* place(const char* name, float y, int integrator = 2) {
    GSMODEL* m = gsPlace(name, 0, y, 0, integrator);
    models.push_back(m);
    return m;
  }
  // One derivative evaluation of the model's own state.
  void evaluate(GSMODEL* m, float* out) {
    gsPrepareForces(m);
    gsDerivative(0.0f, m->state, out);
  }
  std::vector<GSMODEL*> models;
};

// A ground query that reports a vertical face (normal +X) under every strut.
int wallGround(const float end[4], const float top[4], float contact[3], float normal[4], float*, float* q) {
  for (int i = 0; i < 3; ++i) contact[i] = 0.5f * (end[i] + top[i]);
  normal[0] = 1.0f;
  normal[1] = normal[2] = normal[3] = 0.0f;
  *q = 0.2f;
  return 1;
}
}  // namespace

TEST_F(GsModel, CreationAndOrientation) {
  EXPECT_EQ(gsCreateModel("NOPE"), nullptr);
  GSMODEL* m = gsCreateModel("TESTCAR");
  models.push_back(m);
  for (int i = 9; i < 13; ++i) EXPECT_EQ(m->state[i], 0.0f);
  VEC3 zero{0, 0, 0};
  gsSetAngles(m, &zero);
  EXPECT_EQ(m->state[GS_QW], 1.0f);
  EXPECT_EQ(m->integrator, 2);
  // Angles survive the quaternion and the rebuilt rotation.
  VEC3 a{0.3f, -1.2f, 0.7f}, back;
  gsSetAngles(m, &a);
  float fromQuat[9];
  gsQuatToRot(m->state + GS_QW, fromQuat);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(fromQuat[i], m->rot[i], 1e-6) << i;
  gsUpdateModel(m, 0.0f);
  gsGetAngles(m, &back);
  EXPECT_NEAR(back.x, a.x, 1e-5);
  EXPECT_NEAR(back.y, a.y, 1e-5);
  EXPECT_NEAR(back.z, a.z, 1e-5);
  // A rotation rounded just past the pole still gives an angle.
  float r[9] = {1, 0, 0, 0, 0, 1.0000001f, 0, -1, 0};
  EXPECT_TRUE(std::isfinite(gsRotToAngles(r).x));
}

TEST_F(GsModel, PositionUsesCentreOfGravityAndScale) {
  GSMODEL* m = place("TESTCAR", 5000);
  VEC3 a{0, 1.0f, 0}, p{120, 5000, -40}, back;
  gsSetAngles(m, &a);
  gsSetPosition(m, &p);
  gsGetPosition(m, &back);
  EXPECT_NEAR(back.x, p.x, 1e-2);
  EXPECT_NEAR(back.y, p.y, 1e-2);
  EXPECT_NEAR(back.z, p.z, 1e-2);
  EXPECT_NEAR(m->state[GS_POS + 1], 50.0f + 0.35f, 1e-4);  // the centre of gravity sits 0.35 up
  VEC3 lv{1, 2, 3}, out;
  gsSetLocalVelocity(m, &lv);
  gsGetLocalVelocity(m, &out);
  EXPECT_NEAR(out.z, 3.0f, 1e-5);
}

TEST_F(GsModel, ZeroStepAndSubsteps) {
  GSMODEL* m = place("TESTCAR", 10000);  // far above the ground: gravity alone
  VEC3 f{1, 2, 3}, acc;
  gsSetExternalForce(m, &f);
  gsSetExternalTorque(m, &f);
  gsUpdateModel(m, 0.0f);
  gsGetAcceleration(m, &acc);
  EXPECT_EQ(acc.y, 0.0f);
  EXPECT_EQ(m->extForce.x, 0.0f);
  EXPECT_EQ(m->extTorque.z, 0.0f);
  EXPECT_EQ(m->rot[4], 1.0f);
  // 0.11 s is 3 substeps; the acceleration is the velocity change over one substep.
  gsUpdateModel(m, 0.11f);
  EXPECT_FLOAT_EQ(m->integ.h, 0.11f / 3.0f);
  gsGetAcceleration(m, &acc);
  EXPECT_NEAR(acc.y, -45.0f, 0.01f);
  for (GSSTRUT* s = m->struts; s; s = s->next) EXPECT_EQ(s->force, 0.0f);
}

TEST_F(GsModel, HostileStepsReturnAtOnceWithAFiniteState) {
  // A step that is not a number makes no substep; one too long for 1,000 substeps runs 1,000 of
  // 0.05 s rather than billions, or 1,000 far too long for the forces.
  const struct {
    float dt;
    float h;
  } cases[] = {{INFINITY, 0.0f}, {-INFINITY, 0.0f}, {NAN, 0.0f}, {1e30f, 0.05f}, {3e38f, 0.05f}, {50.0f, 0.05f}};
  for (const auto& c : cases) {
    GSMODEL* m = place("TESTCAR", 3048.0f + 50.0f);
    gsSetWheelSpin(m, 2, 20.0f);
    gsUpdateModel(m, c.dt);
    EXPECT_EQ(m->integ.h, c.h) << c.dt;
    EXPECT_TRUE(gsStateFinite(m)) << c.dt;
    VEC3 acc;
    gsGetAcceleration(m, &acc);
    EXPECT_TRUE(std::isfinite(acc.x) && std::isfinite(acc.y) && std::isfinite(acc.z)) << c.dt;
    if (c.h == 0.0f) {
      EXPECT_EQ(acc.y, 0.0f) << c.dt;
    }
    gsRun(m, 10);
    EXPECT_TRUE(gsStateFinite(m)) << c.dt;
  }
}

TEST_F(GsModel, NonFiniteControlsCountAsZero) {
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    GSMODEL* m = place("TESTCAR", 3048.0f + 5.0f);
    gsSetSteering(m, 0.5f, 1);
    gsSetSteering(m, bad, 1);
    gsSetBrake(m, bad, 1);
    gsSetThrottle(m, bad, 1);
    gsSetClutch(m, bad);
    for (int i = 0; i < 4; ++i) gsSetWheelSpin(m, i, bad);
    GSSTRUT* s = m->struts;
    EXPECT_EQ(s->wheel->steer, 0.0f) << bad;
    EXPECT_EQ(s->wheel->brake, 0.0f) << bad;
    EXPECT_EQ(m->engines->throttle, 0.0f) << bad;
    EXPECT_EQ(m->engines->clutch, 0.0f) << bad;
    EXPECT_EQ(gsGetWheelSpin(m, 0), 0.0f) << bad;
    gsRun(m, 120);
    EXPECT_TRUE(gsStateFinite(m)) << bad;
  }
  // A finite steering value whose angle overflows counts as 0 as well.
  GSMODEL* m = place("TESTCAR", 3048.0f);
  gsSetSteering(m, 3e38f, 1);
  EXPECT_EQ(m->struts->wheel->steer, 0.0f);
}

TEST_F(GsModel, ControlsAndIndices) {
  GSMODEL* m = place("TESTCAR", 3048);
  gsSetSteering(m, 0.5f, 1);
  gsSetBrake(m, 3.0f, 2);
  gsSetThrottle(m, -2.0f, 1);
  gsSetClutch(m, 1.5f);
  GSSTRUT* s = m->struts;
  EXPECT_FLOAT_EQ(s->wheel->steer, 0.5f * 3.14159265f / 8.0f);
  EXPECT_EQ(s->next->next->wheel->steer, 0.0f);
  EXPECT_EQ(s->wheel->brake, 0.0f);
  EXPECT_EQ(s->next->next->wheel->brake, 1.0f);
  EXPECT_EQ(m->engines->throttle, -1.0f);
  EXPECT_EQ(m->engines->clutch, 1.0f);
  gsSetGear(m, 2);
  EXPECT_EQ(gsGetGear(m), 2);
  gsSetGear(m, 3);  // equal to the gear count
  EXPECT_EQ(gsGetGear(m), 2);
  EXPECT_EQ(gsGetIdleRevs(m), 1000);
  gsSetRevs(m, 2500);
  EXPECT_EQ(gsGetRevs(m), 2500);
  gsSetWheelSpin(m, 4, 7.0f);
  gsSetWheelSpin(m, 3, 7.0f);
  EXPECT_EQ(gsGetWheelSpin(m, 3), 7.0f);
  EXPECT_EQ(gsGetWheelSpin(m, 4), 0.0f);
  EXPECT_EQ(gsGetWheelSpin(m, -1), 0.0f);
}

TEST_F(GsModel, UnknownEngineLeavesRevsAlone) {
  GSMODEL* m = place("NOENGINE", 3048);
  EXPECT_EQ(m->engines, nullptr);
  gsSetRevs(m, 1234);
  gsSetWheelSpin(m, 0, 10.0f);
  gsRun(m, 30);
  EXPECT_EQ(gsGetRevs(m), 1234);
  EXPECT_EQ(gsGetIdleRevs(m), 0);
}

TEST_F(GsModel, Attachments) {
  GSMODEL* m = place("TESTCAR", 3048);
  EXPECT_EQ(gsBindAttachment(m, "nope"), -1);
  EXPECT_EQ(gsBindAttachment(m, "RL"), 0);
  EXPECT_EQ(gsBindAttachment(m, "FL"), 1);
  gsRun(m, 60);
  float v;
  gsGetAttachmentValue(m, 0, 5, &v);
  GSSTRUT* rl = m->struts->next->next;
  EXPECT_GT(rl->compression, 0.0f);
  EXPECT_FLOAT_EQ(v, rl->compression / 0.01f);  // pushed in along -(0, -1, 0)
  gsGetAttachmentValue(m, 0, 13, &v);
  EXPECT_EQ(v, rl->contact.x);
  gsGetAttachmentValue(m, 0, 1, &v);
  EXPECT_FLOAT_EQ(v, rl->contact.x * 100.0f);
  for (auto [slot, query] : {std::pair{0, 7}, {2, 1}, {-1, 1}, {9, 1}}) {
    gsGetAttachmentValue(m, slot, query, &v);
    EXPECT_EQ(v, 0.0f) << slot << " " << query;
  }
  for (const char* l : {"FR", "RR"}) EXPECT_GE(gsBindAttachment(m, l), 0);
  EXPECT_EQ(gsBindAttachment(m, "FR"), -1);  // every slot taken
}

TEST_F(GsModel, ContactPlaneQueueHoldsTen) {
  GSMODEL* m = place("TESTCAR", 3048);
  float n[4] = {0, 0, -1, 0};
  for (int i = 0; i < 11; ++i) gsAddContactPlane(m, n, nullptr);
  EXPECT_EQ(m->planeCount, GS_MAX_PLANES);
  float u[4] = {0, 0, 0, 0};
  float moving[4] = {1, 2, 3, 4};
  m->planeCount = 0;
  gsAddContactPlane(m, n, u);
  gsAddContactPlane(m, n, moving);
  EXPECT_EQ(m->planeVel[0][0], 0.0f);
  EXPECT_EQ(m->planeVel[1][3], 4.0f);
  gsUpdateModel(m, 1.0f / 60.0f);
  EXPECT_EQ(m->planeCount, 0);
}

TEST_F(GsModel, StrutBottomsOutAndQueuesAPlane) {
  // POGO's strut is 1 long, at least 0.2: with its mount 0.1 above the ground it is pushed
  // beyond its travel.
  GSMODEL* m = place("POGO", 3048.0f + 10.0f);
  float d[GS_STATE_SIZE];
  evaluate(m, d);
  GSSTRUT* s = m->struts;
  EXPECT_EQ(s->compression, 1.0f - 0.2f);
  ASSERT_EQ(m->planeCount, 1);
  EXPECT_EQ(m->planeNormal[0][1], 1.0f);
  // No force limit: the spring gives stiffness times compression.
  EXPECT_FLOAT_EQ(s->force, 100000.0f * 0.8f);
  m->planeCount = 0;
}

TEST_F(GsModel, NothingTouchesAboveTheGround) {
  GSMODEL* m = place("TESTCAR", 3048.0f + 100.0f);
  float d[GS_STATE_SIZE];
  evaluate(m, d);
  EXPECT_EQ(d[GS_VEL + 0], 0.0f);
  EXPECT_FLOAT_EQ(d[GS_VEL + 1], -15.0f);
  EXPECT_EQ(d[GS_VEL + 2], 0.0f);
  for (int i = GS_OMEGA; i < GS_OMEGA + 3; ++i) EXPECT_EQ(d[i], 0.0f);
}

TEST_F(GsModel, EngineCouplingAndRevs) {
  GSMODEL* m = place("TESTCAR", 3048.0f + 100.0f);
  gsSetGear(m, 1);  // ratio 3, final drive 4
  gsSetWheelSpin(m, 2, 10.0f);
  gsSetWheelSpin(m, 3, 20.0f);
  gsSetRevs(m, 1000);
  float d[GS_STATE_SIZE];
  const float wheelRevs = 15.0f * 12.0f * 9.549296f;
  EXPECT_NEAR(wheelRevs, 1719.0f, 0.5f);
  // Clutch exactly at the top of the bite: full drive.
  gsSetClutch(m, 0.6f);
  evaluate(m, d);
  EXPECT_FLOAT_EQ(d[GS_REVS], (wheelRevs - 1000.0f) * 12.0f);
  // Half-way in the bite range: half the coupling, half the torque revs the engine.
  gsSetClutch(m, 0.4f);
  gsSetThrottle(m, 1.0f, 1);
  evaluate(m, d);
  float Q = m->engines->torque;
  EXPECT_FLOAT_EQ(Q, 0.5f * 12.0f);  // the curve's first point at idle
  EXPECT_FLOAT_EQ(d[GS_REVS], (wheelRevs - 1000.0f) * 12.0f * 0.5f + 0.5f * Q * 1000.0f);
  EXPECT_FLOAT_EQ(d[GS_SPIN + 2], 12.0f * 0.5f * Q);
  EXPECT_EQ(d[GS_SPIN + 0], 0.0f);
  // Revs below idle are raised at the next evaluation.
  gsSetRevs(m, 0);
  evaluate(m, d);
  EXPECT_EQ(m->state[GS_REVS], 1000.0f);
}

TEST_F(GsModel, NoNaNLandingLevelOrAgainstAFace) {
  // Dropped level with no motion at all: the contacts meet the ground standing still.
  GSMODEL* m = place("TESTCAR", 3048.0f + 3.0f);
  gsRun(m, 240);
  EXPECT_TRUE(gsStateFinite(m));
  gsSetGroundQuery(&wallGround);
  GSMODEL* w = place("TESTCAR", 3048.0f);
  VEC3 v{0, 0, 2};
  gsSetLocalVelocity(w, &v);
  for (int i = 0; i < 4; ++i) gsSetWheelSpin(w, i, 5.0f);
  gsRun(w, 60);
  EXPECT_TRUE(gsStateFinite(w));
}

TEST_F(GsModel, ASteerChangedBetweenEvaluationsIsFelt) {
  // Two cars rolling on the ground, wheels turning with the road: one steered one way and then
  // the other, one steered the second way throughout. The second evaluation of each must agree,
  // whatever the first one left behind.
  auto rolling = [&] {
    GSMODEL* m = place("TESTCAR", 3048.0f);
    VEC3 v{0, 0, 15};
    gsSetLocalVelocity(m, &v);
    for (int i = 0; i < 4; ++i) gsSetWheelSpin(m, i, 15.0f / 0.32f);
    return m;
  };
  GSMODEL* changed = rolling();
  GSMODEL* steady = rolling();
  float first[GS_STATE_SIZE], changedOut[GS_STATE_SIZE], steadyOut[GS_STATE_SIZE];
  gsSetSteering(changed, 0.5f, 1);
  evaluate(changed, first);
  changed->planeCount = 0;
  gsSetSteering(steady, -0.3f, 1);
  evaluate(steady, steadyOut);
  steady->planeCount = 0;
  gsSetSteering(changed, -0.3f, 1);
  evaluate(changed, changedOut);
  changed->planeCount = 0;
  evaluate(steady, steadyOut);
  steady->planeCount = 0;
  EXPECT_NE(memcmp(first, changedOut, sizeof first), 0);
  EXPECT_EQ(memcmp(changedOut, steadyOut, sizeof steadyOut), 0);
}

TEST_F(GsModel, BumpsDrawFromTheSharedGenerator) {
  // The same frame with and without bumps; Euler makes one evaluation per frame.
  auto rise = [&](bool bumps) {
    gsSetSurfaceBumpQuery(bumps ? [](const float*, float* rate, float* size, GSSTRUT*) {
      *rate = 1e6f;  // every draw bumps
      *size = 0.5f;
    } : GSBUMPQUERY(nullptr));
    GSMODEL* a = place("TESTCAR", 3048.0f, 0);
    VEC3 v{0, 0, 10};
    gsSetLocalVelocity(a, &v);
    for (int i = 0; i < 4; ++i) gsSetWheelSpin(a, i, 10.0f / 0.32f);
    qvSrand(77);
    gsRun(a, 1);
    VEC3 up;
    gsGetVelocity(a, &up);
    return up.y;
  };
  float plain = rise(false);
  int next = qvRand();
  float bumped = rise(true);
  EXPECT_GT(bumped, plain + 0.1f);
  // One draw per touching wheel, with or without a bump query.
  qvSrand(77);
  for (int i = 0; i < 4; ++i) qvRand();
  EXPECT_EQ(qvRand(), next);
}
