// What the window layer's files share inside the layer: the harness switches read at start-up and
// forgotten at shut-down, and the window that injected input goes to.
#pragma once

#include <cstdint>

// Reads the run's harness switches (TORVANE_QUIT_AFTER, TORVANE_GRAB, TORVANE_INPUT,
// TORVANE_FRAME_LOG) once; a second call does nothing until they are forgotten.
void plwinReadHarness();
// Forgets the switches and the frame count, so that a layer started again reads them anew.
void plwinForgetHarness();
// The SDL id of the window injected input goes to: the active one, else the first alive; 0 none.
uint32_t plwinInjectTargetId();
