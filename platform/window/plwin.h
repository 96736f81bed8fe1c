// The window and message layer: one main window, Win32-style messages in a queue, accelerators,
// message boxes, and the harness switches that end or grab a headless run.
#pragma once
#include <cstdint>
#include <string>

struct PLWINDOW;
using PLHWND = PLWINDOW*;
using PLWNDPROC = intptr_t (*)(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct PLMSG {
  PLHWND hwnd;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  uint32_t time;
};

struct PLPOINT {
  int32_t x, y;
};
struct MINMAXINFO {
  PLPOINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

// Messages, with the values the game's handlers expect.
constexpr uint32_t WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_SIZE = 0x0005,
                   WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_PAINT = 0x000F,
                   WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ACTIVATEAPP = 0x001C, WM_SETCURSOR = 0x0020,
                   WM_GETMINMAXINFO = 0x0024, WM_HELP = 0x0053, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101,
                   WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106,
                   WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113, WM_MOUSEMOVE = 0x0200,
                   WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
                   WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
                   WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209,
                   WM_MOUSEWHEEL = 0x020A, WM_POWERBROADCAST = 0x0218, MM_MCINOTIFY = 0x03B9, WM_USER = 0x0400;
// Activation states (low word of WM_ACTIVATE's wParam), sizes, system commands, power events.
constexpr uint32_t WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
constexpr uint32_t SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
constexpr uint32_t SC_CLOSE = 0xF060, SC_MINIMIZE = 0xF020, SC_KEYMENU = 0xF100;
constexpr uint32_t PBT_APMQUERYSUSPEND = 0, PBT_APMQUERYSUSPENDFAILED = 2, PBT_APMRESUMESUSPEND = 7;
// Mouse key flags of mouse messages' wParam.
constexpr uint32_t MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10;
constexpr int WHEEL_DELTA = 120;
// Virtual keys used by the engine.
constexpr uint32_t VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                   VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
                   VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
                   VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
                   VK_F1 = 0x70, VK_F4 = 0x73, VK_F10 = 0x79;
// Window styles.
constexpr uint32_t WS_OVERLAPPED = 0, WS_POPUP = 0x80000000u, WS_CAPTION = 0x00C00000u, WS_SYSMENU = 0x00080000u,
                   WS_THICKFRAME = 0x00040000u, WS_MINIMIZEBOX = 0x00020000u, WS_EX_APPWINDOW = 0x00040000u;
// Message box styles and results.
constexpr uint32_t PLMB_OK = 0x0, PLMB_ABORTRETRYIGNORE = 0x2, PLMB_ICONEXCLAMATION = 0x30, PLMB_TASKMODAL = 0x2000;
constexpr int PLID_OK = 1, PLID_ABORT = 3, PLID_RETRY = 4, PLID_IGNORE = 5;

constexpr uintptr_t PL_MAKEWPARAM(uint32_t lo, uint32_t hi) { return (lo & 0xFFFFu) | ((hi & 0xFFFFu) << 16); }
constexpr intptr_t PL_MAKELPARAM(int32_t lo, int32_t hi) {
  return static_cast<intptr_t>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}

// Starts the video and event subsystems (offscreen where no display exists); 1 on success.
int plwinInit();
// Destroys every window and stops SDL (the engine's exit calls it).
void plwinShutdown();
// 1 when windows are shown on a real display, 0 when offscreen or not started.
int plwinHasDisplay();

// Registers a window class; 0 when the name is taken or empty.
int plwinRegisterClass(const char* className, PLWNDPROC proc, uint32_t classStyle);
int plwinUnregisterClass(const char* className);
// Creates the window of a class with the given style and client size, hidden; null on failure.
PLHWND plwinCreateWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style, int width,
                         int height);
// Destroys a window (sends WM_DESTROY); 0 when it is not a window.
int plwinDestroyWindow(PLHWND hwnd);
int plwinIsWindow(PLHWND hwnd);
void plwinShowWindow(PLHWND hwnd, int show);
int plwinIsIconic(PLHWND hwnd);
void plwinMinimize(PLHWND hwnd);
void plwinRestore(PLHWND hwnd);
int plwinSetWindowText(PLHWND hwnd, const char* text);
// Sets the client size (the device's mode); the window asks WM_GETMINMAXINFO again.
void plwinSetClientSize(PLHWND hwnd, int width, int height);
void plwinGetClientSize(PLHWND hwnd, int* width, int* height);
// Full-screen state of the window (desktop full screen keeps the mode's size).
void plwinSetFullScreen(PLHWND hwnd, int fullScreen);
// The window whose messages are current (the active window), or null.
PLHWND plwinGetActiveWindow();
uint32_t plwinGetStyle(PLHWND hwnd);

// Queues a message for a window (null: the thread's queue); 1 on success.
int plwinPostMessage(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Calls the window's procedure at once.
intptr_t plwinSendMessage(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
void plwinPostQuitMessage(int exitCode);
// Takes the next message (remove != 0) or looks at it; 0 when the queue is empty. Never blocks.
int plwinPeekMessage(PLMSG* msg, int remove);
// Waits for the next message; returns 0 for WM_QUIT.
int plwinGetMessage(PLMSG* msg);
// Blocks until a message is queued (or a short wait passes).
void plwinWaitMessage();
intptr_t plwinDispatchMessage(const PLMSG* msg);
// The default handling: WM_CLOSE destroys the window, SC_CLOSE posts WM_CLOSE.
intptr_t plwinDefWindowProc(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Loads the accelerator table of a name ("AppAccel": Alt+F4 sends command 8); null when unknown.
void* plwinLoadAccelerators(const char* name);
// Dispatches the accelerator command of a message as WM_COMMAND; 1 when translated.
int plwinTranslateAccelerator(PLHWND hwnd, void* accel, const PLMSG* msg);

// A message box with the text and caption, its lines broken to fit the screen; where no display
// exists the text goes whole to stderr and the result is that of the first button (OK or Abort).
int plwinMessageBox(const char* text, const char* caption, uint32_t style);
// The text with every line longer than columns characters broken at a blank (dropped there), or
// after a path separator, or where the columns end; the lines the text has stay as they are.
std::string plwinWrapText(const char* text, int columns);

// Shows or hides the pointer over the window.
void plwinShowCursor(int show);
// Relative mouse mode: the pointer is hidden and held, motion arrives as deltas, the pointer's
// moves wherever they come from.
int plwinSetRelativeMouse(int on);
void plwinGetRelativeMouse(int* dx, int* dy);
// The pointer's state over the window: client position and buttons (bit 0 left, 1 right, 2 middle).
uint32_t plwinGetMouseState(int* x, int* y);

// Counts a presented frame. Posts WM_QUIT after the frame TORVANE_QUIT_AFTER names; returns 1
// when TORVANE_GRAB names this frame, so that the caller takes a screen grab.
int plwinFramePresented();
// The frame count of a TORVANE_QUIT_AFTER value: digits naming 1 or more; anything else (0, -1, a
// word) is -1, "never", with a warning on standard error.
int plwinParseQuitAfter(const char* text);
// Frames presented so far.
int plwinFramesPresented();
// Replaces the TORVANE_INPUT script with this one (same entries: FRAME:keyN, FRAME:downN,
// FRAME:upN, FRAME:clickXxY by commas; frames counted as plwinFramesPresented counts them). Keeps
// the entries before a bad one and returns 0 with a warning on standard error; else 1.
int plwinSetScriptedInput(const char* text);

// Double-click time (milliseconds) and box (pixels) used for mouse messages: SDL's double-click
// hints when set, else 500 ms and a 4 by 4 box. The input layer's captive mouse uses the same.
uint32_t plwinDoubleClickTime();
void plwinDoubleClickBox(int* cx, int* cy);

// Input made up by a test or a scripted run, for the active window. Each goes through the same
// translation as the matching event from the system, so it arrives as the messages a real key
// or mouse would give.
// A key by its set-1 scan code (low byte) with the extended flag (0x100); the Shift, Ctrl and Alt
// keys pressed this way count as held for the keys after them. 0 when no key has that code.
int plwinInjectKey(uint32_t set1, int down);
// The pointer at a client position, moved by (dx, dy) since the last motion.
void plwinInjectMouseMotion(int x, int y, int dx, int dy);
// A button (0 left, 1 right, 2 middle) at a client position; time in milliseconds, the clock of
// double clicks. 0 when the button is not one of the three.
int plwinInjectMouseButton(int button, int down, int x, int y, uint32_t time);
// The wheel turned by whole notches (positive away from the user).
void plwinInjectMouseWheel(int notches);
// The window gaining or losing the keyboard focus.
void plwinInjectFocus(int gained);
// Converts UTF-8 text to Windows-1251 bytes; characters without a code are dropped.
int plwinUtf8ToCp1251(const char* utf8, char* out, int outSize);
// Windows-1251 text as UTF-8, for what shows it outside the game's own fonts (the message boxes).
std::string plwinCp1251ToUtf8(const char* text);
// A message box's text as the system's box reads it: the game's Windows-1251 as UTF-8; text that
// is UTF-8 already (an operating-system path; Windows-1251 letters hardly ever form it) as it is.
std::string plwinBoxText(const char* text);
// The Windows-1251 character the player's keyboard layout gives the key of a set-1 scan code,
// shifted or not; 0 where the platform knows no layout (no display), the layout gives the key no
// character, Windows-1251 cannot hold it, or (shifted) the character has no capital.
int plwinKeyChar(uint32_t set1, int shifted);
