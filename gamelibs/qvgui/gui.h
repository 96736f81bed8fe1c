// The GUI toolkit as the game's main sets it up and takes it down.
#pragma once
#include <cstdint>

struct SCENE;

// Marks the GUI as starting up (the first front-end window shows the start-up pages).
void guiSetStartup(int flag);
void guiInit(int functionCapacity);
void guiShutdown();
// Makes the interface sounds' player (none when the data has no sound).
void guiInitAudio(const char* playerName);
// Master volume 0..127 of the interface sounds.
void guiSetSoundVolume(int volume);
struct aePlayer;
aePlayer* guiGetAudioPlayer();
void guiSetScene(SCENE* scene);
void guiSetHoverHelpFont(void* font);
void guiSetHoverHelpTextColour(uint32_t colour);
void guiSetHoverHelpBackColour(uint32_t colour);
void guiSetHoverHelpBorder(int pixels);
void guiSetHoverHelpOffset(int pixels);
void guiSetHoverHelpMaterial(const char* materialName);
void guiFreeCursors();
