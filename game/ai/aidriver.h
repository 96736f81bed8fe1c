// The computer drivers' own set-up calls and the geometry the race rules and tests share with
// them. The per-race names are in game/ai/ai.h.
#pragma once

#include <cstdint>

#include "game/ai/ai.h"

struct AIVEHICLE;
struct AINEIGHBOUR;

// The step the drivers integrate over; the game installs its frame step (null: 0.02 s).
using AIFRAMETIMEFUNC = float (*)();
void aiSetFrameTimeFunc(AIFRAMETIMEFUNC fn);
float aiFrameTime();
// The clock the steering's start hold reads; null: the race rules' clock (aiGetRaceClock).
using AICLOCKFUNC = float (*)();
void aiSetRaceClockFunc(AICLOCKFUNC fn);

// The overhead line view's Enter key puts the player car down at the camera and resets it onto
// the ground there; the game installs the reset (null: the car stays).
using AICARRESETFUNC = void (*)(uint8_t id);
void aiSetLineCameraHooks(float halfTerrainSize, AICARRESETFUNC resetOnGround);

// The ground query the racing-line writer uses (null when the game installed none).
AIGROUNDHEIGHTFUNC aiGetGroundHeightFunc();

// Geometry of the drivers, exposed for the race rules and the tests.
float aiLineGap(const AIVEHICLE* a, const AIVEHICLE* b);
float aiTimeToContact(const AIVEHICLE* a, const AIVEHICLE* b);
void aiSplinePoint(int point, int line, float t, float* position, float* direction, int withHeight);
// The number of neighbours each record looks at (min(records - 1, 3)).
int aiGetNeighbourCount();
// The steering target angle of the last update (ANGLE16 units), for the tests and the debug view.
float aiGetSteerAngle(uint8_t id);
