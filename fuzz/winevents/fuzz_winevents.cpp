// Fuzz target: the fuzzer's bytes as a scripted feed of SDL events (keys, text, mouse, wheel,
// window events, quit, the captive mouse taken and dropped) through the window layer's
// translation into the Win32 message queue, then dispatched to a window. The packing of every
// message is checked. Runs on SDL's dummy video driver: no display, no GL.
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/input/plinput.h"
#include "platform/window/plwin.h"
#include "platform/window/plwin_sdl.h"

namespace {
PLHWND g_window = nullptr;

// The fuzzer's bytes, read in order; past the end every read gives 0.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool more() const { return pos < size; }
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

[[noreturn]] void fail(const char* what, const PLMSG& m) {
  fprintf(stderr, "winevents: %s: message 0x%x wParam 0x%lx lParam 0x%lx\n", what, m.message,
          static_cast<unsigned long>(m.wParam), static_cast<unsigned long>(m.lParam));
  abort();
}

// What the game's handlers rely on in each message.
void check(const PLMSG& m) {
  uint32_t lp = static_cast<uint32_t>(m.lParam);
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (lp & (1u << 31)) fail("a key press marked as a release", m);
      if ((lp & 0xFFFFu) != 1) fail("a key press with a repeat count other than 1", m);
      if (m.wParam > 0xFF) fail("a virtual key beyond one byte", m);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if ((lp & (3u << 30)) != (3u << 30)) fail("a key release without its transition bits", m);
      if (m.wParam > 0xFF) fail("a virtual key beyond one byte", m);
      break;
    case WM_CHAR:
      if (m.wParam == 0 || m.wParam > 0xFF) fail("a typed character outside one Windows-1251 byte", m);
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      if (m.lParam < 0 || m.lParam > 0xFFFFFFFF) fail("a mouse position beyond two 16-bit words", m);
      if (m.wParam & ~static_cast<uintptr_t>(0x1F)) fail("mouse key flags beyond MK_*", m);
      break;
    case WM_MOUSEWHEEL:
      if (m.wParam > 0xFFFFFFFFu) fail("a wheel message beyond two 16-bit words", m);
      break;
    default:
      break;
  }
}

intptr_t proc(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The window stays for the next input: closing is the game's decision, not the layer's.
  if (message == WM_CLOSE) return 0;
  return plwinDefWindowProc(hwnd, message, wParam, lParam);
}

void feed(Reader& r) {
  SDL_Event e{};
  uint8_t op = r.u8();
  // The window the event names: ours, or one that does not exist.
  uint32_t id = (op & 0x80) ? r.u8() : SDL_GetWindowID(plwinNativeWindow(g_window));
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (!plwinInit()) abort();
  plwinRegisterClass("Fuzz", &proc, 0x0008 /* double clicks */);
  g_window = plwinCreateWindow(0, "Fuzz", "fuzz", WS_CAPTION, 320, 240);
  if (!g_window) abort();
  plwinShowWindow(g_window, 1);
  plinMouseCreate();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  PLMSG m;
  while (r.more()) {
    feed(r);
    // The queue is drained now and then, so that queued and dispatched messages interleave.
    if (r.pos % 7 == 0) {
      while (plwinPeekMessage(&m, 1)) {
        check(m);
        plwinDispatchMessage(&m);
      }
    }
  }
  while (plwinPeekMessage(&m, 1)) {
    check(m);
    plwinDispatchMessage(&m);
  }
  PLMOUSEEVENT ev;
  int got = 0;
  while (plinMouseGetEvent(&ev, &got) == PLIN_OK && got) {
    if (ev.ofs > PLIN_MOUSE_BUTTON2) abort();
  }
  plinMouseUnacquire();
  return 0;
}
