// The race itself over the computer-driver records: the start sequence, the race clock, laps and
// splits, the position list, the finish and the results board.
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvhook.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvio/xlt.h"
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"
#include "gamelibs/applib/lmlist.h"

namespace {
// aiGetNumLaps returns this in a time trial, so aiHasFinished stays false until a driver's lap
// reaches 99999.
constexpr int kTimeTrialLaps = 99999;
// The lights are numbered 3 down to 0 and each comes on when the countdown falls below its own
// number, so the first four of these seconds pass without one.
constexpr float kCountdown = 7.0f;
// Stands in for the frame step in the update that takes a start request: the countdown goes from
// 7.0 to 6.99 there, however long that frame was.
constexpr float kFirstStartStep = 0.01f;
constexpr int kTracksideView = 8;
constexpr float kBoardDelay = 2.0f;
// The units of the board's times, as the game's default language writes them.
constexpr char kMinuteUnit[] = "\xEC", kSecondUnit[] = "\xF1";

// Race rules without a race: nothing to ask and nothing shown. The race fills every entry, so each
// built-in one notes that it was reached.
constexpr char kTable[] = "AIRACEHOOKS";
// Both tables below start as a copy of this one, which is why the code here calls every hook
// without testing it for null. A new hook needs an entry here as well as a line in takeSet.
constexpr AIRACEHOOKS kNoRace = {
    .netIsActivated = [] { qvHookNotFilled(kTable, "netIsActivated"); return 0; },
    .netGetHostState = [] { qvHookNotFilled(kTable, "netGetHostState"); return 0; },
    .netAllPlayersInState = [](int) { qvHookNotFilled(kTable, "netAllPlayersInState"); return 0; },
    .netIsHost = [] { qvHookNotFilled(kTable, "netIsHost"); return 0; },
    .netSendRaceStart = [] { qvHookNotFilled(kTable, "netSendRaceStart"); },
    .netSetRaceStarted = [] { qvHookNotFilled(kTable, "netSetRaceStarted"); },
    .netIsRaceStarted = [] { qvHookNotFilled(kTable, "netIsRaceStarted"); return 0; },
    .netSetLocalPlayerState = [](int) { qvHookNotFilled(kTable, "netSetLocalPlayerState"); },
    .netSetLocalPlayerTime = [](float) { qvHookNotFilled(kTable, "netSetLocalPlayerTime"); },
    .netSendFinishTime = [](AIDPID, float) { qvHookNotFilled(kTable, "netSendFinishTime"); },
    .netGetActivePlayerIds = [](AIDPID*) { qvHookNotFilled(kTable, "netGetActivePlayerIds"); return 0; },
    .netGetPlayerState = [](AIDPID) { qvHookNotFilled(kTable, "netGetPlayerState"); return 0; },
    .netGetPlayerTime = [](AIDPID) { qvHookNotFilled(kTable, "netGetPlayerTime"); return 0.0f; },
    .netGetPlayerName = [](AIDPID, char*, int) { qvHookNotFilled(kTable, "netGetPlayerName"); return 0; },
    .play2DSound = [](const char*, float) { qvHookNotFilled(kTable, "play2DSound"); },
    .sfxVolume = [] { qvHookNotFilled(kTable, "sfxVolume"); return 0.0f; },
    .gameMode = [] { qvHookNotFilled(kTable, "gameMode"); return static_cast<int>(AI_MODE_NONE); },
    .frameStep = [] { qvHookNotFilled(kTable, "frameStep"); return 0.0f; },
    .network = [] { qvHookNotFilled(kTable, "network"); return 0; },
    .trackPreview = [] { qvHookNotFilled(kTable, "trackPreview"); return 0; },
    .paused = [] { qvHookNotFilled(kTable, "paused"); return 0; },
    .setPaused = [](int) { qvHookNotFilled(kTable, "setPaused"); },
    .pendingSteps = [] { qvHookNotFilled(kTable, "pendingSteps"); return 0; },
    .setPendingSteps = [](int) { qvHookNotFilled(kTable, "setPendingSteps"); },
    .view = [] { qvHookNotFilled(kTable, "view"); return 0; },
    .setView = [](int) { qvHookNotFilled(kTable, "setView"); },
    .preferredView = [] { qvHookNotFilled(kTable, "preferredView"); return 0; },
    .stopReplay = [] { qvHookNotFilled(kTable, "stopReplay"); },
    .showPreRaceMenu = [] { qvHookNotFilled(kTable, "showPreRaceMenu"); },
    .showFinishOverlay = [] { qvHookNotFilled(kTable, "showFinishOverlay"); },
    .showRaceCompleteMenu = [] { qvHookNotFilled(kTable, "showRaceCompleteMenu"); },
    .text = [](int) { qvHookNotFilled(kTable, "text"); return ""; },
    .showMessage = [](const char*, float) { qvHookNotFilled(kTable, "showMessage"); },
    .showSplit = [](float) { qvHookNotFilled(kTable, "showSplit"); },
    .setStartLights = [](int) { qvHookNotFilled(kTable, "setStartLights"); },
    .resetStartLights = [] { qvHookNotFilled(kTable, "resetStartLights"); },
    .labelFont = []() -> IFont* { qvHookNotFilled(kTable, "labelFont"); return nullptr; },
    .releaseCars = [] { qvHookNotFilled(kTable, "releaseCars"); },
    .carOf = [](uint8_t, AIRACECAR*) { qvHookNotFilled(kTable, "carOf"); return 0; },
    .playerBeforeStart = [] { qvHookNotFilled(kTable, "playerBeforeStart"); return 0; },
    .playerToDriver = [] { qvHookNotFilled(kTable, "playerToDriver"); },
    .resetCarsOf = [](uint8_t) { qvHookNotFilled(kTable, "resetCarsOf"); },
};

// The entries of a table that are set, over another.
void takeSet(AIRACEHOOKS* into, const AIRACEHOOKS& from) {
  // A null entry leaves the slot as it was, so a caller may fill in just the hooks it has. A hook
  // left out of the list below would keep its old entry without notice, even when the caller set
  // it.
  const auto take = [](auto* slot, auto given) {
    if (given) *slot = given;
  };
  take(&into->netIsActivated, from.netIsActivated);
  take(&into->netGetHostState, from.netGetHostState);
  take(&into->netAllPlayersInState, from.netAllPlayersInState);
  take(&into->netIsHost, from.netIsHost);
  take(&into->netSendRaceStart, from.netSendRaceStart);
  take(&into->netSetRaceStarted, from.netSetRaceStarted);
  take(&into->netIsRaceStarted, from.netIsRaceStarted);
  take(&into->netSetLocalPlayerState, from.netSetLocalPlayerState);
  take(&into->netSetLocalPlayerTime, from.netSetLocalPlayerTime);
  take(&into->netSendFinishTime, from.netSendFinishTime);
  take(&into->netGetActivePlayerIds, from.netGetActivePlayerIds);
  take(&into->netGetPlayerState, from.netGetPlayerState);
  take(&into->netGetPlayerTime, from.netGetPlayerTime);
  take(&into->netGetPlayerName, from.netGetPlayerName);
  take(&into->play2DSound, from.play2DSound);
  take(&into->sfxVolume, from.sfxVolume);
  take(&into->gameMode, from.gameMode);
  take(&into->frameStep, from.frameStep);
  take(&into->network, from.network);
  take(&into->trackPreview, from.trackPreview);
  take(&into->paused, from.paused);
  take(&into->setPaused, from.setPaused);
  take(&into->pendingSteps, from.pendingSteps);
  take(&into->setPendingSteps, from.setPendingSteps);
  take(&into->view, from.view);
  take(&into->setView, from.setView);
  take(&into->preferredView, from.preferredView);
  take(&into->stopReplay, from.stopReplay);
  take(&into->showPreRaceMenu, from.showPreRaceMenu);
  take(&into->showFinishOverlay, from.showFinishOverlay);
  take(&into->showRaceCompleteMenu, from.showRaceCompleteMenu);
  take(&into->text, from.text);
  take(&into->showMessage, from.showMessage);
  take(&into->showSplit, from.showSplit);
  take(&into->setStartLights, from.setStartLights);
  take(&into->resetStartLights, from.resetStartLights);
  take(&into->labelFont, from.labelFont);
  take(&into->releaseCars, from.releaseCars);
  take(&into->carOf, from.carOf);
  take(&into->playerBeforeStart, from.playerBeforeStart);
  take(&into->playerToDriver, from.playerToDriver);
  take(&into->resetCarsOf, from.resetCarsOf);
}

// The race's own table, and the one in use (the race's, with a test's replacements).
constinit AIRACEHOOKS g_race = kNoRace;
// The race code calls through this table and not through g_race, so a replacement takes effect at
// the next call.
constinit AIRACEHOOKS g_hooks = kNoRace;

// The state of the one race. aiInitPositions sets each field afresh; the update, the crossings and
// the board then work on it between them.
struct RaceState {
  int racers = 0;
  int complete = 0;
  // Raised by aiInitPositions or aiRequestStart and cleared by updateStart when it loads the
  // countdown.
  int startRequest = 0;
  // Above zero only while the start sequence runs; aiUpdateRace holds the race clock still during
  // that time.
  float countdown = 0.0f;
  // The number of the next light to come on. It goes from 3 down to 0, and is -1 once light 0 has
  // been shown.
  int lights = 0;
  float clock = 0.0f;
  int board = 0;
  // Set by aiRaceComplete and counted down by aiDrawResults. It goes on falling below zero while
  // the board is shown, so the armed test asks for nonzero and not for a positive value.
  float boardDelay = 0.0f;
  int released = 0;
  float lastLapDiff = 0.0f;
  // Owned here and released with FreeMem. Its entries point at driver records that belong to the
  // driver code, so an entry has to go before its record does.
  LMLIST* list = nullptr;
};
RaceState g;

// Upper case of the Windows-1251 letters: Latin, Cyrillic and "ё".
char upperCp1251(char c) {
  // Plain char may be signed, which would make the Cyrillic bytes negative and fail the range
  // tests below.
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  // The lower-case block 0xE0 to 0xFF lies 32 above the capitals: 0xE0 becomes 0xC0. The letter
  // 0xB8 lies outside that block and only 16 above its capital, so it has its own case.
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

// The test against AI_NO_PLAYER comes first so that a driver whose id happens to equal that value
// is not taken for the player.
bool isPlayer(const AIVEHICLE* v) { return v && aiGetPlayerVehicle() != AI_NO_PLAYER && v->id == aiGetPlayerVehicle(); }

LMLIST* makeList(int n) {
  // The list is never asked for with a capacity of zero, so a race without cars still makes one.
  LMLIST* list = lmCreate(static_cast<int>(sizeof(RACEPOS)), n > 0 ? n : 1);
  lmSetSortCriteria(list, 0, LM_KEY_FLOAT, 1);
  return list;
}

void releaseCars() {
  // Lets the release happen once a race: a network watcher comes here at every update, and only
  // the first call may reach the hook. aiInitPositions clears the flag again.
  if (g.released) return;
  g.released = 1;
  g_hooks.releaseCars();
}

// Views other than the chase, in-car and driver views follow the player's choice once the lights
// come on.
void startView() {
  const AIRACEHOOKS& h = g_hooks;
  if (h.gameMode() == AI_MODE_DEMO) {
    if (h.view() != kTracksideView) h.setView(kTracksideView);
    return;
  }
  const int v = h.view();
  // Also leaves the view alone while the game is paused or still has steps to run, as it does
  // under the pre-race menu.
  if (v == 0 || v == 5 || v == 1 || h.paused() || h.pendingSteps() > 0) return;
  h.setView(h.preferredView());
}

// Runs one step of the start sequence. A request loads the countdown; later calls wear it down,
// switch on the lights as their numbers are passed, and at the end release the cars and zero the
// clock. Without a request or a running countdown it does nothing.
void updateStart() {
  const AIRACEHOOKS& h = g_hooks;
  float step = h.frameStep();
  if (g.startRequest) {
    // A network start and the demo go straight to the countdown, with no menu to wait under.
    if (!h.network() && h.gameMode() != AI_MODE_DEMO) {
      // The scene draws once more, then waits under the pre-race menu.
      h.showPreRaceMenu();
      h.setPaused(0);
      h.setPendingSteps(2);
    }
    g.countdown = kCountdown;
    g.lights = 3;
    h.resetStartLights();
    g.startRequest = 0;
    step = kFirstStartStep;
  }
  if (!(g.countdown > 0.0f)) return;
  g.countdown -= step;
  // With lights at 3, a countdown going from 3.01 to 2.99 shows light 3 and leaves 2 as the next
  // one. Light 0 comes on when the countdown drops below zero, and has the other sound.
  if (static_cast<float>(g.lights) > g.countdown) {
    h.setStartLights(g.lights);
    h.play2DSound(g.lights == 0 ? "START2" : "START1", h.sfxVolume());
    --g.lights;
  }
  if (g.countdown <= 0.0f) {
    releaseCars();
    // In the first update after aiInitPositions the countdown is still zero, so aiUpdateRace has
    // already added a step to the clock. Zeroing it here makes race time count from the release.
    g.clock = 0.0f;
  }
  // Starts one second before light 3 and goes on until the update that ends the countdown.
  if (g.countdown < 4.0f) startView();
}

// The order of the tests matters: a watcher is dealt with first, then a race already started, then
// the host's decision to start. The host's own countdown therefore begins at the next update, and
// the other players wait until netIsRaceStarted turns true.
void netStep() {
  const AIRACEHOOKS& h = g_hooks;
  if (!h.netIsActivated() && h.netGetHostState() >= AI_NET_RACING) {
    // A watcher: the race runs without a start of its own.
    h.netSetRaceStarted();
    releaseCars();
  } else if (h.netIsRaceStarted()) {
    if (h.netIsActivated()) updateStart();
  } else if (h.netIsHost() && h.netAllPlayersInState(AI_NET_READY)) {
    h.netSendRaceStart();
    h.netSetRaceStarted();
    h.netSetLocalPlayerState(AI_NET_RACING);
  }
}

// Only the host reports finish times: its own goes into its local player state, a remote player's
// is sent to that player. A car that is neither is not reported.
void finishOnNetwork(const AIVEHICLE* v, const RACEPOS* entry) {
  const AIRACEHOOKS& h = g_hooks;
  if (!h.network() || !h.netIsHost() || !entry) return;
  AIRACECAR car{};
  if (!h.carOf(v->id, &car)) return;
  if (car.player) {
    h.netSetLocalPlayerTime(entry->raceTime);
    h.netSetLocalPlayerState(AI_NET_FINISHED);
  } else if (car.remote) {
    h.netSendFinishTime(car.netPlayer, entry->raceTime);
  }
}

void shadowText(float x, float y, uint32_t colour, const char* text) {
  // Whole pixels keep the shadow exactly one pixel to the right and below. The shadow is printed
  // first so that the coloured text lies over it.
  const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
  qvfontMoveTo(ix + 1, iy + 1);
  qvfontSetColour(0xFF000000u);
  qvfontPrint(text);
  qvfontMoveTo(ix, iy);
  qvfontSetColour(colour);
  qvfontPrint(text);
}

// A time as whole minutes, then seconds, each with its unit in the current language.
void minutesText(char* out, size_t n, const char* prefix, float t) {
  // With the prefix "+", 83.456 seconds gives +1 and the minute unit, then 23.456 and the second
  // unit.
  int m = 0;
  float s = 0.0f;
  aiSplitMinutes(t, &m, &s);
  char minutes[16], seconds[16];
  parTranslateText(kMinuteUnit, minutes, sizeof minutes);
  parTranslateText(kSecondUnit, seconds, sizeof seconds);
  snprintf(out, n, "%s%d%s %.3f%s", prefix, m, minutes, static_cast<double>(s), seconds);
}

// A copy of what one line of the board shows, so that sorting by time leaves the position list in
// its own order.
struct BoardRow {
  char name[AI_NAME_SIZE];
  float time;
  float best;
};
}  // namespace

void aiInstallRaceHooks(const AIRACEHOOKS* hooks) {
  // Starting from kNoRace drops whatever was installed before; null therefore goes back to having
  // no race. Replacements set through aiSetRaceHooks are lost too.
  g_race = kNoRace;
  if (hooks) takeSet(&g_race, *hooks);
  g_hooks = g_race;
}

void aiSetRaceHooks(const AIRACEHOOKS* hooks) {
  // Replacements do not add up: each call starts again from the race's own table, and null brings
  // that table back unchanged.
  g_hooks = g_race;
  if (hooks) takeSet(&g_hooks, *hooks);
}

// Pointers handed out by aiGetPositionEntry and aiGetDriverName lead into this list and must not
// be used after it is freed.
void aiFreePositions() {
  if (g.list) FreeMem(g.list);
  g.list = nullptr;
  g.racers = 0;
}

// The driver records must exist before this call. The first pass counts the race cars to size the
// list, and the second fills it, so both have to use the same vehicleType test.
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
    AIRACECAR car{};
    // A car the hook doesn't know, or one without a driver name, gets an empty name.
    const char* name = g_hooks.carOf(v->id, &car) && car.driverName ? car.driverName : "";
    size_t i = 0;
    for (; i < AI_NAME_SIZE - 1 && name[i]; ++i) e->driverName[i] = upperCp1251(name[i]);
    e->driverName[i] = 0;
  }
}

