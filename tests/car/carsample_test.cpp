// A race car of the sample set made whole (body, cockpit, driver, lamps, physics, sounds on the
// recording audio double) and watched by what it does: the driver's arms follow the steering in
// the view that shows them, the "blt" node shows its lit shape while the car brakes, and the
// whine starts and follows the speed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aeengine.h"
#include "engine/qvaudio/rec/aerec.h"
#include "game/car/car.h"
#include "game/car/cardesc.h"
#include "game/car/carparts.h"
#include "game/general/cardraw.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobj.h"
#include "tests/car/car_sample_set.h"
#include "tests/qvmodels/model_fixture.h"

namespace {

int draws() {
  int n = 0;
  for (int i = 0; i < plgfxRecCount(); ++i) n += strncmp(plgfxRecLine(i), "DrawIndexedPrimitiveVB", 22) == 0;
  return n;
}

// The sample set is made once for the suite: it takes most of a test's time.
std::string g_set;

class SampleCar : public modeltest::ModelTest {
 protected:
  SCENE* scene = nullptr;
  VIEWPORT* viewport = nullptr;
  CAR* car = nullptr;
  static void SetUpTestSuite() {
    g_set = MakeCarSampleSet("carsample");
    ASSERT_FALSE(g_set.empty());
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(CarSampleFolder("carsample")); }
  void SetUp() override {
    ModelTest::SetUp();
    scene = qvscnCreate();
    SetHOBJRootFrame(qvscnGetRootCrd(scene));
    SetRotationOrder(2);
    InitShapes();
    InitObjAttrs(300);
    InitHOBJs(20, 28, 60, static_cast<int>(sizeof(HOBJECTUD)), 60);
    SetHOBJECTReleaseHook(&FreeObjAttr);
    setenv("QENAPPDATA", g_set.c_str(), 1);
    qvfsShutdown();
    qvfsInit("Torvane.xfs");
    aerecReset();
    Game = GAMESTATE{};
    Options.flags = 0;
    Options.sfxVolume = 100.0f;
    InitSound();
    ASSERT_TRUE(aeIsEngineActive(GetGameAudioEngine()));
    gsInitModels();
    SetCarDescSoundFinder(Find3DSample);
    LoadVehicleDesc("vehicles");
    PrepareCarDrawing();
    InitCarSystem();
    car = MakeCAR("CAR1");
    ASSERT_NE(car, nullptr);
    const QVRECT r{0, 0, 640, 480};
    viewport = qvvpCreate(QVVP_3D, &r, scene);
    ASSERT_EQ(qvvpBeginScene(nullptr), 1);
    ASSERT_EQ(qvvpBegin(viewport), 1);
  }
  void TearDown() override {
    qvvpEnd();
    qvvpEndScene();
    qvvpDestroy(viewport);
    ShutdownSound();
    FreeAllCARs();
    SetCarDescSoundFinder(nullptr);
    SetCarSystem(nullptr);
    aerecReset();
    FreeHOBJTemplates();
    FreeHOBJs();
    FreeObjAttrs();
    FreeShapes();
    SetHOBJRootFrame(nullptr);
    qvscnDestroy(scene);
    ModelTest::TearDown();
  }
};

// The in-car view shows the cockpit and the driver; the driver's arms turn with the displayed
// steering, full left to full right, and only that view draws them.
TEST_F(SampleCar, DriversArmsFollowTheSteeringInTheCockpitView) {
  ASSERT_NE(car->driver, nullptr);
  ASSERT_NE(car->driverAnimInst, nullptr);
  HOBJECT* arm = FindHOBJECT(car->driver, "arm_l");
  HOBJECT* head = FindHOBJECT(car->driver, "head");
  ASSERT_NE(arm, nullptr);
  car->controller = 1;
  auto steerTo = [&](float s) {
    car->steer = s;
    for (int i = 0; i < 20; ++i) UpdateSteerDisplay(car, 0.1f);
    EXPECT_EQ(car->displaySteer, s);
    return *qvcrdGetWorldMatrix(arm->frame);
  };
  const MAT34 left = steerTo(-1.0f), middle = steerTo(0.0f), right = steerTo(1.0f);
  const MAT34 headRight = *qvcrdGetWorldMatrix(head->frame);
  // The arm rolls about the forward axis: its x axis tips one way, then the other.
  EXPECT_LT(left.x.y, -0.3f);
  EXPECT_NEAR(middle.x.y, 0.0f, 1e-4f);
  EXPECT_GT(right.x.y, 0.3f);
  EXPECT_EQ(left.t.x, right.t.x);  // turned where it is, not moved
  steerTo(-1.0f);
  const MAT34 headLeft = *qvcrdGetWorldMatrix(head->frame);
  EXPECT_EQ(memcmp(&headLeft, &headRight, sizeof headLeft), 0);  // the head does not steer

  // In front of the viewport's camera, which looks down +z from the origin.
  const VEC3 ahead{0.0f, 0.0f, 800.0f};
  qvcrdSetPosition(car->frame, nullptr, &ahead);
  plgfxRecClear();
  car->display[0] = 1, car->display[1] = 0, car->display[2] = 0;  // the outside views
  DrawCar(car);
  const int outside = draws();
  plgfxRecClear();
  car->display[0] = 0, car->display[1] = 1, car->display[2] = 1;  // the cockpit view
  DrawCar(car);
  const int cockpit = draws();
  EXPECT_GT(outside, 0);
  // The cockpit's dashboard and wheel, and the driver's torso, head and two arms.
  EXPECT_GE(cockpit, 6);
  car->display[2] = 0;
  plgfxRecClear();
  DrawCar(car);
  EXPECT_EQ(draws(), cockpit - 4);
}

// The tail strip of the body's "blt" node swaps to the lit shape while the car brakes, and back.
TEST_F(SampleCar, BrakeLightNodeShowsTheLitShapeWhileBraking) {
  ASSERT_NE(car->brakeNode, nullptr);
  ASSERT_NE(car->brakeOn, nullptr);
  ASSERT_NE(car->brakeOff, nullptr);
  ASSERT_NE(car->brakeOn, car->brakeOff);
  EXPECT_EQ(car->brakeNode->model, car->brakeOff);
  // Both shapes are in the node's frame: the lit strip lies where the unlit one does, on the tail,
  // not a node's offset further back (where it hung in the air behind the car).
  ASSERT_NE(car->brakeOn->lod_bmf[0], nullptr);
  ASSERT_NE(car->brakeOff->lod_bmf[0], nullptr);
  const float* on = car->brakeOn->lod_bmf[0]->prims.back().sphere;
  const float* off = car->brakeOff->lod_bmf[0]->prims.back().sphere;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(on[k], off[k], 3.0f) << "axis " << k;
  EXPECT_NEAR(std::sqrt(on[3]), std::sqrt(off[3]), 5.0f) << "the strips' sizes";
  const struct {
    int braking;
    bool lit;
  } steps[] = {{0, false}, {1, true}, {1, true}, {0, false}, {1, true}};
  for (const auto& s : steps) {
    car->braking = s.braking;
    UpdateBrakeLight(car);
    EXPECT_EQ(car->brakeNode->model, s.lit ? car->brakeOn : car->brakeOff) << s.braking;
  }
}

// CAR1's whine starts above walking pace at its own volume, follows the speed and goes at rest.
TEST_F(SampleCar, WhineStartsWithSpeedAndFollowsIt) {
  ASSERT_NE(car->engineFx[CAR_EXT_FX], nullptr);
  EXPECT_EQ(car->engineFx[CAR_WHINE_FX], nullptr);
  EXPECT_STREQ(aerecSoundName(car->engineFx[CAR_EXT_FX]->sound), "engine1");
  car->drive = -1.0f;
  const struct {
    float speed;
    bool whine;
    int hz;
  } steps[] = {{0.5f, false, 0}, {1.5f, true, 9000 + 300 + 1}, {20.0f, true, 9000 + 4000 + 1}, {-6.0f, true, 9000 + 1200 + 1},
               {1.0f, false, 0}};
  std::string whineId;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.speed);
    car->localVelocity.z = s.speed;
    UpdateEngineSounds(car);
    emitter* w = car->engineFx[CAR_WHINE_FX];
    ASSERT_EQ(w != nullptr, s.whine);
    if (!w) continue;
    EXPECT_STREQ(aerecSoundName(w->sound), "whine1");
    EXPECT_EQ(w->baseFrequency, s.hz);
    EXPECT_EQ(w->volume, 80);
    EXPECT_TRUE(aeEmitterIsPlaying(GetGameAudioEngine(), w));
    // One emitter for the whole spell: made once, never destroyed while the car goes on.
    if (whineId.empty()) {
      whineId = "e" + std::to_string(w->id);
      aerecClearLog();
    }
    for (const AERECCALL& c : aerecCallsOf("aeDestroyEmitter")) EXPECT_NE(c.args, whineId);
  }
  // At rest it goes.
  const std::vector<AERECCALL> destroyed = aerecCallsOf("aeDestroyEmitter");
  ASSERT_FALSE(destroyed.empty());
  EXPECT_EQ(destroyed.back().args, whineId);
}

}  // namespace
