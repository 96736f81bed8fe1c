// The front end's modal window loop, its requests, start-up and the windows shown over a race.
#include "game/frontend/frontend.h"
#include "game/frontend/feoptions.h"

#include <cmath>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/dii.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmats/qvmat.h"
#include "game/frontend/feint.h"
#include "game/general/gamemain.h"
#include "game/general/options.h"
#include "game/general/views.h"
#include "game/hud/hud.h"
#include "gamelibs/applib/app.h"
#include "gamelibs/qvgui/gui.h"
#include "platform/window/plwin.h"

FESTATE feState;

namespace {
void (*g_editorFrame)() = nullptr;
void (*g_frameHook)(int frame) = nullptr;
// The options and editor windows end by a flag of their own as well as by the front end's.
const int* g_windowDone = nullptr;
void (*g_afterFrame)() = nullptr;
int g_frames = 0;

// Cursors and the GUI's volume, as every front-end window starts.
void prepareGui() {
  guiOpenCursors("cursors");
  guiSetCursorByName("default");
  guiSetAudioVolume(static_cast<int>(std::lround(Options.sfxVolume)));
}

// What every in-race window leaves behind: a race still paused may go one single step further.
// A race the window resumed (the editor's Quit) gets none: the step's count would pause it again,
// with no menu open to resume it from.
void endInGameWindow() {
  guiDisableHotKeys();
  feState.optionsRequest = 0;
  feState.editorRequest = 0;
  feState.done = 0;
  if (Game.paused) Game.pendingSteps = 1;
}
}  // namespace

int feGetWindowResult() { return feState.result; }
void feSetWindowResult(int result) { feState.result = result; }
int feIsDone() { return feState.done; }
void feSetDone(int done) { feState.done = done; }
int feGetRequest() { return feState.request; }
void feSetRequest(int request) { feState.request = request; }
const char* feGetNextWindowName() { return feState.nextWindow.c_str(); }
void feSetEditorFrameHook(void (*step)()) { g_editorFrame = step; }
void feSetFrameHook(void (*hook)(int frame)) {
  g_frameHook = hook;
  g_frames = 0;
}
void RequestInGameOptions() { feState.optionsRequest = 1; }
void RequestPhysicsEditor() { feState.editorRequest = 1; }

void feGetClickCounts(int* click1, int* click2) {
  if (click1) *click1 = feState.click1Plays;
  if (click2) *click2 = feState.click2Plays;
}

void feForgetGadgets() {
  feState.lastButton = nullptr;
  feState.lastTrackButton = nullptr;
}

int BeginGuiFrame() {
  if (!qvDeviceReady()) return 0;
  Video_BeginFrame();
  qvvpBeginScene(nullptr);
  ProcessInput(qvGetFrameTime());
  return 1;
}

void EndGuiFrame() {
  qvvpEndScene();
  Video_EndFrame();
}

void DoFrontEndRequest() {
  switch (feState.request) {
    case FE_REQ_DEMO:
      feSetTrack("tracks\\trk5\\trk5", "tracks\\trk5", "trk5");
      feCopy(Game.carName, sizeof Game.carName, "BCAR");
      feCopy(Game.frontEndWindow, sizeof Game.frontEndWindow, "ng_main");
      Game.gameMode = GM_DEMO;
      feState.done = 1;
      break;
    case FE_REQ_RACE:
    case FE_REQ_TIMETRIAL:
      feChooseRaceDefaults();
      Game.gameMode = feState.request == FE_REQ_RACE ? GM_RACE : GM_TIMETRIAL;
      feCopy(Game.frontEndWindow, sizeof Game.frontEndWindow, "ng_main");
      feState.done = 1;
      break;
    case FE_REQ_QUIT:
      Game.gameMode = GM_QUIT;
      feState.done = 1;
      break;
    default:
      break;
  }
}

