// The game's switches, the frame step (ticks, slow motion, warm-up), single steps and the race
// loop's pass on the recording device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvpshdw.h"
#include "engine/qvscene/qvscene.h"
#include "game/ai/ai.h"
#include "game/car/car.h"
#include "game/general/apiinit.h"
#include "game/general/gamemain.h"
#include "game/general/options.h"
#include "game/general/views.h"
#include "game/hud/hud.h"
#include "platform/gfx/plgfx.h"
#include "tests/general/game_fixture.h"
#include "tests/support/gl_device.h"

namespace {

void parse(std::vector<std::string> args) {
  args.insert(args.begin(), "");  // the program-name slot
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  ParseCmdLineOptions(argv.data(), static_cast<int>(argv.size()));
}

TEST(Switches, LaterSwitchesWinAndUnknownOnesAreIgnored) {
  struct Case {
    std::vector<std::string> args;
    int gui, network, mode, logo, dxtc, dump;
    const char* language;
  } cases[] = {
      {{}, 1, 0, GM_RACE, 0, 1, 0, "russian"},
      {{"-nogui"}, 0, 0, GM_RACE, 0, 1, 0, "russian"},
      {{"-demo"}, 0, 0, GM_DEMO, 0, 1, 0, "russian"},
      {{"-net"}, 0, 1, GM_RACE, 0, 1, 0, "russian"},
      {{"-german", "-french"}, 1, 0, GM_RACE, 0, 1, 0, "french"},
      {{"-portuguese", "-klingon"}, 1, 0, GM_RACE, 0, 1, 0, "portuguese"},
      {{"-logo3", "-logo12"}, 1, 0, GM_RACE, 12, 1, 0, "russian"},
      {{"-logo13", "-logo0", "-logo01", "-logo"}, 1, 0, GM_RACE, 0, 1, 0, "russian"},
      {{"-nodxtc", "-dumpdxtc"}, 1, 0, GM_RACE, 0, 0, 1, "russian"},
      // "-d" takes the next word (which is not read as a switch); last, it is harmless.
      {{"-d", "-nogui"}, 1, 0, GM_RACE, 0, 1, 0, "russian"},
      {{"-nogui", "-d"}, 0, 0, GM_RACE, 0, 1, 0, "russian"},
  };
  // A locale naming none of the game's languages leaves the default.
  setenv("LC_ALL", "C", 1);
  for (const Case& c : cases) {
    Game = GAMESTATE{};
    parse(c.args);
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    EXPECT_EQ(Game.gui, c.gui) << what;
    EXPECT_EQ(Game.network, c.network) << what;
    EXPECT_EQ(Game.gameMode, c.mode) << what;
    EXPECT_EQ(Game.vendorLogo, c.logo) << what;
    EXPECT_EQ(Game.dxtcEnabled, c.dxtc) << what;
    EXPECT_EQ(Game.dumpDxtc, c.dump) << what;
    EXPECT_STREQ(Game.language, c.language) << what;
  }
}

TEST(Switches, TheLocalePicksTheLanguageUnlessASwitchDoes) {
  struct Case {
    const char *lcAll, *lcMessages, *lang, *language;
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", "german"},
      {"", "", "fr_CA", "french"},
      {nullptr, "pt_BR.UTF-8", "de_DE", "portuguese"},  // LC_MESSAGES before LANG
      {"sv_SE@euro", "de_DE", "it_IT", "swedish"},       // LC_ALL before everything
      {"C", nullptr, "de_DE", nullptr},                    // the first set one decides, even unknown
      {nullptr, nullptr, "en_GB.UTF-8", nullptr},
      {nullptr, nullptr, "nl", "dutch"},
      {nullptr, nullptr, "es.UTF-8", "spanish"},
      {nullptr, nullptr, "it_IT", "italian"},
      {nullptr, nullptr, "ru_RU.CP1251", "russian"},
      {nullptr, nullptr, "dee_DE", nullptr},
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const char* got = LanguageOfLocale(c.lcAll, c.lcMessages, c.lang);
    EXPECT_STREQ(got ? got : "(none)", c.language ? c.language : "(none)") << (c.lang ? c.lang : "-");
  }
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  Game = GAMESTATE{};
  parse({});
  EXPECT_STREQ(Game.language, "german");
  Game = GAMESTATE{};
  parse({"-russian"});
  EXPECT_STREQ(Game.language, "russian");
  setenv("LC_ALL", "en_US.UTF-8", 1);
  Game = GAMESTATE{};
  parse({});
  EXPECT_STREQ(Game.language, "russian") << "the default stands";
  unsetenv("LC_ALL");
}

TEST(SwitchesDeathTest, HelpIsAFatalReport) {
  for (const char* word : {"-h", "-help"}) {
    EXPECT_EXIT(parse({word}), testing::ExitedWithCode(255),
                testing::HasSubstr("valid command line options\r-french,-german,-spanish,-italian - to select language\r"
                                   "-makelevs <filename> to rebuild all lev and qt files"))
        << word;
  }
}

volatile float g_zero = 0.0f;
__attribute__((noinline)) float divideByZeroInTheGame() { return 1.0f / g_zero; }

TEST(SwitchesDeathTest, AFloatingPointTrapIsAFatalReportNamingThePlace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        UnmaskFpuExceptions();
        volatile float v = divideByZeroInTheGame();
        (void)v;
      },
      testing::ExitedWithCode(255),
      testing::ContainsRegex("divideByZeroInTheGame\\(\\) \\(test_general_race\\+0x[0-9a-f]+\\) : Fatal Error : "
                             "Floating-point exception: zero divide\n"));
}

