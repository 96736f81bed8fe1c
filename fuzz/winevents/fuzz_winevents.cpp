// Fuzz target: the fuzzer's bytes as a scripted feed of events (keys, text, mouse, wheel, window
// events, quit, the captive mouse taken and dropped) through the window layer's translation into
// the Win32 message queue, then dispatched to a window. The packing of every message is checked.
// Runs on SDL's dummy video driver: no display, no GL.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/input/plinput.h"
#include "platform/window/plwin.h"
#include "platform/winfeed/plwinfeed.h"

namespace {
PLHWND g_window = nullptr;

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
  size_t pos = 0;
  PLMSG m;
  while (pos < size) {
    plwinfeedOne(g_window, data, size, &pos);
    // The queue is drained now and then, so that queued and dispatched messages interleave.
    if (pos % 7 == 0) {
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
