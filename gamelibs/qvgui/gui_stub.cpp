// Stand-in for the GUI toolkit until it is built: every call does nothing.
#include "gamelibs/qvgui/gui.h"

void guiSetStartup(int) {}
void guiInit(int) {}
void guiShutdown() {}
void guiInitAudio(const char*) {}
void guiSetScene(SCENE*) {}
void guiSetHoverHelpFont(void*) {}
void guiSetHoverHelpTextColour(uint32_t) {}
void guiSetHoverHelpBackColour(uint32_t) {}
void guiSetHoverHelpBorder(int) {}
void guiSetHoverHelpOffset(int) {}
void guiSetHoverHelpMaterial(const char*) {}
void guiFreeCursors() {}
