// The window layer's SDL side, for the other platform layers and for the window layer's own tests
// and fuzz target. Nothing outside platform/ includes it.
#pragma once
#include <SDL2/SDL.h>

#include "platform/window/plwin.h"

// The native SDL window behind a window, for the platform's graphics layer.
SDL_Window* plwinNativeWindow(PLHWND hwnd);

// Set-1 scan code of a key (low byte) with the extended flag (0x100), from an SDL scancode;
// 0 when the key has none.
uint32_t plkeySet1FromScancode(int sdlScancode);
// Windows virtual key of an SDL scancode; 0 when none.
uint32_t plkeyVirtualKeyFromScancode(int sdlScancode);
// 1 when the tables list the SDL scancode (with a set-1 code or explicitly with none).
int plkeyScancodeListed(int sdlScancode);
// The number of SDL scancodes the tables cover.
int plkeyScancodeCount();
// The SDL scancode of a set-1 code with the extended flag (the first listed where keys share
// one); SDL_SCANCODE_UNKNOWN when none has it.
int plkeyScancodeFromSet1(uint32_t set1);

// Translates one SDL event into queued window messages, as the pump does for real events.
void plwinFeedEvent(const SDL_Event* event);
// A hook that sees every SDL event before it is translated (the input layer's joysticks and
// relative mouse); it returns 1 when it consumed the event.
void plwinSetRawEventHook(int (*hook)(const SDL_Event* event));
