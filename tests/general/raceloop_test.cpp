// The race loop as the game runs it, in this process: the game's own start-up (on the recording
// graphics back end), its race loads and unloads, and the loop's passes over the sample set, with
// the pre-race menu's choices made as a player makes them. What the tests look at is what the race
// loop, its hooks and the game's shutdown leave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvaudio/aeengine.h"
#include "engine/qvaudio/aelist.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvfonts/ttfont.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/qvcolbox.h"
#include "engine/qvscene/qvscene.h"
#include "engine/qvtexture/qvtex.h"
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"
#include "game/car/car.h"
#include "game/car/carparts.h"
#include "game/car/carrace.h"
#include "game/collision/collision.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/gamemain_int.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "game/general/racesim.h"
#include "game/general/replay.h"
#include "game/general/views.h"
#include "game/hobj/hobj.h"
#include "game/hud/hud.h"
#include "gamelibs/gscam/cam.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "platform/window/plwin.h"
#include "tests/support/sample_set.h"

namespace {
int g_failures = 0;

// A check inside the child: a failure is printed and makes the child's exit code 1.
void check(bool ok, const char* format, ...) __attribute__((format(printf, 2, 3)));
void check(bool ok, const char* format, ...) {
  if (ok) return;
  ++g_failures;
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
}

// The test's own folders and the sample set; the game is started in a child (once per process,
// and the graphics and sound drivers keep what they loaded until the process ends).
class RaceLoop : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    home_ = TORVANE_TEST_HOME "/raceloop-" + std::string(info->name()) + "-" + std::to_string(getpid());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_ + "/run");
    ASSERT_FALSE(gamerun::sampleData(home_).empty());
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(home_);
  }
  // Runs body in a child with the game started; passes when no check failed.
  template <typename Body>
  void inGame(Body body) {
    auto child = [&] {
      for (const char* v : {"XDG_RUNTIME_DIR=/run", "XDG_STATE_HOME=/state", "XDG_DATA_HOME=/share", "XDG_CONFIG_HOME=/config"}) {
        const std::string s(v);
        const size_t eq = s.find('=');
        setenv(s.substr(0, eq).c_str(), (home_ + s.substr(eq + 1)).c_str(), 1);
      }
      if (!rsStartGame((home_ + "/data").c_str(), 7, 0.02f)) {
        fprintf(stderr, "the game did not start\n");
        _exit(2);
      }
      body();
      fprintf(stderr, "%d checks failed\n", g_failures);
      _exit(g_failures ? 1 : 0);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
  }
  std::string home_;
};

// One pass of the race loop; the player picks the pre-race menu's start as soon as it shows.
void pass(int n = 1) {
  for (int i = 0; i < n; ++i) {
    RaceLoopPass();
    const int menu = GetOpenMenu();
    if (Game.paused && Game.pendingSteps == 0 && (menu == MENU_PRERACE_RACE || menu == MENU_PRERACE_TIMETRIAL))
      MenuStartRace();
  }
}

void loadRace(const char* track, int mode) {
  rsSelectRace(track, mode);
  LoadRace();
  BeginRaceLoop();
}

// The clouds' stage of the sky material: a linear scroll of 0.01 a second along u.
const MATSTAGEINFO* cloudStage() {
  MATREC* sky = nullptr;
  if (matmgrFind("sky", &sky) != 0 || !sky) return nullptr;
  return &sky->stageInfo[0];
}

TEST_F(RaceLoop, TheCloudsMoveWithTheRaceAndStandWithAPausedReplay) {
  inGame([] {
    loadRace("trk2", GM_RACE);
    const MATSTAGEINFO* clouds = cloudStage();
    check(clouds != nullptr, "no sky material");
    if (!clouds) return;
    while (Game.simulatedPasses < 150) pass();
    // 150 simulated passes of 0.02 s: 3 s on the clock and 0.03 of the picture.
    check(std::fabs(clouds->timeU - 3.0f) < 1e-4f, "clock %.6f after 150 passes", clouds->timeU);
    check(std::fabs(clouds->curU - 0.03f) < 1e-6f, "offset %.7f after 150 passes", clouds->curU);
    PauseGame();
    const float paused = clouds->timeU;
    pass(20);
    check(clouds->timeU == paused, "paused race: clock %.6f went on from %.6f", clouds->timeU, paused);
    ResumeGame();
    WatchReplay();
    pass(10);
    ReplayTogglePause();
    check(GetReplayState() == REPLAY_PAUSED, "replay state %d", GetReplayState());
    const float standing = clouds->timeU;
    pass(20);
    check(clouds->timeU == standing, "paused replay: clock %.6f went on from %.6f", clouds->timeU, standing);
    ReplayPlay();
    pass(10);
    check(std::fabs(clouds->timeU - standing - 0.2f) < 1e-4f, "playing replay: clock %.6f from %.6f", clouds->timeU,
          standing);
  });
}

