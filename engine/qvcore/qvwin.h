// The engine's window layer: start-up and shutdown, the main window and its messages, the
// command-line splitter.
#pragma once
#include <cstdint>

#include "platform/window/plwin.h"

using QVMSGHOOK = int (*)(uint32_t message, uintptr_t wParam, intptr_t lParam);

// Starts the engine once; 1 on success (also when started already), 0 when no window could be made.
int qvQuendaInit(void* instance, const char* commandLine);
// Shuts the engine down (no-op unless started).
void qvQuendaExit();
PLHWND qvGetMainWindow();
void* qvGetInstance();
void qvSetQuendaWinCaption(const char* text);
// 1: popup; 2: caption and sizing frame; other: caption, system menu, sizing frame, minimise box.
void qvSetWinStyle(int mode);
uint32_t qvGetWinStyle();
// Splits a command line into at most maximum arguments, the first an empty slot.
void qvSplitCmdLine(const char* commandLine, int* count, char** args, int maximum);
void qvDeviceEnable();
int qvToggleWindowed(int fullScreenWanted);
void qvSetAppWndProc(PLWNDPROC proc);
int qvSetMouseMsgHook(QVMSGHOOK hook);
int qvSetActivateMsgHook(QVMSGHOOK hook);
int qvSetKeyMsgHook(QVMSGHOOK hook);
// 1 when the message was translated by the main window's accelerator table.
int qvTranslateAccel(const PLMSG* msg);
void qvMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Non-zero when frames may be drawn (the device's check-and-restore).
int qvDeviceReady();
intptr_t qvWndProc(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Screen size of the current display mode and the full-screen flag.
extern int qvScreenWidth;
extern int qvScreenHeight;
int qvIsFullScreen();
int qvIsDeviceEnabled();
// Clears the device-enabled flag (the fatal display does, so that messages stop acting).
void qvClearDeviceEnabled();
// Forgets that a command line was split (tests split more than once per process).
void qvResetCmdLineForTest();
