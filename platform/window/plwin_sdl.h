// The window layer's SDL side, for the other platform layers and for tests that script events.
#pragma once
#include <SDL2/SDL.h>

// Translates one SDL event into queued window messages, as the pump does for real events.
void plwinFeedEvent(const SDL_Event* event);
// A hook that sees every SDL event before it is translated (the input layer's joysticks and
// relative mouse); it returns 1 when it consumed the event.
void plwinSetRawEventHook(int (*hook)(const SDL_Event* event));
