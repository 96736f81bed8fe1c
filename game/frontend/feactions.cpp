// The menu actions the window scripts call by name: the choices of mode, track and car, the
// hover sounds, the name entry, the results and the credits.
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/xlt.h"
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"
#include "game/frontend/feint.h"
#include "game/frontend/frontend.h"
#include "game/general/gamemain.h"
#include "game/general/options.h"
#include "game/hud/hud.h"
#include "gamelibs/qvgui/gui.h"

namespace {

struct TRACKROW {
  const char* dataString;  // null: every other data string
  const char* path;
  const char* folder;
  const char* name;
  const char* music;
};
const TRACKROW kTracks[] = {
    {"TRACK1", "tracks\\trk1\\trk1", "tracks\\trk1", "trk1", "game_music"},
    {"TRACK5", "tracks\\trk5\\trk5", "tracks\\trk5", "trk5", "game_music2"},
    {"TRACK8", "tracks\\trk8\\trk8", "tracks\\trk8", "trk8", "game_music3"},
    {nullptr, "tracks\\trk9\\trk9", "tracks\\trk9", "trk9", "game_music4"},
};

// The two cars' display names, as the car boxes show them (cp1251).
const char kCar1Name[] = "\xC2\xE8\xF5\xF0\xFC";  // the whirlwind
const char kCar2Name[] = "\xD8\xF2\xEE\xF0\xEC";  // the storm

FERESULTSFN g_results = nullptr;

// The first rows of the last race's positions, kept while it ran: unloading the race frees its
// cars, and that empties the position list before the results window is made.
constexpr int kResultRows = 4;
FERESULTROW g_lastRace[kResultRows];
int g_lastRaceRows = 0;

int readLastRace(int index, FERESULTROW* out) {
  if (index < 0 || index >= g_lastRaceRows) return 0;
  *out = g_lastRace[index];
  return 1;
}

// A gadget of the window the gadget belongs to, by name: null when missing.
gadget* findInWindow(gadget* g, const char* name) {
  gadget* top = guiGetRoot(g && g->parent ? g->parent : g);
  return top ? guiFindGadget(top, name) : nullptr;
}

void setCaptionOf(gadget* window, const char* name, const char* text) {
  if (gadget* t = findInWindow(window, name)) t->setCaption(t, text);
}

// An empty best-time entry holds the largest float: times are held to 99:59:99 so that the parts
// stay whole numbers that fit.
void formatTime(char* out, size_t size, float t) {
  if (!(t >= 0.0f)) t = 0.0f;
  if (t > 5999.99f) t = 5999.99f;
  int m = 0, s = 0, h = 0;
  hudSplitTime(t, &m, &s, &h);
  snprintf(out, size, "%02d:%02d:%02d", m, s, h);
}

const TRACKROW& rowOf(const std::string& dataString) {
  for (const TRACKROW& r : kTracks)
    if (r.dataString && dataString == r.dataString) return r;
  return kTracks[3];
}

// The track of the last race or trial the player started in this run (-1: none yet).
int g_lastRaced = -1;

// The row a race takes when no track was picked: the last raced in this run, else the one the
// options file keeps from an earlier run, else the first of the menu.
int defaultRow() {
  if (g_lastRaced >= 0) return g_lastRaced;
  for (int i = 0; i < 4; ++i)
    if (strncmp(Options.lastTrack, kTracks[i].name, sizeof Options.lastTrack) == 0) return i;
  return 0;
}

void selectTrack(const TRACKROW& row) {
  feSetTrack(row.path, row.folder, row.name);
  feCopy(Game.musicName, sizeof Game.musicName, row.music);
}

// A lap that was timed: not 0 and not the huge value that stands for none.
bool timedLap(float t) { return t > 0.0f && t < 5999.99f; }

void hoverButton(gadget* g) {
  if (g == feState.lastButton) return;
  fePlayClick2();
  feState.lastButton = g;
}

void runDemo(gadget*) { feState.request = FE_REQ_DEMO; }
void runArcade(gadget*) { feState.request = FE_REQ_RACE; }
void runTimeTrial(gadget*) { feState.request = FE_REQ_TIMETRIAL; }
void quitGame(gadget*) { feState.request = FE_REQ_QUIT; }
void buttonViolated(gadget* g) { hoverButton(g); }
void playClick1(gadget*) { fePlayClick1(); }

void trackButtonViolated(gadget* g) {
  if (g != feState.lastTrackButton) {
    fePlayClick1();
    feState.lastTrackButton = g;
  }
  const TRACKROW* row = g ? &rowOf(g->dataString) : &kTracks[3];
  selectTrack(*row);
  aiLoadTrackStats(row->name);
  for (int i = 0; i < AI_NUM_TRACKSTATS; ++i) {
    char name[32], text[32];
    snprintf(name, sizeof name, "LAP_RECORD_NAME%d", i);
    const char* who = aiGetTrackStatName(i);
    setCaptionOf(g, name, who ? who : "");
    snprintf(name, sizeof name, "LAP_RECORD_TIME%d", i);
    // An empty entry's huge time is no lap: it shows as the script's empty time does.
    const float t = aiGetTrackStatTime(i);
    if (timedLap(t)) formatTime(text, sizeof text, t);
    else snprintf(text, sizeof text, "--:--:--");
    setCaptionOf(g, name, text);
  }
}

// The cars' names are the default language's; the tables give them in the others.
void showCarName(gadget* g, const char* name) {
  char text[64];
  setCaptionOf(g, "CAR_NAME", parTranslateText(name, text, sizeof text));
}
void car1BoxViolated(gadget* g) {
  hoverButton(g);
  showCarName(g, kCar1Name);
}
void car2BoxViolated(gadget* g) {
  hoverButton(g);
  showCarName(g, kCar2Name);
}
void car1Selected(gadget*) { feCopy(Game.carName, sizeof Game.carName, "CAR"); }
void car2Selected(gadget*) { feCopy(Game.carName, sizeof Game.carName, "BCAR"); }

// The name entry field of the window: null when missing or not an input field.
GINPUT* nameField(gadget* window) {
  gadget* f = window ? guiFindGadget(window->firstChild, "NAME_ENTRY") : nullptr;
  return f && f->type == GUI_INPUT ? guiCast<GINPUT>(f) : nullptr;
}

void createNameBox(gadget* window) {
  GINPUT* f = nameField(window);
  if (!f) return;
  guiInputSetText(f, GetPlayerName());
  guiInputTakeFocus(f);
}

void destroyNameBox(gadget* window) {
  GINPUT* f = nameField(window);
  if (!f) return;
  SetPlayerName(f->buffer.c_str());
  SaveOptions();
}

void createResultsWindow(gadget* window) {
  const FERESULTSFN read = g_results ? g_results : &readLastRace;
  int place = 0;
  for (int n = 1; n <= kResultRows; ++n) {
    FERESULTROW row{};
    if (!read(n - 1, &row)) break;
    row.name[sizeof row.name - 1] = 0;
    char name[16], text[32];
    snprintf(name, sizeof name, "NAME%d", n);
    if (gadget* t = guiFindGadget(window, name)) t->setCaption(t, row.name);
    // A car that did not finish has neither a race time nor a place; its best lap only when it
    // timed one.
    snprintf(name, sizeof name, "POS%d", n);
    if (row.finished) snprintf(text, sizeof text, "%d", ++place);
    if (gadget* t = guiFindGadget(window, name)) t->setCaption(t, row.finished ? text : "-");
    snprintf(name, sizeof name, "TIME%d", n);
    formatTime(text, sizeof text, row.raceTime);
    if (gadget* t = guiFindGadget(window, name)) t->setCaption(t, row.finished ? text : "-");
    snprintf(name, sizeof name, "LAP%d", n);
    formatTime(text, sizeof text, row.bestLap);
    if (gadget* t = guiFindGadget(window, name)) t->setCaption(t, timedLap(row.bestLap) ? text : "-");
  }
}

void createCreditsWindow(gadget*) { feState.creditsTicks = 1700; }
void creditsTimer(gadget*) {
  feState.creditsTicks -= guiGetFrameTicks();
  if (feState.creditsTicks < 0) feState.request = FE_REQ_QUIT;
}

}  // namespace

