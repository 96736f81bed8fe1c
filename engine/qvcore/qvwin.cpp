// The engine window: start-up, the window procedure and its message table.
#include "engine/qvcore/qvwin.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "platform/sys/plsys.h"
#include "settings/store/regstore.h"

// Starts and stops the engine around one main window and routes that window's messages. Start-up
// registers the class with qvWndProc, creates the window and then opens the display device on it
// through the g_start hooks, whose slots must be filled by then because they are called untested.
// A message goes first to engineHandler, then, unless that consumed it, to the application's
// procedure or the default one. The window, the hooks and the mode flags are shared in g_win, and
// the engine's own handling is active only while its deviceEnabled flag is set.
int qvScreenWidth = 640;
int qvScreenHeight = 480;

namespace {
constexpr uint32_t kDefaultStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
constexpr uint32_t CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8;

// The initial values describe the state before start-up, and several accessors can be called that
// early: they then see no window, no device and an active application.
struct QVWINSTATE {
  void* instance = nullptr;
  PLHWND mainWindow = nullptr;
  void* accel = nullptr;
  int started = 0;
  // Set only when qvQuendaInit made the window itself; qvQuendaExit destroys the window only then.
  int windowCreated = 0;
  int deviceEnabled = 0;
  int fullScreen = 0;
  int appActive = 1;  // the application holds the focus (WM_ACTIVATEAPP)
  // Read once, when the window is created.
  uint32_t style = kDefaultStyle;
  PLWNDPROC appProc = nullptr;
  QVMSGHOOK mouseHook = nullptr, activateHook = nullptr, keyHook = nullptr, helpHook = nullptr;
} g_win;

// Filled before main by the services' objects linked with the start-up.
QVSTARTHOOKS g_start;

// Whole words of the command line, separated by spaces and minus signs.
bool cmdLineHasWord(const char* cmdLine, const char* word) {
  // A null command line is taken as an empty one, so no word is found in it.
  std::string line = cmdLine ? cmdLine : "";
  size_t i = 0;
  // Each round skips separators and then takes the run up to the next one: "-emulation -x" gives
  // "emulation" and "x". Case counts, and a minus sign inside a word splits it, so "full-screen"
  // does not match "fullscreen".
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '-' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '-' && line[i] != '\t') ++i;
    if (i > start && line.compare(start, i - start, word) == 0 && strlen(word) == i - start) return true;
  }
  return false;
}

