// The menu overlay the in-race menus fill, walked with the keyboard or a joystick, and the replay
// panel with its buttons, the watched car and the dark bands.
#include <cmath>
#include <cstdio>

#include "engine/qvaudio/ae.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/ctrl.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvfonts/qvfont.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"
#include "game/hud/hudint.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/gseffects/fx.h"

namespace {

constexpr int kKeyDown = 113, kKeyUp = 121, kKeyReturn = 28;

int lineHeight() {
  int32_t h = 0;
  qvfontGetLineHeight(&h);
  return h;
}

void set3DVolume(float level) { Set3DSoundVolume(static_cast<int>(std::lround(level * Options.sfxVolume))); }

void navigate(float dt) {
  const int down = kbKeyDown(kKeyDown, nullptr) || joyDown();
  const int up = kbKeyDown(kKeyUp, nullptr) || joyUp();
  if (!g_hud.navHeld && g_hud.itemCount > 0 && (down || up)) {
    if (down) g_hud.selected = (g_hud.selected + 1) % g_hud.itemCount;
    else g_hud.selected = (g_hud.selected + g_hud.itemCount - 1) % g_hud.itemCount;
    Play2DSound("CLICK1", Options.sfxVolume);
    g_hud.navHeld = 1;
    g_hud.menuBlink = 0.25f;
  }
  if (g_hud.closing) {
    g_hud.fade -= dt * 0.5f;
    if (g_hud.fade < 0.0f) g_hud.fade = 0.0f;
    set3DVolume(g_hud.fade);
  } else if (g_hud.navHeld && !down && !up) {
    g_hud.navHeld = 0;
  }
}

void confirm() {
  const int pressed = kbKeyDown(kKeyReturn, nullptr) || joyAnyButton();
  if (!g_hud.confirmHeld) {
    if (g_hud.selected < g_hud.itemCount && g_hud.items[g_hud.selected].action && pressed) {
      g_hud.confirmHeld = 1;
      g_hud.items[g_hud.selected].action();
      kbReset();
    }
  } else if (!pressed) {
    g_hud.confirmHeld = 0;
  }
}

void drawWatchedCar(const HUDRACEINFO& info, int x, int y, uint32_t name, uint32_t rows) {
  vportTextPos(x, y);
  int32_t left = 0, pen = 0;
  qvfontGetPos(&left, &pen);
  qvfontSetColour(name);
  qvfontPrint(info.watchedName);
  pen += lineHeight() + 3;
  qvfontMoveTo(left, pen);
  qvfontSetColour(rows);
  if (info.watchedPos >= 0) qvfontPrintf("%s %d / %d", GetGameText(GT_POS), info.watchedPos, info.racers);
  pen += lineHeight() + 3;
  qvfontMoveTo(left, pen);
  if (info.watchedLap >= 0) {
    const int lap = info.watchedLap + 1 < info.laps ? info.watchedLap + 1 : info.laps;
    qvfontPrintf("%s %d / %d", GetGameText(GT_LAPS), lap, info.laps);
  }
}

}  // namespace

void hudOpenMenu(int open) {
  g_hud.closing = 0;
  g_hud.itemCount = 0;
  g_hud.selected = 0;
  g_hud.hasTitle = 0;
  g_hud.menuBlink = 0.5f;
  g_hud.menuOpen = open ? 1 : 0;
  if (open) {
    aePauseAll(GetGameAudioEngine());
  } else {
    aeResumeAll(GetGameAudioEngine());
    set3DVolume(1.0f);
  }
}

int hudMenuIsOpen() { return g_hud.menuOpen; }
int hudGetMenuSelected() { return g_hud.selected; }

void hudSetMenuLayout(int layout) {
  if (g_hud.menuOpen) g_hud.layout = layout;
}

void hudAddMenuItem(const char* text, HUDMENUACTION action) {
  if (!g_hud.menuOpen || g_hud.itemCount >= HUD_MENU_ITEMS) return;
  HUDMENUITEM& item = g_hud.items[g_hud.itemCount++];
  snprintf(item.text, sizeof item.text, "%s", text ? text : "");
  item.action = action;
}

void hudSetMenuTitle(const char* text) {
  if (!g_hud.menuOpen) return;
  snprintf(g_hud.title, sizeof g_hud.title, "%s", text ? text : "");
  g_hud.hasTitle = 1;
}

