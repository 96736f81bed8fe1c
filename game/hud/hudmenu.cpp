// The menu overlay the in-race menus fill, walked with the keyboard or a joystick, and the replay
// panel with its buttons, the watched car and the dark bands.
#include <cmath>
#include <cstdio>

#include "engine/qvaudio/ae.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/ctrl.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvfonts/qvfont.h"
#include "game/hud/hudint.h"
#include "gamelibs/applib/hotzone.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/gseffects/fx.h"

namespace {

constexpr int kKeyDown = 113, kKeyUp = 121, kKeyReturn = 28;
// The band that marks the selected item in every frame, whatever the race shows behind it.
constexpr uint32_t kSelectedBand = 0xE0285A9Eu;
constexpr uint32_t kSelectedEdge = 0xFF7FD2D6u;

int lineHeight() {
  int32_t h = 0;
  qvfontGetLineHeight(&h);
  return h;
}

void set3DVolume(float level) {
  hudGame().set3DSoundVolume(static_cast<int>(std::lround(level * hudGame().sfxVolume())));
}

void click() { hudGame().play2DSound("CLICK1", hudGame().sfxVolume()); }

void select(int item) {
  if (item == g_hud.selected) return;
  g_hud.selected = item;
  click();
  g_hud.menuBlink = 0.25f;
}

void navigate(float dt) {
  const int down = !g_hud.inputSuspended && (kbKeyDown(kKeyDown, nullptr) || joyDown());
  const int up = !g_hud.inputSuspended && (kbKeyDown(kKeyUp, nullptr) || joyUp());
  if (!g_hud.navHeld && g_hud.itemCount > 0 && (down || up)) {
    if (down) g_hud.selected = (g_hud.selected + 1) % g_hud.itemCount;
    else g_hud.selected = (g_hud.selected + g_hud.itemCount - 1) % g_hud.itemCount;
    click();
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

bool confirmDown() { return kbKeyDown(kKeyReturn, nullptr) || joyAnyButton(); }

void confirm() {
  if (g_hud.inputSuspended) return;
  const int pressed = confirmDown();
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

// The pointer: each frame it finds the row or button under it; a click there acts as the keys do.
void pointerZone(int32_t, int32_t, uint32_t buttons, HOTZONE* zone, void*) {
  g_hud.pointerItem = static_cast<int>(zone->word1);
  if (buttons & HZ_LEFT_PRESSED) g_hud.pointerPressed = 1;
  if (buttons & HZ_LEFT_HELD) g_hud.pointerHeld = 1;
}

// Dispatches the zones registered since the last call, in screen pixels; whether the pointer
// moved since it was last seen is kept for the hover.
void dispatchPointer() {
  g_hud.pointerItem = -1;
  g_hud.pointerPressed = 0;
  g_hud.pointerHeld = 0;
  hotzoneProcess(qvScreenWidth, qvScreenHeight);
  int32_t x = 0, y = 0;
  hotzoneGetLastPos(&x, &y);
  g_hud.pointerMovedNow = x != g_hud.pointerX || y != g_hud.pointerY;
  if (g_hud.pointerMovedNow) g_hud.pointerMoved = 1;
  g_hud.pointerX = x;
  g_hud.pointerY = y;
}

void flatRect(uint32_t colour, int x0, int y0, int x1, int y1) {
  const FXSCREENPOINT a{static_cast<float>(x0), static_cast<float>(y0)}, b{static_cast<float>(x1), static_cast<float>(y0)},
      c{static_cast<float>(x1), static_cast<float>(y1)}, d{static_cast<float>(x0), static_cast<float>(y1)};
  DrawFlatTriangle(&a, &b, &c, colour);
  DrawFlatTriangle(&a, &c, &d, colour);
}

// An arrow at the pointer, once the mouse has moved, so that a player sees what a click hits.
void drawPointer() {
  if (!g_hud.pointerMoved) return;
  const float x = static_cast<float>(g_hud.pointerX), y = static_cast<float>(g_hud.pointerY);
  const float s = static_cast<float>(qvScreenHeight) / 600.0f;
  const FXSCREENPOINT o0{x - 1.5f * s, y - 3.0f * s}, o1{x - 1.5f * s, y + 21.0f * s}, o2{x + 15.0f * s, y + 15.0f * s};
  const FXSCREENPOINT i0{x, y}, i1{x, y + 17.0f * s}, i2{x + 11.0f * s, y + 13.0f * s};
  DrawFlatTriangle(&o0, &o1, &o2, 0xFF000000u);
  DrawFlatTriangle(&i0, &i1, &i2, 0xFFFFFFFFu);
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
  if (info.watchedPos >= 0) qvfontPrintf("%s %d / %d", hudGame().text(HUD_TEXT_POS), info.watchedPos, info.racers);
  pen += lineHeight() + 3;
  qvfontMoveTo(left, pen);
  if (info.watchedLap >= 0) {
    const int lap = info.watchedLap + 1 < info.laps ? info.watchedLap + 1 : info.laps;
    qvfontPrintf("%s %d / %d", hudGame().text(HUD_TEXT_LAPS), lap, info.laps);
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
  // A key still held from what opened the menu (the replay panel's Enter, a menu's own Return)
  // acts on the new menu only once it has been let go.
  if (open && confirmDown()) g_hud.confirmHeld = 1;
  if (open && (kbKeyDown(kKeyDown, nullptr) || kbKeyDown(kKeyUp, nullptr) || joyDown() || joyUp())) g_hud.navHeld = 1;
  if (open) {
    aePauseAll(hudGame().audioEngine());
  } else {
    aeResumeAll(hudGame().audioEngine());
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

void hudSuspendMenuInput(int on) { g_hud.inputSuspended = on ? 1 : 0; }

void hudCloseMenuFading() {
  g_hud.closing = 1;
  g_hud.fade = 1.0f;
  aeResumeAll(hudGame().audioEngine());
}

void hudDrawMenu() {
  if (!g_hud.menuOpen) return;
  HUDRACEINFO info;
  hudGatherRaceInfo(&info);
  qvfontSetFont(GetGameFonts()->label);
  const int h = lineHeight();
  const int y0 = g_hud.layout == 1 ? 600 - 2 * h : 280;
  // Every text's cell in screen pixels: the pen stands on the cell's bottom.
  int32_t widest = 0;
  if (g_hud.hasTitle) widest = qvfontGetTextWidth(g_hud.title);
  for (int i = 0; i < g_hud.itemCount; ++i) {
    const int32_t w = qvfontGetTextWidth(g_hud.items[i].text);
    if (w > widest) widest = w;
  }
  const int32_t cx = vportToScreenX(400), pad = h / 2 + 2;
  auto rowBottom = [&](int i) { return vportToScreenY(y0 + (h + 10) * i); };
  const int32_t left = cx - widest / 2 - 2 * pad, right = cx + widest / 2 + 2 * pad;
  // The screen behind is dimmed and each text outlined; the band alone marks the selection, so the
  // race stays seen around it.
  // Each text is outlined in black all round, so that it reads over a pale car or sky as well.
  auto outlined = [&](const char* text, int y, uint32_t colour) {
    for (int dy = -1; dy <= 1; dy += 2)
      for (int dx = -1; dx <= 1; dx += 2) hudCentredText(text, 400 + dx, y + dy, g_hud.colours[HUDC_BLACK]);
    hudCentredText(text, 400, y, colour);
  };
  if (g_hud.hasTitle) outlined(g_hud.title, 230, g_hud.colours[HUDC_LIGHTCYAN]);
  for (int i = 0; i < g_hud.itemCount; ++i) {
    const int y = y0 + (h + 10) * i;
    const int32_t b = rowBottom(i), t = b - h;
    if (i == g_hud.selected) {
      // The band marks the item steadily; the text blinks between white and the title's cyan.
      flatRect(kSelectedEdge, left + pad / 2, t - 4, right - pad / 2, b + 4);
      flatRect(kSelectedBand, left + pad / 2 + 2, t - 2, right - pad / 2 - 2, b + 2);
    }
    if (!g_hud.inputSuspended) hotzoneAdd(left, t - 4, right, b + 4, &pointerZone, nullptr, static_cast<uint32_t>(i), 0);
    const bool lit = i == g_hud.selected && g_hud.menuBlink < 0.25f;
    const int colour = i != g_hud.selected ? HUDC_LIGHTGREY : lit ? HUDC_WHITE : HUDC_LIGHTCYAN;
    outlined(g_hud.items[i].text, y, g_hud.colours[colour]);
  }
  g_hud.menuBlink -= info.dt;
  if (g_hud.menuBlink < 0.0f) g_hud.menuBlink = 0.5f;
  navigate(info.dt);
  if (g_hud.inputSuspended) {
    hotzoneClear();
    return;
  }
  dispatchPointer();
  drawPointer();
  const int item = g_hud.pointerItem;
  if (item >= 0 && item < g_hud.itemCount) {
    // The row under a moving pointer is selected; a click there also runs it.
    if (g_hud.pointerPressed || g_hud.pointerMovedNow) select(item);
    if (g_hud.pointerPressed && g_hud.items[item].action) {
      g_hud.confirmHeld = 1;
      g_hud.items[item].action();
      kbReset();
      return;
    }
  }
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
      hudGame().endSlowMotion();
      hudGame().showReplayCompleteMenu();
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
    const int x = 250 + 50 * i;
    vportRotatedQuad(static_cast<float>(x), 565, 25, 25, 0, g_hud.mats[kButtons[i]],
                     g_hud.colours[lit ? HUDC_LIGHTCYAN : HUDC_LIGHTGREY]);
    if (!g_hud.inputSuspended)
      hotzoneAdd(vportToScreenX(x - 25), vportToScreenY(540), vportToScreenX(x + 25) - 1, vportToScreenY(590) - 1,
                 &pointerZone, nullptr, static_cast<uint32_t>(i), 0);
  }
  if (!g_hud.inputSuspended) {
    dispatchPointer();
    hudGame().replayPointer(g_hud.pointerItem, g_hud.pointerPressed, g_hud.pointerHeld);
    drawPointer();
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
