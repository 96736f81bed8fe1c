// Input devices and logical controls: start-up and the choice of mouse path.
#pragma once

// Sets up the input devices; called once by the game's engine services.
void ctrlInit();
// 1: the mouse comes through window messages; 0: captive, through the device layer.
void ctrlUseWindowsMouse(int useWindows);
