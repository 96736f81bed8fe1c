// Hot keys: keys that act like gadgets. The GUI's own key-handler set marks presses and releases;
// each frame the keys registered while drawing call their gadgets' functions.
#include "engine/qvctrl/kb.h"
#include "gamelibs/qvgui/guiint.h"

namespace {
struct HotKey {
  gadget* argument = nullptr;
  uint8_t pressed = 0, released = 0;
  QVGFUNC press = nullptr, release = nullptr;
};
HotKey g_keys[256];
// The keys that had a function at the end of the last frame: a field drawn before the gadget that
// registers its key this frame still knows the key acts.
uint8_t g_actedLastFrame[256] = {};
KEYHANDLERSET* g_set = nullptr;
KEYHANDLERSET* g_previous = nullptr;

void keyDown() { g_keys[kbGetLastScanCode() & 0xFF].pressed = 1; }
void keyUp() { g_keys[kbGetLastScanCode() & 0xFF].released = 1; }
}  // namespace

void guiHotKeysInit() {
  if (g_set) return;
  // Filled directly: the active set stays active.
  g_set = kbCreateHandlerSet();
  for (KEYHANDLER& k : g_set->keys) k = {&keyDown, &keyUp, 0};
}

void guiHotKeysShutdown() {
  if (!g_set) return;
  if (kbGetHandlerSet() == g_set) kbSelectHandlerSet(g_previous);
  kbDestroyHandlerSet(g_set);
  g_set = nullptr;
  g_previous = nullptr;
}

void guiEnableHotKeys() {
  KEYHANDLERSET* active = kbGetHandlerSet();
  if (active != g_set) g_previous = active;
  kbSelectHandlerSet(g_set);
  for (HotKey& k : g_keys) k = HotKey{};
  for (uint8_t& a : g_actedLastFrame) a = 0;
}

void guiDisableHotKeys() {
  if (kbGetHandlerSet() == g_set) kbSelectHandlerSet(g_previous);
}

void guiSetHotKey(gadget* argument, int keyCode, QVGFUNC press, QVGFUNC release) {
  HotKey& k = g_keys[keyCode & 0xFF];
  k.argument = argument;
  k.press = press;
  k.release = release;
}

void guiClearHotKeys() {
  for (HotKey& k : g_keys) {
    k.press = nullptr;
    k.release = nullptr;
  }
}

void guiHotKeyCancelPress(int keyCode) { g_keys[keyCode & 0xFF].pressed = 0; }

int guiHotKeyActs(int keyCode) {
  const HotKey& k = g_keys[keyCode & 0xFF];
  return k.press || k.release || g_actedLastFrame[keyCode & 0xFF] ? 1 : 0;
}

void guiProcessHotKeys() {
  for (int i = 0; i < 256; ++i) g_actedLastFrame[i] = g_keys[i].press || g_keys[i].release ? 1 : 0;
  for (HotKey& k : g_keys) {
    // Press before release, so a key tapped within one frame does both in order.
    if (k.pressed) {
      k.pressed = 0;
      if (k.press) k.press(k.argument);
    }
    if (k.released) {
      k.released = 0;
      if (k.release) k.release(k.argument);
    }
  }
}
