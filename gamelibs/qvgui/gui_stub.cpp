// Stand-in for the GUI toolkit until it is built: every call does nothing.
#include "gamelibs/qvgui/gui.h"

#include "engine/qvaudio/ae.h"
#include "engine/qvio/qvfs.h"

namespace {
// The interface sounds' player, made by guiInitAudio when the data has sound.
aePlayer* g_guiPlayer = nullptr;
}  // namespace

void guiSetStartup(int) {}
void guiInit(int) {}
void guiShutdown() {
  if (g_guiPlayer) aeDestroyPlayer(g_guiPlayer);
  g_guiPlayer = nullptr;
}
void guiInitAudio(const char* playerName) {
  if (g_guiPlayer || qvfsFileSize("audio\\bank.cfg") < 0) return;
  if (aeCreatePlayer(&g_guiPlayer, playerName) != 0) g_guiPlayer = nullptr;
}
void guiSetSoundVolume(int volume) {
  if (g_guiPlayer) aeSetPlayerVolume(g_guiPlayer, volume);
}
aePlayer* guiGetAudioPlayer() { return g_guiPlayer; }
void guiSetScene(SCENE*) {}
void guiSetHoverHelpFont(void*) {}
void guiSetHoverHelpTextColour(uint32_t) {}
void guiSetHoverHelpBackColour(uint32_t) {}
void guiSetHoverHelpBorder(int) {}
void guiSetHoverHelpOffset(int) {}
void guiSetHoverHelpMaterial(const char*) {}
void guiFreeCursors() {}