void aiDropFromPositions(const AIVEHICLE* vehicle) {
  // A vehicle without an entry leaves the list untouched.
  if (!g.list || !entryOf(vehicle)) return;
  // The list keeps no free slot to give back: the others move into a new list in their order.
  RACEPOS kept[AI_MAX_VEHICLES];
  int n = 0;
  for (void* e = lmNext(g.list, nullptr); e && n < AI_MAX_VEHICLES; e = lmNext(g.list, e)) {
    auto* p = static_cast<RACEPOS*>(e);
    // Copied by value, because the old list's memory is freed before the new one is filled.
    if (p->vehicle != vehicle) kept[n++] = *p;
  }
  FreeMem(g.list);
  g.list = makeList(n);
  // lmAlloc puts each new element at the head: fill from the last place up.
  for (int i = n - 1; i >= 0; --i) *static_cast<RACEPOS*>(lmAlloc(g.list)) = kept[i];
  g.racers = n;
}

int aiGetNumLaps() { return g_hooks.gameMode() == AI_MODE_TIMETRIAL ? kTimeTrialLaps : aiMissionLaps(); }
int aiHasFinished(const AIVEHICLE* vehicle) { return vehicle && vehicle->lap >= aiGetNumLaps() ? 1 : 0; }

// Looks at all used vehicles, without the vehicleType test the position list applies. With no
// vehicles at all the answer is 1.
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