// The engine's own handling: 0 asks for the quit message, else *handled says whether it consumed.
int engineHandler(PLHWND hwnd, uint32_t msg, uintptr_t wParam, intptr_t lParam, int* handled, intptr_t* result) {
  // Returning 1 with *handled still 0 passes the message on, so messages that arrive while the
  // window is being created never reach the hooks.
  if (!g_win.deviceEnabled) return 1;
  switch (msg) {
    case WM_ACTIVATE:
    case WM_SETFOCUS:
      // The hook's result is ignored and the message is not consumed, so the application's
      // procedure sees it as well; the mouse, key and help hooks work the same way.
      if (g_win.activateHook) g_win.activateHook(msg, wParam, lParam);
      return 1;
    case WM_ACTIVATEAPP:
      g_win.appActive = wParam != 0;
      return 1;
    case WM_CLOSE:
      if (hwnd == g_win.mainWindow) plwinPostQuitMessage(0);
      return 1;
    case WM_SETCURSOR:
      // Result 1 tells the system that the cursor has been dealt with; passing the message on
      // could let a later procedure set a visible cursor again.
      if (g_win.fullScreen) {
        plwinShowCursor(0);
        *result = 1;
        *handled = 1;
      }
      return 1;
    case WM_GETMINMAXINFO:
      if (!g_win.fullScreen && !plwinIsIconic(hwnd) && lParam) {
        // Client sizes stand for window sizes here: the frame is the window manager's.
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // Equal minimum and maximum sizes pin the window to the current mode, 640 by 480 for
        // example, although its style has a sizing frame. The message is not marked as handled, so
        // later procedures receive the filled structure.
        info->ptMinTrackSize = {qvScreenWidth, qvScreenHeight};
        info->ptMaxTrackSize = {qvScreenWidth, qvScreenHeight};
        *result = 0;
      }
      return 1;
    case WM_HELP:
      if (g_win.helpHook) g_win.helpHook(msg, wParam, lParam);
      return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (g_win.keyHook) g_win.keyHook(msg, wParam, lParam);
      return 1;
    // Consumed here, so neither the key hook nor the application sees a key pressed together with
    // Alt.
    case WM_SYSKEYDOWN:
      *result = 1;
      *handled = 1;
      return 1;
    case WM_SYSKEYUP:
      if (wParam == VK_RETURN) {
        uint32_t windowed = 0;
        // Alt+Enter acts on release and only when the stored "Windowed" value is 1. The argument
        // is the full-screen state wanted, hence the negation. The key is consumed even when the
        // setting is missing or different.
        if (regReadNumber("Windowed", &windowed) && windowed == 1) qvToggleWindowed(!g_win.fullScreen);
        *result = 0;
        *handled = 1;
      }
      return 1;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of a system command internally, so they are masked off
      // before comparing: 0xF063 becomes 0xF060, which is SC_CLOSE.
      if ((wParam & 0xFFF0u) == SC_CLOSE) {
        plwinPostQuitMessage(0);
        // The 0 makes qvWndProc return at once, so the close command reaches neither the
        // application nor the default procedure.
        return 0;
      }
      return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
      if (g_win.mouseHook) g_win.mouseHook(msg, wParam, lParam);
      return 1;
    case WM_POWERBROADCAST:
      // A refused suspend must resume the device too, because the query before it has already
      // suspended it.
      if (wParam == PBT_APMQUERYSUSPEND) g_start.qvdevSuspend();
      else if (wParam == PBT_APMQUERYSUSPENDFAILED || wParam == PBT_APMRESUMESUSPEND) g_start.qvdevResume();
      return 1;
    case MM_MCINOTIFY:
      g_start.aeMciNotify(wParam, lParam);
      *result = 1;
      *handled = 1;
      return 1;
    case WM_USER + 100:
      *result = 1;
      *handled = 1;
      return 1;
    case WM_USER + 200:
      g_start.EventHandler(wParam, lParam);
      *result = 1;
      *handled = 1;
      return 1;
    default:
      return 1;
  }
}
}  // namespace

intptr_t qvWndProc(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  int handled = 0;
  intptr_t result = 0;
  if (engineHandler(hwnd, message, wParam, lParam, &handled, &result) == 0) {
    plwinPostQuitMessage(0);
    return 0;
  }
  if (handled) return result;
  // Without an application procedure, as during start-up, which clears it, the default one
  // answers.
  if (plwinIsWindow(hwnd) && g_win.appProc) return g_win.appProc(hwnd, message, wParam, lParam);
  return plwinDefWindowProc(hwnd, message, wParam, lParam);
}