// The boxes of the table that hold a point.
int g_answers = 0;
void countAnswer(int, void*) { ++g_answers; }
int boxesHolding(const VEC3& point) {
  g_answers = 0;
  QueryEnvColBoxes(&point, &countAnswer);
  return g_answers;
}

TEST_F(RaceLoop, EachTrackHasOnlyItsOwnZoneBoxes) {
  inGame([] {
    // trk2 has two boxes (a tunnel's), trk3 none.
    VEC3 tunnel{};
    for (const auto& [track, own] : {std::pair{"trk2", 2}, {"trk3", 0}, {"trk2", 2}}) {
      loadRace(track, GM_TIMETRIAL);
      check(GetNumEnvColBoxes() == own, "%s: %d boxes, not %d", track, GetNumEnvColBoxes(), own);
      if (own && GetEnvColBox(0)) {
        // The first box's centre, in the world.
        const ENVCOLBOX* b = GetEnvColBox(0);
        const VEC3 local{(b->boxes->min[0] + b->boxes->max[0]) * 0.5f, (b->boxes->min[1] + b->boxes->max[1]) * 0.5f,
                         (b->boxes->min[2] + b->boxes->max[2]) * 0.5f};
        qvVecTransform(&tunnel, &local, qvcrdGetWorldMatrix(b->frame));
      }
      const int held = boxesHolding(tunnel);
      check(held == (own ? 1 : 0), "%s: %d boxes hold trk2's tunnel", track, held);
      pass(5);
      UnloadRace();
      check(GetNumEnvColBoxes() == 0, "%s unloaded: %d boxes left", track, GetNumEnvColBoxes());
    }
  });
}

// The player leaves the window as the second race loads, and comes back to it standing paused:
// its paused frames draw the sky from its own camera (the sanitizer build sees any read of the
// first race's freed camera frame or viewport).
TEST_F(RaceLoop, ARaceLoadedWhileTheWindowIsAwayDrawsItsPausedSkyFromItsOwnCamera) {
  inGame([] {
    loadRace("trk2", GM_TIMETRIAL);
    pass(30);
    UnloadRace();
    plwinInjectFocus(0);
    loadRace("trk2", GM_TIMETRIAL);
    const uint32_t simulated = Game.simulatedPasses;
    int drawn = 0;
    for (int i = 0; i < 3; ++i) drawn += RaceLoopPass();
    check(drawn == 0 && Game.paused, "away: %d frames drawn, paused %d", drawn, Game.paused);
    plwinInjectFocus(1);
    for (int i = 0; i < 10; ++i) drawn += RaceLoopPass();
    check(drawn == 10 && Game.paused && GetOpenMenu() == MENU_PAUSE_TIMETRIAL, "back: %d frames drawn, paused %d, menu %d",
          drawn, Game.paused, GetOpenMenu());
    check(Game.simulatedPasses == simulated, "%u passes simulated before the player resumed",
          Game.simulatedPasses - simulated);
    UnloadRace();
  });
}

uint32_t textureLevel() {
  uint32_t level = 99;
  if (TexCache* cache = qvmatGetTexCache()) cache->GetDetailLevel(&level);
  return level;
}

// The options' texture detail (3 full .. 0 least) is the texture cache's level 3 - detail: read
// from the options file at start, then set on the Detail page opened from the pause menu.
TEST_F(RaceLoop, TheTextureDetailReachesTheTextureCacheAtStartAndFromThePauseMenu) {
  std::filesystem::create_directories(home_ + "/share/torvane");
  std::ofstream(home_ + "/share/torvane/torvane.cfg") << "control1 1 1 1 1 1 100.000000 127.000000 PLAYER 1 0 0.000000";
  inGame([] {
    check(textureLevel() == 2, "at start: level %u", textureLevel());
    loadRace("trk2", GM_TIMETRIAL);
    pass(20);
    // Paused, OPTIONS, then on the 640 by 480 screen: the Detail page, a click on the Textures
    // slider left of its knob (one step down, to the least detail), Done.
    PauseGame();
    const int f = plwinFramesPresented();
    char script[256];
    snprintf(script, sizeof script, "%d:click112x102,%d:click375x97,%d:click112x414", f + 5, f + 12, f + 20);
    plwinSetScriptedInput(script);
    MenuOptions();
    pass(30);
    check(Options.detail == 0, "the slider left the detail at %d", Options.detail);
    check(textureLevel() == 3, "after the pause menu: level %u", textureLevel());
    UnloadRace();
  });
}