void fePlayClick1() {
  ++feState.click1Plays;
  guiPlaySound(feState.click1);
}
void fePlayClick2() {
  ++feState.click2Plays;
  guiPlaySound(feState.click2);
}

void feCopy(char* field, size_t size, const char* text) { snprintf(field, size, "%s", text ? text : ""); }

void feSetTrack(const char* path, const char* folder, const char* name) {
  feCopy(Game.trackPath, sizeof Game.trackPath, path);
  feCopy(Game.trackFolder, sizeof Game.trackFolder, folder);
  feCopy(Game.trackName, sizeof Game.trackName, name);
}

void feSetResultsReader(FERESULTSFN reader) { g_results = reader; }

void feChooseRaceDefaults() {
  // No track picked: the one last raced, else the first of the menu.
  if (!Game.trackPath[0]) selectTrack(kTracks[defaultRow()]);
  // A race started before either car box was pressed takes the second car, as the
  // demonstration does (the loader would stop the game on the unknown car "").
  if (!Game.carName[0]) feCopy(Game.carName, sizeof Game.carName, "BCAR");
  for (int i = 0; i < 4; ++i)
    if (strcmp(Game.trackName, kTracks[i].name) == 0) g_lastRaced = i;
  // Kept in the options file, which the race's unloading saves, for the next run's menu.
  if (g_lastRaced >= 0) feCopy(Options.lastTrack, sizeof Options.lastTrack, kTracks[g_lastRaced].name);
}

