// The headless race: the program's own start-up and race loading, then the simulation step alone
// at a fixed frame step, so that a race runs far faster than real time and the same seed gives the
// same race.
#include "game/general/racesim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/qvmat.h"
#include "game/ai/ai.h"
#include "game/ai/aidriver.h"
#include "game/ai/aivehicle.h"
#include "game/car/car.h"
#include "game/general/apiinit.h"
#include "game/general/gamemain.h"
#include "gamelibs/applib/app.h"

namespace {
// The cars' release and the race clock come from the race rules; the harness stands in for them
// only when they have not released the cars by the end of the start countdown.
constexpr float kReleaseAfter = 7.5f;

struct LapWatch {
  int16_t prevTarget = -1;
  int16_t furthest = 0;
  int crossed = 0;  // start-line crossings
  float lapStart = 0.0f;
};

struct SimState {
  float time = 0.0f;
  float releasedAt = -1.0f;
  LapWatch watch[RS_MAX_CARS];
};
SimState s;

float harnessClock() { return s.releasedAt < 0.0f ? 0.0f : s.time - s.releasedAt; }

uint64_t mix(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

void copyText(char* out, size_t size, const char* text) { snprintf(out, size, "%s", text); }

void watchLaps(RSRESULT* r) {
  const int lineCount = aiGetRaceLines()->pointCount[0];
  for (CAR* car = NextCAR(nullptr); car; car = car->next) {
    const int i = car->poolIndex;
    if (i < 0 || i >= RS_MAX_CARS) continue;
    const AIVEHICLE* v = aiGetVehicle(car->aiId);
    if (!v) continue;
    LapWatch& w = s.watch[i];
    RSCAR& c = r->car[i];
    if (v->target[0] > w.furthest) w.furthest = v->target[0];
    if (v->target[0] == 1 && w.prevTarget != 1 && w.prevTarget >= 0) {
      // A crossing counts as a lap only after the car has been round the far half of the line.
      if (w.crossed == 0 || w.furthest >= lineCount / 2) {
        if (w.crossed > 0) {
          c.lastLap = s.time - w.lapStart;
          if (c.bestLap == 0.0f || c.lastLap < c.bestLap) c.bestLap = c.lastLap;
          ++c.laps;
        }
        ++w.crossed;
        w.lapStart = s.time;
        w.furthest = 1;
      }
    }
    w.prevTarget = v->target[0];
    c.distance = v->distance;
    c.x = car->position.x;
    c.y = car->position.y;
    c.z = car->position.z;
  }
}

uint64_t hashFrame(uint64_t h) {
  for (CAR* car = NextCAR(nullptr); car; car = car->next) {
    h = mix(h, &car->poolIndex, sizeof car->poolIndex);
    h = mix(h, &car->position, sizeof car->position);
    h = mix(h, car->angles, sizeof car->angles);
    h = mix(h, &car->velocity, sizeof car->velocity);
    h = mix(h, &car->steer, sizeof car->steer);
    h = mix(h, &car->drive, sizeof car->drive);
  }
  return h;
}
}  // namespace

int rsRunRace(const RSCONFIG* config, RSRESULT* result, RSFRAMEFUNC perFrame, void* user) {
  if (!config || !result || !config->dataFolder || config->step <= 0.0f) return 0;
  *result = RSRESULT{};
  s = SimState{};
  char number[32];
  setenv("QENAPPDATA", config->dataFolder, 1);
  setenv("TORVANE_GFX", "rec", 1);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  snprintf(number, sizeof number, "%u", config->seed);
  setenv("TORVANE_SEED", number, 1);
  snprintf(number, sizeof number, "%.9g", static_cast<double>(config->step));
  setenv("TORVANE_FIXED_STEP", number, 1);

  qvInitFatalLog();
  qvfsSetAppDataVar("QENAPPDATA");
  InitCmdLine("-nogui");
  PreInitGame();
  if (!qvQuendaInit(nullptr, "-nogui")) return 0;
  qvSetAppWndProc(&AppWndProc);
  if (!ApiInit()) {
    qvQuendaExit();
    return 0;
  }
  char** argv = nullptr;
  int argc = 0;
  GetCmdLine(&argv, &argc);
  ParseCmdLineOptions(argv, argc);
  InitGame();
  const char* track = config->track && aiIsPlainTrackName(config->track) ? config->track : "trk2";
  copyText(Game.carName, sizeof Game.carName, "BCAR");
  snprintf(Game.trackPath, sizeof Game.trackPath, "tracks\\%s\\%s", track, track);
  snprintf(Game.trackFolder, sizeof Game.trackFolder, "tracks\\%s", track);
  copyText(Game.trackName, sizeof Game.trackName, track);
  Game.gameMode = static_cast<uint8_t>(config->gameMode);
  LoadRace();
  Game.warmUp = 0;
  Game.exitRace = 0;
  uint64_t h = 1469598103934665603ull;
  const int frames = static_cast<int>(config->seconds / config->step + 0.5f);
  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) {
    UpdateFrameTiming();
    UpdateRace();
    s.time += Game.dt;
    if (s.releasedAt < 0.0f && s.time >= kReleaseAfter) {
      CAR* first = NextCAR(nullptr);
      if (first && !first->started) {
        SetAllCARsStarted(1);
        if (aiGetRaceClock() <= 0.0f) aiSetRaceClockFunc(&harnessClock);
      }
      s.releasedAt = s.time;
    }
    watchLaps(result);
    h = hashFrame(h);
    if (perFrame) perFrame(f, user);
  }
  result->stepWallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result->frames = frames;
  result->cars = GetNumCARs();
  result->hash = h;
  aiSetRaceClockFunc(nullptr);
  UnloadRace();
  ShutdownGame();
  PostAppClose();
  appPumpMessages();
  qvmatShutdown();
  qvQuendaExit();
  return 1;
}
