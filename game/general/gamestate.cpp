// The game's globals, apart from the code that runs them, so that the readers of the game's
// files can be built without the display.
#include "game/general/gamemain.h"

GAMESTATE Game;

namespace {
int g_textureDetail = 0;
int (*g_textureDetailSink)(int level) = nullptr;
}  // namespace

void SetGameTextureDetail(int level) {
  g_textureDetail = level;
  if (g_textureDetailSink) g_textureDetailSink(level);
}
int GetGameTextureDetail() { return g_textureDetail; }
void SetGameTextureDetailSink(int (*sink)(int level)) { g_textureDetailSink = sink; }
