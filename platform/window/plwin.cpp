// The window and message layer over SDL2: SDL events become the Win32 messages the engine reads.
// The harness switches are in plwinharness.cpp, the neutral input injection in plwininject.cpp.
#include "platform/window/plwin.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/plwin_int.h"
#include "platform/window/plwin_sdl.h"

struct PLWINDOW {
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  PLWNDPROC proc = nullptr;
  uint32_t classStyle = 0;
  uint32_t style = 0;
  int alive = 1;
};

namespace {
constexpr uint32_t CS_DBLCLKS = 0x0008;

struct WNDCLASS {
  std::string name;
  PLWNDPROC proc;
  uint32_t style;
};

std::vector<WNDCLASS> g_classes;
// Records of destroyed windows stay (marked dead) so that a stale handle is recognised rather
// than reused; they are freed with the layer.
std::vector<std::unique_ptr<PLWINDOW>> g_windows;
std::deque<PLMSG> g_queue;
std::mutex g_queueLock;
PLHWND g_active = nullptr;
int g_started = 0;
int g_relative = 0;
int (*g_rawHook)(const SDL_Event*) = nullptr;

// Double-click tracking over all three buttons, Windows style: the second press inside the time
// and box becomes a double click, the third is a plain press again.
struct ClickState {
  int button = -1;
  uint32_t time = 0;
  int x = 0, y = 0;
  int armed = 0;
} g_click;

// Set by the termination signals' handler; the pump turns it into the close message.
volatile sig_atomic_t g_terminate = 0;

extern "C" void onTerminateSignal(int) { g_terminate = 1; }

// SIGTERM, SIGINT and SIGHUP ask the game to close as its window's close button does. The
// handler runs once: a second signal, for a game that no longer pumps its messages, ends the
// process at once as it would without the handler.
void installTerminateHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa{};
  sa.sa_handler = &onTerminateSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}
}  // namespace

namespace {
PLHWND windowOfId(uint32_t id) {
  for (auto& w : g_windows) {
    if (w->alive && w->sdlId == id) return w.get();
  }
  return g_active;
}

void push(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard<std::mutex> lock(g_queueLock);
  g_queue.push_back(PLMSG{hwnd, message, wParam, lParam, SDL_GetTicks()});
}

uint32_t mouseKeyFlags(uint32_t buttons) {
  uint32_t f = 0;
  if (buttons & SDL_BUTTON_LMASK) f |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) f |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) f |= MK_MBUTTON;
  SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_SHIFT) f |= MK_SHIFT;
  if (mod & KMOD_CTRL) f |= MK_CONTROL;
  return f;
}

void translateKey(const SDL_KeyboardEvent& k) {
  PLHWND hwnd = windowOfId(k.windowID);
  int sc = k.keysym.scancode;
  uint32_t set1 = plkeySet1FromScancode(sc);
  uint32_t vk = plkeyVirtualKeyFromScancode(sc);
  if (set1 == 0 && vk == 0) return;
  int up = k.type == SDL_KEYUP;
  int altKey = sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT;
  int altDown = (k.keysym.mod & KMOD_ALT) != 0 || (altKey && !up);
  int ctrlDown = (k.keysym.mod & KMOD_CTRL) != 0;
  int sys = (altDown && !ctrlDown) || altKey || (sc == SDL_SCANCODE_F10 && !ctrlDown);
  uint32_t lp = 1u | ((set1 & 0xFFu) << 16) | ((set1 & 0x100u) ? (1u << 24) : 0u);
  if (altDown && sys) lp |= 1u << 29;
  if (up) lp |= (1u << 30) | (1u << 31);
  else if (k.repeat) lp |= 1u << 30;
  uint32_t msg = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
  push(hwnd, msg, vk, static_cast<intptr_t>(lp));
}

void translateButton(const SDL_MouseButtonEvent& b) {
  PLHWND hwnd = windowOfId(b.windowID);
  int index;
  switch (b.button) {
    case SDL_BUTTON_LEFT: index = 0; break;
    case SDL_BUTTON_RIGHT: index = 1; break;
    case SDL_BUTTON_MIDDLE: index = 2; break;
    default: return;
  }
  static const uint32_t kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
  intptr_t lp = PL_MAKELPARAM(b.x, b.y);
  if (b.type == SDL_MOUSEBUTTONUP) {
    push(hwnd, kDown[index] + 1, mouseKeyFlags(buttons), lp);
    return;
  }
  uint32_t msg = kDown[index];
  int cx, cy;
  plwinDoubleClickBox(&cx, &cy);
  bool inside = g_click.armed && g_click.button == index && b.timestamp - g_click.time <= plwinDoubleClickTime() &&
                abs(b.x - g_click.x) <= cx / 2 && abs(b.y - g_click.y) <= cy / 2;
  if (inside && hwnd && (hwnd->classStyle & CS_DBLCLKS)) {
    msg = kDown[index] + 2;
    g_click.armed = 0;
  } else {
    g_click = {index, b.timestamp, b.x, b.y, 1};
  }
  push(hwnd, msg, mouseKeyFlags(buttons), lp);
}