// The order matters: the fatal hook and log come first so that later failures are reported, then
// the processor set-up, the window, and the device that needs the window. The started flag is set
// last, so a call after a failed one runs the whole sequence again, while after a success further
// calls return 1 and ignore their arguments.
int qvQuendaInit(void* instance, const char* commandLine) {
  if (g_win.started) return 1;
  g_win.instance = instance;
  qvSetFatalHook(&qvFatalDisplay);
  // The log path is known from the start so that a fatal report of start-up itself is logged.
  qvInitFatalLog();
  std::string log = qvGetFatalLogPath();
  // Searched as a plain substring with its minus sign, unlike the whole words checked further
  // down.
  if (commandLine && strstr(commandLine, "-nokatmai")) qvSetNoKatmai(1);
  qvDetectProcessor();
  // In this mode SSE arithmetic yields 0 in place of denormal results; qvQuendaExit restores the
  // control state under the same test.
  if (qvKatmaiEnabled()) qvEnableSSEFlushToZero();
  g_win.accel = nullptr;
  g_win.windowCreated = 0;
  // The application's procedure and the mouse, key and help hooks are dropped here, so they have
  // to be set after this call.
  g_win.appProc = nullptr;
  g_win.mouseHook = g_win.keyHook = g_win.helpHook = nullptr;
  // The class asks for the icon "AppIcon" and the menu "AppMenu"; the game ships neither.
  if (!plwinRegisterClass("Nimbra", &qvWndProc, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS)) return 0;
  if (!g_win.mainWindow) {
    g_win.mainWindow = plwinCreateWindow(WS_EX_APPWINDOW, "Nimbra", "", g_win.style, 640, 480);
    if (!g_win.mainWindow) {
      qvMessageBox("CreateWindowEx failed");
      return 0;
    }
    g_win.windowCreated = 1;
    plwinShowWindow(g_win.mainWindow, 1);
  }
  for (const char* word : {"systemmemory", "emulation", "fullscreen"}) {
    if (cmdLineHasWord(commandLine, word)) QV_FATAL("cmdline: the '%s' option is no longer supported - see R&D", word);
  }
  qvDeviceEnable();
  g_win.accel = plwinLoadAccelerators("AppAccel");
  g_start.qvDebugInit();
  // Deleted only once start-up has got this far, so the report of a failed start stays on disk
  // until a later start succeeds.
  remove(log.c_str());
  g_win.started = 1;
  return 1;
}

// Takes things down in reverse dependency: the material system before the device, the device
// before the window it was opened on, and the window before its class.
void qvQuendaExit() {
  if (!g_win.started) return;
  g_start.qvmatShutdown();
  if (qvKatmaiEnabled()) qvRestoreSSEControl();
  g_start.qvDebugShutdown();
  g_start.qvdevClose();
  // Cleared before the window is destroyed, so that messages sent by the destruction skip the
  // engine's handling and its hooks.
  g_win.deviceEnabled = 0;
  if (g_win.windowCreated) {
    plwinDestroyWindow(g_win.mainWindow);
    g_win.mainWindow = nullptr;
    g_win.windowCreated = 0;
  }
  if (!plwinUnregisterClass("Nimbra")) QV_FATAL("qvQuendaExit: Failed to unregister the quenda windows class");
  plwinShutdown();
  g_win.started = 0;
}

QVSTARTHOOKS* qvStartHooks() { return &g_start; }

PLHWND qvGetMainWindow() { return g_win.mainWindow; }
void* qvGetInstance() { return g_win.instance; }

void qvSetQuendaWinCaption(const char* text) {
  if (!g_win.mainWindow) QV_FATAL("qvSetQuendaWinCaption: No main application window set!");
  plwinSetWindowText(g_win.mainWindow, text);
}

// Only stores the style; a window that exists already keeps its own, so the call has to come
// before qvQuendaInit to have an effect.
void qvSetWinStyle(int mode) {
  if (mode == 1) g_win.style = WS_POPUP;
  else if (mode == 2) g_win.style = WS_CAPTION | WS_THICKFRAME;
  else g_win.style = kDefaultStyle;
}

uint32_t qvGetWinStyle() { return g_win.style; }

void qvInitFatalLog() {
  std::string log = plsysStateDir();
  plsysMakeDirs(log);
  log += "/nimbra.log";
  qvSetFatalLogPath(log.c_str());
}

void qvDeviceEnable() {
  const QVSTARTHOOKS& dev = g_start;
  // The manager knows the rendering driver only through what it is given here.
  dev.d3dUseDriver();
  int err = dev.qvdevOpen(g_win.mainWindow);
  if (err) QV_FATAL("Device enable failed : %s", dev.qvInterpretErrorCode(err));
  VIDMODE* mode = nullptr;
  if ((err = dev.qvdevGetMode(&mode)) != 0 || !mode)
    QV_FATAL("Failed to get current mode handle - %s", dev.qvInterpretErrorCode(err));
  int w = 0, h = 0, windowed = 0;
  if ((err = dev.qvdevModeGetWidth(mode, &w)) != 0)
    QV_FATAL("Failed to get current mode width - %s", dev.qvInterpretErrorCode(err));
  if ((err = dev.qvdevModeGetHeight(mode, &h)) != 0)
    QV_FATAL("Failed to get current mode height - %s", dev.qvInterpretErrorCode(err));
  if ((err = dev.qvdevModeIsWindowed(mode, &windowed)) != 0)
    QV_FATAL("Failed to get current mode windowed state - %s", dev.qvInterpretErrorCode(err));
  // The size is published only after every query has succeeded; the sizing limits in engineHandler
  // read it.
  qvScreenWidth = w;
  qvScreenHeight = h;
  g_win.deviceEnabled = 1;
  g_win.fullScreen = windowed == 0;
}

