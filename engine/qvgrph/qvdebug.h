// The debug overlay: a 2-D viewport over the whole screen on which registered page callbacks
// write lines of text, one page at a time.
#pragma once
#include <cstdint>

// A page: called with the overlay's line height and the argument it was registered with.
using QVDEBUGCALLBACK = void (*)(int lineHeight, uintptr_t argument);
void qvDebugSetColour(uint32_t colour);
void qvDebugSetFont(void* font);
// Appends a page callback; returns its page index. An eleventh is fatal.
int qvDebugAddCallback(QVDEBUGCALLBACK callback, uintptr_t argument);
// Takes a page away (its owner is gone); the last pages' slots become free again.
void qvDebugRemoveCallback(int page);
// Shows the overlay (on) with the page of that index.
void qvDebugEnable(int on);
void qvDebugSelectPage(int page);
// The overlay's scene and viewport, made once at engine start and destroyed at its exit.
void qvDebugInit();
void qvDebugShutdown();
// Once a frame: begins and ends the overlay's viewport, drawing the selected page when shown.
void qvDebugDraw();
// A page's line: written on the overlay below the previous one while a page draws, else traced.
void qvDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
