// The front end: its windows, the loading screen and the in-race windows.
#pragma once

struct LOADERSCREEN;

void InitFrontEnd();
// Runs the front end from the named window; returns the game mode chosen (0 quit).
int RunFrontEnd(const char* windowName);
// The named loading window, or null when there is none.
LOADERSCREEN* OpenLoaderScreen(const char* windowName);
void UpdateLoaderScreen(LOADERSCREEN* screen, int show, const char* caption, int percent);
void CloseLoaderScreen(LOADERSCREEN* screen);
// Runs the in-race windows asked for since the last frame.
void RunInGameWindows();

// ---- The front end's modal loop and its requests.
struct gadget;
// Requests of the menu actions, carried out once a frame by DoFrontEndRequest.
enum { FE_REQ_NONE = 0, FE_REQ_DEMO = 1, FE_REQ_RACE = 2, FE_REQ_TIMETRIAL = 3, FE_REQ_QUIT = 4 };
// Results of a window's modal loop.
enum { FE_RESULT_NONE = 0, FE_RESULT_NEXT = 1, FE_RESULT_CLOSE = 2, FE_RESULT_QUIT = 3 };
// The modal loop of one window until its done flag is set; withRace draws the race, darkened,
// behind it.
void RunGuiWindow(gadget* window, int withRace);
// 0 when the display may not render now; else the frame and the scene are begun and the input
// devices processed.
int BeginGuiFrame();
void EndGuiFrame();
void DoFrontEndRequest();
// The race's pause menu asks for the options window over the race.
void RequestInGameOptions();
// The race's pause menu asks for the car physics editor over the race.
void RequestPhysicsEditor();
// The state of the running modal loop: its window result and done flag, and the pending request.
int feGetWindowResult();
void feSetWindowResult(int result);
int feIsDone();
void feSetDone(int done);
int feGetRequest();
void feSetRequest(int request);
// The name of the window "NextGUI" chose last.
const char* feGetNextWindowName();
// The editor's per-frame step, run by the modal loop while the editor request is pending (null:
// none).
void feSetEditorFrameHook(void (*step)());
// Called at the start of every frame of the modal loop with the frames run since it was set
// (scripted input of tests; null: none).
void feSetFrameHook(void (*hook)(int frame));
// Shows the race selection on the window's track buttons and car boxes, the chosen ones pressed
// (with nothing picked, the track and car a race would take); run before each front-end frame.
void feMarkSelection(gadget* window);
// How often the hover sounds "click1" and "click2" were asked for since the start-up.
void feGetClickCounts(int* click1, int* click2);

// ---- The results window reads the race's positions through this reader: row index (0 the
// leader) into *out; 0 past the last row. Null (the default) reads the first rows of the last
// race's positions, which the front end keeps once per race frame.
struct FERESULTROW {
  char name[16];
  float raceTime;  // seconds
  float bestLap;   // seconds; 0 or the empty best-time's huge value when no lap was timed
  int finished = 1;  // 0: the car did not finish, it has no time and no place
};
using FERESULTSFN = int (*)(int index, FERESULTROW* out);
void feSetResultsReader(FERESULTSFN reader);

// ---- The loading screen: its window (one at a time).
struct LOADERSCREEN {
  gadget* window;
};
// The loading screen's bar cover: the black part of the gadget's screen rectangle that is
// not done yet, ending at its right edge (left == right: nothing to cover).
struct GUIRECT;
void feLoaderCover(const GUIRECT* gadgetRect, int percent, GUIRECT* cover);
// The two front-end car models, loaded under the GUI scene's root while the front end runs.
void LoadFrontEndCars();
void FreeFrontEndCars();

// ---- The options screens and the car physics editor. InitFrontEnd calls the registration in its
// place of the order. RunInGameWindows prepares the GUI (cursors, volume, done cleared; the hot
// keys for the options, while the editor selects them as it opens) and calls the opener, which
// opens its window, runs it with RunGuiWindow (the options with the race behind, the editor
// without) and destroys its gadgets; a window result of FE_RESULT_QUIT afterwards ends the race
// and the game.
void feRegisterOptionScreens();
void feOpenOptions();
void feOpenCarEditor();