double g_now = 0;
double fakeClock() { return g_now; }

class FrameTiming : public testing::Test {
 protected:
  void SetUp() override {
    Game = GAMESTATE{};
    qvSetPerfClock(&fakeClock);
    qvResetFrameClockForTest();
    g_now = 100.0;
    Video_EndFrame();
  }
  void TearDown() override { qvSetPerfClock(nullptr); }
  // The engine measures a frame of the given length.
  void frame(double seconds) {
    g_now += seconds;
    Video_EndFrame();
  }
};

TEST_F(FrameTiming, TicksRoundToNearestAndTheStepHasNoUpperLimit) {
  struct Case {
    double seconds;
    int ticks;
  } cases[] = {{0.005, 0}, {0.01, 0}, {0.02, 1}, {0.029, 1}, {0.031, 2}, {0.1, 5}, {3.0, 150},
                // A frame longer than the 16-bit count keeps the largest count rather than wrapping.
                {2000.0, 65535}};
  for (const Case& c : cases) {
    frame(c.seconds);
    qvSmoothTicks = 4.0;
    UpdateFrameTiming();
    EXPECT_EQ(qvTickCount, c.ticks) << c.seconds;
    EXPECT_FLOAT_EQ(Game.dt, static_cast<float>(c.seconds)) << c.seconds;
    EXPECT_DOUBLE_EQ(qvTickSeconds, c.ticks * 0.02) << c.seconds;
    EXPECT_DOUBLE_EQ(qvSmoothTicks, (12.0 + c.ticks) / 4.0) << c.seconds;
  }
}

TEST_F(FrameTiming, SlowMotionFallsByTheStepToItsFloorAndScalesTheTicks) {
  Game.slowMotionRequest = 1;
  const float want[] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.2f};
  for (float w : want) {
    frame(0.1);
    UpdateFrameTiming();
    EXPECT_NEAR(Game.slowMotionScale, w, 1e-5);
    EXPECT_NEAR(Game.dt, 0.1f * w, 1e-6);
    EXPECT_GE(qvTickCount, 1);
  }
  // At 0.5 a frame of 0.1 s is 5 x 0.5 = 2.5 ticks: 2, by halves to even.
  Game.slowMotionScale = 0.6f;
  frame(0.1);
  UpdateFrameTiming();
  EXPECT_NEAR(Game.slowMotionScale, 0.5f, 1e-6);
  EXPECT_EQ(qvTickCount, 2);
  // A scaled count is never 0, though the unscaled one may be.
  frame(0.005);
  UpdateFrameTiming();
  EXPECT_EQ(qvTickCount, 1);
  // Without the request it climbs back, and the sound never goes below half pitch.
  Game.slowMotionRequest = 0;
  Game.slowMotionScale = 0.2f;
  EXPECT_EQ(GetSlowMotionSoundScale(), 0.5f);
  frame(1.0);
  UpdateFrameTiming();
  EXPECT_EQ(Game.slowMotionScale, 1.0f);
  EXPECT_EQ(GetSlowMotionSoundScale(), 1.0f);
  Game.slowMotionRequest = 1;
  Game.slowMotionScale = 0.3f;
  ResetSlowMotion();
  EXPECT_EQ(Game.slowMotionScale, 1.0f);
  EXPECT_EQ(Game.slowMotionRequest, 0);
}

