// The front end's own state and the pieces its files share.
#pragma once
#include <cstddef>
#include <string>

#include "gamelibs/qvgui/gadget.h"

struct FESTATE {
  gadget* window = nullptr;  // the window the front end runs
  int request = 0;           // FE_REQ_*
  int done = 0;
  int result = 0;            // FE_RESULT_*
  std::string nextWindow;    // set by "NextGUI"
  // Compared only, never followed: forgotten whenever the window's gadgets go.
  gadget* lastButton = nullptr;
  gadget* lastTrackButton = nullptr;
  int creditsTicks = 0;
  int optionsRequest = 0, editorRequest = 0;
  SSHandle click1 = 0, click2 = 0;
  int click1Plays = 0, click2Plays = 0;
};
extern FESTATE feState;

// Plays the hover sounds and counts them.
void fePlayClick1();
void fePlayClick2();
// Forgets the last hovered buttons (their window is gone).
void feForgetGadgets();
// A terminated copy, cut to the field.
void feCopy(char* field, size_t size, const char* text);
// The race selection's track.
void feSetTrack(const char* path, const char* folder, const char* name);
// Keeps the first rows of the running race's positions for the results window.
void feKeepRaceResults();
// A race or trial about to start with nothing picked takes the track last raced (else the menu's
// first) and the second car; what it takes is remembered as the track last raced.
void feChooseRaceDefaults();
// Puts the player's last raced track back after the demonstration drove its own.
void feRestoreAfterDemo();
// Registers the menu actions in their order.
void feRegisterMenuActions();
void feQuit(gadget* g);
void feNextGui(gadget* g);
void feRenderLoader(gadget* g);
