// The race display: speedometer, race panel, split, start lights, waiting list, centre message
// and logos, drawn over the race each frame on the 800 by 600 virtual screen.
#include "game/hud/hud.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvmath/qvmath.h"
#include "engine/qvmats/qvmat.h"
#include "game/hud/hudint.h"
#include "game/multplay/net.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/gseffects/fx.h"

// Shared by the drawing passes and the calls that trigger them: hudShowSplit, hudSetStartLights
// and hudShowMessage set a value and a timer here, and the draw calls show it and count the timer
// down by the frame time.
HUDSTATE g_hud;

namespace {

const char* const kMaterialNames[HUDMAT_COUNT] = {
    "A_SPEEDO", "Z5NEEDLE", "TAVOLOGO", "a_strtlite", "a_rlit", "a_glit", "a_play",
    "a_ff",     "a_rw",     "a_slowmo", "a_pause",    "a_camera", "a_target",
};

// Opacity is in the top byte. hudInit copies these into g_hud.colours, where hudSetAlpha changes
// them.
constexpr uint32_t kPalette[HUDC_COUNT] = {
    0xFFFFFFFFu, 0xFF289B28u, 0xFFFF0000u, 0xFF7FD2D6u, 0xFF07123Au, 0xFF000000u, 0xFFBEBEBEu, 0xFF787878u,
};

HUDRACEINFOFN g_source = nullptr;

// Measures whichever font is current, so callers set the font before asking.
int lineHeight() {
  int32_t h = 0;
  qvfontGetLineHeight(&h);
  return h;
}

// A time as the panel writes it.
void printTime(float t) {
  int m = 0, s = 0, h = 0;
  hudSplitTime(t, &m, &s, &h);
  qvfontPrintf(" %02d : %02d : %02d", m, s, h);
}

void drawSpeedo(const HUDRACEINFO& info) {
  if (!info.hasCar) return;
  float opacity = 1.0f;
  qvmatGetAlpha(g_hud.mats[HUDMAT_NEEDLE], &opacity);
  // Red takes the needle material's opacity and keeps it, so the gear letter and a slower split's
  // figures are drawn with it too.
  hudSetAlpha(HUDC_RED, static_cast<int>(std::lround(opacity * 255.0f)));
  hudSetAlpha(HUDC_WHITE, 120);
  vportRotatedQuad(700, 500, 95, 95, 0, g_hud.mats[HUDMAT_SPEEDO], g_hud.colours[HUDC_WHITE]);
  const int a = static_cast<int>(std::lround(info.revs * -6.4f));
  // Revs turn into an angle that wraps: 0 gives turned = 32767 and angle = 18575, while 6000 gives
  // a = -38400 and (32767 + 38400) % 65535 = 5632. The remainder keeps the sign of its left side,
  // so a negative one is brought back into range.
  int turned = (32767 - a) % 65535;
  if (turned < 0) turned += 65535;
  const ANGLE16 angle = turned - 14192;
  const VEC3 arm = {31, 0, 0};
  VEC3 v;
  qvVecRotateZ(&v, &arm, angle);
  vportRotatedQuad(698 + v.x, 498 + v.y, 40, 8, angle, g_hud.mats[HUDMAT_NEEDLE], g_hud.colours[HUDC_RED]);
  hudSetAlpha(HUDC_WHITE, 255);
  const GAMEFONTS* fonts = GetGameFonts();
  long speed = std::lround(info.speed * 3.6f);
  if (speed < 0) speed = 0;
  qvfontSetFont(fonts->digit);
  qvfontSetColour(g_hud.colours[HUDC_BLACK]);
  vportTextPos(731, 575);
  qvfontPrintf("%03ld", speed);
  static const char* const kGears[] = {"R", "1", "2", "3", "4", "5"};
  const char* gear = "N";
  // Index 0 is R. A gear outside 0 to 5, or a disengaged drive, leaves N, which also keeps the
  // index inside the table.
  if (info.driveEngaged && info.gear >= 0 && info.gear <= 5) gear = kGears[info.gear];
  qvfontSetColour(g_hud.colours[HUDC_RED]);
  vportTextPos(765, 523);
  qvfontPrint(gear);
}

void drawPanelOnce(const HUDRACEINFO& info, int x, int y, uint32_t label, uint32_t value) {
  const GAMEFONTS* fonts = GetGameFonts();
  vportTextPos(x, y);
  int32_t left = 0, pen = 0;
  qvfontGetPos(&left, &pen);
  // Each row is a label with its value below. The pen moves down by the height of the font just
  // used, so lineHeight must be asked before the font changes.
  auto row = [&](int text, auto&& printValue) {
    qvfontSetFont(fonts->label);
    qvfontSetColour(label);
    qvfontPrint(hudGame().text(text));
    pen += lineHeight() + 4;
    qvfontMoveTo(left, pen);
    qvfontSetFont(fonts->digit);
    qvfontSetColour(value);
    printValue();
    pen += lineHeight() + 5;
    qvfontMoveTo(left, pen);
  };
  row(HUD_TEXT_LAP_TIME, [&] { printTime(info.lapTime); });
  row(HUD_TEXT_LAST_LAP, [&] { printTime(info.lastLap); });
  row(HUD_TEXT_BEST_LAP, [&] { printTime(info.bestLap); });
  row(HUD_TEXT_LAP_RECORD, [&] { printTime(info.lapRecord); });
  if (info.gameMode == HUD_MODE_RACE) {
    // Laps count from 0: lap 0 of 3 reads 1 / 3.
    row(HUD_TEXT_LAPS, [&] { qvfontPrintf(" %d / %d", info.lap + 1, info.laps); });
    row(HUD_TEXT_POS, [&] {
      if (info.position < 0) qvfontPrintf(" - / %d", info.racers);
      else qvfontPrintf(" %d / %d", info.position, info.racers);
    });
  }
}

void drawRacePanel(const HUDRACEINFO& info) {
  if (!info.hasDriver) return;
  const uint32_t black = g_hud.colours[HUDC_BLACK];
  // The black copy, one unit right and down, must come first so that the coloured text lies over
  // it and leaves it as a shadow.
  drawPanelOnce(info, 11, 31, black, black);
  drawPanelOnce(info, 10, 30, g_hud.colours[HUDC_LIGHTGREY], g_hud.colours[HUDC_WHITE]);
}

void drawSplit(const HUDRACEINFO& info) {
  if (g_hud.splitTimer <= 0.0f) return;
  const GAMEFONTS* fonts = GetGameFonts();
  qvfontSetFont(fonts->label);
  const char* checkpoint = hudGame().text(HUD_TEXT_CHECKPOINT);
  hudCentredText(checkpoint, 401, 151, g_hud.colours[HUDC_BLACK]);
  hudCentredText(checkpoint, 400, 150, g_hud.colours[HUDC_LIGHTGREY]);
  if (g_hud.split != 0.0f) {
    // Taken while the label font is still set, so the figures start below the caption.
    const int h = lineHeight();
    qvfontSetFont(fonts->digit);
    int m = 0, s = 0, c = 0;
    hudSplitTime(g_hud.split, &m, &s, &c);
    // Only two figures are shown, so minutes fold into seconds: 75.3 splits into 1 and 15 and is
    // drawn as 75 : 30. From 100 seconds on it stays at 99 : 99.
    s += m * 60;
    if (s > 99) {
      s = 99;
      c = 99;
    }
    char text[32];
    snprintf(text, sizeof text, g_hud.splitSlower ? " + %02d : %02d" : " - %02d : %02d", s, c);
    hudCentredText(text, 401, h + 161, g_hud.colours[HUDC_BLACK]);
    hudCentredText(text, 400, h + 160, g_hud.colours[g_hud.splitSlower ? HUDC_RED : HUDC_WHITE]);
  }
  g_hud.splitTimer -= info.dt;
}

void drawStartLights(const HUDRACEINFO& info) {
  if (g_hud.lightsTimer <= 0.0f) return;
  hudSetAlpha(HUDC_WHITE, 220);
  const float step = 350.0f * info.dt;
  const float gap = g_hud.boardTarget - g_hud.boardHeight;
  // Moves at most one step and lands on the target exactly, without swinging past it. At a frame
  // time of 0.02 the step is 7, so a gap of 5 is closed at once.
  g_hud.boardHeight += std::fabs(gap) <= step ? gap : (gap > 0 ? step : -step);
  vportRotatedQuad(400, g_hud.boardHeight, 128, 128, 0, g_hud.mats[HUDMAT_STRTLITE], g_hud.colours[HUDC_WHITE]);
  hudSetAlpha(HUDC_WHITE, 200);
  const uint32_t white = g_hud.colours[HUDC_WHITE];
  auto lamp = [&](int material, float x) {
    vportRotatedQuad(x, 113, 14, 14, 0, g_hud.mats[material], white);
    vportRotatedQuad(x, 162, 14, 14, 0, g_hud.mats[material], white);
  };
  // The countdown runs 3, 2, 1, 0: the red columns fill from the left one per step (state 3 lights
  // one, state 1 all three), then the green one alone.
  if (g_hud.lightsState == 0) lamp(HUDMAT_GLIT, 486);
  if (g_hud.lightsState >= 1 && g_hud.lightsState <= 3)
    for (int i = 0; i < 4 - g_hud.lightsState; ++i) lamp(HUDMAT_RLIT, 315.0f + 57.0f * static_cast<float>(i));
  // The last second is for the board alone: the lamps go out and it travels 201 units from 73 to
  // -128, which takes about 0.57 s at 350 units a second.
  if (g_hud.lightsTimer - info.dt < 1.0f) {
    g_hud.lightsState = -1;
    g_hud.boardTarget = -128.0f;
  }
  g_hud.lightsTimer -= info.dt;
}

void drawWaitingList(const HUDRACEINFO& info) {
  const uint32_t colour = 0xFFFAAA32u;
  qvfontSetFont(GetGameFonts()->list);
  qvfontSetColour(colour);
  const int h = lineHeight();
  const char* title = hudGame().text(HUD_TEXT_WAITING_FOR);
  // Positions here are display pixels rather than virtual-screen units, so they come from the
  // display's own width and height.
  int y = info.displayHeight / 4;
  qvfontMoveTo(info.displayWidth / 2 - qvfontGetTextWidth(title) / 2, y);
  qvfontPrint(title);
  y += 2 * h;
  DPID ids[8] = {};
  int n = netGetActivePlayerIds(ids);
  if (n > 8) n = 8;
  for (int i = 0; i < n; ++i) {
    if (netGetPlayerState(ids[i]) >= 3) continue;
    char name[16] = "";
    if (!netGetPlayerName(ids[i], name, sizeof name)) name[0] = 0;
    qvfontMoveTo(info.displayWidth / 2 - qvfontGetTextWidth(name) / 2, y);
    qvfontPrint(name);
    y += h + 1;
  }
}

}  // namespace

