// The input layer's SDL side, for tests: the conversion of force-feedback effects.
#pragma once
#include <SDL2/SDL.h>

#include "platform/input/plinput.h"

// Fills an SDL effect from an effect in the classic units; 0 when the type is not known.
int plinFfToSdl(const PLFFEFFECT* effect, SDL_HapticEffect* out);
// The SDL joystick behind an opened controller (null while it is unplugged).
SDL_Joystick* plinJoySdl(PLJOY* joy);