TEST_F(RaceLoop, TheCameraSetsTheInCarSoundBalanceOfThePlayersCar) {
  inGame([] {
    loadRace("trk2", GM_TIMETRIAL);
    pass(20);
    CAR* car = GetPlayerCAR();
    emitter* outside = car ? car->engineFx[CAR_EXT_FX] : nullptr;
    emitter* inside = car ? car->engineFx[CAR_INT_FX] : nullptr;
    check(outside && inside, "the player's car has no engine emitters");
    if (!outside || !inside) return;
    const struct {
      int view, outside, inside;
    } cases[] = {{VIEW_INCAR, 400, 0}, {VIEW_CHASE, 100, 500}, {VIEW_INCAR, 400, 0}, {VIEW_TRACKSIDE, 100, 500}};
    for (const auto& c : cases) {
      SetView(c.view);
      pass(3);
      check(outside->volume == c.outside && inside->volume == c.inside, "view %d: outside %d inside %d", c.view,
            outside->volume, inside->volume);
    }
    UnloadRace();
  });
}

// The racing line's point nearest the point across the ground, and its distance.
int nearestLinePoint(const DVEC3& at, double* distance) {
  const RACELINEDATA* lines = aiGetRaceLines();
  int best = -1;
  double bestD = 1e30;
  for (int i = 0; i < lines->pointCount[0]; ++i) {
    const float* p = lines->points[i][0].position;
    const double d = std::hypot(at.x - p[0], at.z - p[2]);
    if (d < bestD) bestD = d, best = i;
  }
  *distance = bestD;
  return best;
}

TEST_F(RaceLoop, ThePreviewFliesTheCameraRoundTheRacingLineBackToThePreRaceMenu) {
  inGame([] {
    loadRace("trk2", GM_TIMETRIAL);
    RaceLoopPass();
    check(GetOpenMenu() == MENU_PRERACE_TIMETRIAL, "menu %d, not the pre-race menu", GetOpenMenu());
    MenuPreviewTrack();
    const int count = aiGetRaceLines()->pointCount[0];
    std::vector<bool> passed(static_cast<size_t>(count > 0 ? count : 1), false);
    int passes = 0, visited = 0, last = -1, back = 0;
    double farthest = 0.0;
    while (passes < 6000 && Game.trackPreview && GetOpenMenu() != MENU_PRERACE_TIMETRIAL) {
      RaceLoopPass();
      ++passes;
      double d = 0.0;
      const int at = nearestLinePoint(GetCurrentCamera()->position, &d);
      if (at < 0) continue;
      if (!passed[static_cast<size_t>(at)]) passed[static_cast<size_t>(at)] = true, ++visited;
      // On its way the camera goes on along the line, never back (but across the start).
      if (last >= 0 && at < last && last - at < count / 2) ++back;
      last = at;
      if (d > farthest) farthest = d;
    }
    check(GetOpenMenu() == MENU_PRERACE_TIMETRIAL, "after %d passes the menu is %d", passes, GetOpenMenu());
    check(passes > 100, "the pre-race menu came back after %d passes", passes);
    check(visited >= count - 2, "the camera passed %d of the line's %d points", visited, count);
    check(back == 0, "the camera went back along the line in %d passes", back);
    check(farthest < 600.0, "the camera strayed %.0f from the line", farthest);
    UnloadRace();
  });
}

// Every engine note the cars play draws two numbers of the sound generator through their hooks.
int (*g_soundRand)() = nullptr;
int g_draws = 0;
int countedSoundRand() {
  ++g_draws;
  return g_soundRand();
}

// Fast forward on the replay's panel jumps two frames: the cars are posed there without the
// engine notes, crash checks, dust and brake lights of a drive.
TEST_F(RaceLoop, AReplayJumpPlaysNoEngineNote) {
  inGame([] {
    loadRace("trk2", GM_RACE);
    pass(500);
    CARRACEHOOKS hooks = CarRace();
    g_soundRand = hooks.soundRand;
    hooks.soundRand = &countedSoundRand;
    SetCarRaceHooks(&hooks);
    WatchReplay();
    pass(5);
    g_draws = 0;
    pass();
    check(g_draws == 2 * GetNumCARs(), "a played frame: %d draws for %d cars", g_draws, GetNumCARs());
    const int before = GetReplayFrame();
    ReplaySetPointer(6, 1, 0);
    g_draws = 0;
    pass();
    check(GetReplayStepTaken() == 1 && GetReplayFrame() == before + 2, "fast forward: step %d, frame %d from %d",
          GetReplayStepTaken(), GetReplayFrame(), before);
    check(g_draws == 0, "the jump played %d draws of engine notes", g_draws);
    UnloadRace();
  });
}

