// The headless race: the program's own start-up and race loading, then the simulation step alone
// at a fixed frame step, so that a race runs far faster than real time and the same seed gives the
// same race.
#include "game/general/racesim.h"

#include <chrono>
#include <cmath>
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
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/racetrace.h"
#include "game/general/replay.h"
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
  RSINPUT input{};
  int replayHashed = 0;  // replay frames already in the running hash
  uint64_t given = 0;    // the poses a replay play gave the cars so far
  REPLAYSAMPLE pose[REPLAY_SLOTS];
  bool posed[REPLAY_SLOTS];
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

uint64_t hashCars(uint64_t h) {
  for (CAR* car = NextCAR(nullptr); car; car = car->next) {
    h = mix(h, &car->poolIndex, sizeof car->poolIndex);
    h = mix(h, &car->position, sizeof car->position);
    h = mix(h, car->angles, sizeof car->angles);
    h = mix(h, &car->velocity, sizeof car->velocity);
    h = mix(h, &car->spin, sizeof car->spin);
    h = mix(h, &car->revs, sizeof car->revs);
    h = mix(h, &car->started, sizeof car->started);
    h = mix(h, &car->controller, sizeof car->controller);
    h = mix(h, &car->steer, sizeof car->steer);
    h = mix(h, &car->drive, sizeof car->drive);
  }
  return h;
}

uint64_t hashRace(uint64_t h) {
  const float clock = aiGetRaceClock();
  h = mix(h, &clock, sizeof clock);
  for (CAR* car = NextCAR(nullptr); car; car = car->next) {
    RACETRACECAR c;
    GetRaceTraceCar(car, &c);
    const int32_t ints[] = {c.index, c.place, c.lap, c.finished};
    const float times[] = {c.lapTime, c.lastLap, c.bestLap, c.raceTime};
    h = mix(h, ints, sizeof ints);
    h = mix(h, times, sizeof times);
  }
  return h;
}

// The samples of replay frames [from, to), field by field (a sample's padding is not data).
uint64_t hashReplay(uint64_t h, int from, int to) {
  for (int f = from; f < to; ++f)
    for (int slot = 0; slot < REPLAY_SLOTS; ++slot) {
      REPLAYSAMPLE r{};
      const int used = GetReplaySample(f, slot, &r);
      h = mix(h, &used, sizeof used);
      if (!used) continue;
      const float values[] = {r.time, r.drive, r.steer, r.position[0], r.position[1], r.position[2],
                              r.angles[0], r.angles[1], r.angles[2]};
      h = mix(h, values, sizeof values);
      h = mix(h, &r.racePosition, 1);
      h = mix(h, &r.lap, 1);
    }
  return h;
}

// The poses a replay shows: the cars of its slots.
uint64_t hashPoses(uint64_t h) {
  for (int slot = 0; slot < REPLAY_SLOTS; ++slot) {
    const CAR* car = GetCARByIndex(slot);
    if (!car) continue;
    h = mix(h, &car->position, sizeof car->position);
    h = mix(h, car->angles, sizeof car->angles);
  }
  return h;
}

// The replay's way to the cars during a play: what it gives is hashed, then given as usual.
void applyWatched(int slot, const REPLAYSAMPLE* pose) {
  const float values[] = {pose->position[0], pose->position[1], pose->position[2], pose->angles[0],
                          pose->angles[1],   pose->angles[2],   pose->steer,       pose->drive};
  s.given = mix(mix(s.given, &slot, sizeof slot), values, sizeof values);
  if (slot >= 0 && slot < REPLAY_SLOTS) {
    s.pose[slot] = *pose;
    s.posed[slot] = true;
  }
  ApplyReplayPoseToCar(slot, pose);
}

float driftFromGiven() {
  float worst = 0.0f;
  for (int slot = 0; slot < REPLAY_SLOTS; ++slot) {
    const CAR* car = GetCARByIndex(slot);
    if (!car || !s.posed[slot]) continue;
    const float dx = car->position.x - s.pose[slot].position[0], dy = car->position.y - s.pose[slot].position[1],
                dz = car->position.z - s.pose[slot].position[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(d <= worst)) worst = d;  // a NaN counts as the farthest
  }
  return worst;
}

