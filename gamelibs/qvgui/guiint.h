// State the GUI's files share: frame ticks, the drawing origin and the viewports of guiInit.
#pragma once
#include "gamelibs/qvgui/gui.h"

struct VIEWPORT;

// Case-blind comparison of two names.
bool guiSameName(const char* a, const char* b);
// The virtual screen's width and height (0 when there is none).
int32_t guiVirtualWidth();
int32_t guiVirtualHeight();
// The frame ticks as stored (not raised to 1).
int guiRawFrameTicks();
// Plays a transition's sound on its first frame (a sound of 0 plays nothing).
void guiPlayTransitionSound(SSHandle sound);
// Hover-help state forgotten; fade list released (guiShutdown).
void guiResetHoverHelp();
void guiFreeFades();
// Frees the windows a script built after its first one (guiShutdown).
void guiFreeExtraWindows();
// Builds and frees the WINDOW keyword tree.
void guiBuildWindowTree();
// Gives the system's pointer back (guiShutdown).
void guiShowSystemCursor();
// Drops the drag capture when its window goes.
void guiForgetDrag(gadget* g);
// Viewports of guiInit.
VIEWPORT* guiInputViewport();
VIEWPORT* guiFadeViewport();
// Files of the engine's "gui\" folder: switches the current folder there and back.
struct GuiFolder {
  GuiFolder();
  ~GuiFolder();
  GuiFolder(const GuiFolder&) = delete;
  GuiFolder& operator=(const GuiFolder&) = delete;
  std::string oldSub;
};
