// What the race display reads of the race each frame, gathered from the game's modules (the
// player's car, its driver record, the race and the replay), the race's hooks it reads them
// through, and the race's fonts.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "engine/qvcore/qvhook.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvfonts/qvfont.h"
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"
#include "game/car/car.h"
#include "game/hud/hudint.h"
#include "game/multplay/net.h"
#include "gamelibs/gsfmodel/gsfmodel.h"

namespace {

// The hook's timer counts down, so the elapsed time is this length minus it: 80 seconds left give
// 6 elapsed.
constexpr float kDemoSeconds = 86.0f;
constexpr int kLineView = 7;  // the computer drivers' overhead racing-line view

GAMEFONTS g_fonts;
// The two flags give three states: neither set, and the next GetGameFonts creates the fonts; made
// alone, and the fonts belong to whoever gave them; both, and FreeGameFonts has to release them.
bool g_fontsMade = false;
bool g_fontsOwned = false;  // made here, not given by SetGameFonts

// A display without a race: nothing to read, nothing to call. The race fills every entry, so each
// built-in one notes that it was reached.
constexpr char kTable[] = "HUDGAMEHOOKS";
// Every entry is filled, so the display calls hooks without a null check. Replay position and lap
// answer -1 because 0 would count as known and be printed, and text answers a string because its
// result goes to a %s conversion.
constexpr HUDGAMEHOOKS kNoRace = {
    .frameStep = [] { qvHookNotFilled(kTable, "frameStep"); return 0.0f; },
    .gameMode = [] { qvHookNotFilled(kTable, "gameMode"); return 0; },
    .demoTimer = [] { qvHookNotFilled(kTable, "demoTimer"); return 0.0f; },
    .paused = [] { qvHookNotFilled(kTable, "paused"); return 0; },
    .network = [] { qvHookNotFilled(kTable, "network"); return 0; },
    .playerCar = []() -> CAR* { qvHookNotFilled(kTable, "playerCar"); return nullptr; },
    .view = [] { qvHookNotFilled(kTable, "view"); return 0; },
    .replayState = [] { qvHookNotFilled(kTable, "replayState"); return 0; },
    .replayAtEnd = [] { qvHookNotFilled(kTable, "replayAtEnd"); return 0; },
    .replayButton = [] { qvHookNotFilled(kTable, "replayButton"); return 0; },
    .replayPosition = [](int) { qvHookNotFilled(kTable, "replayPosition"); return -1; },
    .replayLap = [](int) { qvHookNotFilled(kTable, "replayLap"); return -1; },
    .replayPointer = [](int, int, int) { qvHookNotFilled(kTable, "replayPointer"); },
    .text = [](int) { qvHookNotFilled(kTable, "text"); return ""; },
    .play2DSound = [](const char*, float) { qvHookNotFilled(kTable, "play2DSound"); },
    .sfxVolume = [] { qvHookNotFilled(kTable, "sfxVolume"); return 0.0f; },
    .set3DSoundVolume = [](int) { qvHookNotFilled(kTable, "set3DSoundVolume"); },
    .audioEngine = []() -> aeEngine* { qvHookNotFilled(kTable, "audioEngine"); return nullptr; },
    .enterDataFolder = [](const char*) { qvHookNotFilled(kTable, "enterDataFolder"); },
    .leaveDataFolder = [] { qvHookNotFilled(kTable, "leaveDataFolder"); },
    .vendorLogo = [] { qvHookNotFilled(kTable, "vendorLogo"); return 0; },
    .endSlowMotion = [] { qvHookNotFilled(kTable, "endSlowMotion"); },
    .showReplayCompleteMenu = [] { qvHookNotFilled(kTable, "showReplayCompleteMenu"); },
};
// Constant-initialised, so that a table installed while the program starts is never overwritten.
constinit HUDGAMEHOOKS g_game = kNoRace;

// Both arguments must deduce the same F, so a hook whose signature differs from its slot's does
// not compile.
template <typename F>
void take(F* slot, F given) {
  if (given) *slot = given;
}

// Heights are given for a 600-line screen and scaled to the real one: -25 becomes -32 at 768
// lines, and -23 becomes -29 (from -29.44). The sign survives the scaling; in the LOGFONT
// convention a negative height measures the characters rather than the whole cell.
LOGFONT describe(const char* face, int height) {
  LOGFONT lf{};
  const double scale = static_cast<double>(qvScreenHeight) / 600.0;
  lf.height = static_cast<int32_t>(std::lround(static_cast<double>(height) * scale));
  lf.weight = 400;
  lf.charSet = 204;  // Cyrillic
  lf.quality = 4;    // antialiased
  snprintf(lf.faceName, sizeof lf.faceName, "%s", face);
  return lf;
}

}  // namespace

