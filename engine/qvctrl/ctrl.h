// Input devices and logical controls: start-up, the choice of mouse path and the queries the
// key-binding and replay screens use.
#pragma once
#include <cstdint>

struct IPDEV;
struct JOYDEV;

// Sets up the input devices once the window exists; returns the mouse set-up's result.
int ctrlInit();
// The poll function of every input pass: the joystick, the head tracker, the captive mouse.
void ctrlPoll();
// 1: the mouse comes through window messages; 0: captive, through the device layer.
void ctrlUseWindowsMouse(int useWindows);
// The activation hook: releases the mouse buttons and every key.
int ctrlActivateHook(uint32_t message, uintptr_t wParam, intptr_t lParam);
// The name of the first input just pressed (after a mouse or controller button is released), or null.
const char* ctrlGetPressedName();
// Runs input passes of 0.1 s until the device reads 0 (clearing it first each round when asked).
void ctrlWaitRelease(IPDEV* device, int clear);

// Takes the current axis positions as rest positions and sets the movement thresholds.
void joyCalibrate();
// The name of the first axis moved past its threshold from its rest position, or null.
const char* joyGetMovedAxisName();
// The stick past half its range in one direction; any joystick button down.
int joyRight();
int joyLeft();
int joyDown();
int joyUp();
int joyAnyButton();

// The two controller blocks.
JOYDEV* ctrlJoystick();
JOYDEV* ctrlHeadTracker();
