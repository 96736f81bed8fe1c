// The race's views over a fake car: every view in turn, the look-behind, the in-car fallbacks,
// the black-out, the chase distance, the sound environment, the preview and the preferred view.
#include <fstream>
#include <vector>

#include "engine/qvio/qvpar.h"
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"
#include "game/car/car.h"
#include "game/collision/collision.h"
#include "game/general/options.h"
#include "tests/views/views_fixture.h"

using namespace viewtest;

namespace {

class Views : public ViewsTest {
 protected:
  void carNodes() {
    node("interior", "INCAM", 0, 100, 50);
    node("interior", "REARCAM", 0, 90, -40);
    node("body", "DRIVERCAM", 0, 120, 0);
    node("body", "WHEELCAM", 200, 20, 300);
    node("body", "RWHEELCAM", -200, 20, -300);
  }
  void expectAt(const DVEC3& p, const char* what) {
    EXPECT_NEAR(cam()->position.x, p.x, 0.05) << what;
    EXPECT_NEAR(cam()->position.y, p.y, 0.05) << what;
    EXPECT_NEAR(cam()->position.z, p.z, 0.05) << what;
  }
};

TEST_F(Views, EveryViewPlacesTheCamera) {
  carNodes();
  const DVEC3 car = g_fake.car.position;
  for (int v = 0; v < VIEW_COUNT; ++v) {
    SetView(v);
    EXPECT_EQ(g_fake.display[0], 1u);  // SetView shows the car from outside
    frames(v == VIEW_PREVIEW ? 10 : 3);
    EXPECT_EQ(GetView(), v);
    const DVEC3& p = cam()->position;
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << v;
    switch (v) {
      case VIEW_CHASE:
        EXPECT_LT(p.z, car.z - 300) << "behind the car";
        EXPECT_NEAR(p.y, car.y + 170 + 50, 1e-6);
        EXPECT_EQ(cam()->zoom, 0.75f);
        break;
      case VIEW_INCAR:
        expectAt(carPlus(0, 100, 50), "INCAM");
        EXPECT_EQ(g_fake.inCar, 1);
        EXPECT_EQ(g_fake.display[0], 0u);
        EXPECT_EQ(g_fake.display[1], 1u);
        break;
      case VIEW_WHEEL: expectAt(carPlus(200, 20, 300), "WHEELCAM"); break;
      case VIEW_REARWHEEL: expectAt(carPlus(-200, 20, -300), "RWHEELCAM"); break;
      case VIEW_LOOKBEHIND:
        expectAt(carPlus(0, 75, -300), "look-behind mount");  // y max 151 halved toward zero
        EXPECT_NEAR(cam()->angles[1], qvAngleToRadian(32678), 1e-4);
        break;
      case VIEW_DRIVER: expectAt(carPlus(0, 120, 0), "DRIVERCAM"); break;
      case VIEW_ORBIT: EXPECT_NEAR(distanceTo(car), 800.0, 0.5); break;
      case VIEW_CIRCLING: EXPECT_NEAR(distanceTo(car), 1200.0 - 3 * 3, 0.5); break;
      default: break;
    }
    if (v != VIEW_INCAR) {
      EXPECT_EQ(g_fake.inCar, 0) << v;
    }
  }
  // Without a racing line the preview ends at once and asks for the pre-race menu.
  EXPECT_GT(g_fake.preRaceMenus, 0);
}

TEST_F(Views, LookBehindSwitchesAndComesBack) {
  carNodes();
  for (int from : {VIEW_CHASE, VIEW_DRIVER}) {
    SetView(from);
    frames(1);
    const uint32_t before[3] = {g_fake.display[0], g_fake.display[1], g_fake.display[2]};
    g_fake.rearHeld = 1;
    frames(1);
    EXPECT_EQ(GetView(), VIEW_LOOKBEHIND);
    expectAt(carPlus(0, 75, -300), "look-behind");
    g_fake.display[0] = 7;  // whatever the look-behind did to them
    g_fake.rearHeld = 0;
    frames(1);
    EXPECT_EQ(GetView(), from);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_fake.display[i], before[i]) << from;
  }
  // In the in-car view it only changes the node.
  SetView(VIEW_INCAR);
  frames(2);
  g_fake.rearHeld = 1;
  frames(1);
  EXPECT_EQ(GetView(), VIEW_INCAR);
  expectAt(carPlus(0, 90, -40), "REARCAM");
  g_fake.rearHeld = 0;
  frames(1);
  expectAt(carPlus(0, 100, 50), "INCAM again");
}

