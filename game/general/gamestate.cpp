// The game's globals, apart from the code that runs them, so that the readers of the game's
// files can be built without the display.
#include "game/general/gamemain.h"

GAMESTATE Game;

namespace {
int g_textureDetail = 0;
}

void SetGameTextureDetail(int level) { g_textureDetail = level; }
int GetGameTextureDetail() { return g_textureDetail; }
