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
