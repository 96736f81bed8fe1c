// The race keys, pause and resume, single steps, the view keys and the in-race menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/qvctrl/dii.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvio/xlt.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/views.h"
#include "game/hud/hud.h"
#include "tests/general/game_fixture.h"

namespace {

// One watched car the views can read, so that the view keys change the view.
alignas(16) char g_car[64];
// The address of g_car is all the tests use: it goes from here to readCar and into the view's car
// field, and its bytes are not read here as a CAR.
CAR* watchedCar(HOBJECT*) { return reinterpret_cast<CAR*>(g_car); }
// Clears the whole record first, so that a view gets zeros for everything but the car pointer.
int readCar(CAR* car, VIEWCAR* out) {
  *out = VIEWCAR{};
  out->car = car;
  return 1;
}

// Gives each test a race that is neither paused nor previewed, view 0, no open menu and a handler
// set of its own. The tests press keys by calling the handlers in that set, and read the outcome
// from Game, the view and the open menu.
class Pause : public testing::Test {
 protected:
  void SetUp() override {
    VIEWHOOKS hooks{};
    hooks.watchedCar = watchedCar;
    hooks.readCar = readCar;
    SetViewHooks(&hooks);
    gameTestResetFolders();
    InitGameTexts("");
    hudOpenMenu(0);
    SetupPauseKeys();
    Game.gameMode = GM_RACE;
    Game.trackPreview = 0;
    Game.exitRace = 0;
    Game.network = 0;
    Game.slowMotionRequest = 0;
    SetView(0);
    // A new set for each test: the checks for a null handler would mean nothing if keys bound by
    // an earlier test were still there.
    keys_ = kbCreateHandlerSet();
    kbSelectHandlerSet(keys_);
  }
  void TearDown() override {
    SetViewHooks(nullptr);
    // Deselected before it is destroyed, so that the keyboard layer is not left with a freed set
    // as its current one.
    kbSelectHandlerSet(nullptr);
    kbDestroyHandlerSet(keys_);
    hudOpenMenu(0);
    Game.paused = 0;
    parFreeTranslations();
  }
  // Looks the handler up in the selected set and calls it directly, without a keyboard event. The
  // ASSERT leaves only this function, so after a missing handler the failure is recorded and the
  // test goes on.
  static void press(int code) {
    KBHANDLER down = kbGetHandlerSet()->keys[code].down;
    ASSERT_NE(down, nullptr) << code;
    down();
  }
  // The texts of a menu's items, in order.
  static std::vector<std::string> items(int menu) {
    std::vector<std::string> out;
    const MENUDEF* m = GetMenuDef(menu);
    // An unknown menu gives an empty list, which then fails the comparison instead of crashing.
    for (int i = 0; m && i < m->count; ++i) out.push_back(GetGameText(m->items[i].text));
    return out;
  }
  KEYHANDLERSET* keys_ = nullptr;
};

// Indices into the handler set's keys array.
constexpr int kEsc = 1, kTab = 15, kF1 = 59, kF6 = 64;

TEST_F(Pause, TheDemonstrationHasPauseAndStepOnly) {
  // The argument 1 loads the demonstration's keys, 0 those of a race, which alone reads
  // control.txt here.
  LoadRaceControls(1);
  const KEYHANDLER* k = kbGetHandlerSet()->keys;
  EXPECT_EQ(k[kEsc].down, &PauseGame);
  EXPECT_EQ(k[kTab].down, &RaceKeySingleStep);
  EXPECT_EQ(k[kF1].down, nullptr);
  EXPECT_EQ(k[kF6].down, nullptr);
}

TEST_F(Pause, ARaceReadsTheBindingsOnceAndHasTheViewKeys) {
  gameTestWrite(gameTestFolders().data + "/scripts/control.txt", "BEGINVEHICLE\n CONTROL VIEW PCKB PCKB_47_KEY\nENDVEHICLE\n");
  LoadRaceControls(0);
  EXPECT_EQ(GetNumVehicleControls(), 1);
  const KEYHANDLER* k = kbGetHandlerSet()->keys;
  EXPECT_EQ(k[kEsc].down, &PauseGame);
  EXPECT_EQ(k[kF1].down, &RaceKeyViewCycle);
  EXPECT_EQ(k[kF6].down, &RaceKeyTracksideView);
  EXPECT_EQ(k[kTab].down, nullptr);
  // Loaded already: a changed file is not read again until the race's controls are freed.
  gameTestWrite(gameTestFolders().data + "/scripts/control.txt", "BEGINVEHICLE\nENDVEHICLE\n");
  LoadRaceControls(0);
  EXPECT_EQ(GetNumVehicleControls(), 1);
  diiInit(nullptr);
  // Frees the bindings, so the next load reads the rewritten file: its empty vehicle block brings
  // the count from 1 to 0.
  FreeRaceControls();
  LoadRaceControls(0);
  EXPECT_EQ(GetNumVehicleControls(), 0);
}

TEST_F(Pause, EscPausesOnceTabStepsAndResumeGivesTheViewBack) {
  LoadRaceControls(1);
  SetView(5);
  press(kEsc);
  EXPECT_EQ(Game.paused, 1);
  EXPECT_EQ(GetView(), 9);
  EXPECT_EQ(GetPauseSavedView(), 5);
  EXPECT_EQ(GetOpenMenu(), MENU_PAUSE_RACE);
  // ESC with the overlay open does nothing.
  SetView(3);
  // The view was moved to 3 first, so a second save would show up as 3 in place of 5.
  press(kEsc);
  EXPECT_EQ(GetPauseSavedView(), 5);
  EXPECT_EQ(GetOpenMenu(), MENU_PAUSE_RACE);
  // TAB once asks for a step, twice cancels it.
  press(kTab);
  EXPECT_EQ(Game.pendingSteps, 1);
  press(kTab);
  EXPECT_EQ(Game.pendingSteps, 0);
  // Leaves one step pending (0 to 1), so that the 0 after ResumeGame shows that resuming drops it.
  press(kTab);
  ResumeGame();
  EXPECT_EQ(Game.paused, 0);
  EXPECT_EQ(Game.pendingSteps, 0);
  EXPECT_EQ(hudMenuIsOpen(), 0);
  EXPECT_EQ(GetView(), 5);
  // Not paused: TAB does nothing.
  press(kTab);
  EXPECT_EQ(Game.pendingSteps, 0);
}

TEST_F(Pause, EscUnderAnotherOverlayDoesNothing) {
  ShowFinishOverlay();
  ASSERT_EQ(hudMenuIsOpen(), 1);
  PauseGame();
  EXPECT_EQ(Game.paused, 0);
  EXPECT_EQ(GetOpenMenu(), MENU_FINISH);
  // -1 means that no view is saved: PauseGame returned before it touched the view.
  EXPECT_EQ(GetPauseSavedView(), -1);
}

// F1 goes round 1, 5, 0 and back to 1, and enters at 1 from views outside that round, such as 3 or
// 8. F6 goes to 8. While paused or in the track preview both leave the view alone.
TEST_F(Pause, ViewKeys) {
  struct Case {
    int from;
    int paused, preview;
    int key;
    int to;
  } cases[] = {
      {3, 0, 0, kF1, 1}, {1, 0, 0, kF1, 5}, {5, 0, 0, kF1, 0}, {0, 0, 0, kF1, 1}, {8, 0, 0, kF1, 1},
      {3, 1, 0, kF1, 3}, {3, 0, 1, kF1, 3}, {3, 0, 0, kF6, 8}, {3, 1, 0, kF6, 3}, {3, 0, 1, kF6, 3},
  };
  gameTestWrite(gameTestFolders().data + "/scripts/control.txt", "BEGINVEHICLE\nENDVEHICLE\n");
  diiInit(nullptr);
  // Race controls are read once and kept, so they are freed here to make the load take this test's
  // file.
  FreeRaceControls();
  LoadRaceControls(0);
  for (const Case& c : cases) {
    SetView(c.from);
    Game.paused = c.paused;
    Game.trackPreview = c.preview;
    // Set before every press, so that the 0 expected after a working F6 can only come from the
    // key.
    Game.slowMotionRequest = 1;
    press(c.key);
    EXPECT_EQ(GetView(), c.to) << c.from << " key " << c.key;
    if (c.key == kF6 && c.to == 8) {
      EXPECT_EQ(Game.slowMotionRequest, 0);
    }
  }
}

TEST_F(Pause, TheMenuOfEachKindOfRace) {
  struct Case {
    uint8_t mode;
    int menu;
    std::vector<std::string> items;
  } cases[] = {
      {GM_DEMO, MENU_PAUSE_DEMO, {"RESUME DEMO", "OPTIONS", "ABORT DEMO"}},
      {GM_TIMETRIAL, MENU_PAUSE_TIMETRIAL, {"RESUME TIMETRIAL", "OPTIONS", "RESTART TIMETRIAL", "ABORT TIMETRIAL"}},
      {GM_RACE, MENU_PAUSE_RACE, {"RESUME RACE", "OPTIONS", "RESTART RACE", "ABORT RACE"}},
  };
  for (const Case& c : cases) {
    // ChoosePauseMenu goes by the mode, with Game.network at 0 from SetUp; a network race gets
    // another menu.
    Game.gameMode = c.mode;
    EXPECT_EQ(ChoosePauseMenu(), c.menu);
    EXPECT_EQ(items(c.menu), c.items);
    EXPECT_EQ(GetMenuDef(c.menu)->title, GT_PAUSED);
  }
  EXPECT_EQ(items(MENU_PAUSE_REPLAY),
            (std::vector<std::string>{"RESUME REPLAY", "OPTIONS", "RESTART REPLAY", "RESTART RACE", "ABORT REPLAY"}));
  EXPECT_EQ(items(MENU_REPLAY_COMPLETE), (std::vector<std::string>{"RETURN TO MENU", "RESTART REPLAY", "RESTART RACE"}));
  EXPECT_EQ(items(MENU_RACE_COMPLETE), (std::vector<std::string>{"VIEW REPLAY", "RESTART RACE", "RETURN TO MENU"}));
  EXPECT_EQ(items(MENU_FINISH), (std::vector<std::string>{"CONTINUE"}));
  EXPECT_EQ(GetMenuDef(MENU_FINISH)->title, -1);
  EXPECT_EQ(GetMenuDef(MENU_FINISH)->layout, 1);
  // MENU_COUNT is no menu, and the lookup answers null.
  EXPECT_EQ(GetMenuDef(MENU_COUNT), nullptr);
}

// A network race offers neither a restart nor a replay: the others race on, and the game ends
// with its one race.
TEST_F(Pause, ANetworkRaceOffersNoRestartAndNoReplay) {
  Game.gameMode = GM_RACE;
  Game.network = 1;
  PauseGame();
  ASSERT_EQ(GetOpenMenu(), MENU_PAUSE_NETRACE);
  EXPECT_EQ(items(MENU_PAUSE_NETRACE), (std::vector<std::string>{"RESUME RACE", "OPTIONS", "ABORT RACE"}));
  ResumeGame();
  ShowRaceCompleteMenu();
  ASSERT_EQ(GetOpenMenu(), MENU_NETRACE_COMPLETE);
  EXPECT_EQ(items(MENU_NETRACE_COMPLETE), (std::vector<std::string>{"RETURN TO MENU"}));
  // Compares the actions as well as the texts, so a restart or replay under another caption would
  // be caught too.
  for (int menu : {MENU_PAUSE_NETRACE, MENU_NETRACE_COMPLETE}) {
    const MENUDEF* m = GetMenuDef(menu);
    for (int i = 0; i < m->count; ++i) {
      EXPECT_NE(m->items[i].action, &MenuRestartRace) << menu;
      EXPECT_NE(m->items[i].action, &MenuWatchReplay) << menu;
    }
  }
  GetMenuDef(MENU_NETRACE_COMPLETE)->items[0].action();
  EXPECT_EQ(Game.exitRace, 1);
}

TEST_F(Pause, AbortAsksFirstAndLeavesForTheScreenOfTheMode) {
  struct Case {
    uint8_t mode;
    const char* next;
  } cases[] = {{GM_RACE, "ng_arcade"}, {GM_TIMETRIAL, "ng_time"}, {GM_DEMO, "ng_main"}};
  for (const Case& c : cases) {
    Game.gameMode = c.mode;
    // The YES of the previous mode left this at 1, which would spoil the check after NO.
    Game.exitRace = 0;
    PauseGame();
    int pauseMenu = GetOpenMenu();
    const MENUDEF* m = GetMenuDef(pauseMenu);
    // ABORT is the last item of each of these menus: index 2 of the demo's three, index 3 of the
    // other two.
    m->items[m->count - 1].action();  // ABORT
    ASSERT_EQ(GetOpenMenu(), MENU_CONFIRM);
    EXPECT_EQ(items(MENU_CONFIRM), (std::vector<std::string>{"NO", "YES"}));
    GetMenuDef(MENU_CONFIRM)->items[0].action();  // NO: the pause menu again
    EXPECT_EQ(GetOpenMenu(), pauseMenu);
    EXPECT_EQ(Game.exitRace, 0);
    m->items[m->count - 1].action();
    GetMenuDef(MENU_CONFIRM)->items[1].action();  // YES
    EXPECT_EQ(Game.exitRace, 1);
    EXPECT_STREQ(Game.frontEndWindow, c.next);
    // PauseGame does nothing under an open overlay, so the game is resumed before the next mode is
    // tried.
    ResumeGame();
  }
}

TEST_F(Pause, PreRaceMenuPreviewAndStart) {
  for (uint8_t mode : {GM_RACE, GM_TIMETRIAL}) {
    Game.gameMode = mode;
    // The previous mode ended in view 9, the view expected after the start, so each begins from 0
    // again.
    SetView(0);
    ShowPreRaceMenu();
    EXPECT_EQ(Game.paused, 1);
    int menu = mode == GM_TIMETRIAL ? MENU_PRERACE_TIMETRIAL : MENU_PRERACE_RACE;
    ASSERT_EQ(GetOpenMenu(), menu);
    EXPECT_EQ(items(menu)[0], mode == GM_TIMETRIAL ? "START TIMETRIAL" : "START RACE");
    EXPECT_EQ(items(menu)[1], "PREVIEW TRACK");
    GetMenuDef(menu)->items[1].action();
    EXPECT_EQ(GetView(), 10);
    EXPECT_EQ(Game.trackPreview, 1);
    EXPECT_EQ(Game.paused, 0);
    EXPECT_EQ(hudMenuIsOpen(), 0);
    // ESC during the preview brings the menu back.
    PauseGame();
    EXPECT_EQ(GetOpenMenu(), menu);
    // Starts from the menu reopened over the preview, so the start itself must end the preview,
    // going from view 10 to 9.
    GetMenuDef(menu)->items[0].action();
    EXPECT_EQ(GetView(), 9);
    EXPECT_EQ(Game.trackPreview, 0);
    EXPECT_EQ(Game.paused, 0);
    EXPECT_EQ(hudMenuIsOpen(), 0);
  }
}

}  // namespace