void readScriptedInput(CARINPUT* out) {
  const RSINPUT& in = s.input;
  out->drive = in.drive;
  out->turn = in.turn;
  out->gearUp = in.gearUp;
  out->gearDown = in.gearDown;
  out->resetCar = in.resetCar;
  out->handBrake = in.handBrake;
  out->view = in.view;
}

// One pass of the simulation as the race loop runs it, without drawing: single steps, the frame
// step and the race. Returns 1 when the simulation ran.
int stepFrame() {
  ReleaseFrameStep();
  UpdateFrameTiming();
  const uint32_t simulated = Game.simulatedPasses;
  UpdateRace();
  CountFrameStep();
  s.time += Game.dt;
  // The player picks "start race" from the pre-race menu as soon as the race waits under it.
  const int menu = GetOpenMenu();
  if (Game.paused && Game.pendingSteps == 0 && (menu == MENU_PRERACE_RACE || menu == MENU_PRERACE_TIMETRIAL))
    MenuStartRace();
  return Game.simulatedPasses != simulated;
}

constexpr uint64_t kHashStart = 1469598103934665603ull;
}  // namespace

void rsDriverCommands(float* drive, float* turn) {
  const uint8_t id = aiGetPlayerVehicle();
  if (drive) *drive = id == AI_NO_PLAYER ? 0.0f : aiGetDrive(id);
  if (turn) *turn = id == AI_NO_PLAYER ? 0.0f : aiGetSteer(id);
}

void rsScriptedPlayer(int frame, float time, RSINPUT* in, void*) {
  *in = RSINPUT{};
  rsDriverCommands(&in->drive, &in->turn);
  struct Act {
    float from, to;
    float drive, turn;  // 2: the driver's own
    int handBrake, view;
  };
  static const Act kScript[] = {
      {4.0f, 7.2f, -1.0f, 2.0f, 0, 0},   // revs on the grid through the countdown
      {14.0f, 14.6f, 2.0f, 1.0f, 0, 0},  // a swerve
      {21.0f, 21.5f, 1.0f, 2.0f, 0, 0},  // a stab of the brake
      {27.0f, 27.3f, 2.0f, 2.0f, 1, 0},  // a handbrake tap
      {31.0f, 31.01f, 2.0f, 2.0f, 0, 1}, // the view key
  };
  for (const Act& a : kScript) {
    if (time < a.from || time >= a.to) continue;
    if (a.drive != 2.0f) in->drive = a.drive;
    if (a.turn != 2.0f) in->turn = a.turn;
    in->handBrake = a.handBrake;
    in->view = a.view;
  }
  (void)frame;
}

int rsStartGame(const char* dataFolder, uint32_t seed, float step) {
  if (!dataFolder || !(step > 0.0f)) return 0;
  char number[32];
  setenv("QENAPPDATA", dataFolder, 1);
  setenv("TORVANE_GFX", "rec", 1);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  snprintf(number, sizeof number, "%u", seed);
  setenv("TORVANE_SEED", number, 1);
  snprintf(number, sizeof number, "%.9g", static_cast<double>(step));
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
  return 1;
}

void rsSelectRace(const char* track, int gameMode) {
  const char* name = track && aiIsPlainTrackName(track) ? track : "trk2";
  copyText(Game.carName, sizeof Game.carName, "BCAR");
  snprintf(Game.trackPath, sizeof Game.trackPath, "tracks\\%s\\%s", name, name);
  snprintf(Game.trackFolder, sizeof Game.trackFolder, "tracks\\%s", name);
  copyText(Game.trackName, sizeof Game.trackName, name);
  Game.gameMode = static_cast<uint8_t>(gameMode);
}

void rsStopGame() {
  ShutdownGame();
  PostAppClose();
  appPumpMessages();
  qvmatShutdown();
  qvQuendaExit();
}

