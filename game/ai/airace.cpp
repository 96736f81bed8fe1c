// The race itself over the computer-driver records: the start sequence, the race clock, laps and
// splits, the position list, the finish and the results board.
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvmem.h"
#include "engine/qvfonts/qvfont.h"
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"
#include "game/car/car.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "game/general/replay.h"
#include "game/general/views.h"
#include "game/hud/hud.h"
#include "game/multplay/net.h"
#include "gamelibs/applib/lmlist.h"

namespace {
constexpr int kTimeTrialLaps = 99999;
constexpr float kCountdown = 7.0f;
constexpr float kFirstStartStep = 0.01f;
constexpr int kTracksideView = 8;
constexpr float kBoardDelay = 2.0f;
// The 2-D overlay's screen.
constexpr float kScreenW = 800.0f, kScreenH = 600.0f;

void realSound(const char* name, float volume) { Play2DSound(name, volume); }
int realActivePlayers(AIDPID* ids) { return netGetActivePlayerIds(ids); }
void realSendFinish(AIDPID player, float seconds) { netSendFinishTime(player, seconds); }

const AIRACEHOOKS kRealHooks = {
    netIsActivated,         netGetHostState,       netAllPlayersInState, netIsHost,         netSendRaceStart,
    netSetRaceStarted,      netIsRaceStarted,      netSetLocalPlayerState, netSetLocalPlayerTime, realSendFinish,
    realActivePlayers,      netGetPlayerState,     netGetPlayerTime,     netGetPlayerName,  realSound,
};

struct RaceState {
  int racers = 0;
  int complete = 0;
  int startRequest = 0;
  float countdown = 0.0f;
  int lights = 0;
  float clock = 0.0f;
  int board = 0;
  float boardDelay = 0.0f;
  int released = 0;
  float lastLapDiff = 0.0f;
  LMLIST* list = nullptr;
  AIRACEHOOKS hooks = kRealHooks;
};
RaceState g;

// Upper case of the Windows-1251 letters: Latin, Cyrillic and "ё".
char upperCp1251(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  if (u >= 0xE0) return static_cast<char>(u - 32);
  if (u == 0xB8) return static_cast<char>(0xA8);
  return c;
}

RACEPOS* entryOf(const AIVEHICLE* v) {
  if (!g.list || !v) return nullptr;
  for (void* e = lmNext(g.list, nullptr); e; e = lmNext(g.list, e)) {
    auto* p = static_cast<RACEPOS*>(e);
    if (p->vehicle == v) return p;
  }
  return nullptr;
}

RACEPOS* entryOfId(uint8_t id) {
  if (!g.list) return nullptr;
  for (void* e = lmNext(g.list, nullptr); e; e = lmNext(g.list, e)) {
    auto* p = static_cast<RACEPOS*>(e);
    if (p->vehicle && p->vehicle->id == id) return p;
  }
  return nullptr;
}

bool isPlayer(const AIVEHICLE* v) { return v && aiGetPlayerVehicle() != AI_NO_PLAYER && v->id == aiGetPlayerVehicle(); }

LMLIST* makeList(int n) {
  LMLIST* list = lmCreate(static_cast<int>(sizeof(RACEPOS)), n > 0 ? n : 1);
  lmSetSortCriteria(list, 0, LM_KEY_FLOAT, 1);
  return list;
}

void releaseCars() {
  if (g.released) return;
  g.released = 1;
  SetAllCARsStarted(1);
}

// Views other than the chase, in-car and driver views follow the player's choice once the lights
// come on.
void startView() {
  if (Game.gameMode == GM_DEMO) {
    if (GetView() != kTracksideView) SetView(kTracksideView);
    return;
  }
  const int v = GetView();
  if (v == 0 || v == 5 || v == 1 || Game.paused || Game.pendingSteps > 0) return;
  SetView(Options.view);
}

void updateStart() {
  float step = Game.dt;
  if (g.startRequest) {
    if (!Game.network && Game.gameMode != GM_DEMO) {
      // The scene draws once more, then waits under the pre-race menu.
      ShowPreRaceMenu();
      Game.paused = 0;
      Game.pendingSteps = 2;
    }
    g.countdown = kCountdown;
    g.lights = 3;
    hudResetStartLights();
    g.startRequest = 0;
    step = kFirstStartStep;
  }
  if (!(g.countdown > 0.0f)) return;
  g.countdown -= step;
  if (static_cast<float>(g.lights) > g.countdown) {
    hudSetStartLights(g.lights);
    g.hooks.play2DSound(g.lights == 0 ? "START2" : "START1", Options.sfxVolume);
    --g.lights;
  }
  if (g.countdown <= 0.0f) {
    releaseCars();
    g.clock = 0.0f;
  }
  if (g.countdown < 4.0f) startView();
}

void netStep() {
  const AIRACEHOOKS& h = g.hooks;
  if (!h.netIsActivated() && h.netGetHostState() >= NETSTATE_RACING) {
    // A watcher: the race runs without a start of its own.
    h.netSetRaceStarted();
    releaseCars();
  } else if (h.netIsRaceStarted()) {
    if (h.netIsActivated()) updateStart();
  } else if (h.netIsHost() && h.netAllPlayersInState(NETSTATE_READY)) {
    h.netSendRaceStart();
    h.netSetRaceStarted();
    h.netSetLocalPlayerState(NETSTATE_RACING);
  }
}

void finishOnNetwork(const AIVEHICLE* v, const RACEPOS* entry) {
  if (!Game.network || !g.hooks.netIsHost() || !entry) return;
  CAR* car = FindCARByAI(v->id);
  if (!car) return;
  if (car == GetPlayerCAR()) {
    g.hooks.netSetLocalPlayerTime(entry->raceTime);
    g.hooks.netSetLocalPlayerState(NETSTATE_FINISHED);
  } else if (car->controller == 2) {
    g.hooks.netSendFinishTime(car->netPlayerId, entry->raceTime);
  }
}

void shadowText(float x, float y, uint32_t colour, const char* text) {
  const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
  qvfontMoveTo(ix + 1, iy + 1);
  qvfontSetColour(0xFF000000u);
  qvfontPrint(text);
  qvfontMoveTo(ix, iy);
  qvfontSetColour(colour);
  qvfontPrint(text);
}

void minutesText(char* out, size_t n, const char* prefix, float t) {
  int m = 0;
  float s = 0.0f;
  aiSplitMinutes(t, &m, &s);
  snprintf(out, n, "%s%d\xEC %.3f\xF1", prefix, m, static_cast<double>(s));
}

struct BoardRow {
  char name[AI_NAME_SIZE];
  float time;
  float best;
};
}  // namespace

