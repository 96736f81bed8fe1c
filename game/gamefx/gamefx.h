// The game's side of the effects library: its hooks, the track's wind and the terrain effects.
#pragma once

struct SCENE;

// Sets the library's world scale, starts it and installs the game's hooks.
void fxInstallGameHooks(SCENE* scene);
// Hands the world's wind (four floats) to the effects library.
void fxSetTrackWind(const float* wind);
// The track's terrain effect table.
void InitTerrainDefs();
void ReadTerrainDefs(const char* trackPath);
void FreeTerrainDefs();
// The world file's HORIZON line: the horizon shape, a second name and a number.
void SetHorizon(const char* name, const char* second, int number);
// Starts the particles, cloth and node effects of an environment layer's objects, from the first
// object onward while their layer type matches.
struct ENVOBJ;
void fxStartLayerEffects(int layerType, ENVOBJ* first);