// Starting again from the defaults keeps a null entry from leaving an earlier table's function in
// place. The pointers are copied, so the caller's table need not outlive the call. A hook added to
// the struct needs a take line here as well as a default, or it is never installed.
void hudSetGameHooks(const HUDGAMEHOOKS* hooks) {
  g_game = kNoRace;
  if (!hooks) return;
  take(&g_game.frameStep, hooks->frameStep);
  take(&g_game.gameMode, hooks->gameMode);
  take(&g_game.demoTimer, hooks->demoTimer);
  take(&g_game.paused, hooks->paused);
  take(&g_game.network, hooks->network);
  take(&g_game.playerCar, hooks->playerCar);
  take(&g_game.view, hooks->view);
  take(&g_game.replayState, hooks->replayState);
  take(&g_game.replayAtEnd, hooks->replayAtEnd);
  take(&g_game.replayButton, hooks->replayButton);
  take(&g_game.replayPosition, hooks->replayPosition);
  take(&g_game.replayLap, hooks->replayLap);
  take(&g_game.replayPointer, hooks->replayPointer);
  take(&g_game.text, hooks->text);
  take(&g_game.play2DSound, hooks->play2DSound);
  take(&g_game.sfxVolume, hooks->sfxVolume);
  take(&g_game.set3DSoundVolume, hooks->set3DSoundVolume);
  take(&g_game.audioEngine, hooks->audioEngine);
  take(&g_game.enterDataFolder, hooks->enterDataFolder);
  take(&g_game.leaveDataFolder, hooks->leaveDataFolder);
  take(&g_game.vendorLogo, hooks->vendorLogo);
  take(&g_game.endSlowMotion, hooks->endSlowMotion);
  take(&g_game.showReplayCompleteMenu, hooks->showReplayCompleteMenu);
}

const HUDGAMEHOOKS& hudGame() { return g_game; }

// The screen height is read only when the fonts are created, so they keep that size until they are
// made again. The pointer leads to the shared g_fonts, whose contents change with SetGameFonts and
// FreeGameFonts.
const GAMEFONTS* GetGameFonts() {
  if (!g_fontsMade) {
    const LOGFONT digits = describe("Digital Readout Thick Upright", -25);
    const LOGFONT labels = describe("Arial", -23);
    g_fonts.digit = qvfontCreate(&digits);
    g_fonts.label = qvfontCreate(&labels);
    g_fonts.list = qvfontCreate(nullptr);
    g_fontsMade = true;
    g_fontsOwned = true;
  }
  return &g_fonts;
}

void SetGameFonts(const GAMEFONTS* fonts) {
  if (fonts) g_fonts = *fonts;
  else g_fonts = GAMEFONTS{};
  g_fontsMade = fonts != nullptr;
  g_fontsOwned = false;
}

// Fonts from SetGameFonts are forgotten without being released. A second call in a row releases
// nothing, since the first clears the ownership flag.
void FreeGameFonts() {
  if (g_fontsOwned) {
    qvfontRelease(g_fonts.label);
    qvfontRelease(g_fonts.digit);
    qvfontRelease(g_fonts.list);
  }
  g_fonts = GAMEFONTS{};
  g_fontsMade = false;
  g_fontsOwned = false;
}

// Fields that depend on a car, a driver record or a watched car are written only when there is
// one; otherwise they keep what the caller left in the struct, hasWatched included.
void hudGetGameRaceInfo(HUDRACEINFO* out) {
  const HUDGAMEHOOKS& race = g_game;
  out->dt = race.frameStep();
  out->displayWidth = qvScreenWidth;
  out->displayHeight = qvScreenHeight;
  out->gameMode = race.gameMode();
  out->demoElapsed = kDemoSeconds - race.demoTimer();
  out->view = race.view();
  out->lineView = out->view == kLineView;
  out->replayState = race.replayState();
  // A single-stepping replay (state 1) counts as paused even when the pause hook says no, so
  // replayState has to be read first.
  out->paused = race.paused() || out->replayState == 1;
  out->network = race.network();
  out->raceComplete = aiIsRaceComplete();
  // Outside a network game the race counts as started, and the network module is not asked.
  out->raceStarted = out->network ? netIsRaceStarted() : 1;
  CAR* player = race.playerCar();
  CAR* focus = GetFocusCAR();
  // No focus car means the camera is taken to be on the player; without a player this is 0
  // whatever the focus.
  out->cameraOnPlayer = player && (!focus || focus == player);
  out->hasCar = player != nullptr;
  if (player) {
    out->revs = static_cast<float>(player->revs);
    out->speed = player->localVelocity.z;
    out->driveEngaged = player->manualShift != 0;
    out->gear = player->model ? gsGetGear(player->model) : 0;
  }
  // The driver record is found by aiId, while the replay hooks below take poolIndex; the two are
  // not interchangeable.
  const AIVEHICLE* driver = player ? aiGetVehicle(player->aiId) : nullptr;
  out->hasDriver = driver != nullptr;
  out->lap = driver ? driver->lap : -1;
  out->position = driver ? driver->racePosition : -1;
  if (driver) {
    out->lapTime = driver->lapTime;
    out->lastLap = driver->lastLapTime;
    // No lap yet (the largest float) shows as zero.
    out->bestLap = driver->bestLapTime < FLT_MAX ? driver->bestLapTime : 0.0f;
  }
  // The record does not depend on the player's car or driver, and its largest-float value for no
  // time also becomes zero.
  const float record = aiGetTrackStatTime(0);
  out->lapRecord = record < FLT_MAX ? record : 0.0f;
  out->racers = aiGetNumRacers();
  out->laps = aiGetNumLaps();
  out->replayAtEnd = race.replayAtEnd();
  out->replayButton = race.replayButton();
  // The focus car comes first, then the player's.
  if (CAR* watched = focus ? focus : player) {
    out->hasWatched = 1;
    snprintf(out->watchedName, sizeof out->watchedName, "%s", watched->driverName);
    out->watchedPos = race.replayPosition(watched->poolIndex);
    // This lap counts from 0: the panel adds one and stops at the race's laps, so 2 and 3 both
    // show as 3 / 3 in a three-lap race.
    out->watchedLap = race.replayLap(watched->poolIndex);
  }
}
