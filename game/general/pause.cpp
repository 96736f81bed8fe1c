// The race keys, pause and resume, the in-race menus on the race display's overlay, and the
// choice of the car the camera follows.
#include <cstdio>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvctrl/kb.h"
#include "game/ai/ai.h"
#include "game/car/car.h"
#include "game/general/controls.h"
#include "game/general/fehooks.h"
#include "game/general/replay.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "game/general/views.h"
#include "game/hud/hud.h"

namespace {
int g_savedView = -1;
int g_openMenu = -1;

constexpr int kKeyF1 = 59, kKeyF6 = 64, kKeyF9 = 67;
constexpr int kPauseView = 9, kPreviewView = 10, kTracksideView = 8;

void click() { Play2DSound("CLICK1", Options.sfxVolume); }

// In a network game the player's car carries the pause to the other players.
void sharePauseFlag() {
  if (!Game.network) return;
  if (CAR* car = GetCARByIndex(Game.playerCar)) car->paused = Game.paused ? 1u : 0u;
}

// The views are left alone while the track preview runs, while paused and while a replay plays,
// pauses or single-steps.
bool viewKeysBlocked() {
  int replay = GetReplayState();
  return Game.trackPreview || Game.paused || replay == 4 || replay == 2 || replay == 1;
}

void menuConfirmNo() { ShowPauseMenu(); }

const MENUDEF kMenus[MENU_COUNT] = {
    // MENU_PAUSE_DEMO
    {GT_PAUSED, 0, 3, {{GT_RESUME_DEMO, ResumeGame}, {GT_OPTIONS, MenuOptions}, {GT_ABORT_DEMO, ShowConfirmMenu}}},
    // MENU_PAUSE_TIMETRIAL
    {GT_PAUSED,
     0,
     4,
     {{GT_RESUME_TIMETRIAL, ResumeGame},
      {GT_OPTIONS, MenuOptions},
      {GT_RESTART_TIMETRIAL, MenuRestartRace},
      {GT_ABORT_TIMETRIAL, ShowConfirmMenu}}},
    // MENU_PAUSE_RACE
    {GT_PAUSED,
     0,
     4,
     {{GT_RESUME_RACE, ResumeGame},
      {GT_OPTIONS, MenuOptions},
      {GT_RESTART_RACE, MenuRestartRace},
      {GT_ABORT_RACE, ShowConfirmMenu}}},
    // MENU_PAUSE_REPLAY
    {GT_PAUSED,
     0,
     5,
     {{GT_RESUME_REPLAY, ResumeGame},
      {GT_OPTIONS, MenuOptions},
      {GT_RESTART_REPLAY, MenuWatchReplay},
      {GT_RESTART_RACE, MenuRestartRace},
      {GT_ABORT_REPLAY, ShowConfirmMenu}}},
    // MENU_CONFIRM
    {GT_ARE_YOU_SURE, 0, 2, {{GT_NO, menuConfirmNo}, {GT_YES, LeaveRace}}},
    // MENU_REPLAY_COMPLETE
    {GT_REPLAY_COMPLETE,
     0,
     3,
     {{GT_RETURN_TO_MENU, LeaveRace}, {GT_RESTART_REPLAY, MenuWatchReplay}, {GT_RESTART_RACE, MenuRestartRace}}},
    // MENU_FINISH
    {-1, 1, 1, {{GT_CONTINUE, aiCloseResults}}},
    // MENU_RACE_COMPLETE
    {GT_RACE_COMPLETE,
     0,
     3,
     {{GT_VIEW_REPLAY, MenuWatchReplay}, {GT_RESTART_RACE, MenuRestartRace}, {GT_RETURN_TO_MENU, LeaveRace}}},
    // MENU_PRERACE_RACE
    {GT_RACE_OPTIONS,
     0,
     4,
     {{GT_START_RACE, MenuStartRace},
      {GT_PREVIEW_TRACK, MenuPreviewTrack},
      {GT_OPTIONS, MenuOptions},
      {GT_RETURN_TO_MENU, LeaveRace}}},
    // MENU_PRERACE_TIMETRIAL
    {GT_RACE_OPTIONS,
     0,
     4,
     {{GT_START_TIMETRIAL, MenuStartRace},
      {GT_PREVIEW_TRACK, MenuPreviewTrack},
      {GT_OPTIONS, MenuOptions},
      {GT_RETURN_TO_MENU, LeaveRace}}},
    // MENU_PAUSE_NETRACE: the others race on, so a restart would leave this machine a race of its
    // own with no start, and a replay would send its recorded car to them as the car's state.
    {GT_PAUSED, 0, 3, {{GT_RESUME_RACE, ResumeGame}, {GT_OPTIONS, MenuOptions}, {GT_ABORT_RACE, ShowConfirmMenu}}},
    // MENU_NETRACE_COMPLETE: the network game ends with its race.
    {GT_RACE_COMPLETE, 0, 1, {{GT_RETURN_TO_MENU, LeaveRace}}},
};

// Each menu opens the overlay anew, which empties it.
void openMenu(int menu) {
  const MENUDEF& m = kMenus[menu];
  hudOpenMenu(1);
  hudSetMenuLayout(m.layout);
  if (m.title >= 0) hudSetMenuTitle(GetGameText(m.title));
  for (int i = 0; i < m.count; ++i) hudAddMenuItem(GetGameText(m.items[i].text), m.items[i].action);
  g_openMenu = menu;
}

void closeMenu() {
  hudOpenMenu(0);
  g_openMenu = -1;
}

void selectViewUnlessCurrent(int view) {
  if (GetView() != view) SetView(view);
}
}  // namespace

