// The replay over real cars with physics models of the sample data: played poses reach the
// model the car update reads, a rewind or fast-forward press starts the wheel effects afresh once,
// and rewinding onto frame 15 stops the cars.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/qvctrl/kb.h"
#include "engine/qvio/qvfs.h"
#include "game/car/car.h"
#include "game/gamefx/gamefx.h"
#include "game/general/gamemain.h"
#include "game/general/replay.h"
#include "gamelibs/gsfmodel/gsfmodel.h"

namespace {
constexpr int kLeft = 0x75, kEnter = 0x1C;

class ReplayCars : public testing::Test {
 protected:
  KEYHANDLERSET* keys_ = nullptr;
  CAR* car_ = nullptr;
  FXCARSTATE fx_{};

  static void SetUpTestSuite() {
    setenv("QENAPPDATA", TORVANE_SAMPLE_DATA, 1);
    qvfsShutdown();
    gsInitModels();
  }
  void SetUp() override {
    keys_ = kbCreateHandlerSet();
    kbSelectHandlerSet(keys_);
    kbReset();
    gsSetGroundQuery(nullptr);
    gsSetWorldScale(0.01f);
    SetCarSystem(nullptr);
    InitCARs();
    car_ = AllocCAR(nullptr);
    car_->model = gsCreateModel("KESTREL");
    ASSERT_NE(car_->model, nullptr);
    fx_.model = car_->model;
    CreateFXStruts(&fx_);
    car_->strutEffects = &fx_;
    // Forty frames 0.15 s apart: the car runs along x, 100 units a frame, turning slowly.
    SetReplayCarAccess(nullptr, nullptr);
    ResetReplay();
    SetReplayState(REPLAY_RECORDING);
    Game.trackPreview = 0;
    Game.dt = 0.15f;
    for (int i = 0; i < 40; ++i) {
      car_->position = VEC3{100.0f * static_cast<float>(i), 3100.0f, -200.0f};
      car_->angles[1] = 0.01f * static_cast<float>(i);
      RecordReplayFrame();
    }
    StartReplay();
    SetReplayState(REPLAY_PLAYING);
    Game.dt = 0.0f;
  }
  void TearDown() override {
    key(kEnter, 0);
    SetReplayState(REPLAY_OFF);
    FreeFXStruts(&fx_);
    car_->strutEffects = nullptr;
    gsDestroyModel(car_->model);
    car_->model = nullptr;
    InitCARs();
    kbSelectHandlerSet(nullptr);
    kbDestroyHandlerSet(keys_);
  }
  static void key(int code, int down) {
    kbMessage(down ? 0x100 : 0x101, 0, static_cast<intptr_t>((code & 0x7F) << 16));
  }
  void dirtyWheels() {
    for (FXSTRUT* r = fx_.struts; r; r = r->next) r->lastId = 9;
  }
  bool wheelsFresh() const {
    int n = 0;
    for (const FXSTRUT* r = fx_.struts; r; r = r->next, ++n)
      if (r->lastId != -1) return false;
    return n >= 4;
  }
  void spin() {
    const VEC3 v{0, 0, 25.0f};
    gsSetLocalVelocity(car_->model, &v);
  }
  float speed() const {
    VEC3 v{};
    gsGetVelocity(car_->model, &v);
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  }
};

TEST_F(ReplayCars, PlayedPosesGoIntoThePhysicsModel) {
  const VEC3 away{-9000, 5000, 9000}, level{0, 0, 0};
  gsSetPosition(car_->model, &away);
  gsSetAngles(car_->model, &level);
  UpdateReplayPlayback();
  ASSERT_EQ(GetReplayFrame(), 15);
  VEC3 p{}, a{};
  gsGetPosition(car_->model, &p);
  gsGetAngles(car_->model, &a);
  EXPECT_NEAR(p.x, 1500.0f, 0.01f);
  EXPECT_NEAR(p.y, 3100.0f, 0.01f);
  EXPECT_NEAR(p.z, -200.0f, 0.01f);
  EXPECT_NEAR(a.y, 0.15f, 1e-4f);
  // One physics step from there keeps the car at the played pose, not where the model stood.
  StepCARPhysics(car_, 0.02f);
  EXPECT_NEAR(car_->position.x, 1500.0f, 5.0f);
}

// The car update steps the physics over the played pose (revs, wheels, sounds); the car is then
// put back on the pose, so that it is drawn and heard where the race had it.
TEST_F(ReplayCars, AfterItsUpdateTheCarStandsOnThePlayedPose) {
  UpdateReplayPlayback();
  ASSERT_EQ(GetReplayFrame(), 15);
  StepCARPhysics(car_, 0.1f);
  ASSERT_GT(std::fabs(car_->position.y - 3100.0f), 1.0f) << "the step let the car fall from there";
  ShowReplayPoses();
  EXPECT_EQ(car_->position.x, 1500.0f);
  EXPECT_EQ(car_->position.y, 3100.0f);
  EXPECT_EQ(car_->position.z, -200.0f);
  EXPECT_EQ(car_->angles[1], 0.01f * 15.0f);
  EXPECT_EQ(car_->soundFrame.world.t.x, 1500.0f) << "the frame follows the pose";
  VEC3 p{};
  gsGetPosition(car_->model, &p);
  EXPECT_NEAR(p.y, 3100.0f, 0.01f) << "and so does the model";
}

TEST_F(ReplayCars, RewindRestartsTheWheelEffectsOncePerPressAndStopsTheCarsAtFrame15) {
  key(kLeft, 1);
  UpdateReplayPlayback();
  key(kLeft, 0);
  UpdateReplayPlayback();
  ASSERT_EQ(GetReplayButton(), 0);
  ReplayStepForward();
  UpdateReplayPlayback();
  ReplayStepForward();
  UpdateReplayPlayback();
  ASSERT_EQ(GetReplayFrame(), 19);
  dirtyWheels();
  spin();
  key(kEnter, 1);
  UpdateReplayPlayback();
  EXPECT_TRUE(wheelsFresh()) << "the first frame of the press";
  EXPECT_EQ(GetReplayFrame(), 18);
  EXPECT_NEAR(speed(), 25.0f, 1e-3f) << "above frame 15 the cars keep moving";
  dirtyWheels();
  for (int i = 0; i < 3; ++i) UpdateReplayPlayback();
  EXPECT_FALSE(wheelsFresh()) << "held: only the first frame restarts them";
  EXPECT_EQ(GetReplayFrame(), 15);
  EXPECT_NEAR(speed(), 25.0f, 1e-3f) << "frame 15 reached from above";
  UpdateReplayPlayback();
  EXPECT_EQ(GetReplayFrame(), 15);
  EXPECT_FLOAT_EQ(speed(), 0.0f) << "rewinding past frame 15 stops the cars";
  key(kEnter, 0);
  UpdateReplayPlayback();
  key(kEnter, 1);
  UpdateReplayPlayback();
  EXPECT_TRUE(wheelsFresh()) << "a new press restarts them again";
}
}  // namespace