TEST_F(Views, InCarFallbacks) {
  node("interior", "INCAM", 0, 100, 50);
  node("body", "DRIVERCAM", 0, 120, 0);
  SetView(VIEW_INCAR);
  frames(1);
  expectAt(carPlus(0, 100, 50), "INCAM");
  key(75, true);  // numeric-pad 4 asks for "LEFT", which the interior lacks
  frames(1);
  expectAt(carPlus(0, 120, 0), "DRIVERCAM instead of LEFT");
  key(75, false);
  frames(1);
  removeNode("body", "DRIVERCAM");
  key(75, true);
  frames(1);
  expectAt(carPlus(0, 100, 50), "the stored copy of INCAM");
  key(75, false);
  // Neither INCAM nor DRIVERCAM: the chase view.
  removeNode("interior", "INCAM");
  SetView(VIEW_INCAR);
  frames(1);
  EXPECT_EQ(GetView(), VIEW_CHASE);
  EXPECT_LT(cam()->position.z, g_fake.car.position.z - 300);
  // Only the player's car is seen from inside.
  node("interior", "INCAM", 0, 100, 50);
  g_fake.car.isPlayer = 0;
  SetView(VIEW_INCAR);
  frames(1);
  EXPECT_LT(cam()->position.z, g_fake.car.position.z - 300);
}

TEST_F(Views, BlackOutInsideACar) {
  SetView(VIEW_ORBIT);
  frames(15);  // the race's opening fade from black
  EXPECT_EQ(GetScreenFadeLevel(), 0.0f);
  EXPECT_EQ(GetBlackoutCheck(), 1);
  g_fake.inside = 1;
  frames(1);
  EXPECT_EQ(GetScreenFadeLevel(), 255.0f);  // black at once
  g_fake.inside = 0;
  frames(12);
  EXPECT_GT(GetScreenFadeLevel(), 0.0f);
  frames(1);
  EXPECT_EQ(GetScreenFadeLevel(), 0.0f);  // back after about a quarter of a second
  // The chase view switches the check off; a new race keeps it off.
  SetView(VIEW_CHASE);
  frames(1);
  EXPECT_EQ(GetBlackoutCheck(), 0);
  FreeRaceCameras();
  GameInit();
  EXPECT_EQ(GetBlackoutCheck(), 0);
  g_fake.inside = 1;
  SetView(VIEW_CHASE);
  frames(2);
  EXPECT_LT(GetScreenFadeLevel(), 255.0f);  // inside a car, yet fading in
}

// Where the camera stands in the fake car's own axes, as the views turn the car's nodes.
DVEC3 inCarAxes(const DVEC3& p) {
  const double* a = g_fake.car.angles;
  DVEC3 r{p.x - g_fake.car.position.x, p.y - g_fake.car.position.y, p.z - g_fake.car.position.z};
  qvDVecRotateY(&r, &r, qvRadianToAngle(-a[1]));
  qvDVecRotateX(&r, &r, qvRadianToAngle(-a[0]));
  qvDVecRotateZ(&r, &r, qvRadianToAngle(-a[2]));
  return r;
}

// A crest of the ground just behind the fake car's tail: it meets every segment from the chase
// target to the camera a quarter of the way along.
int crestBehind(const VEC3* a, const VEC3* b, VEC3* hit, VEC3* normal) {
  *hit = VEC3{a->x + (b->x - a->x) / 4, a->y + (b->y - a->y) / 4, a->z + (b->z - a->z) / 4};
  *normal = VEC3{0, 1, 0};
  return 1;
}