TEST_F(FrameTiming, WarmUpPassesUseTheFixedStep) {
  frame(0.5);
  Game.warmUp = 4;
  for (int pass = 0; pass < 3; ++pass) {
    --Game.warmUp;  // the loop's top
    UpdateFrameTiming();
    EXPECT_EQ(Game.dt, 0.02f) << pass;
    EXPECT_EQ(qvTickCount, 1) << pass;
    EXPECT_EQ(qvSmoothTicks, 1.0) << pass;
    EXPECT_EQ(qvTickSeconds, 0.02) << pass;
  }
  --Game.warmUp;
  UpdateFrameTiming();
  EXPECT_FLOAT_EQ(Game.dt, 0.5f);
  EXPECT_EQ(qvTickCount, 25);
}

TEST(Demo, RestartsWhenItsTimeIsUpWithSlowMotionCleared) {
  // The restart makes the demonstration's cars again from the track's grid (opens not logged:
  // the switch cases above leave "-d" naming a log).
  qvfsSetLogName(nullptr);
  gameTestResetFolders();
  gameTestWrite(gameTestFolders().data + "/tracks/t1/t1.mis", "GRIDPOS 0 0 0 0\nGRIDPOS 0 0 100 0\nNUMCARS 2\n");
  gameTestWrite(gameTestFolders().data + "/scripts/vehicles.txt", "CAR BCAR1\nENDCAR\nCAR BCAR2\nENDCAR\n");
  LoadVehicleDesc("vehicles");
  InitCARs();
  Game = GAMESTATE{};
  snprintf(Game.trackPath, sizeof Game.trackPath, "tracks\\t1\\t1");
  snprintf(Game.carName, sizeof Game.carName, "BCAR");
  Game.gameMode = GM_DEMO;
  Game.demoTimer = 10.0f;
  Game.dt = 0.5f;
  UpdateDemo();
  EXPECT_FLOAT_EQ(Game.demoTimer, 9.5f);
  // Paused, the time stands.
  Game.paused = 1;
  UpdateDemo();
  EXPECT_FLOAT_EQ(Game.demoTimer, 9.5f);
  Game.paused = 0;
  Game.demoTimer = 0.2f;
  Game.slowMotionRequest = 1;
  Game.slowMotionScale = 0.4f;
  UpdateDemo();
  EXPECT_EQ(Game.demoTimer, 86.0f);
  EXPECT_EQ(GetView(), 8);
  EXPECT_EQ(GetNumCARs(), 2);
  EXPECT_EQ(Game.slowMotionRequest, 0);
  EXPECT_EQ(Game.slowMotionScale, 1.0f);
  EXPECT_EQ(Game.slowMotionTarget, 1.0f);
  // Outside the demonstration nothing counts down.
  Game.gameMode = GM_TIMETRIAL;
  UpdateDemo();
  EXPECT_EQ(Game.demoTimer, 86.0f);
}

// The race loop's pass on the recording device, without a window or a race.
class LoopPass : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gltest::openRecordingDevice());
    Game = GAMESTATE{};
    // A race restarted by an earlier test can leave its menu or results board up, which a pause
    // would close instead of pausing.
    hudOpenMenu(0);
    if (aiIsResultsBoardArmed()) aiDisarmResultsBoard();
  }
  void TearDown() override { qvdevResetForTest(); }
};

TEST_F(LoopPass, TwoSingleStepsRunTwoPassesOfThePausedRace) {
  Game.paused = 1;
  Game.pendingSteps = 2;
  for (int pass = 0; pass < 4; ++pass) EXPECT_EQ(RaceLoopPass(), 1);
  EXPECT_EQ(Game.framesRun, 4u);
  EXPECT_EQ(Game.simulatedPasses, 2u);
  EXPECT_EQ(Game.paused, 1);
  EXPECT_EQ(Game.pendingSteps, 0);
}

