// The network dialogs on the screen: each dialog model drawn as a GUI window ("gui\netconn.wnd",
// "gui\netcar.wnd", "gui\netwait.wnd"), its lists and buttons kept in line with the model, and
// clicks on them passed to the model. One screen is open at a time.
#pragma once
#include <cstdint>

#include "game/multplay/netdlg.h"

struct gadget;
class IFont;

enum : int { NETSCREEN_CONNECTION = 0, NETSCREEN_CAR = 1, NETSCREEN_WAITING = 2 };

struct NETSCREEN {
  int kind = NETSCREEN_CONNECTION;
  gadget* window = nullptr;
  NETCONNDLG conn;
  NETCARDLG car;
  NETWAITDLG wait;
  int connectionRow = -1;  // the connection chosen in the connection list
  uint32_t lastTick = 0;   // when the 500 ms refresh last ran
  uint32_t lastFrame = 0;
  int dirty = 0;  // something changed since the last frame
  int quit = 0;   // the program was asked to quit while the screen was open
  IFont* font = nullptr;  // the font the text calls used before the screen opened
};

// 1 when the dialog can be shown: the GUI is started, the display has a screen and the sample
// data holds the dialog's window script.
int netscreenAvailable(int kind);
// Opens the model and its window; `now` is the millisecond clock the ticks count from.
void netscreenOpen(NETSCREEN* s, int kind, uint32_t now);
// One pass of the dialog's loop: the window's messages, the network's messages (waiting room),
// the 500 ms refresh when due, and a frame when anything changed. 1 once the dialog ended or quit.
int netscreenPass(NETSCREEN* s, uint32_t now);
// The 500 ms refresh of the model, with the window brought in line.
void netscreenTick(NETSCREEN* s);
// Draws one frame of the window; its input (clicks, hot keys) is handled at the frame's end.
void netscreenFrame(NETSCREEN* s, int ticks);
// Brings the window's lists and buttons in line with the model.
void netscreenSync(NETSCREEN* s);
// As a click would: presses the named button (nothing when it is disabled), or selects a row of
// the named list. 1 when the gadget took it.
int netscreenPress(NETSCREEN* s, const char* button);
int netscreenSelect(NETSCREEN* s, const char* list, int row);
int netscreenEnded(const NETSCREEN* s);
void netscreenClose(NETSCREEN* s);