void RunGuiWindow(gadget* window, int withRace) {
  while (!feState.done && !(g_windowDone && *g_windowDone)) {
    if (g_frameHook) g_frameHook(g_frames);
    ++g_frames;
    const int quit = appPumpMessages();
    if (!feState.optionsRequest && !feState.editorRequest) DoFrontEndRequest();
    if (!BeginGuiFrame()) {
      // Nothing may be drawn: sleep until the system has news for the window.
      plwinWaitMessage();
      if (quit) {
        feState.result = FE_RESULT_QUIT;
        feState.done = 1;
      }
      continue;
    }
    const float dt = qvGetFrameTime();
    if (withRace) {
      UpdateRaceCameras();
      RenderRaceScene();
      if (Game.viewport2d && qvvpBegin(Game.viewport2d)) {
        hudDimScreen();
        qvvpEnd();
      }
    }
    if (!withRace) feMarkSelection(window);
    guiRunFrame(window, static_cast<int>(std::lround(dt * 50.0f)));
    qvmatUpdateAnims(dt);
    EndGuiFrame();
    if (g_afterFrame) g_afterFrame();
    if (feState.editorRequest && g_editorFrame) g_editorFrame();
    guiDestroyPending();
    if (quit) {
      feState.result = FE_RESULT_QUIT;
      feState.done = 1;
    }
  }
}

int RunFrontEnd(const char* windowName) {
  if (Game.gameMode == GM_DEMO) feRestoreAfterDemo();
  LoadFrontEndCars();
  prepareGui();
  feState.window = guiOpenWnd(windowName);
  if (!feState.window) QV_FATAL("unable to open main window");
  feState.request = FE_REQ_NONE;
  feState.done = 0;
  for (;;) {
    feState.result = FE_RESULT_NONE;
    guiEnableHotKeys();
    RunGuiWindow(feState.window, 0);
    guiDisableHotKeys();
    if (feState.result != FE_RESULT_NEXT) break;
    guiDestroyGadgets(feState.window);
    feForgetGadgets();
    feState.window = guiOpenWnd(feState.nextWindow.c_str());
    if (!feState.window) QV_FATAL("unable to open window %s", feState.nextWindow.c_str());
    feState.done = 0;
  }
  if (feState.result == FE_RESULT_QUIT) Game.gameMode = GM_QUIT;
  FreeFrontEndCars();
  guiDestroyGadgets(feState.window);
  feState.window = nullptr;
  feForgetGadgets();
  guiFreeCursors();
  return Game.gameMode;
}

void RunInGameWindows() {
  feKeepRaceResults();
  if (feState.optionsRequest) {
    guiEnableHotKeys();
    prepareGui();
    feState.done = 0;
    feState.result = FE_RESULT_NONE;
    feOpenOptions();
    if (feState.result == FE_RESULT_QUIT) {
      Game.exitRace = 1;
      Game.gameMode = GM_QUIT;
    }
    feForgetGadgets();
    endInGameWindow();
  }
  if (feState.editorRequest) {
    // The editor selects the GUI's hot keys itself as it opens.
    prepareGui();
    feState.done = 0;
    feState.result = FE_RESULT_NONE;
    feOpenCarEditor();
    if (feState.result == FE_RESULT_QUIT) {
      Game.exitRace = 1;
      Game.gameMode = GM_QUIT;
    }
    feForgetGadgets();
    endInGameWindow();
  }
}

namespace {
// The options and editor windows run in the front end's loop, the options over the paused race.
void runInRace(gadget* window, int withRace, void (*afterFrame)(), const int* done) {
  g_windowDone = done;
  g_afterFrame = afterFrame;
  // The race's menu stays drawn behind the window, but the keys and clicks are the window's.
  hudSuspendMenuInput(1);
  RunGuiWindow(window, withRace);
  hudSuspendMenuInput(0);
  g_windowDone = nullptr;
  g_afterFrame = nullptr;
}
}  // namespace

void InitFrontEnd() {
  // The editor's two buttons that leave its window belong to the first group, with "Quit".
  qvgRegisterFunction("Quit", &feQuit);
  feRegisterEditorButtons();
  qvgRegisterFunction("NextGUI", &feNextGui);
  qvgRegisterFunction("RenderLoader", &feRenderLoader);
  feRegisterMenuActions();
  feRegisterOptionScreens();
  feSetWindowRunner(&runInRace);
  feState.window = nullptr;
  feState.request = FE_REQ_NONE;
  feState.done = 0;
  feForgetGadgets();
  feState.click1Plays = feState.click2Plays = 0;
  feState.click1 = guiFindSound("click1");
  feState.click2 = guiFindSound("click2");
}