TEST_F(Views, TheChaseCameraStaysOutOfTheBodyTumbledResetOrPushedByTheGround) {
  const float box[6] = {-90, 90, 0, 150, -220, 220};
  for (int i = 0; i < 6; ++i) g_fake.body.box.bounds[i] = box[i];
  SetView(VIEW_CHASE);
  frames(5);
  // Turned through every pitch and on to its side and roof, as a tumbling car comes down, then
  // put back a long way off and upright, as a reset puts it; every frame's camera is outside.
  struct Pose {
    double pitch, yaw, roll, x;
  };
  std::vector<Pose> poses;
  for (double roll : {0.0, 1.57, 3.14})
    for (double pitch = -1.5; pitch <= 1.5; pitch += 0.1) poses.push_back(Pose{pitch, 0.3 + roll, roll, 1000});
  poses.push_back(Pose{1.18, -1.0, 0, 6000});
  poses.push_back(Pose{0, 0, 0, 6000});
  // Tail up on a crest that pushes the camera out of the ground towards the car.
  poses.push_back(Pose{0.35, 0, 0, 6000});
  poses.push_back(Pose{0, 0, 0, 6000});
  int inside = 0;
  for (const Pose& p : poses) {
    g_fake.car.angles[0] = p.pitch;
    g_fake.car.angles[1] = p.yaw;
    g_fake.car.angles[2] = p.roll;
    g_fake.car.position.x = p.x;
    if (&p == &poses[poses.size() - 2]) {
      VIEWHOOKS h = *GetViewHooks();
      h.groundHit = &crestBehind;
      SetViewHooks(&h);
    }
    for (int f = 0; f < 25; ++f) {
      frames(1);
      float seen[4];
      GetCameraPosition(seen);  // where the frame was shown from
      const DVEC3 l = inCarAxes(DVEC3{seen[0], seen[1], seen[2]});
      const double at[3] = {l.x, l.y, l.z};
      bool in = true;
      // The near plane reaches some 15 units from the camera.
      for (int i = 0; i < 3; ++i) in = in && at[i] > box[2 * i] - 15 && at[i] < box[2 * i + 1] + 15;
      if (in) ++inside;
      ASSERT_TRUE(std::isfinite(cam()->position.y));
    }
  }
  EXPECT_EQ(inside, 0);
  EXPECT_GT(cam()->position.y, g_fake.car.position.y + 150);
}

TEST_F(Views, ChaseDistanceStopsAt400) {
  SetView(VIEW_CHASE);
  frames(1);
  const DVEC3 target = carPlus(0, 170, 0);
  const double start = distanceTo(target);
  key(71, true);  // numeric-pad 7 shortens
  frames(60);
  const double d1 = distanceTo(target);
  frames(30);
  EXPECT_LT(d1, start - 200);
  EXPECT_NEAR(distanceTo(target), d1, 0.5);
  EXPECT_GT(d1, 350.0);
}

TEST_F(Views, SoundEnvironmentFromTheFirstShadowOrLightBox) {
  SetHOBJRootFrame(Game.root);
  modeltest::fs::create_directories(data + "/box");
  {
    std::ofstream out(data + "/box/big.box", std::ios::binary);
    int32_t v[7] = {1, -100000, -100000, -100000, 100000, 100000, 100000};
    out.write(reinterpret_cast<const char*>(v), sizeof v);
    std::ofstream env(data + "/zones.env", std::ios::binary);
    env << "ADDOBJ big.box a b c 0 0 0 0 0 0 d e DIRLIGHT 1 2 3 4 5 6 EAX_TUNNEL\n"
           "ADDOBJ big.box a b c 0 0 0 0 0 0 d e LIGHT 1 2 3 EAX_HANGER\n"
           "ADDOBJ big.box a b c 0 0 0 0 0 0 d e SHADOW EAX_TUNNEL\n";
  }
  SetView(VIEW_ORBIT);
  frames(1);
  EXPECT_EQ(GetViewEnvironment(), 16);
  ResetEnvColBoxes();
  FSHANDLE f = qvfsOpen("zones.env", 1);
  ASSERT_NE(f, 0u);
  PARSER* p = parOpen(f);
  for (int i = 0; i < 3; ++i) {
    parReadLine(p);
    parNextToken(p);
    parNextToken(p);
    *strchr(p->token, '.') = 0;
    ASSERT_EQ(LoadEnvColBox(p), 1);
  }
  parClose(p);
  qvfsClose(f);
  frames(1);
  EXPECT_EQ(GetViewEnvironment(), 10);  // the light box answers first; the directional one sets nothing
  FreeEnvColBoxes();
  SetHOBJRootFrame(nullptr);
}