void translateWindowEvent(const SDL_WindowEvent& w) {
  PLHWND hwnd = windowOfId(w.windowID);
  if (!hwnd) return;
  switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      g_active = hwnd;
      push(hwnd, WM_ACTIVATEAPP, 1, 0);
      push(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
      push(hwnd, WM_SETFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      push(hwnd, WM_ACTIVATE, PL_MAKEWPARAM(WA_INACTIVE, plwinIsIconic(hwnd)), 0);
      push(hwnd, WM_ACTIVATEAPP, 0, 0);
      push(hwnd, WM_KILLFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      push(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      push(hwnd, WM_ACTIVATE, PL_MAKEWPARAM(WA_INACTIVE, 1), 0);
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: {
      int cw, ch;
      plwinGetClientSize(hwnd, &cw, &ch);
      push(hwnd, WM_SIZE, w.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED,
           PL_MAKELPARAM(cw, ch));
      push(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
      break;
    }
    case SDL_WINDOWEVENT_CLOSE:
      push(hwnd, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      push(hwnd, WM_PAINT, 0, 0);
      break;
    default:
      break;
  }
}

void pumpSdl() {
  if (g_terminate) {
    g_terminate = 0;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    plwinFeedEvent(&quit);
  }
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) plwinFeedEvent(&e);
}

PLWINDOW* mainWindow() {
  for (auto& w : g_windows) {
    if (w->alive) return w.get();
  }
  return nullptr;
}
}  // namespace

void plwinSetRawEventHook(int (*hook)(const SDL_Event*)) { g_rawHook = hook; }

void plwinFeedEvent(const SDL_Event* event) {
  if (g_rawHook && g_rawHook(event)) return;
  switch (event->type) {
    case SDL_QUIT:
      if (PLWINDOW* w = mainWindow()) push(w, WM_CLOSE, 0, 0);
      else plwinPostQuitMessage(0);
      break;
    case SDL_WINDOWEVENT:
      translateWindowEvent(event->window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      translateKey(event->key);
      break;
    case SDL_TEXTINPUT: {
      char text[64];
      int n = plwinUtf8ToCp1251(event->text.text, text, sizeof text);
      PLHWND hwnd = windowOfId(event->text.windowID);
      for (int i = 0; i < n; ++i) push(hwnd, WM_CHAR, static_cast<unsigned char>(text[i]), 1);
      break;
    }
    case SDL_MOUSEMOTION: {
      if (g_relative) break;
      PLHWND hwnd = windowOfId(event->motion.windowID);
      push(hwnd, WM_SETCURSOR, 0, 1);
      push(hwnd, WM_MOUSEMOVE, mouseKeyFlags(event->motion.state), PL_MAKELPARAM(event->motion.x, event->motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      translateButton(event->button);
      break;
    case SDL_MOUSEWHEEL: {
      PLHWND hwnd = windowOfId(event->wheel.windowID);
      int x = 0, y = 0;
      uint32_t buttons = SDL_GetMouseState(&x, &y);
      // The high word is a signed 16-bit delta: a turn beyond it is the largest one, never a wrap
      // that reverses its direction.
      int64_t delta = static_cast<int64_t>(event->wheel.y) * WHEEL_DELTA;
      if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
      delta = std::clamp<int64_t>(delta, INT16_MIN, INT16_MAX);
      push(hwnd, WM_MOUSEWHEEL, PL_MAKEWPARAM(mouseKeyFlags(buttons), static_cast<uint32_t>(delta)),
           PL_MAKELPARAM(x, y));
      break;
    }
    default:
      break;
  }
}

int plwinInit() {
  if (g_started) return 1;
  if (!getenv("SDL_VIDEODRIVER") && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  }
  // The engine reads keys as Windows does; the window manager's own handling of Alt+F4 and of
  // the close button reaches it as WM_CLOSE, and so do the termination signals, through the
  // layer's own handler (SDL's would be gone with SDL_Quit and back with every SDL_Init).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  installTerminateHandlers();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    fprintf(stderr, "plwinInit: %s\n", SDL_GetError());
    return 0;
  }
  g_started = 1;
  plwinReadHarness();
  return 1;
}

void plwinShutdown() {
  if (!g_started) return;
  for (auto& w : g_windows) {
    if (w->alive) plwinDestroyWindow(w.get());
  }
  g_windows.clear();
  {
    std::lock_guard<std::mutex> lock(g_queueLock);
    g_queue.clear();
  }
  g_active = nullptr;
  SDL_Quit();
  g_started = 0;
  plwinForgetHarness();
}

int plwinHasDisplay() {
  if (!g_started) return 0;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0;
}

int plwinRegisterClass(const char* className, PLWNDPROC proc, uint32_t classStyle) {
  if (!className || !*className || !proc) return 0;
  for (const WNDCLASS& c : g_classes) {
    if (c.name == className) return 0;
  }
  g_classes.push_back({className, proc, classStyle});
  return 1;
}

int plwinUnregisterClass(const char* className) {
  for (size_t i = 0; i < g_classes.size(); ++i) {
    if (g_classes[i].name == (className ? className : "")) {
      g_classes.erase(g_classes.begin() + static_cast<long>(i));
      return 1;
    }
  }
  return 0;
}

PLHWND plwinCreateWindow(uint32_t, const char* className, const char* title, uint32_t style, int width, int height) {
  const WNDCLASS* cls = nullptr;
  for (const WNDCLASS& c : g_classes) {
    if (c.name == (className ? className : "")) cls = &c;
  }
  if (!cls || !plwinInit()) return nullptr;
  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* sdl = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                     height, flags | SDL_WINDOW_OPENGL);
  if (!sdl) sdl = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
  if (!sdl) {
    fprintf(stderr, "plwinCreateWindow: %s\n", SDL_GetError());
    return nullptr;
  }
  g_windows.push_back(std::make_unique<PLWINDOW>());
  PLWINDOW* w = g_windows.back().get();
  w->sdl = sdl;
  w->sdlId = SDL_GetWindowID(sdl);
  w->proc = cls->proc;
  w->classStyle = cls->style;
  w->style = style;
  plwinSendMessage(w, WM_CREATE, 0, 0);
  return w;
}

int plwinIsWindow(PLHWND hwnd) {
  for (auto& w : g_windows) {
    if (w.get() == hwnd && w->alive) return 1;
  }
  return 0;
}

int plwinDestroyWindow(PLHWND hwnd) {
  if (!plwinIsWindow(hwnd)) return 0;
  plwinSendMessage(hwnd, WM_DESTROY, 0, 0);
  hwnd->alive = 0;
  SDL_DestroyWindow(hwnd->sdl);
  hwnd->sdl = nullptr;
  if (g_active == hwnd) g_active = nullptr;
  return 1;
}

void plwinShowWindow(PLHWND hwnd, int show) {
  if (!plwinIsWindow(hwnd)) return;
  if (show) {
    SDL_ShowWindow(hwnd->sdl);
    // A shown top-level window is the active one; offscreen there is no focus event to say so.
    if (g_active != hwnd) {
      g_active = hwnd;
      push(hwnd, WM_ACTIVATEAPP, 1, 0);
      push(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
      push(hwnd, WM_SETFOCUS, 0, 0);
    }
  } else {
    SDL_HideWindow(hwnd->sdl);
  }
}

int plwinIsIconic(PLHWND hwnd) {
  if (!plwinIsWindow(hwnd)) return 0;
  return (SDL_GetWindowFlags(hwnd->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

void plwinMinimize(PLHWND hwnd) {
  if (plwinIsWindow(hwnd)) SDL_MinimizeWindow(hwnd->sdl);
}

void plwinRestore(PLHWND hwnd) {
  if (plwinIsWindow(hwnd)) SDL_RestoreWindow(hwnd->sdl);
}

int plwinSetWindowText(PLHWND hwnd, const char* text) {
  if (!plwinIsWindow(hwnd)) return 0;
  SDL_SetWindowTitle(hwnd->sdl, text ? text : "");
  return 1;
}

void plwinSetClientSize(PLHWND hwnd, int width, int height) {
  if (!plwinIsWindow(hwnd)) return;
  SDL_SetWindowSize(hwnd->sdl, width, height);
  MINMAXINFO info{};
  info.ptMinTrackSize = {1, 1};
  info.ptMaxTrackSize = {16384, 16384};
  plwinSendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info));
  SDL_SetWindowMinimumSize(hwnd->sdl, info.ptMinTrackSize.x, info.ptMinTrackSize.y);
  SDL_SetWindowMaximumSize(hwnd->sdl, info.ptMaxTrackSize.x, info.ptMaxTrackSize.y);
}

void plwinGetClientSize(PLHWND hwnd, int* width, int* height) {
  int w = 0, h = 0;
  if (plwinIsWindow(hwnd)) SDL_GetWindowSize(hwnd->sdl, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

void plwinSetFullScreen(PLHWND hwnd, int fullScreen) {
  if (plwinIsWindow(hwnd)) SDL_SetWindowFullscreen(hwnd->sdl, fullScreen ? SDL_WINDOW_FULLSCREEN : 0);
}

PLHWND plwinGetActiveWindow() { return g_active; }
SDL_Window* plwinNativeWindow(PLHWND hwnd) { return plwinIsWindow(hwnd) ? hwnd->sdl : nullptr; }
uint32_t plwinGetStyle(PLHWND hwnd) { return plwinIsWindow(hwnd) ? hwnd->style : 0; }

int plwinPostMessage(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (hwnd && !plwinIsWindow(hwnd)) return 0;
  push(hwnd, message, wParam, lParam);
  return 1;
}

intptr_t plwinSendMessage(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!plwinIsWindow(hwnd) || !hwnd->proc) return 0;
  return hwnd->proc(hwnd, message, wParam, lParam);
}

void plwinPostQuitMessage(int exitCode) { push(nullptr, WM_QUIT, static_cast<uintptr_t>(exitCode), 0); }

int plwinPeekMessage(PLMSG* msg, int remove) {
  pumpSdl();
  std::lock_guard<std::mutex> lock(g_queueLock);
  // Messages for windows destroyed since they were queued are dropped, as Windows does.
  while (!g_queue.empty() && g_queue.front().hwnd && !plwinIsWindow(g_queue.front().hwnd)) g_queue.pop_front();
  if (g_queue.empty()) return 0;
  *msg = g_queue.front();
  if (remove) g_queue.pop_front();
  return 1;
}

void plwinWaitMessage() {
  {
    std::lock_guard<std::mutex> lock(g_queueLock);
    if (!g_queue.empty()) return;
  }
  if (g_terminate) return;
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 50)) plwinFeedEvent(&e);
  } else {
    SDL_Delay(10);
  }
}

int plwinGetMessage(PLMSG* msg) {
  while (!plwinPeekMessage(msg, 1)) plwinWaitMessage();
  return msg->message != WM_QUIT;
}

intptr_t plwinDispatchMessage(const PLMSG* msg) {
  if (!msg->hwnd) return 0;
  return plwinSendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

intptr_t plwinDefWindowProc(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case WM_CLOSE:
      plwinDestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0u) == SC_CLOSE) push(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SETCURSOR:
      if (!g_relative) plwinShowCursor(1);
      return 0;
    default:
      return 0;
  }
}

namespace {
int g_appAccel = 8;  // the one table: Alt+F4 sends command 8
}

void* plwinLoadAccelerators(const char* name) {
  if (!name || strcmp(name, "AppAccel") != 0) return nullptr;
  return &g_appAccel;
}

int plwinTranslateAccelerator(PLHWND hwnd, void* accel, const PLMSG* msg) {
  if (!accel || !plwinIsWindow(hwnd) || !msg) return 0;
  bool altF4 = msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4 && (msg->lParam & (1 << 29));
  if (!altF4) return 0;
  // Accelerator commands carry 1 in the high word of wParam.
  plwinSendMessage(hwnd, WM_COMMAND, PL_MAKEWPARAM(static_cast<uint32_t>(*static_cast<int*>(accel)), 1), 0);
  return 1;
}

namespace {
// Before the layer starts (a report of the start-up itself) SDL can show a box on its own: where a
// display is named and no driver without one is asked for.
bool displayBeforeStart() {
  if (g_started) return false;
  const char* driver = getenv("SDL_VIDEODRIVER");
  if (driver && *driver) return strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0;
  const char* x = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}
}  // namespace

namespace {
// Whether the text is UTF-8 throughout (ASCII included): an operating-system path in a report.
bool isUtf8(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    const int len = *p < 0x80 ? 1 : (*p & 0xE0) == 0xC0 ? 2 : (*p & 0xF0) == 0xE0 ? 3 : (*p & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0) return false;
    for (int i = 1; i < len; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += len;
  }
  return true;
}

}  // namespace

std::string plwinBoxText(const char* text) {
  if (!text) return "";
  return isUtf8(text) ? std::string(text) : plwinCp1251ToUtf8(text);
}

int plwinMessageBox(const char* text, const char* caption, uint32_t style) {
  bool ari = (style & 0xF) == PLMB_ABORTRETRYIGNORE;
  if (plwinHasDisplay() || displayBeforeStart()) {
    SDL_MessageBoxButtonData ariButtons[3] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLID_ABORT, "Abort"}, {0, PLID_RETRY, "Retry"}, {0, PLID_IGNORE, "Ignore"}};
    SDL_MessageBoxButtonData okButton[1] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLID_OK, "OK"}};
    SDL_MessageBoxData data{};
    data.flags = (style & PLMB_ICONEXCLAMATION) ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    // The game's texts are Windows-1251; the system's box reads UTF-8.
    const std::string title = plwinBoxText(caption);
    data.title = title.c_str();
    // The box is as wide as its longest line (and its buttons go off the screen with it): lines
    // are broken to what the screen holds, at about 9 pixels a character of the box's 12-point
    // face (capitals), and to 100 characters at most, which read better.
    int columns = 100;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0) columns = std::clamp((mode.w - 96) / 9, 32, 100);
    const std::string lines = plwinWrapText(plwinBoxText(text).c_str(), columns);
    data.message = lines.c_str();
    data.numbuttons = ari ? 3 : 1;
    data.buttons = ari ? ariButtons : okButton;
    int id = 0;
    if (SDL_ShowMessageBox(&data, &id) == 0 && id > 0) return id;
  }
  fprintf(stderr, "%s: %s%s", caption ? caption : "", text ? text : "",
          (text && *text && text[strlen(text) - 1] == '\n') ? "" : "\n");
  return ari ? PLID_ABORT : PLID_OK;
}

