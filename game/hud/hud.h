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
// The menu overlay of the race display: a title and up to five items {text, action}.
using HUDMENUACTION = void (*)();
// Opens (1) or closes (0) the overlay, emptying it; opening pauses the audio, closing resumes it.
void hudOpenMenu(int open);
int hudMenuIsOpen();
void hudSetMenuLayout(int layout);
void hudSetMenuTitle(const char* text);
void hudAddMenuItem(const char* text, HUDMENUACTION action);
// Lets the sound run under the open overlay and fades the effects out.
void hudCloseMenuFading();
// Clears the centre message.
void hudClearMessage();