// Replaces the top byte and keeps the colour below it. The change stays until the next call for
// that entry, the index is not checked, and alpha wraps at 256.
void hudSetAlpha(int which, int alpha) {
  g_hud.colours[which] = (g_hud.colours[which] & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha & 255) << 24);
}

uint32_t hudGetColour(int which) { return which >= 0 && which < HUDC_COUNT ? g_hud.colours[which] : 0; }

// Uses the current font, so set it first. vportTextPos turns the virtual position into the font's
// own coordinates, and half the text width is taken off there.
void hudCentredText(const char* text, int x, int y, uint32_t colour) {
  qvfontSetColour(colour);
  vportTextPos(x, y);
  int32_t px = 0, py = 0;
  qvfontGetPos(&px, &py);
  qvfontMoveTo(px - qvfontGetTextWidth(text) / 2, py);
  qvfontPrint(text);
}

void hudSetRaceInfoSource(HUDRACEINFOFN fn) { g_source = fn; }

void hudGatherRaceInfo(HUDRACEINFO* out) {
  *out = HUDRACEINFO{};
  (g_source ? g_source : hudGetGameRaceInfo)(out);
}

MATREC* hudLoadMaterial(const char* name) {
  MATERIAL m = nullptr;
  if (!qvmatLoad(name, 0, &m) || !m) QV_FATAL("Error loading HUD mat %s. %s", name, qvmatInterpretErrorCode());
  return m;
}