void feRestoreAfterDemo() {
  // The demonstration drives its own track; the player's own choice comes back.
  if (g_lastRaced >= 0) selectTrack(kTracks[g_lastRaced]);
}

void feMarkSelection(gadget* window) {
  // The selection as a race would take it now: with nothing picked, the defaults.
  const char* track = Game.trackName[0] ? Game.trackName : kTracks[defaultRow()].name;
  const char* car = Game.carName[0] ? Game.carName : "BCAR";
  auto walk = [&](auto&& self, gadget* g) -> void {
    for (; g; g = g->next) {
      if (GBUTTON* b = g->type == GUI_BUTTON ? guiCast<GBUTTON>(g) : nullptr) {
        int marked = -1;
        if (b->onViolation == &trackButtonViolated) marked = strcmp(rowOf(b->dataString).name, track) == 0;
        else if (b->press == &car1Selected) marked = strcmp(car, "CAR") == 0;
        else if (b->press == &car2Selected) marked = strcmp(car, "BCAR") == 0;
        // The chosen button shows its second picture, the others their first.
        if (marked >= 0) b->current = marked;
      }
      self(self, g->firstChild);
    }
  };
  walk(walk, window);
}

void feKeepRaceResults() {
  g_lastRaceRows = 0;
  for (int rank = 1; rank <= kResultRows; ++rank) {
    const RACEPOS* e = aiGetPositionEntry(rank);
    if (!e) break;
    FERESULTROW& row = g_lastRace[g_lastRaceRows++];
    feCopy(row.name, sizeof row.name, e->driverName);
    row.raceTime = e->raceTime;
    row.bestLap = e->vehicle ? aiGetBestLap(e->vehicle->id) : 0.0f;
    row.finished = e->vehicle && aiHasFinished(e->vehicle) ? 1 : 0;
  }
}

void feQuit(gadget*) {
  feState.result = FE_RESULT_CLOSE;
  feState.done = 1;
}

void feNextGui(gadget* g) {
  if (!g || g->dataString.empty()) return;
  // The name comes from a script: it must stay a window script below "gui\".
  const std::string file = "gui\\" + g->dataString + ".wnd";
  char key[QVFS_MAXNAME + 1] = {};
  if (g->dataString.size() > 255 || !qvfsMakeKey(g->dataString.c_str(), key) || !qvfsMakeKey(file.c_str(), key) ||
      strncmp(key, "gui\\", 4) != 0) {
    QV_TRACE(0, "NextGUI - window name refused: %.64s", g->dataString.c_str());
    return;
  }
  feState.result = FE_RESULT_NEXT;
  feState.nextWindow = g->dataString;
  feState.done = 1;
}

void feRegisterMenuActions() {
  g_lastRaced = -1;
  static const struct {
    const char* name;
    QVGFUNC fn;
  } kActions[] = {
      {"RunDemo", &runDemo},
      {"RunArcade", &runArcade},
      {"RunTimeTrial", &runTimeTrial},
      {"QuitGame", &quitGame},
      {"ButtonViolated", &buttonViolated},
      {"TrackButtonViolated", &trackButtonViolated},
      {"CreateNameBox", &createNameBox},
      {"DestroyNameBox", &destroyNameBox},
      {"PlayClick1", &playClick1},
      {"Car1Selected", &car1Selected},
      {"Car2Selected", &car2Selected},
      {"Car1BoxViolated", &car1BoxViolated},
      {"Car2BoxViolated", &car2BoxViolated},
      {"CreateResultsWindow", &createResultsWindow},
      {"CreateCreditsWindow", &createCreditsWindow},
      {"CreditsTimer", &creditsTimer},
  };
  for (const auto& a : kActions) qvgRegisterFunction(a.name, a.fn);
}