void aiSetRaceHooks(const AIRACEHOOKS* hooks) { g.hooks = hooks ? *hooks : kRealHooks; }

void aiFreePositions() {
  if (g.list) FreeMem(g.list);
  g.list = nullptr;
  g.racers = 0;
}

void aiInitPositions() {
  aiFreePositions();
  int n = 0;
  for (AIVEHICLE* v = aiGetUsedVehicles(); v; v = v->next)
    if (v->vehicleType == 0) ++n;
  g.racers = n;
  g.complete = 0;
  g.clock = 0.0f;
  g.board = 0;
  g.boardDelay = 0.0f;
  g.startRequest = 1;
  g.countdown = 0.0f;
  g.lights = 0;
  g.released = 0;
  g.lastLapDiff = 0.0f;
  g.list = makeList(n);
  for (AIVEHICLE* v = aiGetUsedVehicles(); v; v = v->next) {
    if (v->vehicleType != 0) continue;
    auto* e = static_cast<RACEPOS*>(lmAlloc(g.list));
    e->key = 0.0f;
    e->vehicle = v;
    e->raceTime = 0.0f;
    const CAR* car = FindCARByAI(v->id);
    const char* name = car ? car->driverName : "";
    size_t i = 0;
    for (; i < AI_NAME_SIZE - 1 && name[i]; ++i) e->driverName[i] = upperCp1251(name[i]);
    e->driverName[i] = 0;
  }
}

void aiDropFromPositions(const AIVEHICLE* vehicle) {
  if (!g.list || !entryOf(vehicle)) return;
  // The list keeps no free slot to give back: the others move into a new list in their order.
  RACEPOS kept[AI_MAX_VEHICLES];
  int n = 0;
  for (void* e = lmNext(g.list, nullptr); e && n < AI_MAX_VEHICLES; e = lmNext(g.list, e)) {
    auto* p = static_cast<RACEPOS*>(e);
    if (p->vehicle != vehicle) kept[n++] = *p;
  }
  FreeMem(g.list);
  g.list = makeList(n);
  // lmAlloc puts each new element at the head: fill from the last place up.
  for (int i = n - 1; i >= 0; --i) *static_cast<RACEPOS*>(lmAlloc(g.list)) = kept[i];
  g.racers = n;
}

int aiGetNumLaps() { return Game.gameMode == GM_TIMETRIAL ? kTimeTrialLaps : aiMissionLaps(); }
int aiHasFinished(const AIVEHICLE* vehicle) { return vehicle && vehicle->lap >= aiGetNumLaps() ? 1 : 0; }