// The folder, the priority override and the texture detail are settings that would outlast this
// call, so each is undone before returning.
void hudLoadMaterials() {
  hudGame().enterDataFolder("hudata\\");
  qvmatSetPriorityOverride(7);
  qvmatSetTexturesFullDetail(1);
  // Their textures are read now, while the folder is current.
  for (int i = 0; i < HUDMAT_COUNT; ++i) {
    g_hud.mats[i] = hudLoadMaterial(kMaterialNames[i]);
    qvmatPreLoad(g_hud.mats[i]);
  }
  // The vendor logos have no pictures of their own in every data set: a missing one is left out.
  g_hud.vendorLogo = nullptr;
  if (const int logo = hudGame().vendorLogo(); logo >= 1 && logo <= 12) {
    char name[16];
    snprintf(name, sizeof name, "a_logo%d", logo);
    MATERIAL m = nullptr;
    if (qvmatLoad(name, 0, &m) && m) g_hud.vendorLogo = m;
    else qvTraceAt(QV_LOC)(1, "HUD logo %s not loaded: %s", name, qvmatInterpretErrorCode());
  }
  qvmatSetTexturesFullDetail(0);
  qvmatClearPriorityOverride();
  hudGame().leaveDataFolder();
}

void hudInit() {
  memcpy(g_hud.colours, kPalette, sizeof kPalette);
  hudLoadMaterials();
  hudClearMessage();
}

