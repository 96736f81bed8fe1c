// Input injected through the window layer's neutral calls: keys by set-1 scan code, the pointer,
// the buttons, the wheel and the focus, fed through the same translation as real SDL events.
#include <SDL2/SDL.h>

#include "platform/window/plwin.h"
#include "platform/window/plwin_int.h"
#include "platform/window/plwin_sdl.h"

namespace {
// The modifiers held by injected keys, as SDL would report them with the next key.
uint16_t g_injectedMods = KMOD_NONE;

uint16_t modOfScancode(int sc) {
  switch (sc) {
    case SDL_SCANCODE_LSHIFT: return KMOD_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return KMOD_RSHIFT;
    case SDL_SCANCODE_LCTRL: return KMOD_LCTRL;
    case SDL_SCANCODE_RCTRL: return KMOD_RCTRL;
    case SDL_SCANCODE_LALT: return KMOD_LALT;
    case SDL_SCANCODE_RALT: return KMOD_RALT;
    default: return KMOD_NONE;
  }
}

constexpr Uint8 kSdlButtons[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
}  // namespace

int plwinInjectKey(uint32_t set1, int down) {
  int sc = plkeyScancodeFromSet1(set1);
  if (sc == SDL_SCANCODE_UNKNOWN) return 0;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = plwinInjectTargetId();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = static_cast<SDL_Scancode>(sc);
  // SDL reports a modifier key's own press with the modifier already held, its release without.
  uint16_t mod = modOfScancode(sc);
  g_injectedMods = static_cast<uint16_t>(down ? (g_injectedMods | mod) : (g_injectedMods & ~mod));
  e.key.keysym.mod = g_injectedMods;
  plwinFeedEvent(&e);
  return 1;
}

void plwinInjectMouseMotion(int x, int y, int dx, int dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = plwinInjectTargetId();
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  plwinFeedEvent(&e);
}

int plwinInjectMouseButton(int button, int down, int x, int y, uint32_t time) {
  if (button < 0 || button > 2) return 0;
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = plwinInjectTargetId();
  e.button.button = kSdlButtons[button];
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  e.button.timestamp = time;
  plwinFeedEvent(&e);
  return 1;
}

void plwinInjectMouseWheel(int notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = plwinInjectTargetId();
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  plwinFeedEvent(&e);
}

void plwinInjectFocus(int gained) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = plwinInjectTargetId();
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  plwinFeedEvent(&e);
}
