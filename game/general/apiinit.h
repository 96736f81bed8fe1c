// The game program's entry and start-up: single instance, archives, settings key, engine services.
#pragma once
#include "platform/window/plwin.h"

// The program's entry; returns 0.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showState);
// Splits the command line into the argument table and lower-cases every argument.
void InitCmdLine(const char* commandLine);
void GetCmdLine(char*** argv, int* argc);
// The steps before the engine starts.
void PreInitGame();
// The folder the program looked in for installed data (empty: none), named by the report below.
void SetInstalledDataFolder(const char* folder);
// Before anything is read: a data folder named by the environment, the settings store or the
// installed location that holds no game data, or none named at all, ends in a fatal report saying
// which folder, from where, and how to make the sample data.
void CheckDataFolder();
// The engine services the game needs; every failure inside is fatal.
int ApiInit();
// The switch "-fpuexceptions": unmasks the floating-point exceptions the switch names, and makes a
// trap of one a fatal report that names the place.
void UnmaskFpuExceptions();
void SetGameCaption();
void PostAppClose();
// Takes the named single-instance lock; a second holder ends in a fatal report with the message
// (after a trace naming the lock), and a lock that cannot be taken at all in one saying why.
void CreateAppMutex(const char* name, const char* message);
void ReleaseAppMutex();
intptr_t AppWndProc(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The data folder followed by a sub-folder becomes the current folder; the reset returns to the root.
void SetCurrentQuendaDirectory(const char* subFolder);
void ResetCurrentQuendaDirectory();