void hudShutdown() {
  hudClearMessage();
  for (MATREC*& m : g_hud.mats) {
    if (m) qvmatRelease(m);
    // Cleared so that a second shutdown does not release the material twice.
    m = nullptr;
  }
  if (g_hud.vendorLogo) qvmatRelease(g_hud.vendorLogo);
  g_hud.vendorLogo = nullptr;
  hudOpenMenu(0);
}

void hudDimScreen() {
  hudSetAlpha(HUDC_SHADE, 140);
  const auto w = static_cast<float>(qvScreenWidth), h = static_cast<float>(qvScreenHeight);
  const FXSCREENPOINT a{0, 0}, b{w, 0}, c{w, h}, d{0, h};
  DrawFlatTriangle(&a, &b, &c, g_hud.colours[HUDC_SHADE]);
  DrawFlatTriangle(&a, &c, &d, g_hud.colours[HUDC_SHADE]);
  hudSetAlpha(HUDC_SHADE, 255);
}

void hudSplitTime(float t, int* minutes, int* seconds, int* hundredths) {
  // Each part is cut down to its whole units, so that 60 s reads one minute and 15 s fifteen
  // seconds; a nudge of a millionth keeps a float such as 75.3 from showing 29 hundredths.
  const double v = static_cast<double>(t) + 1e-6;
  // For 125.5 this gives m = 2, r = 5.5, s = 5 and c = 50. Rounding is downwards, so -1 would come
  // out as minute -1 and second 59; hudShowSplit removes the sign first.
  const double m = std::floor(v / 60.0);
  const double r = v - m * 60.0;
  const double s = std::floor(r);
  const double c = std::floor((r - s) * 100.0);
  if (minutes) *minutes = static_cast<int>(m);
  if (seconds) *seconds = static_cast<int>(s);
  if (hundredths) *hundredths = static_cast<int>(c);
}

void hudShowSplit(float t) {
  g_hud.split = std::fabs(t);
  g_hud.splitSlower = t >= 0.0f;
  g_hud.splitTimer = 2.5f;
  hudGame().play2DSound("message", hudGame().sfxVolume());
}

void hudSetStartLights(int state) {
  // Any other state lights no lamp, but the timer is still restarted.
  g_hud.lightsState = state >= 0 && state <= 3 ? state : -1;
  g_hud.lightsTimer = 2.5f;
}

// Parks the board above its resting height of 73, to slide down once drawn. Ten seconds on the
// timer hold it there until one second is left, unless a lamp state restarts the timer.
void hudResetStartLights() {
  g_hud.boardHeight = -64.0f;
  g_hud.boardTarget = 73.0f;
  g_hud.lightsTimer = 10.0f;
  g_hud.lightsState = -1;
}

