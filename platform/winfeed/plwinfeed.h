// Scripted input for the window layer: a byte script decoded into the events the layer translates
// (keys, text, mouse, wheel, window events, quit, any other event type, the captive mouse taken and
// dropped), so a fuzz target can drive the translation without naming the library under it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/window/plwin.h"

// Decodes one event from data at *pos (advancing it; past the end every byte reads 0) and feeds it
// to the window layer as if the system had delivered it; its window is `window` or, when the
// script says so, a window id that may not exist.
void plwinfeedOne(PLHWND window, const uint8_t* data, size_t size, size_t* pos);