// The result does not mean success or failure: 0 comes back when the device is not enabled or a
// matching mode was set, 1 when the wanted state was already there or the preferred mode was used.
// A failing device call ends in a fatal report.
int qvToggleWindowed(int fullScreenWanted) {
  if (!g_win.deviceEnabled) return 0;
  const QVSTARTHOOKS& dev = g_start;
  VIDMODE* mode = nullptr;
  int err = dev.qvdevGetMode(&mode);
  if (err || !mode) QV_FATAL("Failed to get current mode handle - %s", dev.qvInterpretErrorCode(err));
  VIDMODEREQ desc{};
  if ((err = dev.qvdevModeGetDesc(mode, &desc)) != 0)
    QV_FATAL("Failed to get current mode description - %s", dev.qvInterpretErrorCode(err));
  int windowedWanted = fullScreenWanted == 0;
  // The comparison relies on desc.windowed being exactly 0 or 1, since windowedWanted is.
  if (desc.windowed == windowedWanted) return 1;
  // Size, depth and refresh stay those of the current mode, so the search asks for the same
  // picture with only the window state changed.
  desc.windowed = windowedWanted;
  VIDMODE* found = nullptr;
  int result;
  if (dev.qvdevFindMode(&desc, &found) == 0 && found) {
    err = dev.qvdevSetMode(found);
    result = 0;
  } else {
    // No such mode: the preferred mode of the settings store.
    err = dev.qvdevSetPreferredMode();
    result = 1;
  }
  if (err) QV_FATAL("Failed to set video device mode - %s", dev.qvInterpretErrorCode(err));
  if (g_win.deviceEnabled) g_win.fullScreen = fullScreenWanted != 0;
  return result;
}

void qvSetAppWndProc(PLWNDPROC proc) { g_win.appProc = proc; }
int qvSetMouseMsgHook(QVMSGHOOK hook) {
  g_win.mouseHook = hook;
  return 1;
}
int qvSetActivateMsgHook(QVMSGHOOK hook) {
  g_win.activateHook = hook;
  return 1;
}
int qvSetKeyMsgHook(QVMSGHOOK hook) {
  g_win.keyHook = hook;
  return 1;
}

int qvTranslateAccel(const PLMSG* msg) {
  if (!g_win.mainWindow) return 0;
  return plwinTranslateAccelerator(g_win.mainWindow, g_win.accel, msg);
}

void qvMessageBox(const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  // At most 253 characters and the terminator are written; the line end adds two more, which makes
  // 255 and the terminator and just fits the 256 bytes. Longer text is cut.
  vsnprintf(text, sizeof text - 2, format, ap);
  va_end(ap);
  strncat(text, "\r\n", sizeof text - strlen(text) - 1);
  // The box can be shown before a window exists, for instance when creating it failed, hence the
  // test here and after the box.
  if (g_win.mainWindow) plwinMinimize(g_win.mainWindow);
  plwinMessageBox(text, "Nimbra", PLMB_OK);
  if (g_win.mainWindow) plwinRestore(g_win.mainWindow);
}

int qvDeviceReady() { return g_start.qvdevCheck(); }
int qvIsFullScreen() { return g_win.fullScreen; }
// Before the window exists the focus flag alone decides, and it starts as 1.
int qvIsAppActive() { return g_win.appActive && !(g_win.mainWindow && plwinIsIconic(g_win.mainWindow)); }
int qvIsDeviceEnabled() { return g_win.deviceEnabled; }
void qvClearDeviceEnabled() { g_win.deviceEnabled = 0; }