// The Detail page's SHADOWS switched off mid-race: the next pass leaves no shadow of the last one
// in the 3-D viewport's list, where the cars and the ground would still receive it.
TEST_F(LoopPass, ShadowsSwitchedOffLeaveNoShadowInTheList) {
  SCENE* scene = qvscnCreate();
  CRD* root = qvscnGetRootCrd(scene);
  const QVRECT r{0, 0, 640, 480};
  Game.viewport3d = qvvpCreate(QVVP_3D, &r, scene);
  ASSERT_NE(Game.viewport3d, nullptr);
  qvvpSetFarClip(Game.viewport3d, 1000.0f);
  CRD* light = crdCreate(root);
  const VEC3 down{0, -1, 0};
  qvcrdAlignAxis(light, root, &down, 'z');
  SHDW* shadow = qvshdwCreate(scene, light, 128);
  CRD* caster = crdCreate(root);
  qvcrdTranslateParent(caster, 0, 0, 50);  // before the camera, which looks along +z
  const float lo[3] = {-1, 0, -1}, hi[3] = {1, 1, 1};
  qvshdwAddCaster(shadow, caster, nullptr, lo, hi, nullptr);
  const uint32_t flags = Options.flags;
  Options.flags |= OPT_SHADOWS;
  EXPECT_EQ(RaceLoopPass(), 1);
  EXPECT_EQ(qvvpGetNumShadows(Game.viewport3d), 1);
  Options.flags &= ~OPT_SHADOWS;
  EXPECT_EQ(RaceLoopPass(), 1);
  EXPECT_EQ(qvvpGetNumShadows(Game.viewport3d), 0);
  Options.flags = flags;
  qvvpDestroy(Game.viewport3d);
  Game.viewport3d = nullptr;
  qvscnDestroy(scene);
}

TEST_F(LoopPass, LostDevicePausesAndSkipsThePass) {
  plgfxInjectDeviceLoss(1);
  EXPECT_EQ(RaceLoopPass(), 0);
  EXPECT_EQ(Game.paused, 1);
  EXPECT_EQ(Game.framesRun, 0u);
  // Back again: the pass runs, still paused, until the player resumes.
  EXPECT_EQ(RaceLoopPass(), 1);
  EXPECT_EQ(Game.simulatedPasses, 0u);
}

}  // namespace

namespace {

TEST(Harness, SeedAndFixedStepTakeValidNumbersAndWarnOtherwise) {
  struct Case {
    const char* var;
    const char* text;
    int taken;
    double value;
  } cases[] = {
      {"TORVANE_SEED", "42", 1, 42},          {"TORVANE_SEED", "4294967295", 1, 4294967295.0},
      {"TORVANE_SEED", "4294967296", 0, 0},   {"TORVANE_SEED", "-1", 0, 0},
      {"TORVANE_SEED", "7x", 0, 0},           {"TORVANE_FIXED_STEP", "0.02", 1, 0.02f},
      {"TORVANE_FIXED_STEP", "0", 0, 0},      {"TORVANE_FIXED_STEP", "nan", 0, 0},
      {"TORVANE_FIXED_STEP", "0.02s", 0, 0},  {"TORVANE_FIXED_STEP", "1e9", 0, 0},
  };
  for (const Case& c : cases) {
    setenv(c.var, c.text, 1);
    testing::internal::CaptureStderr();
    uint32_t seed = 0;
    float step = 0;
    int taken = std::string(c.var) == "TORVANE_SEED" ? GetHarnessSeed(&seed) : GetHarnessFixedStep(&step);
    std::string err = testing::internal::GetCapturedStderr();
    unsetenv(c.var);
    EXPECT_EQ(taken, c.taken) << c.var << "=" << c.text;
    if (taken) {
      EXPECT_EQ(std::string(c.var) == "TORVANE_SEED" ? static_cast<double>(seed) : step, c.value) << c.text;
    }
    EXPECT_EQ(err.find(std::string(c.var) + "='" + c.text + "' ignored") != std::string::npos, !c.taken) << err;
  }
}

}  // namespace
