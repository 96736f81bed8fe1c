// The GUI's sound player, its hover help and the scene its viewports live in.
#include "engine/qvaudio/ae.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/qvgui/guiint.h"

namespace {
// Keeps the module state behind three GUI services: sound effects, hover help and the current
// scene pointer. guiInitAudio makes the player but leaves playback off, so play() returns 0 until
// guiEnableAudio is called. Hover help is fed the gadget and position through guiDrawHoverHelp,
// which restarts a countdown when either changes and draws once it has run out. The
// guiSetHoverHelp functions set its look beforehand; guiResetHoverHelp drops the material and the
// tracking but leaves font, colours and style as they were.
aePlayer* g_player = nullptr;
int g_volume = 100;
bool g_playback = false;
int g_startup = 0;
SCENE* g_scene = nullptr;

struct HoverHelp {
  IFont* font = nullptr;
  uint32_t text = 0, back = 0;
  int border = 0, offset = 0, style = 1;
  GADGETMAT slot;
  gadget* last = nullptr;
  int32_t lastX = -1, lastY = -1;
  int countdown = 0;
  GUIRECT drawn{};  // the last text placed: left, top, width, height
};
HoverHelp g_hh;
constexpr int kHoverDelay = 15;

// The handle's upper 16 bits must be nonzero, so the 0 that guiFindSound returns for a failed
// lookup is silently ignored. Trigger and volume are set before the channel starts.
int play(SSHandle sound, uint32_t mask, int* out) {
  if (out) *out = 0;
  if ((sound >> 16) == 0 || !g_player || !g_playback) return 0;
  int32_t strategy = 0;
  uint16_t channel = 0;
  if (aeAllocChannel(g_player, sound, mask, mask, &strategy, &channel) != 0) return 0;
  aeSetChannelTrigger(g_player, channel, 0);
  aeSetChannelVolume(g_player, channel, 0);
  aePlayChannel(g_player, channel);
  if (out) *out = channel;
  return channel;
}
}  // namespace

void guiSetStartup(int flag) { g_startup = flag; }
int guiGetStartup() { return g_startup; }

// Closes the old player first, so a repeated call leaves none behind. A volume set earlier, even
// with no player, is kept in g_volume and reaches the new one.
void guiInitAudio(const char* playerName) {
  guiCloseAudio();
  // Without sound data there is no bank to load and no player.
  if (qvfsFileSize("audio\\bank.cfg") < 0) return;
  if (aeCreatePlayer(&g_player, playerName) != 0) g_player = nullptr;
  if (g_player) aeSetPlayerVolume(g_player, g_volume);
  g_playback = false;
}

void guiCloseAudio() {
  if (g_player) aeDestroyPlayer(g_player);
  g_player = nullptr;
}

void guiEnableAudio() { g_playback = true; }

void guiSetAudioVolume(int volume) {
  g_volume = volume;
  if (g_player) aeSetPlayerVolume(g_player, volume);
}
void guiSetSoundVolume(int volume) { guiSetAudioVolume(volume); }
aePlayer* guiGetAudioPlayer() { return g_player; }

SSHandle guiFindSound(const char* name) {
  SSHandle h = 0;
  if (!g_player || !name || !*name) return 0;
  if (aeFindSSByName(g_player, name, &h) != 0) return 0;
  return h;
}

int guiPlaySound(SSHandle sound) { return play(sound, 15, nullptr); }
int guiPlaySoundIfFree(SSHandle sound, int* channel) { return play(sound, 1, channel); }
void guiPlayTransitionSound(SSHandle sound) { guiPlaySound(sound); }

void guiSetHoverHelpFont(IFont* font) { g_hh.font = font; }
void guiSetHoverHelpTextColour(uint32_t colour) { g_hh.text = colour; }
void guiSetHoverHelpBackColour(uint32_t colour) { g_hh.back = colour; }
void guiSetHoverHelpBorder(int units) { g_hh.border = units; }
void guiSetHoverHelpOffset(int units) { g_hh.offset = units; }
void guiSetHoverHelpStyle(int style) { g_hh.style = style; }

