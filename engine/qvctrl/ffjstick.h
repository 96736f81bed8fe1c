// Force feedback of the joystick: two prepared effects, created silent and never played.
#pragma once

struct PLJOY;

// Sets force feedback up on a controller; 1 when it is, 0 without a device or capability.
int ffInit(PLJOY* device);
// Exit function: releases the effects.
void ffShutdown();
// 1 while force feedback is set up; the two effects' handles (-1 when not created).
int ffPresent();
int ffSineEffect();
int ffConstantEffect();