const MENUDEF* GetMenuDef(int menu) { return menu >= 0 && menu < MENU_COUNT ? &kMenus[menu] : nullptr; }
int GetOpenMenu() { return hudMenuIsOpen() ? g_openMenu : -1; }
int GetPauseSavedView() { return g_savedView; }

void SetupPauseKeys() {
  Game.paused = 0;
  Game.pendingSteps = 0;
  g_savedView = -1;
  g_openMenu = -1;
}

void LoadRaceControls(int demo) {
  if (demo) {
    kbSetKeyHandler(KB_ESCAPE, PauseGame, nullptr);
    kbSetKeyHandler(KB_TAB, RaceKeySingleStep, nullptr);
    return;
  }
  // The bindings are read once, the local copy first; unloading a race forgets them.
  if (!AreVehicleControlsLoaded()) LoadVehicleControlType("control", 0);
  kbSetKeyHandler(kKeyF1, RaceKeyViewCycle, nullptr);
  kbSetKeyHandler(kKeyF6, RaceKeyTracksideView, nullptr);
  kbSetKeyHandler(kKeyF9, RaceKeyCarEditor, nullptr);
  kbSetKeyHandler(KB_ESCAPE, PauseGame, nullptr);
}

// The car physics editor opens over a paused race only.
void RaceKeyCarEditor() {
  if (!Game.paused) return;
  click();
  FrontEnd().requestPhysicsEditor();
}

void RaceKeySingleStep() {
  if (!Game.paused) return;
  Game.pendingSteps = 1 - (Game.pendingSteps & 0xFF);
}

void RaceKeyViewCycle() {
  if (viewKeysBlocked()) return;
  int v = GetView();
  SetView(v == 1 ? 5 : v == 5 ? 0 : 1);
}

void RaceKeyTracksideView() {
  if (viewKeysBlocked()) return;
  ResetSlowMotion();
  SetView(kTracksideView);
}

void PauseGame() {
  if (aiIsResultsBoardArmed()) {
    aiDisarmResultsBoard();
    return;
  }
  if (Game.trackPreview) {
    ShowPreRaceMenu();
    return;
  }
  if (hudMenuIsOpen()) return;
  if (!Game.paused) {
    click();
    Game.paused = 1;
    ShowPauseMenu();
    hudClearMessage();
    g_savedView = GetView();
    selectViewUnlessCurrent(kPauseView);
  }
  sharePauseFlag();
}

