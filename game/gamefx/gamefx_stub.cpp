// Stand-in for the game's track effects until they are built: every call does nothing.
#include "game/gamefx/gamefx.h"

void fxInstallGameHooks(SCENE*) {}
void fxSetTrackWind(const float*) {}
void InitTerrainDefs() {}
void ReadTerrainDefs(const char*) {}
void FreeTerrainDefs() {}
void SetHorizon(const char*, const char*, int) {}
void fxStartLayerEffects(int, ENVOBJ*) {}
