// What the game's start-up and its race loop share inside game/general: the 800 by 600 virtual
// screen and the default font that the start-up makes, and the copy of a text into a fixed field.
#pragma once

#include <cstddef>
#include <cstdio>

struct vport;
class IFont;

// The 800 by 600 virtual screen over the whole display, on which the race's 2-D layer draws.
vport* GetVirtualScreen();
// The default font: the debug page's, and the network console's.
IFont* GetDefaultFont();

inline void CopyGameText(char* field, size_t size, const char* text) { snprintf(field, size, "%s", text ? text : ""); }
