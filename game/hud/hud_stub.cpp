// Stand-in for the sky, sun and tyre tracks until they are built: nothing is drawn.
#include "game/hud/hud.h"

void ClearSky() {}
void CreateSky(CRD*) {}
void UpdateSky() {}
void FreeSky() {}
void FreeHorizon() {}
void InitSun() {}
void LoadSun(const char*) {}
void DrawSun() {}
void DrawSunFlares() {}
void FreeSun() {}
void InitTrackIndices() {}
void ResetTrackBuffer(int) {}
void UpdateTracks(int, float) {}
void DrawTracks(int) {}
void FreeTracks() {}
