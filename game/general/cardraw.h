// The car drawing's own names beside car.h: the zone look-up it asks the environment's boxes
// through, the name-tag font and text, and the steps of the pass for tests.
#pragma once
#include <cstddef>

#include "engine/qvmath/qvmath.h"

struct CAR;
struct CARINPUT;
struct EFFECT;
class IFont;

// The answers of one look-up, by box kind: 0 light scale, 1 colour, 2 ambient, 3 effect; each a
// found flag and the box's values (null when none).
struct CARZONES {
  int found[4];
  const float* values[4];
};
// What an effect zone's values hold: the place (three doubles) and the effect to start.
struct CARZONEEFFECT {
  DVEC3 position;
  EFFECT* effect;
};
// Fills the answers for the boxes around a position (the last answer of a kind wins).
using CARZONEQUERY = void (*)(const VEC3* position, CARZONES* out);
// Installs the look-up (the environment's boxes); without one no car is ever in a zone.
void SetCarZoneQuery(CARZONEQUERY query);
void SetNameTagFont(IFont* font);
int IsNightRace();
// How many zone look-ups the pass has made since the race was prepared.
int GetCarZoneLookups();
// Moves the car's light colour towards its target by at most 1000 units a second, within 0..255.
void FadeCarLight(CAR* car, float dt);
void DrawCar(CAR* car);
// The tag of a network car into out (the driver's name, and the in-game text "PAUSED" while paused).
int NameTagText(const CAR* car, char* out, size_t size);

// Installs the race's car hooks: the player's car reads the bound controls, the car queries read
// the cars' frames, velocities and body boxes, and the zone look-up asks the environment's boxes.
void InstallCarHooks();
// Installs the cars' hooks into the race's state, sound glue, replay, views and network play (done
// as the program starts, and again with the car hooks).
void InstallCarRaceHooks();
// The player's inputs as the car read them last (tests and traces).
const CARINPUT* GetLastCarInput();
// Installs the views' hooks onto the race's cars, ground, look-behind control and menus.
void InstallRaceViewHooks();
