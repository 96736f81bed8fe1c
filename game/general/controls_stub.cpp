// Stand-in for the control bindings and the pause menu until they are built: pausing sets the
// game's paused flag; everything else does nothing.
#include "game/general/controls.h"

#include "game/general/gamemain.h"

void InitGameTexts(const char*) {}
void LoadVehicleControlType(const char*, int) {}
void LoadRaceControls(int) {}
void SetupPauseKeys() {}
void PauseGame() { Game.paused = 1; }
void ResumeGame() { Game.paused = 0; }
void BindVehicleControls() {}
