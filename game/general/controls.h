// Control bindings, the pause menu and the in-game texts.
#pragma once

// Selects the language and loads the in-race texts.
void InitGameTexts(const char* language);
// Reads the control bindings script.
void LoadVehicleControlType(const char* name, int flag);
// Installs the race keys into the current key-handler set: the demonstration's, or driving and views.
void LoadRaceControls(int demo);
void SetupPauseKeys();
void PauseGame();
void ResumeGame();
// Links the bindings' controls to the player's car.
void BindVehicleControls();
