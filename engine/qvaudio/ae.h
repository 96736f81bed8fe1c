// The audio engine's entry points that the window layer and the game call.
#pragma once
#include <cstdint>

struct aePlayer;

// Handles a CD-audio notification of the main window.
void aeMciNotify(uintptr_t wParam, intptr_t lParam);
// Handles the compressed-music player's events (WM_USER + 200).
void EventHandler(uintptr_t wParam, intptr_t lParam);
// Finds or makes the named player; 400 when no audio is available.
int aeCreatePlayer(aePlayer** out, const char* name);
