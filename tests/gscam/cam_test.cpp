// Camera pool and motion: pool life, lags against an injected frame time, the short way round,
// the orientation composition, look-at, orbits and the frame and viewports a camera drives.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvplocal.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gscam/cam.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
float g_dt = 0.02f;
float injectedTime() { return g_dt; }

class Cams : public testing::Test {
 protected:
  SCENE* scene = nullptr;
  CAMERA* cam = nullptr;
  void SetUp() override {
    qvvpResetForTest();
    scene = qvscnCreate();
    g_dt = 0.02f;
    CamSetFrameTimeFn(&injectedTime);
    CamInit(2);
    cam = CamCreate(scene, 0, 0, 640, 480);
    ASSERT_NE(cam, nullptr);
    cam->angles[0] = cam->angles[1] = cam->angles[2] = 0.0;
  }
  void TearDown() override {
    CamDestroyAll();
    CamSetFrameTimeFn(nullptr);
    qvscnDestroy(scene);
  }
};

TEST_F(Cams, PoolHandsOutInOrderAndRunsDry) {
  CamDestroyAll();
  CamInit(1);
  CAMERA* a = CamCreate(scene, 0, 0, 320, 240);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->zoom, 1.0f);
  EXPECT_EQ(a->inUse, 1);
  EXPECT_EQ(a->frame->parent, qvscnGetRootCrd(scene));
  ASSERT_NE(a->viewport, nullptr);
  ASSERT_NE(a->cockpitViewport, nullptr);
  EXPECT_NE(a->viewport, a->cockpitViewport);
  EXPECT_EQ(a->viewport->type, QVVP_3D);
  EXPECT_EQ(a->cockpitViewport->screen.right, 320);
  EXPECT_EQ(CamCreate(scene, 0, 0, 320, 240), nullptr);  // the pool of one is empty
  // A deleted camera comes back, keeping its old angles.
  a->angles[1] = 1.25;
  CamDelete(a);
  EXPECT_EQ(a->inUse, 0);
  CAMERA* b = CamCreate(scene, 0, 0, 320, 240);
  EXPECT_EQ(b, a);
  EXPECT_EQ(b->angles[1], 1.25);
  // A second CamInit replaces the pool, destroying the camera in use.
  int frames = qvscnGetNumCrds(scene);
  CamInit(3);
  EXPECT_EQ(qvscnGetNumCrds(scene), frames - 1);
  EXPECT_EQ(CamPoolSize(), 3);
  EXPECT_EQ(CamFreeCount(), 3);
  cam = nullptr;
}

using CamsDeathTest = Cams;

TEST_F(CamsDeathTest, DeletingTwiceIsFatalAndDestroysNothing) {
  CamDelete(nullptr);  // ignored
  EXPECT_EXIT(
      {
        CAMERA* c = CamCreate(scene, 0, 0, 64, 64);
        CamDelete(c);
        CamDelete(c);
      },
      testing::ExitedWithCode(255), "CamDelete - More cameras are being deleted then where created");
}

TEST_F(Cams, LagZeroJumpsEveryOperation) {
  DVEC3 target{100, 200, -300};
  CamMoveTo(cam, &target, 0.0);
  EXPECT_EQ(cam->position.x, 100);
  EXPECT_EQ(cam->position.z, -300);
  double angles[3] = {0.5, -2.0, 0.25};
  CamTurnTo(cam, angles, 0.0);
  EXPECT_DOUBLE_EQ(cam->angles[0], 0.5);
  EXPECT_DOUBLE_EQ(cam->angles[1], -2.0);
  EXPECT_DOUBLE_EQ(cam->angles[2], 0.25);
  DVEC3 base{0, 0, 0}, offset{0, 0, 100};
  double yaw90[3] = {0, kPi / 2, 0};
  CamFollowOffset(cam, &base, &offset, yaw90, 0.0);  // +Z turned about Y by a quarter turn is +X
  EXPECT_NEAR(cam->position.x, 100, 1e-3);
  EXPECT_NEAR(cam->position.z, 0, 1e-3);
  DVEC3 above{cam->position.x, cam->position.y + 50, cam->position.z};
  CamLookAt(cam, &above, 0.0);
  EXPECT_NEAR(cam->angles[0], -kPi / 2, 1e-9);  // straight up
  EXPECT_EQ(cam->angles[2], 0.0);
}

TEST_F(Cams, LagStepsByFrameTimeAndNeverPasses) {
  struct Case {
    float dt;
    double lag;
    double expected;  // x after one step from 0 towards 100
  };
  const Case cases[] = {
      {0.02f, 0.5, 4.0},    // 100 / 0.5 x 0.02
      {0.1f, 0.5, 20.0},
      {0.3f, 0.1, 100.0},   // three lags long: reaches the target, no overshoot
      {0.3f, 0.07, 100.0},
  };
  for (const Case& c : cases) {
    g_dt = c.dt;
    cam->position = DVEC3{0, 0, 0};
    DVEC3 target{100, 0, 0};
    CamMoveTo(cam, &target, c.lag);
    EXPECT_NEAR(cam->position.x, c.expected, 1e-4) << c.dt << " " << c.lag;
  }
  // A camera chasing a target at dt 0.3 with lag 0.07 stays bounded frame after frame.
  g_dt = 0.3f;
  cam->position = DVEC3{0, 0, 0};
  cam->angles[1] = 0.0;
  for (int i = 0; i < 50; ++i) {
    DVEC3 target{(i % 2) ? 100.0 : -100.0, 0, 0};
    double turn[3] = {0, (i % 2) ? 1.0 : -1.0, 0};
    CamMoveTo(cam, &target, 0.07);
    CamTurnTo(cam, turn, 0.07);
    ASSERT_LE(std::fabs(cam->position.x), 100.0 + 1e-9);
    ASSERT_LE(std::fabs(cam->angles[1]), 1.0 + 1e-9);
  }
}

