// Scripted input for the window layer: bytes decoded into SDL events and fed to its translation.
#include "platform/winfeed/plwinfeed.h"

#include <SDL2/SDL.h>

#include "platform/input/plinput.h"
#include "platform/window/plwin_sdl.h"

namespace {
// The script's bytes, read in order; past the end every read gives 0.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  uint32_t bytes(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(pos < size ? data[pos++] : 0) << (8 * i);
    return v;
  }
  uint8_t u8() { return static_cast<uint8_t>(bytes(1)); }
  uint16_t u16() { return static_cast<uint16_t>(bytes(2)); }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int32_t i32() { return static_cast<int32_t>(bytes(4)); }
};

void feed(PLHWND window, Reader& r) {
  SDL_Event e{};
  uint8_t op = r.u8();
  // The window the event names: ours, or one that does not exist.
  uint32_t id = (op & 0x80) ? r.u8() : SDL_GetWindowID(plwinNativeWindow(window));
  switch (op & 0x0F) {
    case 0:
      e.type = (op & 0x10) ? SDL_KEYUP : SDL_KEYDOWN;
      e.key.windowID = id;
      e.key.state = (op & 0x10) ? SDL_RELEASED : SDL_PRESSED;
      e.key.repeat = (op & 0x20) ? 1 : 0;
      // Any scancode inside the tables or beyond them, within the values the type can hold.
      e.key.keysym.scancode = static_cast<SDL_Scancode>(r.u16() % 1024);
      e.key.keysym.mod = r.u16();
      break;
    case 1: {
      e.type = SDL_TEXTINPUT;
      e.text.windowID = id;
      size_t n = r.u8() % sizeof e.text.text;
      for (size_t i = 0; i < n; ++i) e.text.text[i] = static_cast<char>(r.u8());
      e.text.text[n] = 0;
      break;
    }
    case 2:
      e.type = SDL_MOUSEMOTION;
      e.motion.windowID = id;
      e.motion.state = r.u8();
      e.motion.x = r.i16();
      e.motion.y = r.i16();
      e.motion.xrel = r.i32();
      e.motion.yrel = r.i32();
      break;
    case 3:
      e.type = (op & 0x10) ? SDL_MOUSEBUTTONUP : SDL_MOUSEBUTTONDOWN;
      e.button.windowID = id;
      e.button.button = r.u8();
      e.button.state = (op & 0x10) ? SDL_RELEASED : SDL_PRESSED;
      e.button.x = r.i16();
      e.button.y = r.i16();
      e.button.timestamp = r.bytes(4);
      break;
    case 4:
      e.type = SDL_MOUSEWHEEL;
      e.wheel.windowID = id;
      e.wheel.x = r.i32();
      e.wheel.y = r.i32();
      e.wheel.direction = r.u8() & 1;
      break;
    case 5:
      e.type = SDL_WINDOWEVENT;
      e.window.windowID = id;
      e.window.event = r.u8() % (SDL_WINDOWEVENT_DISPLAY_CHANGED + 2);
      e.window.data1 = r.i32();
      e.window.data2 = r.i32();
      break;
    case 6:
      e.type = SDL_QUIT;
      break;
    case 7:
      // The captive mouse taken or dropped: its hook sees events before the translation.
      if (op & 0x10) plinMouseAcquire();
      else plinMouseUnacquire();
      return;
    default:
      // Any other event type SDL may deliver.
      e.type = r.u16();
      break;
  }
  plwinFeedEvent(&e);
}
}  // namespace

void plwinfeedOne(PLHWND window, const uint8_t* data, size_t size, size_t* pos) {
  Reader r{data, size, *pos};
  feed(window, r);
  *pos = r.pos;
}