int aiAllFinished() {
  for (AIVEHICLE* v = aiGetUsedVehicles(); v; v = v->next)
    if (!aiHasFinished(v)) return 0;
  return 1;
}

void aiRequestStart() { g.startRequest = 1; }
int aiIsRaceComplete() { return g.complete; }
int aiIsResultsBoardArmed() { return g.boardDelay != 0.0f ? 1 : 0; }
void aiDisarmResultsBoard() { g.boardDelay = 0.0f; }
float aiGetRaceClock() { return g.clock; }
int aiGetNumRacers() { return g.racers; }
float aiGetStartCountdown() { return g.countdown; }
int aiGetStartLightCounter() { return g.lights; }

int aiGetPosition(const AIVEHICLE* vehicle) {
  if (!g.list) return -1;
  int rank = 1;
  for (void* e = lmNext(g.list, nullptr); e; e = lmNext(g.list, e), ++rank)
    if (static_cast<RACEPOS*>(e)->vehicle == vehicle) return rank;
  return -1;
}

const RACEPOS* aiGetPositionEntry(int rank) {
  if (!g.list || rank < 1) return nullptr;
  int at = 1;
  for (void* e = lmNext(g.list, nullptr); e; e = lmNext(g.list, e), ++at)
    if (at == rank) return static_cast<RACEPOS*>(e);
  return nullptr;
}

float aiGetRaceTime(uint8_t id) {
  const RACEPOS* e = entryOfId(id);
  return e ? e->raceTime : 0.0f;
}

float aiGetBestLap(uint8_t id) {
  const AIVEHICLE* v = aiGetVehicle(id);
  return v ? v->bestLapTime : FLT_MAX;
}

const char* aiGetDriverName(uint8_t id) {
  const RACEPOS* e = entryOfId(id);
  return e ? e->driverName : "";
}

void aiUpdateRace() {
  if (!(g.countdown > 0.0f)) g.clock += Game.dt;
  if (Game.network) {
    netStep();
  } else {
    if (Game.trackPreview) return;
    updateStart();
  }
  const float length = aiGetLineLength();
  const int laps = aiGetNumLaps();
  if (g.list) {
    for (void* e = lmNext(g.list, nullptr); e;) {
      // Sorting may move this entry: the next one is taken first.
      void* following = lmNext(g.list, e);
      auto* p = static_cast<RACEPOS*>(e);
      AIVEHICLE* v = p->vehicle;
      p->key = length * static_cast<float>(v->lap) + v->distance;
      if (v->lap < laps) {
        if (v->lap >= 0) {
          p->raceTime = g.clock;
          v->lapTime += Game.dt;
        }
        lmSortElement(p);
      }
      e = following;
    }
  }
  const CAR* player = GetPlayerCAR();
  const bool beforeStart = player && !player->started;
  for (AIVEHICLE* v = aiGetUsedVehicles(); v; v = v->next) {
    if (v->vehicleType != 0) continue;
    v->racePosition = static_cast<int8_t>(beforeStart ? -1 : aiGetPosition(v));
  }
}

void aiSplitCrossed(AIVEHICLE* vehicle) {
  if (!vehicle || g.complete || !isPlayer(vehicle)) return;
  const int i = vehicle->split;
  if (i < 0 || i >= AI_NUM_SPLITS) return;
  float& best = vehicle->splitTimes[i];
  hudShowSplit(best != 0.0f ? vehicle->lapTime - best : 0.0f);
  if (best == 0.0f || vehicle->lapTime < best) best = vehicle->lapTime;
}

void aiLapCrossed(AIVEHICLE* vehicle) {
  if (!vehicle || aiHasFinished(vehicle) || vehicle->split != 0) return;
  ++vehicle->lap;
  vehicle->split = 1;
  const float lapTime = vehicle->lapTime;
  if (lapTime != 0.0f) {
    if (isPlayer(vehicle)) {
      g.lastLapDiff = vehicle->bestLapTime < FLT_MAX ? lapTime - vehicle->bestLapTime : 0.0f;
      const char* quick = GetGameText(lapTime < vehicle->bestLapTime ? GT_FASTEST_LAP : GT_LAP_COMPLETE);
      if (!(lapTime < aiGetTrackStatTime(4))) {
        hudShowMessage(quick, 3.0f);
      } else {
        hudShowMessage(lapTime < aiGetTrackStatTime(0) ? GetGameText(GT_LAP_RECORD) : quick, 3.0f);
        aiInsertTrackStat(lapTime, aiGetDriverName(vehicle->id));
      }
      if (g.lastLapDiff != 0.0f && !aiHasFinished(vehicle)) hudShowSplit(g.lastLapDiff);
    }
    if (lapTime < vehicle->bestLapTime) vehicle->bestLapTime = lapTime;
  }
  vehicle->lastLapTime = lapTime;
  vehicle->lapTime = 0.0f;
  const bool finished = aiHasFinished(vehicle) != 0;
  if (Game.gameMode == GM_RACE) {
    if (aiAllFinished()) SetReplayState(REPLAY_OFF);
    if (finished && (isPlayer(vehicle) || aiGetPlayerVehicle() == AI_NO_PLAYER)) aiRaceComplete();
  }
  if (finished) finishOnNetwork(vehicle, entryOf(vehicle));
}

