// Races run as the player starts them, through the headless race on the sample set: what the
// race load leaves for the cars' materials, the lap times the race rules count every step, the
// race-complete menu's restart, and the exhausts' backfires.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>

#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvmodels/qvdmf.h"
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"
#include "game/car/car.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/racesim.h"
#include "game/hobj/hobj.h"
#include "gamelibs/gseffects/fx.h"
#include "tests/support/sample_set.h"

namespace {

// A fresh per-user home over a fresh copy of the sample set; returns the data folder.
std::string prepare(const char* name) {
  const std::string home = gamerun::ownRaceHome(name);
  EXPECT_FALSE(gamerun::sampleData(home).empty());
  return home + "/data";
}

// Runs a race in a child that ends without the leak check (the graphics and sound drivers keep
// what they loaded until the process ends); the frame hook reports and the child exits with what
// the check gives.
void runChild(const std::string& data, int mode, float seconds, RSFRAMEFUNC perFrame, int (*verdict)(),
              RSINPUTFUNC input = nullptr) {
  RSCONFIG config{data.c_str(), 7, 0.02f, seconds, mode, "trk2", input};
  RSRESULT result{};
  if (rsRunRace(&config, &result, perFrame, nullptr) != 1) {
    fprintf(stderr, "the race did not run\n");
    _exit(2);
  }
  _exit(verdict());
}

// ---- The cars' materials keep their own priorities.

std::set<uint32_t> g_priorities;

void collectCarPriorities(int frame, void*) {
  if (frame != 0) return;
  for (CAR* car = NextCAR(nullptr); car; car = car->next) {
    if (!car->body) continue;
    for (HOBJECT* n = car->body->nodes; n; n = n->nextSibling) {
      const DMF* d = GetShapeModel(n->shape);
      for (uint32_t l = 0; d && l < d->lod_count; ++l) {
        const BMF* m = d->lod_bmf[l];
        for (size_t g = 0; m && g < m->groups.size(); ++g) {
          uint32_t priority = 0;
          if (m->groups[g].material && qvmatGetPriority(m->groups[g].material, &priority)) g_priorities.insert(priority);
        }
      }
    }
  }
}

int reportPriorities() {
  std::string seen;
  for (uint32_t p : g_priorities) seen += " " + std::to_string(p);
  fprintf(stderr, "car material priorities:%s\n", seen.c_str());
  return 0;
}

// The terrain's models are made at priority 0; the world's loading then clears that again, so the
// cars made after it keep the priorities their material files give (5 for the bodies' paint).
TEST(RaceRun, TheCarsMaterialsKeepTheirOwnPriorities) {
  const std::string data = prepare("racerun-priority");
  EXPECT_EXIT(runChild(data, GM_RACE, 0.1f, &collectCarPriorities, &reportPriorities), testing::ExitedWithCode(0),
              "car material priorities: 5( [0-9]+)*\n");
}

// ---- Every car counts one step of lap time a step.

struct LapWatch {
  float lapTime[AI_MAX_VEHICLES];
  int lap[AI_MAX_VEHICLES];
  bool seen[AI_MAX_VEHICLES];
  int counted = 0, wrong = 0, fellBack = 0;
  int lastPlace = 0;
  float worst = 0.0f;
} g_laps;

// The player drives off, then reverses down the grid, past the cars behind it.
void reverseDownTheGrid(int, float time, RSINPUT* in, void*) {
  *in = RSINPUT{};
  rsDriverCommands(&in->drive, &in->turn);
  if (time > 9.0f && time < 25.0f) {
    in->drive = 1.0f;
    in->turn = 0.0f;
  }
}

void watchLapTimes(int, void*) {
  const int laps = aiGetNumLaps();
  for (AIVEHICLE* v = aiGetUsedVehicles(); v; v = v->next) {
    const int id = v->id;
    if (id >= AI_MAX_VEHICLES || v->vehicleType != 0) continue;
    if (g_laps.seen[id] && v->lap == g_laps.lap[id] && v->lap >= 0 && v->lap < laps) {
      const float grew = v->lapTime - g_laps.lapTime[id];
      ++g_laps.counted;
      if (std::fabs(grew - Game.dt) > 1e-4f) {
        ++g_laps.wrong;
        if (std::fabs(grew - Game.dt) > g_laps.worst) g_laps.worst = std::fabs(grew - Game.dt);
      }
    }
    g_laps.seen[id] = true;
    g_laps.lap[id] = v->lap;
    g_laps.lapTime[id] = v->lapTime;
  }
  const uint8_t player = aiGetPlayerVehicle();
  const int place = player == AI_NO_PLAYER ? 0 : aiGetPosition(aiGetVehicle(player));
  if (g_laps.lastPlace > 0 && place > g_laps.lastPlace) ++g_laps.fellBack;
  g_laps.lastPlace = place;
}

int reportLapTimes() {
  fprintf(stderr, "counted %d wrong %d worst %.3f fell back %d\n", g_laps.counted, g_laps.wrong,
          static_cast<double>(g_laps.worst), g_laps.fellBack);
  return g_laps.counted > 1000 && g_laps.fellBack > 0 && g_laps.wrong == 0 ? 0 : 1;
}

// A player who drives off and then reverses down the grid falls back behind the cars after it in
// the position list; it and every other car still count exactly one step of lap time a step.
TEST(RaceRun, EveryCarCountsOneStepOfLapTimeAStep) {
  const std::string data = prepare("racerun-laps");
  EXPECT_EXIT(runChild(data, GM_RACE, 30.0f, &watchLapTimes, &reportLapTimes, &reverseDownTheGrid),
              testing::ExitedWithCode(0), "counted [0-9]+ wrong 0 worst 0.000 fell back [1-9]");
}

// ---- The race-complete menu's restart.

int g_menuAfterRestart = -2, g_menuNextFrame = -2;

void restartFromTheRaceCompleteMenu(int frame, void*) {
  if (frame == 600) {
    ShowRaceCompleteMenu();
    MenuRestartRace();
    g_menuAfterRestart = GetOpenMenu();
  } else if (frame == 601) {
    g_menuNextFrame = GetOpenMenu();
  }
}

int reportMenus() {
  fprintf(stderr, "after the restart %d, the next frame %d\n", g_menuAfterRestart, g_menuNextFrame);
  return 0;
}

// RESTART RACE on the race-complete menu closes it at once: the frame drawn after the choice
// shows no menu, and the next step opens the pre-race menu of the new race.
TEST(RaceRun, RestartingFromTheRaceCompleteMenuClosesIt) {
  const std::string data = prepare("racerun-restart");
  const std::string expected = "after the restart -1, the next frame " + std::to_string(MENU_PRERACE_RACE) + "\n";
  EXPECT_EXIT(runChild(data, GM_RACE, 12.04f, &restartFromTheRaceCompleteMenu, &reportMenus),
              testing::ExitedWithCode(0), expected);
}

// ---- The exhaust backfires on its camera's node.

struct BackfireWatch {
  int started = 0, onItsNode = 0;
  const EFFECTINST* seen[AI_MAX_VEHICLES] = {};
} g_backfires;

void watchBackfires(int, void*) {
  for (CAR* car = NextCAR(nullptr); car; car = car->next) {
    const int i = car->poolIndex;
    if (i < 0 || i >= AI_MAX_VEHICLES) continue;
    const EFFECTINST* fx = car->exhaustFx[0];
    if (fx && fx != g_backfires.seen[i]) {
      ++g_backfires.started;
      HOBJECT* wheel = car->body ? FindHOBJECT(car->body, "wheel_rl") : nullptr;
      if (wheel && fx->frame == wheel->frame && car->exhaustCam[0] && car->exhaustCam[0]->frame == wheel->frame)
        ++g_backfires.onItsNode;
    }
    g_backfires.seen[i] = fx;
  }
}

int reportBackfires() {
  fprintf(stderr, "backfires %d on the wheel %d\n", g_backfires.started, g_backfires.onItsNode);
  return g_backfires.started > 0 && g_backfires.onItsNode == g_backfires.started ? 0 : 1;
}

// The sample cars' hierarchies with the left exhaust hung from the left rear wheel, laid over the
// set in the per-user data folder: each gear change backfires there, on the wheel's node (the
// race car drives off on the computer driver's commands).
TEST(RaceRun, AnExhaustBackfiresOnItsCamerasNode) {
  const std::string data = prepare("racerun-exhaust");
  const std::string unpacked = data + "/../unpacked", overlay = data + "/../share/torvane/hmf";
  const std::string extract = std::string("'") + TORVANE_XFSAR_TOOL + "' extract '" + data + "/torvane.xfs' '" + unpacked + "' >/dev/null";
  ASSERT_EQ(std::system(extract.c_str()), 0);
  std::filesystem::create_directories(overlay);
  int moved = 0;
  for (const auto& entry : std::filesystem::directory_iterator(unpacked + "/hmf")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("racecar", 0) != 0 && name.rfind("pickup", 0) != 0) continue;
    std::stringstream text;
    text << std::ifstream(entry.path()).rdbuf();
    std::string hmf = text.str();
    const std::string from = "Identifier EXHAUST_L\nParent body\n", to = "Identifier EXHAUST_L\nParent wheel_rl\n";
    const size_t at = hmf.find(from);
    ASSERT_NE(at, std::string::npos) << name;
    hmf.replace(at, from.size(), to);
    std::ofstream(overlay + "/" + name) << hmf;
    ++moved;
  }
  ASSERT_EQ(moved, 8);
  EXPECT_EXIT(runChild(data, GM_RACE, 20.0f, &watchBackfires, &reportBackfires, &rsScriptedPlayer),
              testing::ExitedWithCode(0), "backfires [1-9][0-9]* on the wheel [1-9]");
}

}  // namespace
