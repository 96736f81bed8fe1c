// The race display's own state, shared by its files.
#pragma once
#include <cstdint>

#include "game/hud/hud.h"

// The race's hooks as the display reads them.
const HUDGAMEHOOKS& hudGame();

enum HUDMAT : int {
  HUDMAT_SPEEDO, HUDMAT_NEEDLE, HUDMAT_LOGO, HUDMAT_STRTLITE, HUDMAT_RLIT, HUDMAT_GLIT, HUDMAT_PLAY,
  HUDMAT_FF, HUDMAT_RW, HUDMAT_SLOWMO, HUDMAT_PAUSE, HUDMAT_CAMERA, HUDMAT_TARGET, HUDMAT_COUNT
};

constexpr int HUD_MENU_ITEMS = 5;
constexpr int HUD_MENU_TEXT = 64;  // 63 characters and the terminator

struct HUDMENUITEM {
  char text[HUD_MENU_TEXT];
  HUDMENUACTION action;
};

struct HUDSTATE {
  uint32_t colours[HUDC_COUNT];
  MATREC* mats[HUDMAT_COUNT];
  MATREC* vendorLogo;
  // Split message.
  float split;
  int splitSlower;
  float splitTimer;
  // Start lights.
  int lightsState = -1;
  float boardHeight = -64.0f, boardTarget = 73.0f;
  float lightsTimer;
  // Centre message: the display's copy, whether it shows and for how long.
  char message[256];
  int showing;
  float messageTime;
  // Menu overlay.
  int menuOpen;
  HUDMENUITEM items[HUD_MENU_ITEMS];
  int itemCount;
  int selected;
  float menuBlink;
  char title[HUD_MENU_TEXT];
  int hasTitle;
  int layout;
  int navHeld;
  int confirmHeld;
  int closing;
  float fade;
  // The pointer over the menu and the panel: the row or button under it this frame (-1 none),
  // a press this frame, where it was last seen, and whether it moved since the menu opened.
  int pointerItem;
  int pointerPressed;
  int pointerHeld;
  int32_t pointerX, pointerY;
  int pointerMoved, pointerMovedNow;
  // While a window of the front end runs over the race, the menu takes no input of its own.
  int inputSuspended;
  // Replay panel.
  float replayBlink;
  int lastButton;
};

extern HUDSTATE g_hud;

// Sets the alpha of a palette entry.
void hudSetAlpha(int which, int alpha);
// Text centred on x at (x, y) of the virtual screen in the current font.
void hudCentredText(const char* text, int x, int y, uint32_t colour);
// The race as the display sees it this frame.
void hudGatherRaceInfo(HUDRACEINFO* out);
// The replay panel; 0 when it opened the replay-complete menu and nothing more is drawn.
int hudReplayPanel(const HUDRACEINFO& info);