// Switches to style 3 even when the name is null or empty; guiDrawHoverHelp draws no backdrop for
// that style while the slot has no material.
void guiSetHoverHelpMaterial(const char* materialName) {
  GADGETMAT& s = g_hh.slot;
  guiSlotEmpty(&s);
  s.texRect[0] = 1;  // top v
  s.texRect[1] = 0;  // left u
  s.texRect[2] = 0;  // bottom v
  s.texRect[3] = 1;  // right u
  for (uint32_t& c : s.colours) c = 0;
  if (materialName && *materialName) s.material = guiLoadMaterial(materialName);
  g_hh.style = 3;
}

void guiResetHoverHelp() {
  guiSlotEmpty(&g_hh.slot);
  g_hh.last = nullptr;
  g_hh.lastX = g_hh.lastY = -1;
  g_hh.countdown = 0;
}

void guiDrawHoverHelp(gadget* g, int32_t x, int32_t y) {
  if (g != g_hh.last) {
    g_hh.last = g;
    g_hh.countdown = kHoverDelay;
  }
  if (x != g_hh.lastX || y != g_hh.lastY) g_hh.countdown = kHoverDelay;
  g_hh.lastX = x;
  g_hh.lastY = y;
  if (!g || g->hoverHelp.empty() || !g_hh.font) return;
  // With 4 ticks a frame the countdown runs 15, 11, 7, 3, -1; the call that uses it up still
  // returns, and the fifth one draws.
  if (g_hh.countdown > 0) {
    g_hh.countdown -= guiGetFrameTicks();
    return;
  }
  const int32_t W = guiVirtualWidth(), H = guiVirtualHeight();
  vportSetClipRect(qvvpGetCurrent(), 0, 0, W - 1, H - 1);
  qvfontSetFont(g_hh.font);
  FONTRECT r{};
  g_hh.font->GetTextRect(g->hoverHelp.c_str(), &r);
  int32_t lineHeight = 0;
  g_hh.font->GetLineHeight(&lineHeight);
  // Pixels to virtual units.
  const int32_t w = qvScreenWidth ? r.right * W / qvScreenWidth : 0;
  const int32_t h = qvScreenHeight ? lineHeight * H / qvScreenHeight : 0;
  int32_t left = x + g_hh.offset, top = y;
  // Flips the box to the other side of the pointer: with W 800, x 750, offset 10 and w 100, left
  // goes from 760 to 640, so the right edge is 740, again 10 away.
  if (left + w >= W) left = x + g_hh.offset - (w + 2 * g_hh.offset);
  if (top + h >= H) top = y - h;
  g_hh.drawn = {left, top, w, h};
  const int b = g_hh.border;
  if (g_hh.style == 1) {
    vportFillRect(g_hh.back, left - b, top - b, left + w + b, top + h + b);
  } else if (g_hh.style == 2) {
    // The shadow copy, one unit right and down, has to come first so that the real text covers it.
    qvfontSetColour(g_hh.back);
    vportTextPos(left + 1, top + h + 1);
    qvfontPrint(g->hoverHelp.c_str());
  } else if (g_hh.style == 3 && g_hh.slot.material) {
    guiDrawMat(&g_hh.slot, left - b, top - b, w + 2 * b, h + 2 * b);
  }
  qvfontSetColour(g_hh.text);
  vportTextPos(left, top + h);
  qvfontPrint(g->hoverHelp.c_str());
}

int guiHoverHelpCountdown() { return g_hh.countdown; }
void guiGetHoverHelpPlace(GUIRECT* out) { *out = g_hh.drawn; }

void guiSetScene(SCENE* scene) { g_scene = scene; }
SCENE* guiGetScene() { return g_scene; }
