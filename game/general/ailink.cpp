// The race's side of the race rules' hooks: the game's state and options, its texts, the race
// display, the views, the replay, the in-race menus, the cars, network play and sound, as the
// race rules read and call them. Linked as objects into every program that links the game, it
// installs them as that program starts, so that the race rules answer from the race's records
// wherever they run.
#include "game/ai/ai.h"
#include "game/car/car.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "game/general/replay.h"
#include "game/general/views.h"
#include "game/hud/hud.h"
#include "game/multplay/net.h"

// The race rules' modes and network states are the game's own numbers.
static_assert(int{AI_MODE_DEMO} == GM_DEMO && int{AI_MODE_RACE} == GM_RACE && int{AI_MODE_TIMETRIAL} == GM_TIMETRIAL);
static_assert(int{AI_NET_READY} == NETSTATE_READY && int{AI_NET_RACING} == NETSTATE_RACING &&
              int{AI_NET_FINISHED} == NETSTATE_FINISHED);

namespace {

const char* raceText(int which) {
  static constexpr int kTexts[AI_TEXT_COUNT] = {GT_FASTEST_LAP, GT_LAP_COMPLETE, GT_LAP_RECORD, GT_RACE_COMPLETE,
                                                GT_POS2,        GT_DRIVER,       GT_TIME,       GT_BEST_LAP};
  return which >= 0 && which < AI_TEXT_COUNT ? GetGameText(kTexts[which]) : "";
}

int carOf(uint8_t driver, AIRACECAR* out) {
  const CAR* car = FindCARByAI(driver);
  if (!car) return 0;
  out->player = car == GetPlayerCAR();
  out->remote = car->controller == 2;
  out->netPlayer = car->netPlayerId;
  out->driverName = car->driverName;
  return 1;
}

void installRaceRuleHooks() {
  AIRACEHOOKS h{};
  h.netIsActivated = &netIsActivated;
  h.netGetHostState = &netGetHostState;
  h.netAllPlayersInState = &netAllPlayersInState;
  h.netIsHost = &netIsHost;
  h.netSendRaceStart = &netSendRaceStart;
  h.netSetRaceStarted = &netSetRaceStarted;
  h.netIsRaceStarted = &netIsRaceStarted;
  h.netSetLocalPlayerState = &netSetLocalPlayerState;
  h.netSetLocalPlayerTime = &netSetLocalPlayerTime;
  h.netSendFinishTime = [](AIDPID player, float seconds) { netSendFinishTime(player, seconds); };
  h.netGetActivePlayerIds = [](AIDPID* ids) { return netGetActivePlayerIds(ids); };
  h.netGetPlayerState = &netGetPlayerState;
  h.netGetPlayerTime = &netGetPlayerTime;
  h.netGetPlayerName = &netGetPlayerName;
  h.play2DSound = [](const char* name, float volume) { Play2DSound(name, volume); };
  h.sfxVolume = [] { return Options.sfxVolume; };
  h.gameMode = [] { return static_cast<int>(Game.gameMode); };
  h.frameStep = [] { return Game.dt; };
  h.network = [] { return Game.network; };
  h.trackPreview = [] { return Game.trackPreview; };
  h.paused = [] { return Game.paused; };
  h.setPaused = [](int paused) { Game.paused = paused; };
  h.pendingSteps = [] { return Game.pendingSteps; };
  h.setPendingSteps = [](int steps) { Game.pendingSteps = steps; };
  h.view = &GetView;
  h.setView = &SetView;
  h.preferredView = [] { return static_cast<int>(Options.view); };
  h.stopReplay = [] { SetReplayState(REPLAY_OFF); };
  h.showPreRaceMenu = &ShowPreRaceMenu;
  h.showFinishOverlay = &ShowFinishOverlay;
  h.showRaceCompleteMenu = &ShowRaceCompleteMenu;
  h.text = &raceText;
  h.showMessage = &hudShowMessage;
  h.showSplit = &hudShowSplit;
  h.setStartLights = &hudSetStartLights;
  h.resetStartLights = &hudResetStartLights;
  h.labelFont = []() -> IFont* {
    const GAMEFONTS* fonts = GetGameFonts();
    return fonts ? fonts->label : nullptr;
  };
  h.releaseCars = [] { SetAllCARsStarted(1); };
  h.carOf = &carOf;
  h.playerBeforeStart = [] {
    const CAR* player = GetPlayerCAR();
    return player && !player->started ? 1 : 0;
  };
  h.playerToDriver = [] {
    if (CAR* car = GetPlayerCAR(); car && car->controller == 0) car->controller = 1;
  };
  h.resetCarsOf = [](uint8_t driver) {
    for (CAR* car = NextCAR(nullptr); car; car = NextCAR(car))
      if (car->aiId == driver && car->controller != 2) ResetCAR(car, 1);
  };
  aiInstallRaceHooks(&h);
}

const bool g_installed = (installRaceRuleHooks(), true);

}  // namespace