// Rank 1 is the head of the list, in the order of the last sort; -1 means there is no list or the
// vehicle has no entry.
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
  // FLT_MAX is also what aiLapCrossed takes for "no lap driven yet", so an unknown id looks like a
  // driver without a best lap.
  const AIVEHICLE* v = aiGetVehicle(id);
  return v ? v->bestLapTime : FLT_MAX;
}

const char* aiGetDriverName(uint8_t id) {
  const RACEPOS* e = entryOfId(id);
  return e ? e->driverName : "";
}

// Called once a frame step. The clock moves first, then the start sequence, which may set it back
// to zero, and last the sort keys, times and positions that depend on both.
void aiUpdateRace() {
  const AIRACEHOOKS& h = g_hooks;
  if (!(g.countdown > 0.0f)) g.clock += h.frameStep();
  if (h.network()) {
    netStep();
  } else {
    // A track preview has no start and no positions to keep.
    if (h.trackPreview()) return;
    updateStart();
  }
  const float length = aiGetLineLength();
  const int laps = aiGetNumLaps();
  if (g.list) {
    // Sorting moves an entry that falls back behind the ones after it, where a walk along the
    // list would meet it again and count its lap time twice: every entry is counted once, in the
    // order the step found them. There is one entry a race car, each with a driver record.
    RACEPOS* entries[AI_MAX_VEHICLES];
    int count = 0;
    for (void* e = lmNext(g.list, nullptr); e && count < AI_MAX_VEHICLES; e = lmNext(g.list, e))
      entries[count++] = static_cast<RACEPOS*>(e);
    for (int i = 0; i < count; ++i) {
      RACEPOS* p = entries[i];
      AIVEHICLE* v = p->vehicle;
      // Distance covered since the start of lap 0. On a 4000-unit line, lap 2 at 500 gives 8500
      // and beats lap 1 at 3900, which gives 7900. A car on lap -1 at 3900 gets -100 and so ranks
      // behind those past the line.
      p->key = length * static_cast<float>(v->lap) + v->distance;
      // A finished driver's entry is no longer timed or re-sorted itself, so raceTime stays at the
      // value that the finish report and the results board read.
      if (v->lap < laps) {
        // While lap is negative no time is counted, so lapTime is still zero when the car first
        // crosses the line.
        if (v->lap >= 0) {
          p->raceTime = g.clock;
          v->lapTime += h.frameStep();
        }
        lmSortElement(p);
      }
    }
  }
  const bool beforeStart = h.playerBeforeStart() != 0;
  for (AIVEHICLE* v = aiGetUsedVehicles(); v; v = v->next) {
    if (v->vehicleType != 0) continue;
    // The position is -1 for every race car as long as the player is before the start.
    v->racePosition = static_cast<int8_t>(beforeStart ? -1 : aiGetPosition(v));
  }
}

