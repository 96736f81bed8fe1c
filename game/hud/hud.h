// The race display, the sky and sun, and the tyre tracks.
#pragma once

struct CRD;

// Race display.
void hudInit();
void hudShutdown();
void hudDraw();
void hudDrawMessage();
void hudDrawBigLogo(float x, float y, float scale, float opacity);
// Sky, horizon and sun.
void ClearSky();
void CreateSky(CRD* root);
void UpdateSky();
void FreeSky();
void FreeHorizon();
void InitSun();
void LoadSun(const char* name);
void DrawSun();
void DrawSunFlares();
void FreeSun();
// Tyre tracks: the shared index pattern, then the race's two buffers (0 and 1).
void InitTrackIndices();
void ResetTrackBuffer(int buffer);
void UpdateTracks(int buffer, float dt);
void DrawTracks(int buffer);
void FreeTracks();