void hudShowMessage(const char* text, float seconds) {
  if (!text) return;
  // A message already held is ignored, case aside, so a caller may repeat it every frame without
  // replaying the sound or restarting its time.
  if (g_hud.message[0] && strcasecmp(g_hud.message, text) == 0) return;
  hudGame().play2DSound("message", hudGame().sfxVolume());
  // The caller's text may be a buffer it reuses: the display keeps its own copy.
  snprintf(g_hud.message, sizeof g_hud.message, "%s", text);
  // Text of 66 characters or more makes the sound and is stored, but is not drawn.
  g_hud.showing = strlen(text) < 66 ? 1 : 0;
  g_hud.messageTime = g_hud.showing ? seconds : 0.0f;
}

void hudClearMessage() {
  g_hud.message[0] = 0;
  g_hud.showing = 0;
  g_hud.messageTime = 0.0f;
}

const char* hudGetMessage() { return g_hud.message; }
float hudGetStartLightsHeight() { return g_hud.boardHeight; }
int hudGetStartLightsState() { return g_hud.lightsState; }

// Separate from hudDraw, so it needs its own call in the frame. The time left falls only when the
// message is drawn.
void hudDrawMessage() {
  if (!g_hud.showing) return;
  HUDRACEINFO info;
  hudGatherRaceInfo(&info);
  qvfontSetFont(GetGameFonts()->label);
  hudCentredText(g_hud.message, 401, 121, g_hud.colours[HUDC_BLACK]);
  hudCentredText(g_hud.message, 400, 120, 0xFFC8C8C8u);
  g_hud.messageTime -= info.dt;
  if (g_hud.messageTime <= 0.0f) hudClearMessage();
}

void hudDrawLogo(MATREC* material, float x, float y, float scale, float alpha) {
  // An alpha of 0.75 becomes 191 in the top byte. The mask wraps results over 255, so alpha should
  // stay within 0 to 1.
  const auto a = static_cast<uint32_t>(std::lround(alpha * 255.0f)) & 255u;
  vportRotatedQuad(x, y, 64 * scale, 64 * scale, 0, material, (a << 24) | 0x00FFFFFFu);
}

void hudDrawBigLogo(float x, float y, float scale, float opacity) {
  hudDrawLogo(g_hud.mats[HUDMAT_LOGO], x, y, scale, opacity);
}

// The order of the tests decides what survives: line view hides even the menu, a pause still shows
// the menu, and the waiting list shows whatever the camera follows.
void hudDraw() {
  HUDRACEINFO info;
  hudGatherRaceInfo(&info);
  if (info.lineView) return;
  if (hudMenuIsOpen()) {
    hudDimScreen();
    hudDrawMenu();
    // A menu item may have started, left or restarted the replay: the rest reads the race anew.
    hudGatherRaceInfo(&info);
  }
  if (info.paused) return;
  if (!hudReplayPanel(info)) return;
  if (info.raceComplete) return;
  if (info.network && !info.raceStarted) drawWaitingList(info);
  if (!info.cameraOnPlayer) return;
  // Views 0, 1 and 5 get the instruments, 9 and 10 get nothing, and the others get the logos. The
  // split and lights timers count down only in here, so a pause or another view holds them.
  if (info.view == 0 || info.view == 1 || info.view == 5) {
    drawRacePanel(info);
    drawSpeedo(info);
    drawStartLights(info);
    drawSplit(info);
  } else if (info.view != 9 && info.view != 10) {
    if (info.gameMode != HUD_MODE_DEMO || info.demoElapsed >= 8.0f) hudDrawLogo(g_hud.mats[HUDMAT_LOGO], 700, 40, 1.0f, 0.75f);
    // The corner is the virtual screen's, as every other picture of the display: the display's
    // own height in pixels would put the logo mid-screen at 480 rows and below the edge at 768.
    if (g_hud.vendorLogo) {
      const vport* screen = vportGetCurrent();
      // Without a usable virtual screen 600 is assumed, which puts the logo at y = 525.
      const int height = screen && screen->virtualHeight > 0 ? screen->virtualHeight : 600;
      hudDrawLogo(g_hud.vendorLogo, 75, static_cast<float>(height - 75), 1.0f, 0.75f);
    }
  }
}