int rsRunRace(const RSCONFIG* config, RSRESULT* result, RSFRAMEFUNC perFrame, void* user) {
  if (!config || !result || !config->dataFolder || config->step <= 0.0f) return 0;
  *result = RSRESULT{};
  s = SimState{};
  if (!rsStartGame(config->dataFolder, config->seed, config->step)) return 0;
  if (config->input) SetCarInputReader(&readScriptedInput);
  rsSelectRace(config->track, config->gameMode);
  LoadRace();
  Game.warmUp = 0;
  Game.exitRace = 0;
  Game.framesRun = 0;
  result->playerCar = Game.playerCar;
  uint64_t h = kHashStart, state = kHashStart, race = kHashStart;
  const int frames = static_cast<int>(config->seconds / config->step + 0.5f);
  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) {
    if (config->input) config->input(f, s.time, &s.input, config->inputUser);
    const int simulated = stepFrame();
    if (s.releasedAt < 0.0f && s.time >= kReleaseAfter) {
      CAR* first = NextCAR(nullptr);
      if (first && !first->started) {
        SetAllCARsStarted(1);
        if (aiGetRaceClock() <= 0.0f) aiSetRaceClockFunc(&harnessClock);
      }
      s.releasedAt = s.time;
    }
    watchLaps(result);
    h = hashCars(hashRace(h));
    state = hashCars(state);
    race = hashRace(race);
    const int recorded = GetReplayFrameCount();
    h = hashReplay(h, s.replayHashed, recorded);
    s.replayHashed = recorded;
    if (simulated) TraceRaceFrame(static_cast<uint32_t>(f));
    ++Game.framesRun;
    if (perFrame) perFrame(f, user);
  }
  result->stepWallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result->frames = frames;
  result->cars = GetNumCARs();
  result->hash = h;
  result->stateHash = state;
  result->raceHash = race;
  result->replayFrames = GetReplayFrameCount();
  result->replayHash = hashReplay(kHashStart, 0, result->replayFrames);
  result->raceComplete = aiIsRaceComplete();
  for (CAR* car = NextCAR(nullptr); car; car = car->next) {
    if (car->poolIndex < 0 || car->poolIndex >= RS_MAX_CARS) continue;
    RACETRACECAR c;
    GetRaceTraceCar(car, &c);
    RSCAR& k = result->car[car->poolIndex];
    k.controller = c.controller;
    k.place = c.place;
    k.raceLaps = c.lap < 0 ? 0 : c.lap;
    k.raceLastLap = c.lastLap;
    k.raceBestLap = c.bestLap;
    k.raceTime = c.raceTime;
    k.finished = c.finished;
  }
  // The replay, played from its start to its last frame as the menu's "watch replay" plays it.
  const int plays = config->replayPlays < RS_MAX_PLAYS ? config->replayPlays : RS_MAX_PLAYS;
  SetReplayCarAccess(nullptr, &applyWatched);
  for (int p = 0; p < plays && result->replayFrames > 0; ++p) {
    WatchReplay();
    s.given = kHashStart;
    uint64_t shown = kHashStart;
    float drift = 0.0f;
    // The recorded span at normal speed, and some frames to spare.
    const int limit = static_cast<int>(static_cast<float>(result->replayFrames) * 0.15f / config->step) + 100;
    int n = 0;
    while (n < limit && !(GetReplayState() == REPLAY_PAUSED && ReplayAtEnd())) {
      for (bool& posed : s.posed) posed = false;
      stepFrame();
      shown = hashPoses(shown);
      const float d = driftFromGiven();
      if (!(d <= drift)) drift = d;
      ++n;
    }
    result->playHash[p] = s.given;
    result->shownHash[p] = shown;
    result->playDrift[p] = drift;
    result->playFrames[p] = n;
    result->plays = p + 1;
  }
  SetReplayCarAccess(nullptr, nullptr);
  SetCarInputReader(nullptr);
  aiSetRaceClockFunc(nullptr);
  UnloadRace();
  rsStopGame();
  return 1;
}