// The computer drivers wait with the player's car until the start: their progress check (a car
// that has gone nowhere in 6 seconds is put back) begins at the green light.
TEST_F(RaceLoop, TheDriversWaitOnTheGridUntilTheStart) {
  inGame([] {
    loadRace("trk2", GM_RACE);
    const CAR* player = GetPlayerCAR();
    int waited = 0;
    bool ran = false;
    while (player && !player->started && waited < 1000 && !ran) {
      pass();
      ++waited;
      for (const CAR* car = NextCAR(nullptr); car && !ran; car = car->next) {
        const AIVEHICLE* v = aiGetVehicle(car->aiId);
        ran = car != player && v && v->progressTimer != 0.0f;
        if (ran)
          check(false, "pass %d before the start: car %d's progress clock at %.2f", waited, car->poolIndex,
                v->progressTimer);
      }
    }
    if (ran) return;
    check(player && player->started, "no start after %d passes", waited);
    pass(10);
    for (const CAR* car = NextCAR(nullptr); car; car = car->next) {
      const AIVEHICLE* v = aiGetVehicle(car->aiId);
      if (car != player && v) check(v->progressTimer > 0.1f, "car %d's progress clock at %.2f after the start",
                                    car->poolIndex, v->progressTimer);
    }
    UnloadRace();
  });
}

// A race left in a tunnel, under an override, starts the next one outdoors.
TEST_F(RaceLoop, ANewRaceStartsInTheOpen) {
  inGame([] {
    loadRace("trk2", GM_TIMETRIAL);
    pass(20);
    aeEngine* engine = GetGameAudioEngine();
    aeSetEnvironment(engine, 3);
    aeEnvOverride hangar{0, "HANGAR"};
    aeSetEnvironmentOverride(engine, &hangar);
    check(engine->overrideEnvironment >= 0, "no override set");
    UnloadRace();
    rsSelectRace("trk3", GM_TIMETRIAL);
    LoadRace();
    check(engine->baseEnvironment == aeENV_DEFAULT && engine->overrideEnvironment == -1,
          "the new race's environment %d, override %d", engine->baseEnvironment, engine->overrideEnvironment);
    UnloadRace();
  });
}

// The shutdown lets the physics data (the sample car's model "KESTREL") and the fonts go.
TEST_F(RaceLoop, TheShutdownReleasesThePhysicsAndTheFonts) {
  inGame([] {
    loadRace("trk2", GM_TIMETRIAL);
    pass(20);
    UnloadRace();
    check(GetDefaultFont() && GetGameFonts()->label && GetGameFonts()->digit, "the fonts were not made");
    GSMODEL* model = gsCreateModel("KESTREL");
    check(model != nullptr, "no physics model before the shutdown");
    if (model) gsDestroyModel(model);
    ShutdownGame();
    check(ttfontMapSize() == 0, "%d fonts outlived the shutdown", ttfontMapSize());
    model = gsCreateModel("KESTREL");
    check(model == nullptr, "a physics model made after the shutdown");
    if (model) gsDestroyModel(model);
  });
}

// The player's steering wheel turns with the steer of the last simulated frame, before the
// hierarchy takes its pose, as the animations do.
CARINPUT g_input{};
void heldInput(CARINPUT* out) { *out = g_input; }

TEST_F(RaceLoop, TheSteeringWheelTurnsBeforeTheHierarchyUpdate) {
  inGame([] {
    SetCarInputReader(&heldInput);
    loadRace("trk2", GM_TIMETRIAL);
    pass(20);
    CAR* car = GetPlayerCAR();
    MOVPART* wheel = car ? car->movParts : nullptr;
    check(wheel && wheel->node, "the player's car has no steering wheel");
    if (!wheel || !wheel->node) return;
    g_input.turn = 1.0f;
    int turned = 0;
    float last = car->steer;
    for (int i = 0; i < 30; ++i) {
      pass();
      const auto shown = static_cast<uint16_t>(std::lround(last * -14000.0f));
      check(wheel->node->angles[2] == shown, "pass %d: wheel at %u, the last frame's steer %.3f gives %u", i,
            wheel->node->angles[2], last, shown);
      if (car->steer != last) ++turned;
      last = car->steer;
    }
    check(turned > 5, "the steer changed in %d passes only", turned);
    SetCarInputReader(nullptr);
    UnloadRace();
  });
}
}  // namespace