void aiRaceComplete() {
  g.complete = 1;
  if (CAR* car = GetPlayerCAR(); car && car->controller == 0) car->controller = 1;
  hudShowMessage(GetGameText(GT_RACE_COMPLETE), 2.0f);
  ShowFinishOverlay();
  g.board = 1;
  g.boardDelay = kBoardDelay;
  if (GetView() != kTracksideView) SetView(kTracksideView);
}

void aiCloseResults() {
  g.board = 0;
  g.boardDelay = 0.0f;
  ShowRaceCompleteMenu();
}

void aiResetCarToLine(uint8_t id) {
  for (CAR* car = NextCAR(nullptr); car; car = NextCAR(car))
    if (car->aiId == id && car->controller != 2) ResetCAR(car, 1);
}

void aiDrawResults() {
  if (!g.complete || !g.board) return;
  g.boardDelay -= Game.dt;
  if (g.boardDelay > 0.0f) return;
  BoardRow rows[AI_MAX_VEHICLES];
  int n = 0;
  if (Game.network) {
    AIDPID ids[8] = {};
    int count = g.hooks.netGetActivePlayerIds(ids);
    count = std::clamp(count, 0, 8);
    for (int i = 0; i < count; ++i) {
      if (g.hooks.netGetPlayerState(ids[i]) < NETSTATE_FINISHED) continue;
      BoardRow& r = rows[n++];
      r.name[0] = 0;
      g.hooks.netGetPlayerName(ids[i], r.name, AI_NAME_SIZE);
      r.name[AI_NAME_SIZE - 1] = 0;
      r.time = g.hooks.netGetPlayerTime(ids[i]);
      r.best = 0.0f;
    }
  } else if (g.list) {
    for (void* e = lmNext(g.list, nullptr); e && n < AI_MAX_VEHICLES; e = lmNext(g.list, e)) {
      const auto* p = static_cast<RACEPOS*>(e);
      if (!aiHasFinished(p->vehicle)) continue;
      BoardRow& r = rows[n++];
      snprintf(r.name, sizeof r.name, "%s", p->driverName);
      r.time = p->raceTime;
      r.best = p->vehicle->bestLapTime;
    }
  }
  std::stable_sort(rows, rows + n, [](const BoardRow& a, const BoardRow& b) { return a.time < b.time; });

  if (const GAMEFONTS* fonts = GetGameFonts(); fonts && fonts->label) qvfontSetFont(fonts->label);
  int32_t line = 0;
  qvfontGetLineHeight(&line);
  const float top = 0.3f * kScreenH;
  const float col[4] = {0.05f * kScreenW, 0.2f * kScreenW, 0.5f * kScreenW, 0.75f * kScreenW};
  const uint32_t header = 0xFF7FD2D6u, white = 0xFFFFFFFFu;
  shadowText(col[0], top, header, GetGameText(GT_POS2));
  shadowText(col[1], top, header, GetGameText(GT_DRIVER));
  shadowText(col[2], top, header, GetGameText(GT_TIME));
  shadowText(col[3], top, header, GetGameText(GT_BEST_LAP));
  float y = top + 2.0f * static_cast<float>(line);
  char text[64];
  for (int i = 0; i < n; ++i, y += static_cast<float>(line + 1)) {
    snprintf(text, sizeof text, "%d", i + 1);
    shadowText(col[0], y, white, text);
    shadowText(col[1], y, white, rows[i].name);
    if (i == 0) minutesText(text, sizeof text, "", rows[i].time);
    else minutesText(text, sizeof text, "+", rows[i].time - rows[0].time);
    shadowText(col[2], y, white, text);
    minutesText(text, sizeof text, "", rows[i].best);
    shadowText(col[3], y, white, text);
  }
}