void aiSplitCrossed(AIVEHICLE* vehicle) {
  // Splits are shown and kept for the player only, and no longer once the race is complete.
  if (!vehicle || g.complete || !isPlayer(vehicle)) return;
  const int i = vehicle->split;
  if (i < 0 || i >= AI_NUM_SPLITS) return;
  float& best = vehicle->splitTimes[i];
  // A stored zero means no time yet, and the difference is shown as zero. With 31.2 stored and
  // 30.9 now, -0.3 is shown and 30.9 becomes the new best.
  g_hooks.showSplit(best != 0.0f ? vehicle->lapTime - best : 0.0f);
  if (best == 0.0f || vehicle->lapTime < best) best = vehicle->lapTime;
}

void aiLapCrossed(AIVEHICLE* vehicle) {
  // The lap counts only when split is 0. Setting it to 1 below makes a second call at the same
  // crossing do nothing until split has come round to 0 again.
  if (!vehicle || aiHasFinished(vehicle) || vehicle->split != 0) return;
  ++vehicle->lap;
  vehicle->split = 1;
  const AIRACEHOOKS& h = g_hooks;
  const float lapTime = vehicle->lapTime;
  // Zero means that no lap was being timed, as at the crossing that begins lap 0: there is no
  // message and no best lap then.
  if (lapTime != 0.0f) {
    if (isPlayer(vehicle)) {
      // Worked out before bestLapTime is updated further down: a lap of 62.5 against a best of
      // 61.0 gives 1.5. A first lap has nothing to compare with and gives 0, which also keeps
      // showSplit quiet.
      g.lastLapDiff = vehicle->bestLapTime < FLT_MAX ? lapTime - vehicle->bestLapTime : 0.0f;
      const char* quick = h.text(lapTime < vehicle->bestLapTime ? AI_TEXT_FASTEST_LAP : AI_TEXT_LAP_COMPLETE);
      if (!(lapTime < aiGetTrackStatTime(4))) {
        h.showMessage(quick, 3.0f);
      } else {
        // The record is compared before the insertion, which could otherwise put this very lap
        // among the times it is measured against. A lap that beats entry 4 but not entry 0 is
        // inserted with the ordinary message.
        h.showMessage(lapTime < aiGetTrackStatTime(0) ? h.text(AI_TEXT_LAP_RECORD) : quick, 3.0f);
        aiInsertTrackStat(lapTime, aiGetDriverName(vehicle->id));
      }
      if (g.lastLapDiff != 0.0f && !aiHasFinished(vehicle)) h.showSplit(g.lastLapDiff);
    }
    if (lapTime < vehicle->bestLapTime) vehicle->bestLapTime = lapTime;
  }
  vehicle->lastLapTime = lapTime;
  vehicle->lapTime = 0.0f;
  // Asked again because lap has gone up since the test at the top; true here means that this
  // crossing was the last.
  const bool finished = aiHasFinished(vehicle) != 0;
  if (h.gameMode() == AI_MODE_RACE) {
    if (aiAllFinished()) h.stopReplay();
    // The player's finish ends the race, whoever is still driving. Without a player, any driver's
    // finish does.
    if (finished && (isPlayer(vehicle) || aiGetPlayerVehicle() == AI_NO_PLAYER)) aiRaceComplete();
  }
  if (finished) finishOnNetwork(vehicle, entryOf(vehicle));
}

