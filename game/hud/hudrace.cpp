// What the race display reads of the race each frame, gathered from the game's modules (the
// player's car, its driver record, the race and the replay), and the race's fonts.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "engine/qvcore/qvwin.h"
#include "engine/qvfonts/qvfont.h"
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"
#include "game/car/car.h"
#include "game/general/controls.h"
#include "game/general/replay.h"
#include "game/general/gamemain.h"
#include "game/general/views.h"
#include "game/hud/hudint.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "game/multplay/net.h"

namespace {

constexpr float kDemoSeconds = 86.0f;
constexpr int kLineView = 7;  // the computer drivers' overhead racing-line view

GAMEFONTS g_fonts;
bool g_fontsMade = false;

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

const GAMEFONTS* GetGameFonts() {
  if (!g_fontsMade) {
    const LOGFONT digits = describe("Digital Readout Thick Upright", -25);
    const LOGFONT labels = describe("Arial", -23);
    g_fonts.digit = qvfontCreate(&digits);
    g_fonts.label = qvfontCreate(&labels);
    g_fonts.list = qvfontCreate(nullptr);
    g_fontsMade = true;
  }
  return &g_fonts;
}

void SetGameFonts(const GAMEFONTS* fonts) {
  if (fonts) g_fonts = *fonts;
  else g_fonts = GAMEFONTS{};
  g_fontsMade = fonts != nullptr;
}

void hudGetGameRaceInfo(HUDRACEINFO* out) {
  out->dt = Game.dt;
  out->displayWidth = qvScreenWidth;
  out->displayHeight = qvScreenHeight;
  out->gameMode = Game.gameMode;
  out->demoElapsed = kDemoSeconds - Game.demoTimer;
  out->view = GetView();
  out->lineView = out->view == kLineView;
  out->replayState = GetReplayState();
  out->paused = Game.paused || out->replayState == 1;
  out->network = Game.network;
  out->raceComplete = aiIsRaceComplete();
  out->raceStarted = Game.network ? netIsRaceStarted() : 1;
  CAR* player = Game.playerCar >= 0 ? GetCARByIndex(Game.playerCar) : nullptr;
  CAR* focus = GetFocusCAR();
  out->cameraOnPlayer = player && (!focus || focus == player);
  out->hasCar = player != nullptr;
  if (player) {
    out->revs = static_cast<float>(player->revs);
    out->speed = player->localVelocity.z;
    out->driveEngaged = player->manualShift != 0;
    out->gear = player->model ? gsGetGear(player->model) : 0;
  }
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
  const float record = aiGetTrackStatTime(0);
  out->lapRecord = record < FLT_MAX ? record : 0.0f;
  out->racers = aiGetNumRacers();
  out->laps = aiGetNumLaps();
  out->replayAtEnd = ReplayAtEnd();
  out->replayButton = GetReplayButton();
  if (CAR* watched = focus ? focus : player) {
    out->hasWatched = 1;
    snprintf(out->watchedName, sizeof out->watchedName, "%s", watched->driverName);
    out->watchedPos = GetReplayPosition(watched->poolIndex);
    out->watchedLap = GetReplayLap(watched->poolIndex);
  }
}
