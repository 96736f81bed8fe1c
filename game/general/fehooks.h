// What the race loop calls of the front end above it: its start, its run of windows, the loading
// screen and the in-race windows with their requests from the pause menu. The front end fills the
// table as the program starts (game/frontend's felink.cpp), so that the race loop includes nothing
// of the front end.
#pragma once

struct LOADERSCREEN;

struct FRONTENDHOOKS {
  void (*init)();
  // Runs the front end from the named window; returns the game mode chosen (0 quit).
  int (*run)(const char* windowName);
  // The named loading window (null: none), its bar and caption, and its close.
  LOADERSCREEN* (*openLoader)(const char* windowName);
  void (*updateLoader)(LOADERSCREEN* screen, int show, const char* caption, int percent);
  void (*closeLoader)(LOADERSCREEN* screen);
  // Runs the in-race windows asked for since the last frame, and the pause menu's requests of the
  // options window and of the car physics editor.
  void (*runInGameWindows)();
  void (*requestOptions)();
  void (*requestPhysicsEditor)();
};

// Installs the front end's hooks; a null entry, or a null table, keeps the defaults of a game
// without a front end: nothing starts, the run chooses 0 (quit), no loading window, no in-race
// windows. Each default reports once that it was reached (engine/qvcore/qvhook.h).
void SetFrontEndHooks(const FRONTENDHOOKS* hooks);
// The hooks as the race loop calls them.
const FRONTENDHOOKS& FrontEnd();
