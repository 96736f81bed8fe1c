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