void PauseWhileAway() {
  // A menu already over the race, or the results board, waits as it is; a race in play pauses.
  if (Game.paused || hudMenuIsOpen() || aiIsResultsBoardArmed() || Game.trackPreview) return;
  QV_TRACE(1, "%s", "race paused: the window is not active");
  PauseGame();
}

void ResumeGame() {
  if (!Game.paused) return;
  click();
  ResetSlowMotion();
  Game.paused = 0;
  Game.pendingSteps = 0;
  closeMenu();
  if (g_savedView != -1) SetView(g_savedView);
  sharePauseFlag();
}

void LeaveRace() {
  click();
  Game.exitRace = 1;
  const char* next = Game.gameMode == GM_RACE ? "ng_arcade" : Game.gameMode == GM_TIMETRIAL ? "ng_time" : "ng_main";
  snprintf(Game.frontEndWindow, sizeof Game.frontEndWindow, "%s", next);
}

int ChoosePauseMenu() {
  if (Game.gameMode == GM_DEMO) return MENU_PAUSE_DEMO;
  if (Game.gameMode == GM_TIMETRIAL) return MENU_PAUSE_TIMETRIAL;
  if (Game.network) return MENU_PAUSE_NETRACE;
  if (!aiIsRaceComplete()) return MENU_PAUSE_RACE;
  return ReplayAtEnd() ? MENU_REPLAY_COMPLETE : MENU_PAUSE_REPLAY;
}

void ShowPauseMenu() {
  ResetSlowMotion();
  openMenu(ChoosePauseMenu());
}

void ShowConfirmMenu() { openMenu(MENU_CONFIRM); }

void LeaveReplay() {
  PauseGame();
  ShowConfirmMenu();
}

void CloseReplayCompleteMenu() {
  if (GetOpenMenu() == MENU_REPLAY_COMPLETE) closeMenu();
}

void ShowPreRaceMenu() {
  Game.paused = 1;
  openMenu(Game.gameMode == GM_TIMETRIAL ? MENU_PRERACE_TIMETRIAL : MENU_PRERACE_RACE);
}

void ShowFinishOverlay() {
  openMenu(MENU_FINISH);
  hudCloseMenuFading();
}

void ShowRaceCompleteMenu() { openMenu(Game.network ? MENU_NETRACE_COMPLETE : MENU_RACE_COMPLETE); }
void ShowReplayCompleteMenu() { openMenu(MENU_REPLAY_COMPLETE); }

void MenuOptions() {
  if (!Game.paused) return;
  click();
  FrontEnd().requestOptions();
}

void MenuRestartRace() { RestartRace(Game.gameMode != GM_DEMO); }
void MenuWatchReplay() { WatchReplay(); }

void MenuStartRace() {
  closeMenu();
  Game.trackPreview = 0;
  Game.paused = 0;
  selectViewUnlessCurrent(kPauseView);
}

void MenuPreviewTrack() {
  closeMenu();
  SetView(kPreviewView);
  Game.trackPreview = 1;
  Game.paused = 0;
}

// A car the camera leaves is drawn from outside again: body shown, interior and driver hidden, as
// any view outside the cockpit leaves them.
void ResetCARDisplayFlags(CAR* car) {
  if (!car) return;
  car->display[0] = 1;
  car->display[1] = 0;
  car->display[2] = 0;
}

void FocusNextCar() {
  CAR* old = GetFocusCAR();
  CAR* next = old ? NextCAR(old) : nullptr;
  if (!next) {
    SetView(5);
    next = NextCAR(nullptr);
  }
  if (next == old) return;
  if (old) ResetCARDisplayFlags(old);
  SetFocusCAR(next);
  if (next) SetView(GetView());
  else SetView(kTracksideView);
}
