// Stand-in for the race display, sky and tyre tracks until they are built: nothing is drawn.
#include "game/hud/hud.h"

void hudInit() {}
// Leaving a race closes the menu overlay, so that the next race starts without one.
void hudShutdown() { hudOpenMenu(0); }
void hudDraw() {}
void hudDrawMessage() {}
void hudDrawBigLogo(float, float, float, float) {}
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
// The menu overlay keeps its state (nothing is drawn) so that the in-race menus work before it is.
namespace {
struct HUDMENUSTUB {
  int open;
  int layout;
  int count;
  int closing;
} g_hudMenu;
}  // namespace
void hudOpenMenu(int open) { g_hudMenu = HUDMENUSTUB{open ? 1 : 0, 0, 0, 0}; }
int hudMenuIsOpen() { return g_hudMenu.open; }
void hudSetMenuLayout(int layout) {
  if (g_hudMenu.open) g_hudMenu.layout = layout;
}
void hudSetMenuTitle(const char*) {}
void hudAddMenuItem(const char*, HUDMENUACTION) {
  if (g_hudMenu.open && g_hudMenu.count < 5) ++g_hudMenu.count;
}
void hudCloseMenuFading() {
  if (g_hudMenu.open) g_hudMenu.closing = 1;
}
void hudClearMessage() {}