void hudCloseMenuFading() {
  g_hud.closing = 1;
  g_hud.fade = 1.0f;
  aeResumeAll(GetGameAudioEngine());
}

void hudDrawMenu() {
  if (!g_hud.menuOpen) return;
  HUDRACEINFO info;
  hudGatherRaceInfo(&info);
  qvfontSetFont(GetGameFonts()->label);
  const int h = lineHeight();
  if (g_hud.hasTitle) {
    hudCentredText(g_hud.title, 401, 231, g_hud.colours[HUDC_BLACK]);
    hudCentredText(g_hud.title, 400, 230, g_hud.colours[HUDC_LIGHTCYAN]);
  }
  const int y0 = g_hud.layout == 1 ? 600 - 2 * h : 280;
  for (int i = 0; i < g_hud.itemCount; ++i) {
    const int y = y0 + (h + 10) * i;
    hudCentredText(g_hud.items[i].text, 401, y + 1, g_hud.colours[HUDC_BLACK]);
    const bool lit = i == g_hud.selected && g_hud.menuBlink < 0.25f;
    hudCentredText(g_hud.items[i].text, 400, y, g_hud.colours[lit ? HUDC_WHITE : HUDC_GREY]);
  }
  g_hud.menuBlink -= info.dt;
  if (g_hud.menuBlink < 0.0f) g_hud.menuBlink = 0.5f;
  navigate(info.dt);
  confirm();
}

void hudLetterbox() {
  const int w = qvScreenWidth, h = qvScreenHeight, b = h / 7;
  hudSetAlpha(HUDC_SHADE, 140);
  const uint32_t shade = g_hud.colours[HUDC_SHADE];
  auto band = [&](int top, int bottom) {
    const FXSCREENPOINT p0{0, static_cast<float>(top)}, p1{static_cast<float>(w - 1), static_cast<float>(top)},
        p2{static_cast<float>(w - 1), static_cast<float>(bottom)}, p3{0, static_cast<float>(bottom)};
    DrawFlatTriangle(&p0, &p1, &p2, shade);
    DrawFlatTriangle(&p0, &p2, &p3, shade);
  };
  band(0, b);
  band(h - b, h - 1);
  hudSetAlpha(HUDC_SHADE, 255);
}

int hudReplayPanel(const HUDRACEINFO& info) {
  if (info.replayState != 2 && info.replayState != 4) return 1;
  if (info.replayAtEnd) {
    if (!g_hud.menuOpen) {
      ResetSlowMotion();
      ShowReplayCompleteMenu();
      return 0;
    }
  } else {
    hudLetterbox();
    hudDrawLogo(g_hud.mats[HUDMAT_LOGO], 700, 40, 1.0f, 0.75f);
  }
  g_hud.replayBlink -= info.dt;
  if (g_hud.replayBlink < 0.0f) g_hud.replayBlink = 0.5f;
  if (info.replayButton != g_hud.lastButton) {
    g_hud.replayBlink = 0.25f;
    g_hud.lastButton = info.replayButton;
  }
  static const int kButtons[7] = {HUDMAT_RW, HUDMAT_PLAY, HUDMAT_SLOWMO, HUDMAT_PAUSE,
                                  HUDMAT_TARGET, HUDMAT_CAMERA, HUDMAT_FF};
  for (int i = 0; i < 7; ++i) {
    const bool lit = i == info.replayButton && g_hud.replayBlink <= 0.25f;
    vportRotatedQuad(250.0f + 50.0f * static_cast<float>(i), 565, 25, 25, 0, g_hud.mats[kButtons[i]],
                     g_hud.colours[lit ? HUDC_LIGHTCYAN : HUDC_LIGHTGREY]);
  }
  if (info.hasWatched) {
    qvfontSetFont(GetGameFonts()->label);
    const uint32_t black = g_hud.colours[HUDC_BLACK];
    drawWatchedCar(info, 11, 31, black, black);
    drawWatchedCar(info, 10, 30, g_hud.colours[HUDC_WHITE], g_hud.colours[HUDC_LIGHTGREY]);
  }
  return 1;
}

void hudDrawReplayPanel() {
  HUDRACEINFO info;
  hudGatherRaceInfo(&info);
  hudReplayPanel(info);
}
