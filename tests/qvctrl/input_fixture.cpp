// Test fixture of the input layer: window, message routing and injected input.
#include "tests/qvctrl/input_fixture.h"

#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/ctrl.h"
#include "engine/qvctrl/jstick.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvctrl/mouse.h"

namespace {
// The engine window's routing of input messages to the hooks (the mouse hook is installed only
// for the window-message mouse).
intptr_t testProc(PLHWND hwnd, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == WM_KEYDOWN || msg == WM_KEYUP) kbMessage(msg, wParam, lParam);
  else if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK && !mouseIsCaptive()) winMouseMessage(msg, wParam, lParam);
  else if (msg == WM_ACTIVATE || msg == WM_SETFOCUS) ctrlActivateHook(msg, wParam, lParam);
  return plwinDefWindowProc(hwnd, msg, wParam, lParam);
}
}  // namespace

// One window for the whole process: destroying a GL window unloads the GL drivers, and leak
// reports could then no longer tell their allocations apart. SDL likewise stays up to the end.
namespace {
PLHWND g_window = nullptr;
}  // namespace

void InputTest::SetUp() {
  ASSERT_EQ(plwinInit(), 1);
  if (!plwinIsWindow(g_window)) {
    plwinRegisterClass("InputTest", &testProc, 0x0008 /* double clicks */);
    g_window = plwinCreateWindow(0, "InputTest", "input", 0, 640, 480);
    plwinShowWindow(g_window, 1);
  }
  hwnd_ = g_window;
  ASSERT_NE(hwnd_, nullptr);
  qvScreenWidth = 640;
  qvScreenHeight = 480;
}

void InputTest::TearDown() {
  pump();
  jsResetForTest();
  mouseResetForTest();
  kbSelectHandlerSet(nullptr);
  kbSetExcludedChars(nullptr, 0);
}

void InputTest::startInput(bool captive) {
  jsResetForTest();
  mouseResetForTest();
  ctrlUseWindowsMouse(captive ? 0 : 1);
  ASSERT_NE(ctrlInit(), 0);
  pump();
}

void InputTest::pump() {
  PLMSG m;
  while (plwinPeekMessage(&m, 1)) plwinDispatchMessage(&m);
}

void InputTest::key(uint32_t set1, bool down) {
  ASSERT_EQ(plwinInjectKey(set1, down), 1) << set1;
  pump();
}

void InputTest::motion(int x, int y, int xrel, int yrel) {
  plwinInjectMouseMotion(x, y, xrel, yrel);
  pump();
}

void InputTest::button(int mouseButton, bool down, int x, int y, uint32_t time) {
  ASSERT_EQ(plwinInjectMouseButton(mouseButton, down, x, y, time), 1);
  pump();
}

void InputTest::focus(bool gained) {
  plwinInjectFocus(gained);
  pump();
}

int32_t InputTest::value(const char* deviceName) {
  IPDEV* d = diiFindDevice(deviceName);
  EXPECT_NE(d, nullptr) << deviceName;
  return d ? d->value : -1;
}