TEST_F(Cams, TurnsTheShortWayRound) {
  g_dt = 0.02f;
  cam->angles[1] = 3.0;
  double target[3] = {0, -3.0, 0};
  // The short way is 0.283 through pi; three quarters of it in a step of lag 0.02 / 0.75.
  CamTurnTo(cam, target, 0.02 / 0.75);
  double expected = qvRadianInRange(3.0 + (2 * kPi - 6.0) * 0.75);
  EXPECT_NEAR(cam->angles[1], expected, 1e-6);
  EXPECT_LE(std::fabs(cam->angles[1]), kPi);
  EXPECT_LT(cam->angles[1], 0.0);  // it crossed pi
  CamTurnTo(cam, target, 0.0);
  EXPECT_DOUBLE_EQ(cam->angles[1], -3.0);
}

TEST_F(Cams, RelativeTurnComposesTheTwoOrientations) {
  struct Case {
    double a[3], b[3], expected[3];
  };
  const double q = kPi / 2;
  const Case cases[] = {
      {{0, 0, 0}, {0, 0.5, 0}, {0, 0.5, 0}},
      {{0.3, 0, 0}, {0, 0, 0}, {0.3, 0, 0}},
      {{0, 0, 0.4}, {0, 0, 0}, {0, 0, 0.4}},
      {{0, 0.5, 0}, {0, 0.25, 0}, {0, 0.75, 0}},  // yaws add
      {{0, q, 0}, {0.2, 0, 0}, {0.2, q, 0}},      // a car's yaw with a head's pitch
  };
  for (const Case& c : cases) {
    cam->angles[0] = cam->angles[1] = cam->angles[2] = 0.0;
    CamTurnToRelative(cam, c.a, c.b, 0.0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(cam->angles[i], c.expected[i], 2e-4) << i;
  }
  // One lag per axis: the yaw lags, the pitch jumps.
  cam->angles[0] = cam->angles[1] = cam->angles[2] = 0.0;
  double a[3] = {0, 1.0, 0}, b[3] = {0.2, 0, 0};
  g_dt = 0.02f;
  CamTurnToRelativeAxes(cam, a, b, 0.0, 0.2, 0.0);
  EXPECT_NEAR(cam->angles[0], 0.2, 2e-4);
  EXPECT_NEAR(cam->angles[1], 0.1, 2e-4);
}

TEST_F(Cams, OrbitsAndHoldsTheDistance) {
  DVEC3 base{1000, 0, 0}, offset{0, 0, 650};
  double none[3] = {0, 0, 0};
  // The car's yaw + pi puts the offset behind the car: a car facing +Z sees the camera at -Z.
  CamOrbit(cam, &base, none, &offset, none, 0.0);
  EXPECT_NEAR(cam->position.x, 1000, 1e-2);
  EXPECT_NEAR(cam->position.z, -650, 1e-2);
  // Pitch -pi/4 of the car angles lifts the camera; the distance is then set exactly.
  double car[3] = {-kPi / 4, 0, 0};
  cam->position = DVEC3{0, 0, 0};
  CamOrbitAtDistance(cam, &base, car, &offset, none, 0.5, 400.0);
  DVEC3 d{cam->position.x - base.x, cam->position.y - base.y, cam->position.z - base.z};
  EXPECT_NEAR(qvDVecLength(&d), 400.0, 1e-6);
  CamOrbitAtDistance(cam, &base, car, &offset, none, 0.0, 400.0);
  // A car nose up (negative pitch) puts the camera behind it low down.
  EXPECT_LT(cam->position.y, 0.0);
  EXPECT_NEAR(cam->position.y, cam->position.z, 1e-2);
}

TEST_F(Cams, SetFrameDrivesFrameAndBothViewports) {
  cam->angles[1] = kPi / 2;
  VEC3 at{10, 20, 30};
  CamSetFrame(cam, &at);
  const MAT34* w = qvcrdGetWorldMatrix(cam->frame);
  EXPECT_NEAR(w->t.x, 10, 1e-4);
  EXPECT_NEAR(w->t.z, 30, 1e-4);
  EXPECT_NEAR(w->z.x, 1.0, 1e-4);  // looking along +X after a quarter turn of yaw
  float nearClip = qvvpGetNearClip(cam->viewport);
  EXPECT_NEAR(qvvpGetFovH(cam->viewport), 0.9424778f, 1e-6);
  CamSetZoom(cam, 2.0f);
  CamSetFrame(cam, &at);
  for (VIEWPORT* vp : {cam->viewport, cam->cockpitViewport}) {
    EXPECT_NEAR(qvvpGetFovH(vp), 0.9424778f / 2, 1e-6);
    EXPECT_NEAR(vp->fovV, 0.7995354f / 2, 1e-6);
    EXPECT_NEAR(qvvpGetNearClip(vp), nearClip * 2, 1e-4);
  }
  // Setting the frame again does not add up: the local matrix starts from the identity.
  CamSetFrame(cam, &at);
  EXPECT_NEAR(qvcrdGetWorldMatrix(cam->frame)->z.x, 1.0, 1e-4);
}

}  // namespace