void aiRaceComplete() {
  const AIRACEHOOKS& h = g_hooks;
  g.complete = 1;
  h.playerToDriver();
  h.showMessage(h.text(AI_TEXT_RACE_COMPLETE), 2.0f);
  h.showFinishOverlay();
  g.board = 1;
  g.boardDelay = kBoardDelay;
  if (h.view() != kTracksideView) h.setView(kTracksideView);
}

// Stops the drawing but leaves complete set, so the race still counts as over behind the menu.
void aiCloseResults() {
  g.board = 0;
  g.boardDelay = 0.0f;
  g_hooks.showRaceCompleteMenu();
}

void aiResetCarToLine(uint8_t id) { g_hooks.resetCarsOf(id); }

void aiDrawResults() {
  if (!g.complete || !g.board) return;
  // The delay runs only while this is called, so the board appears two seconds of drawn frames
  // after the finish.
  g.boardDelay -= g_hooks.frameStep();
  if (g.boardDelay > 0.0f) return;
  BoardRow rows[AI_MAX_VEHICLES];
  int n = 0;
  if (g_hooks.network()) {
    AIDPID ids[8] = {};
    int count = g_hooks.netGetActivePlayerIds(ids);
    // The hook gets room for eight ids and no size, so it must not write more; the clamp keeps the
    // loop inside the array whatever count comes back.
    count = std::clamp(count, 0, 8);
    for (int i = 0; i < count; ++i) {
      if (g_hooks.netGetPlayerState(ids[i]) < AI_NET_FINISHED) continue;
      BoardRow& r = rows[n++];
      // Emptied beforehand so that a name the hook doesn't supply prints as nothing; the last byte
      // is set afterwards so that a full-length name still ends.
      r.name[0] = 0;
      g_hooks.netGetPlayerName(ids[i], r.name, AI_NAME_SIZE);
      r.name[AI_NAME_SIZE - 1] = 0;
      r.time = g_hooks.netGetPlayerTime(ids[i]);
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
  // Stable, so drivers with equal times stay in the order they were gathered in.
  std::stable_sort(rows, rows + n, [](const BoardRow& a, const BoardRow& b) { return a.time < b.time; });

  if (IFont* label = g_hooks.labelFont()) qvfontSetFont(label);
  int32_t line = 0;
  qvfontGetLineHeight(&line);
  // The text goes to the 2-D screen's pixels: the columns are shares of its size, so that the
  // last one keeps room for its text however large the display.
  const auto W = static_cast<float>(qvScreenWidth), H = static_cast<float>(qvScreenHeight);
  const float top = 0.3f * H;
  const float col[4] = {0.05f * W, 0.2f * W, 0.5f * W, 0.75f * W};
  const uint32_t header = 0xFF7FD2D6u, white = 0xFFFFFFFFu;
  shadowText(col[0], top, header, g_hooks.text(AI_TEXT_POS));
  shadowText(col[1], top, header, g_hooks.text(AI_TEXT_DRIVER));
  shadowText(col[2], top, header, g_hooks.text(AI_TEXT_TIME));
  shadowText(col[3], top, header, g_hooks.text(AI_TEXT_BEST_LAP));
  float y = top + 2.0f * static_cast<float>(line);
  char text[64];
  for (int i = 0; i < n; ++i, y += static_cast<float>(line + 1)) {
    snprintf(text, sizeof text, "%d", i + 1);
    shadowText(col[0], y, white, text);
    shadowText(col[1], y, white, rows[i].name);
    // The winner's time is shown whole and the others as the gap to it: 120.5 and 123.75 give a
    // second row of +0 minutes and 3.250 seconds.
    if (i == 0) minutesText(text, sizeof text, "", rows[i].time);
    else minutesText(text, sizeof text, "+", rows[i].time - rows[0].time);
    shadowText(col[2], y, white, text);
    minutesText(text, sizeof text, "", rows[i].best);
    shadowText(col[3], y, white, text);
  }
}