void plwinShowCursor(int show) {
  if (g_started) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

int plwinSetRelativeMouse(int on) {
  g_relative = on != 0;
  if (!g_started) return 0;
  // The deltas come from the pointer's own moves, SDL putting it back in the window's middle after
  // each, not from the display's raw device motion: a virtual or remote display (XTEST, a remote
  // desktop) moves the pointer without raw motion, which would leave the captive mouse dead there.
  // SDL_MOUSE_RELATIVE_MODE_WARP=0 in the environment keeps the raw motion.
  SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_MODE_WARP, "1");
  return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
}

void plwinGetRelativeMouse(int* dx, int* dy) {
  int x = 0, y = 0;
  if (g_started) SDL_GetRelativeMouseState(&x, &y);
  if (dx) *dx = x;
  if (dy) *dy = y;
}

uint32_t plwinGetMouseState(int* x, int* y) {
  int mx = 0, my = 0;
  uint32_t b = g_started ? SDL_GetMouseState(&mx, &my) : 0;
  if (x) *x = mx;
  if (y) *y = my;
  return ((b & SDL_BUTTON_LMASK) ? 1u : 0u) | ((b & SDL_BUTTON_RMASK) ? 2u : 0u) | ((b & SDL_BUTTON_MMASK) ? 4u : 0u);
}

// The SDL id of the window injected input goes to: the active one, else the first alive.
uint32_t plwinInjectTargetId() {
  PLHWND w = plwinIsWindow(g_active) ? g_active : mainWindow();
  return w ? w->sdlId : 0;
}

namespace {
// The number an SDL hint holds when it is set to 1..most, else 0.
long positiveHint(const char* name, long most) {
  const char* hint = SDL_GetHint(name);
  if (!hint || !*hint) return 0;
  long v = strtol(hint, nullptr, 10);
  return v > 0 && v <= most ? v : 0;
}
}  // namespace

uint32_t plwinDoubleClickTime() {
  // SDL has no system value of its own; its hint, when the user sets one, stands for it.
  long ms = positiveHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, 5000);
  return ms ? static_cast<uint32_t>(ms) : 500;
}

void plwinDoubleClickBox(int* cx, int* cy) {
  long radius = positiveHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, 256);
  int box = radius ? static_cast<int>(radius) * 2 : 4;
  if (cx) *cx = box;
  if (cy) *cy = box;
}

