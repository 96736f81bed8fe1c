// The race's side of the race display's hooks: the race's state, the replay, the texts, the
// sounds, the data folder and the in-race menus, as the display reads and calls them. Linked as
// objects into every program that links the game, it installs them as that program starts.
#include "game/car/car.h"
#include "game/general/apiinit.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "game/general/replay.h"
#include "game/general/views.h"
#include "game/hud/hud.h"

// The display's modes are the game's own numbers.
static_assert(int{HUD_MODE_DEMO} == GM_DEMO && int{HUD_MODE_RACE} == GM_RACE && int{HUD_MODE_TIMETRIAL} == GM_TIMETRIAL);

namespace {

const char* displayText(int which) {
  static constexpr int kTexts[HUD_TEXT_COUNT] = {GT_LAP_TIME, GT_LAST_LAP, GT_BEST_LAP,   GT_LAP_RECORD,
                                                 GT_LAPS,     GT_POS,      GT_CHECKPOINT, GT_WAITING_FOR};
  return which >= 0 && which < HUD_TEXT_COUNT ? GetGameText(kTexts[which]) : "";
}

void installDisplayHooks() {
  HUDGAMEHOOKS h{};
  h.frameStep = [] { return Game.dt; };
  h.gameMode = [] { return static_cast<int>(Game.gameMode); };
  h.demoTimer = [] { return Game.demoTimer; };
  h.paused = [] { return Game.paused; };
  h.network = [] { return Game.network; };
  h.playerCar = []() -> CAR* { return Game.playerCar >= 0 ? GetCARByIndex(Game.playerCar) : nullptr; };
  h.view = &GetView;
  h.replayState = &GetReplayState;
  h.replayAtEnd = &ReplayAtEnd;
  h.replayButton = &GetReplayButton;
  h.replayPosition = &GetReplayPosition;
  h.replayLap = &GetReplayLap;
  h.replayPointer = &ReplaySetPointer;
  h.text = &displayText;
  h.play2DSound = [](const char* name, float volume) { Play2DSound(name, volume); };
  h.sfxVolume = [] { return Options.sfxVolume; };
  h.set3DSoundVolume = &Set3DSoundVolume;
  h.audioEngine = &GetGameAudioEngine;
  h.enterDataFolder = &SetCurrentQuendaDirectory;
  h.leaveDataFolder = &ResetCurrentQuendaDirectory;
  h.vendorLogo = [] { return static_cast<int>(Game.vendorLogo); };
  h.endSlowMotion = &ResetSlowMotion;
  h.showReplayCompleteMenu = &ShowReplayCompleteMenu;
  hudSetGameHooks(&h);
}

const bool g_installed = (installDisplayHooks(), true);

}  // namespace