TEST_F(Views, PreviewFliesTheLineAndEnds) {
  g_fake.lineCount = 6;
  g_fake.segment = 1000.0f;
  SetView(VIEW_PREVIEW);
  frames(1);
  EXPECT_NEAR(cam()->position.y, 150.0, 1e-3);  // on the line's first point, 150 above
  frames(200);
  EXPECT_GT(cam()->position.z, 1000.0);
  EXPECT_EQ(g_fake.preRaceMenus, 0);
  frames(600);
  EXPECT_GT(g_fake.preRaceMenus, 0);
  // Segments of length 0 are passed at once instead of dividing by zero.
  g_fake.preRaceMenus = 0;
  g_fake.segment = 0.0f;
  SetView(VIEW_PREVIEW);
  frames(20);
  EXPECT_GT(g_fake.preRaceMenus, 0);
  EXPECT_TRUE(std::isfinite(cam()->position.z));
}

TEST_F(Views, PreferredViewAndZoomReset) {
  EXPECT_EQ(GetScreenFadeLevel(), 255.0f);  // the race starts black; SetView clears it at once
  SetView(9);
  DrawScreenFade();
  EXPECT_EQ(GetScreenFadeLevel(), 0.0f);
  Options.view = 0;
  for (int v : {5, 6, 1, 8, 0}) {
    SetView(v);
    frames(1);
  }
  EXPECT_EQ(Options.view, 0);
  SetView(5);
  SetView(9);
  EXPECT_EQ(Options.view, 5);
  EXPECT_EQ(cam()->zoom, 1.0f);
}

TEST_F(Views, ScreenFadeDrawsItsQuadUntilClear) {
  frames(0);
  plgfxRecClear();
  DrawScreenFade();  // no "scrfade" material: the fade is not drawn, yet it still runs
  EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitive"), 0);
  EXPECT_NEAR(GetScreenFadeLevel(), 255.0f - 255.0f * 0.02f, 1e-3);
  MATERIAL m = plainMaterial("scrfade");
  InitScreenFade();
  ASSERT_EQ(d3dBeginScene(), 1);
  plgfxRecClear();
  DrawScreenFade();
  EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitive"), 2);  // two triangles over the screen
  SetScreenFade(0.0f, 225000.0f);
  DrawScreenFade();
  plgfxRecClear();
  DrawScreenFade();
  EXPECT_EQ(plgfxRecCountPrefix("DrawIndexedPrimitive"), 0);  // clear: nothing drawn
  FadeScreen(100, 1000);
  for (int i = 0; i < 10; ++i) DrawScreenFade();
  EXPECT_EQ(GetScreenFadeLevel(), 100.0f);  // at most rate x dt a frame, never past the target
  d3dEndScene();
  FreeRaceCameras();
  qvmatRelease(m);
  GameInit();
}

TEST_F(Views, LineViewLooksDownOnThePlayerAndEnterDropsTheCarThere) {
  SetCarSystem(nullptr);
  InitCARs();
  CAR* car = AllocCAR(nullptr);
  car->controller = 0;
  car->position = VEC3{700, 50, -300};
  car->velocity = VEC3{1, 2, 3};
  car->aiId = aiAllocVehicle(nullptr, &car->position, &car->localVelocity, &car->velocity, &car->spin, 0);
  aiSetPlayerVehicle(car->aiId);
  SetView(VIEW_AIDEBUG);
  frames(1);
  expectAt(DVEC3{700, 8000, -300}, "8000 above the player car");
  EXPECT_NEAR(cam()->angles[0], 1.5707963, 1e-6) << "looking straight down";
  float seen[4];
  GetCameraPosition(seen);
  EXPECT_FLOAT_EQ(seen[1], 8000.0f);
  key(28, true);
  frames(1);
  key(28, false);
  // Reset where it was put, not onto the racing line: lifted by 150 and stopped.
  EXPECT_FLOAT_EQ(car->position.x, 700.0f);
  EXPECT_FLOAT_EQ(car->position.y, 8150.0f);
  EXPECT_FLOAT_EQ(car->position.z, -300.0f);
  EXPECT_FLOAT_EQ(car->velocity.y, 0.0f);
  aiSetPlayerVehicle(AI_NO_PLAYER);
  aiFreeVehicle(car->aiId);
  InitCARs();
}

}  // namespace
