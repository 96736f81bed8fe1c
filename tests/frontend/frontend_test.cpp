// The sample main menu driven by scripted mouse and keys through the window layer: hover sounds,
// best laps, the track table, the choices of car and mode, quitting, results, credits, window
// names from scripts, the car editor's keys and its word on a refused value; and the loading
// screen's bar.
#include <cstring>
#include <map>
#include <string>

#include "engine/qvio/xlt.h"
#include "game/frontend/feoptions.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "tests/frontend/frontend_fixture.h"

namespace fetest {
namespace {

// Centres of the sample "ng_main" buttons (its script's AT and SIZE).
constexpr int kTrack1[2] = {369, 134}, kTrack5[2] = {473, 134}, kTrackOther[2] = {681, 134};
constexpr int kCar2[2] = {630, 425}, kArcade[2] = {160, 112}, kDemo[2] = {160, 232};
constexpr int kNowhere[2] = {790, 590};
constexpr char kUnknown[] = "\xCD\xC5\xC8\xC7\xC2\xC5\xD1\xD2\xCD\xCE";  // the unknown driver's name

void moveTo(const int* at) { scriptedinput::moveTo(at[0], at[1]); }
void button(const int* at, bool down) { scriptedinput::leftButton(down, at[0], at[1]); }

TEST_F(FrontEndTest, HoveringTracksPlaysClick1OnNewButtonsAndShowsTheirRecords) {
  putOverlay("trk5.sta", "ALICE\n65.5\nBORIS\n70.25\n\"\"\n3.4028235e38\n\"\"\n3.4028235e38\n\"\"\n3.4028235e38\n");
  gadget* w = guiOpenWnd("ng_main");
  ASSERT_NE(w, nullptr);
  guiEnableHotKeys();
  hover(w, kTrack5[0], kTrack5[1]);
  hover(w, kTrack5[0] + 10, kTrack5[1]);
  EXPECT_EQ(click1(), 1);
  EXPECT_STREQ(Game.trackPath, "tracks\\trk5\\trk5");
  EXPECT_STREQ(Game.trackFolder, "tracks\\trk5");
  EXPECT_STREQ(Game.trackName, "trk5");
  EXPECT_STREQ(Game.musicName, "game_music2");
  const struct {
    const char* name;
    const char* caption;
  } rows[] = {{"LAP_RECORD_NAME0", "ALICE"},    {"LAP_RECORD_TIME0", "01:05:50"}, {"LAP_RECORD_NAME1", "BORIS"},
              // An empty entry's placeholder time is not shown as a lap, and its name, whatever
              // the file holds, is the unknown name of the sample's language, Russian.
              {"LAP_RECORD_TIME1", "01:10:25"}, {"LAP_RECORD_NAME2", kUnknown},   {"LAP_RECORD_TIME4", "--:--:--"}};
  for (const auto& r : rows) EXPECT_EQ(captionOf(w, r.name), r.caption) << r.name;
  // Another track button and back: each is new again.
  hover(w, kTrack1[0], kTrack1[1]);
  EXPECT_STREQ(Game.trackName, "trk1");
  hover(w, kTrack5[0], kTrack5[1]);
  EXPECT_EQ(click1(), 3);
  // A data string outside the table selects the last row.
  hover(w, kTrackOther[0], kTrackOther[1]);
  EXPECT_STREQ(Game.trackPath, "tracks\\trk9\\trk9");
  EXPECT_STREQ(Game.musicName, "game_music4");
  EXPECT_EQ(click2(), 0);
  guiDisableHotKeys();
  guiDestroyGadgets(w);
}

// Every button of the sample main menu (its modes, tracks and cars) has hover help, and each of
// the sample's languages has its own words for every one.
TEST_F(FrontEndTest, EveryButtonOfTheMainMenuHasItsHelpInEveryLanguage) {
  // The English texts, as the script holds them without a language.
  std::map<std::string, std::string> english;
  gadget* w = guiOpenWnd("ng_main");
  ASSERT_NE(w, nullptr);
  for (gadget* g = w->firstChild; g; g = g->next)
    if (g->type == GUI_BUTTON) english[g->name] = g->hoverHelp;
  guiDestroyGadgets(w);
  EXPECT_EQ(english.size(), 11u);
  for (const auto& [name, help] : english) EXPECT_EQ(help.rfind("$$$$", 0), 0u) << name << " has no hover help in words";
  for (const char* language : {"russian", "french", "german", "spanish", "italian", "dutch", "swedish", "portuguese"}) {
    SCOPED_TRACE(language);
    parInitTranslations();
    ASSERT_NE(parLoadTranslations(language, language), nullptr);
    ASSERT_NE(parSetLanguage(language), nullptr);
    w = guiOpenWnd("ng_main");
    ASSERT_NE(w, nullptr);
    for (gadget* g = w->firstChild; g; g = g->next) {
      if (g->type != GUI_BUTTON) continue;
      EXPECT_FALSE(g->hoverHelp.empty()) << g->name;
      EXPECT_NE(g->hoverHelp, english[g->name].substr(4)) << g->name << ": left in English";
    }
    guiDestroyGadgets(w);
    parFreeTranslations();
  }
}

TEST_F(FrontEndTest, ChosenCarAndTrackLeaveWithTheRace) {
  g_script = [](int f) {
    switch (f) {
      case 0: moveTo(kTrack5); break;
      case 2: moveTo(kCar2); break;
      case 3: button(kCar2, true); break;
      case 4: button(kCar2, false); break;
      case 5: moveTo(kArcade); break;
      case 6: button(kArcade, true); break;
      case 7: button(kArcade, false); break;
      case 40: plwinPostQuitMessage(0); break;  // the script failed: end the loop anyway
      default: break;
    }
  };
  snprintf(Game.carName, sizeof Game.carName, "CAR");  // the first car, chosen earlier
  EXPECT_EQ(RunFrontEnd("ng_main"), GM_RACE);
  EXPECT_STREQ(Game.trackName, "trk5");
  EXPECT_STREQ(Game.carName, "BCAR");
  EXPECT_STREQ(Game.frontEndWindow, "ng_main");
  EXPECT_EQ(click1(), 1);
  EXPECT_EQ(click2(), 2);  // the car box, then the race button
}

// A race asked for before any car box was pressed takes the second car instead of no car, which
// the loader would refuse as fatal; a car chosen is kept.
TEST_F(FrontEndTest, ARaceWithoutAChosenCarTakesTheSecond) {
  for (const char* before : {"", "CAR"}) {
    SCOPED_TRACE(before);
    snprintf(Game.carName, sizeof Game.carName, "%s", before);
    for (int request : {FE_REQ_RACE, FE_REQ_TIMETRIAL}) {
      feSetRequest(request);
      DoFrontEndRequest();
      EXPECT_STREQ(Game.carName, before[0] ? before : "BCAR");
      EXPECT_EQ(Game.gameMode, request == FE_REQ_RACE ? GM_RACE : GM_TIMETRIAL);
      snprintf(Game.carName, sizeof Game.carName, "%s", before);
    }
  }
}

// Race or Trial with no track picked takes the track last raced, else the menu's first, and the
// main menu shows the track and the car a race would take as pressed buttons.
TEST_F(FrontEndTest, WithNothingPickedARaceTakesTheDefaultsThatTheMenuShows) {
  gadget* w = guiOpenWnd("ng_main");
  ASSERT_NE(w, nullptr);
  auto marked = [&](const char* name) { return guiFindGadget(w, name)->current; };
  feMarkSelection(w);
  EXPECT_EQ(marked("TRACK1"), 1);
  EXPECT_EQ(marked("TRACK5") + marked("TRACK8") + marked("TRACK_OTHER"), 0);
  EXPECT_EQ(marked("CAR1"), 0);
  EXPECT_EQ(marked("CAR2"), 1);
  feSetRequest(FE_REQ_TIMETRIAL);
  DoFrontEndRequest();
  EXPECT_STREQ(Game.trackName, "trk1");
  EXPECT_STREQ(Game.musicName, "game_music");
  // A track picked and raced is the one taken the next time nothing is picked.
  snprintf(Game.trackName, sizeof Game.trackName, "trk8");
  snprintf(Game.trackPath, sizeof Game.trackPath, "tracks\\trk8\\trk8");
  snprintf(Game.carName, sizeof Game.carName, "CAR");
  feMarkSelection(w);
  EXPECT_EQ(marked("TRACK8"), 1);
  EXPECT_EQ(marked("TRACK1"), 0);
  EXPECT_EQ(marked("CAR1"), 1);
  EXPECT_EQ(marked("CAR2"), 0);
  feSetRequest(FE_REQ_RACE);
  DoFrontEndRequest();
  Game.trackPath[0] = Game.trackName[0] = 0;
  feSetRequest(FE_REQ_RACE);
  DoFrontEndRequest();
  EXPECT_STREQ(Game.trackName, "trk8");
  EXPECT_STREQ(Game.musicName, "game_music3");
  EXPECT_STREQ(Options.lastTrack, "trk8") << "kept for the next run";
  guiDestroyGadgets(w);
}

// A new run, nothing picked yet: the track the options file kept from the last run is the one a
// race takes and the one the menu shows chosen; a name it does not know leaves the first.
TEST_F(FrontEndTest, WithNothingPickedTheTrackOfTheLastRunIsTakenAndShown) {
  gadget* w = guiOpenWnd("ng_main");
  ASSERT_NE(w, nullptr);
  auto marked = [&](const char* name) { return guiFindGadget(w, name)->current; };
  snprintf(Options.lastTrack, sizeof Options.lastTrack, "trk9");
  feMarkSelection(w);
  EXPECT_EQ(marked("TRACK_OTHER"), 1);
  EXPECT_EQ(marked("TRACK1") + marked("TRACK5") + marked("TRACK8"), 0);
  feSetRequest(FE_REQ_RACE);
  DoFrontEndRequest();
  EXPECT_STREQ(Game.trackName, "trk9");
  EXPECT_STREQ(Game.musicName, "game_music4");
  Game.trackPath[0] = Game.trackName[0] = 0;
  guiDestroyGadgets(w);
  // Another run whose file names a track the menu does not have.
  InitFrontEnd();
  snprintf(Options.lastTrack, sizeof Options.lastTrack, "trk77");
  feSetRequest(FE_REQ_TIMETRIAL);
  DoFrontEndRequest();
  EXPECT_STREQ(Game.trackName, "trk1");
  EXPECT_STREQ(Options.lastTrack, "trk1");
}

TEST_F(FrontEndTest, TheModeOfEachWayOut) {
  const struct {
    const char* what;
    uint8_t before;
    std::function<void(int)> script;
    int mode;
  } cases[] = {
      // The demonstration always runs on trk5 with the second car.
      {"demo", GM_RACE,
       [](int f) {
         if (f == 0) moveTo(kTrack1);
         if (f == 2) moveTo(kDemo);
         if (f == 3) button(kDemo, true);
         if (f == 4) button(kDemo, false);
       },
       GM_DEMO},
      // A quit message from the system forces 0.
      {"quit message", GM_TIMETRIAL, [](int f) { if (f == 1) plwinPostQuitMessage(0); }, GM_QUIT},
      // "Quit" closes the window and keeps the mode the last race left.
      {"Quit", GM_TIMETRIAL, [](int f) { if (f == 1) qvgFindFunction("Quit")(nullptr); }, GM_TIMETRIAL},
      // The ESC hot key of the sample quits the game.
      {"QuitGame key", GM_RACE, [](int f) { if (f == 1) scriptedinput::tap(0x01); }, GM_QUIT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Game.gameMode = c.before;
    g_script = [&c](int f) {
      c.script(f);
      if (f == 60) plwinPostQuitMessage(0);
    };
    feSetFrameHook(&runScript);
    EXPECT_EQ(RunFrontEnd("ng_main"), c.mode);
    if (c.mode == GM_DEMO) {
      EXPECT_STREQ(Game.trackPath, "tracks\\trk5\\trk5");
      EXPECT_STREQ(Game.trackName, "trk5");
      EXPECT_STREQ(Game.carName, "BCAR");
    }
    moveTo(kNowhere);
  }
}

TEST_F(FrontEndTest, NextGuiOpensOnlyWindowScriptsBelowTheGuiFolder) {
  const struct {
    const char* data;
    int opens;
  } cases[] = {
      {"credits", 1}, {"", 0}, {"..\\scripts\\vehicles", 0}, {"c:\\gui\\x", 0}, {"..\\..\\..\\x", 0}, {"sub\\..\\credits", 1},
  };
  gadget* g = guiAllocGadget(nullptr, GUI_BUTTON);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    feSetDone(0);
    feSetWindowResult(FE_RESULT_NONE);
    g->dataString = c.data;
    qvgFindFunction("NextGUI")(g);
    EXPECT_EQ(feIsDone(), c.opens);
    EXPECT_EQ(feGetWindowResult(), c.opens ? FE_RESULT_NEXT : FE_RESULT_NONE);
    if (c.opens) {
      EXPECT_STREQ(feGetNextWindowName(), c.data);
    }
  }
  guiDestroyGadgets(g);
  // The loop follows the name to the next window and runs it.
  g_script = [](int f) {
    if (f == 2) {
      gadget* b = guiAllocGadget(nullptr, GUI_BUTTON);
      b->dataString = "credits";
      qvgFindFunction("NextGUI")(b);
      guiDestroyGadgets(b);
    }
    if (f == 4) qvgFindFunction("Quit")(nullptr);
    if (f == 60) plwinPostQuitMessage(0);
  };
  Game.gameMode = GM_RACE;
  EXPECT_EQ(RunFrontEnd("ng_main"), GM_RACE);
  EXPECT_STREQ(feGetNextWindowName(), "credits");
}

// Race positions of a test race: n drivers, each a second behind the one before.
int g_rows = 0;
int testResults(int index, FERESULTROW* out) {
  if (index >= g_rows) return 0;
  snprintf(out->name, sizeof out->name, "DRIVER%d", index + 1);
  out->raceTime = 125.5f + static_cast<float>(index);
  out->bestLap = 41.25f;
  return 1;
}

TEST_F(FrontEndTest, ResultsShowTheFirstFourRowsAndLeaveTheRest) {
  feSetResultsReader(&testResults);
  const struct {
    int rows;
    const char* name4;
    const char* time2;
  } cases[] = {{6, "DRIVER4", "02:06:50"}, {2, "-", "02:06:50"}, {0, "-", "--:--:--"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    g_rows = c.rows;
    for (const char* name : {"ng_arcade", "ng_time"}) {
      gadget* w = guiOpenWnd(name);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(captionOf(w, "NAME4"), c.name4) << name;
      EXPECT_EQ(captionOf(w, "TIME2"), c.time2) << name;
      if (c.rows) {
        EXPECT_EQ(captionOf(w, "LAP1"), "00:41:25") << name;
      }
      EXPECT_EQ(guiFindGadget(w, "NAME5"), nullptr);
      guiDestroyGadgets(w);
    }
  }
}

// A race that not every car finished: the first finished, the second did not and timed a lap,
// the third timed none (its best lap is the empty best time's huge value). Only a finisher has a
// time and a place, and the placeholder lap is never shown as a time.
int unfinishedResults(int index, FERESULTROW* out) {
  if (index >= 3) return 0;
  snprintf(out->name, sizeof out->name, "DRIVER%d", index + 1);
  out->raceTime = index == 0 ? 125.5f : 0.0f;
  out->bestLap = index == 2 ? 3.4028235e38f : 41.25f;
  out->finished = index == 0;
  return 1;
}

TEST_F(FrontEndTest, ResultsGiveNoTimeOrPlaceToCarsThatDidNotFinish) {
  feSetResultsReader(&unfinishedResults);
  gadget* w = guiOpenWnd("ng_arcade");
  ASSERT_NE(w, nullptr);
  const struct {
    const char *pos, *time, *lap;
  } want[] = {{"1", "02:05:50", "00:41:25"}, {"-", "-", "00:41:25"}, {"-", "-", "-"}};
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(captionOf(w, ("POS" + std::to_string(n)).c_str()), want[n - 1].pos);
    EXPECT_EQ(captionOf(w, ("TIME" + std::to_string(n)).c_str()), want[n - 1].time);
    EXPECT_EQ(captionOf(w, ("LAP" + std::to_string(n)).c_str()), want[n - 1].lap);
  }
  guiDestroyGadgets(w);
  feSetResultsReader(nullptr);
}

TEST_F(FrontEndTest, CreditsEndTheGameAfter1700Ticks) {
  gadget* w = guiOpenWnd("credits");
  ASSERT_NE(w, nullptr);
  feSetRequest(FE_REQ_NONE);
  for (int i = 0; i < 34; ++i) frame(w, 50);
  EXPECT_EQ(feGetRequest(), FE_REQ_NONE);
  frame(w, 1);
  EXPECT_EQ(feGetRequest(), FE_REQ_QUIT);
  guiDestroyGadgets(w);
}

TEST_F(FrontEndTest, TheNameEntryShowsAndKeepsThePlayerName) {
  SetPlayerName("VERA");
  gadget* w = guiOpenWnd("ng_main");
  ASSERT_NE(w, nullptr);
  gadget* field = guiFindGadget(w, "NAME_ENTRY");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(guiCast<GINPUT>(field)->buffer, "VERA");
  EXPECT_EQ(guiGetFocus(), field);
  guiInputSetText(guiCast<GINPUT>(field), "MAXIMILIANUS_THE_GREAT");
  guiDestroyGadgets(w);
  EXPECT_STREQ(GetPlayerName(), "MAXIMILIANUS_TH");
  EXPECT_TRUE(fs::exists(overlay() + "/torvane.cfg"));
}

// The registry is searched newest first and fills up in registration order: with room for only
// the first n names, start-up stops at the (n+1)-th, and which names made it shows the order.
TEST_F(FrontEndTest, StartUpRegistersTheGroupsInTheirOrder) {
  const struct {
    int room;
    const char* lastIn;
    const char* firstOut;
  } cases[] = {{1, "Quit", "QuitModelInfo"},           {3, "TryModelInfo", "NextGUI"},
               {5, "RenderLoader", "RunDemo"},          {21, "CreditsTimer", "CreateOptionsWnd"},
               {36, "LoadDefaultControls", "CreateModelInfoWnd"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    qvgRegistryCreate(c.room);
    EXPECT_THROW(InitFrontEnd(), FatalError);
    qvFatalRecover();
    EXPECT_EQ(qvgRegistryCount(), c.room);
    EXPECT_NE(qvgFindFunction(c.lastIn), nullptr);
    EXPECT_EQ(qvgFindFunction(c.firstOut), nullptr);
  }
  qvgRegistryCreate(200);
  InitFrontEnd();
  EXPECT_NE(qvgFindFunction("AddEngineType"), nullptr);
  EXPECT_EQ(qvgRegistryCount(), 36 + 47);
}

// While the editor runs the GUI has the keys: the race's own handlers (pause on Escape among
// them) hear nothing, Escape presses the editor's Quit, and the race gets its keys back after.
int g_raceEscapes = 0;
void raceEscape() { ++g_raceEscapes; }

TEST_F(FrontEndTest, EditorHoldsTheKeysAndEscapeLeavesItWithTheRaceRunning) {
  KEYHANDLERSET* race = kbCreateHandlerSet();
  kbSelectHandlerSet(race);
  kbSetKeyHandler(KB_ESCAPE, &raceEscape, nullptr);
  g_raceEscapes = 0;
  g_script = [](int f) {
    if (f == 3) scriptedinput::key(0x01, true);
    if (f == 4) scriptedinput::key(0x01, false);
    if (f == 100) plwinPostQuitMessage(0);  // a way out should Escape not end it
  };
  // The editor's buttons sit at the bottom of the 800x600 screen: the target must reach them.
  VIDMODEREQ full{800, 600, 32, 0, 0};
  VIDMODE* mode = nullptr;
  ASSERT_EQ(qvdevFindMode(&full, &mode), 0);
  ASSERT_EQ(qvdevSetMode(mode), 0);
  Game.paused = 1;
  RequestPhysicsEditor();
  RunInGameWindows();
  EXPECT_EQ(Game.exitRace, 0) << "ended by the quit message, not by Escape";
  EXPECT_EQ(feWindowResult(), 2);
  EXPECT_EQ(g_raceEscapes, 0);
  EXPECT_EQ(kbGetHandlerSet(), race);
  // Quit resumed the race: no single step is left that would pause it again without a menu.
  EXPECT_EQ(Game.paused, 0);
  EXPECT_EQ(Game.pendingSteps, 0);
  scriptedinput::tap(0x01);
  EXPECT_EQ(g_raceEscapes, 1);
  kbSelectHandlerSet(nullptr);
  kbDestroyHandlerSet(race);
}

// A value the editor refuses is said to be refused on the editor's own window, with the field and
// what was typed; the next value it takes clears the line. Typed as a player types, into the
// sample set's "model" window over the saloon's physics model.
gadget* g_editorWindow = nullptr;
std::string g_said[2];
GSMODEL* g_editedModel = nullptr;
float g_massTaken = 0;
TEST_F(FrontEndTest, TheEditorSaysWhenItRefusesAValue) {
  VIDMODEREQ full{800, 600, 32, 0, 0};
  VIDMODE* mode = nullptr;
  ASSERT_EQ(qvdevFindMode(&full, &mode), 0);
  ASSERT_EQ(qvdevSetMode(mode), 0);
  gsInitModels();
  GSMODEL* model = gsCreateModel("KESTREL");
  ASSERT_NE(model, nullptr);
  feEditSetModel(model, "KESTREL");
  g_editedModel = model;
  g_editorWindow = nullptr;
  g_said[0] = g_said[1] = "<not read>";
  g_script = [](int f) {
    // MASS_VAL's middle; the keys by their scan codes (minus, 5, 1, 2, 0, Return), which the
    // field takes one a frame.
    const int x = 454, y = 280;
    auto typeKeys = [](std::initializer_list<uint32_t> keys) {
      for (uint32_t k : keys) scriptedinput::tap(k);
    };
    auto said = [] {
      gadget* line = g_editorWindow ? guiFindGadget(g_editorWindow, "MODEL_MESSAGE") : nullptr;
      return line ? line->caption : std::string("<no line>");
    };
    switch (f) {
      case 2: scriptedinput::moveTo(x, y); break;
      case 3: scriptedinput::leftButton(true, x, y); break;
      case 4: scriptedinput::leftButton(false, x, y); break;
      case 6:
        if (gadget* focus = guiGetFocus()) g_editorWindow = focus->parent;
        typeKeys({0x0C, 0x06, 0x1C});
        break;
      case 9: g_said[0] = said(); break;
      case 10: scriptedinput::leftButton(true, x, y); break;
      case 11: scriptedinput::leftButton(false, x, y); break;
      case 13: typeKeys({0x02, 0x03, 0x0B, 0x0B, 0x1C}); break;
      case 22:
        g_said[1] = said();
        g_massTaken = g_editedModel->def->mass;
        break;
      case 24: scriptedinput::tap(0x01); break;  // Escape: Quit
      case 200: plwinPostQuitMessage(0); break;  // a way out should Escape not end it
      default: break;
    }
  };
  Game.paused = 1;
  RequestPhysicsEditor();
  RunInGameWindows();
  EXPECT_EQ(feWindowResult(), 2);
  const char* word = parTranslate("VALUE REFUSED", 0);
  EXPECT_EQ(g_said[0], std::string(word ? word : "VALUE REFUSED") + "|MASS_VAL: -5");
  EXPECT_EQ(g_said[1], "");
  EXPECT_EQ(g_massTaken, 1200.0f);
  EXPECT_EQ(model->def->mass, 1000.0f) << "Quit put the first value back";
  feEditSetModel(nullptr, nullptr);
  feEditDropBackups();
  gsDestroyModel(model);
}

TEST(LoaderCover, CoversTheUnfinishedPartFromTheRightEdge) {
  const GUIRECT bar{150, 300, 650, 330};
  const struct {
    int percent, left;
  } cases[] = {{0, 150}, {50, 400}, {100, 650}, {3, 165}, {99, 645}};
  for (const auto& c : cases) {
    GUIRECT cover{};
    feLoaderCover(&bar, c.percent, &cover);
    EXPECT_EQ(cover.left, c.left) << c.percent;
    EXPECT_EQ(cover.right, 650);
    EXPECT_EQ(cover.top, 300);
    EXPECT_EQ(cover.bottom, 330);
  }
  // Integer division truncates: 7 units at 50 % cover 3.
  const GUIRECT odd{0, 0, 7, 1};
  GUIRECT cover{};
  feLoaderCover(&odd, 50, &cover);
  EXPECT_EQ(cover.left, 4);
}

TEST_F(FrontEndTest, LoaderGivesTheBarItsValueAndSkipsAMissingOrForeignBar) {
  putOverlay("gui/nobar.wnd", "WINDOW nobar\n AT 0 0\n SIZE 800 600\nENDWINDOW\n");
  putOverlay("gui/badbar.wnd", "WINDOW badbar\n AT 0 0\n SIZE 800 600\n BUTTON bar1\n  AT 10 10\n  SIZE 50 20\n ENDBUTTON\nENDWINDOW\n");
  LOADERSCREEN* s = OpenLoaderScreen("LOADER");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->window, nullptr);
  gadget* bar = guiFindGadget(s->window, "bar1");
  ASSERT_NE(bar, nullptr);
  for (int percent : {0, 50, 100}) {
    UpdateLoaderScreen(s, 1, "", percent);
    EXPECT_EQ(guiCast<GTEXT>(bar)->value, static_cast<float>(percent));
  }
  CloseLoaderScreen(s);
  EXPECT_EQ(s->window, nullptr);
  for (const char* name : {"nobar", "badbar"}) {
    SCOPED_TRACE(name);
    s = OpenLoaderScreen(name);
    ASSERT_NE(s, nullptr);
    UpdateLoaderScreen(s, 1, "LOADING", 40);
    CloseLoaderScreen(s);
  }
  UpdateLoaderScreen(nullptr, 1, "", 10);
  // A data set without the window loads its races without a loading screen.
  EXPECT_EQ(OpenLoaderScreen("nosuch"), nullptr);
}

}  // namespace
}  // namespace fetest
