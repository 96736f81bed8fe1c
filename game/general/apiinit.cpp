// The game's entry point and the glue between the system, the engine and the game's main.
#include "game/general/apiinit.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/qvcore/qvcmdline.h"
#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvrand.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/ctrl.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/qvmat.h"
#include "game/general/gamemain.h"
#include "gamelibs/applib/app.h"
#include "gamelibs/applib/prim.h"
#include "platform/sys/plfile.h"
#include "platform/sys/plsys.h"
#include "settings/store/regstore.h"

namespace {
char* g_args[21];
int g_argCount = 0;
std::string g_installedData;  // the installed data folder, when the program looked for one

// How a data folder is made, as the README gives it, for the reports below.
constexpr const char* kMakeData =
    "To make the sample data, run in the source folder: build/release/tools/sampledata/torvane-sampledata data "
    "build/release/sample-data (or scripts/demo), then start the game with QENAPPDATA=$PWD/build/release/sample-data";

// Something the game reads first lies in the folder: its main archive, its archive list or its
// scripts folder (an unpacked set).
bool holdsGameData(std::string folder) {
  for (char& c : folder) c = c == '\\' ? '/' : c;
  for (const char* name : {"/torvane.xfs", "/datlist.txt", "/scripts"})
    if (plfileExists((folder + name).c_str())) return true;
  return false;
}
// The 2-D lines and triangles (and so every fill, frame and caret of the menus) draw with the
// material system's built-in line material, whatever material was current before them.
const PRIMMATERIALCALLS kLineMaterialCalls = {
    [] {
      MATERIAL m = nullptr;
      return qvmatGetLineMaterial(&m) ? static_cast<void*>(m) : nullptr;
    },
    [](void* m) { return qvmatSelect(static_cast<MATERIAL>(m), nullptr); },
    [](void* m) { qvmatRelease(static_cast<MATERIAL>(m)); },
};

// Set once the game itself closes its window, at the end: a close from the window manager or a
// signal before then only asks the game to quit, which ends its frame, leaves a network session
// and saves before the window goes.
bool g_closing = false;
}  // namespace

void SetInstalledDataFolder(const char* folder) { g_installedData = folder ? folder : ""; }

void CheckDataFolder() {
  const char* var = qvfsGetAppDataVar();
  if (!var || !*var) return;
  std::string folder, from;
  if (const char* env = getenv(var); env && *env) {
    folder = env;
    from = !g_installedData.empty() && folder == g_installedData ? "the installed location" : std::string("the environment variable ") + var;
  } else {
    char value[512] = {};
    qvfsRegGetString("Software\\Pelmora\\Quenda", var, value);
    folder = value;
    from = std::string("the settings store (Software\\Pelmora\\Quenda, ") + var + ")";
  }
  if (folder.empty()) {
    const std::string installed = g_installedData.empty() ? "" : " nor data in the installed location " + g_installedData;
    QV_FATAL("Could not obtain '%s' from Environment nor '%s' in Registry%s. %s", var, "Software\\Pelmora\\Quenda",
             installed.c_str(), kMakeData);
  }
  if (!holdsGameData(folder))
    QV_FATAL("The data folder %s, named by %s, holds no game data (no torvane.xfs, datlist.txt or scripts folder). %s",
             folder.c_str(), from.c_str(), kMakeData);
}

int WinMain(void* instance, void*, const char* commandLine, int) {
  // First of all, so that a report of the command line or the data folder reaches the log too.
  qvInitFatalLog();
  // Before the first trace: a run without faults prints nothing at the game's level.
  InitTraceLevel();
  qvfsSetAppDataVar("QENAPPDATA");
  InitCmdLine(commandLine);
  PreInitGame();
  if (!qvQuendaInit(instance, commandLine)) return 0;
  qvSetAppWndProc(&AppWndProc);
  if (ApiInit()) {
    GameMain(g_args, g_argCount);
    PostAppClose();
    appPumpMessages();
  }
  qvmatShutdown();
  qvQuendaExit();
  return 0;
}

void InitCmdLine(const char* commandLine) {
  qvSplitCmdLine(commandLine, &g_argCount, g_args, 20);
  for (int i = 0; i < g_argCount; ++i) {
    for (char* p = g_args[i]; *p; ++p) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  }
}

void GetCmdLine(char*** argv, int* argc) {
  if (argv) *argv = g_args;
  if (argc) *argc = g_argCount;
}

void PreInitGame() {
  CreateAppMutex("KUV_VORNAX_MUTEX", "Torvane is already running: only one copy of the game runs at a time.");
  CheckDataFolder();
  qvfsInit("Torvane.xfs");
  if (!qvfsPushDatFileList("datlist.txt")) QV_TRACE(4, "Failed to set dat file list");
  regOpenAppKey("Torvane");
  // The game puts itself on the settings tool's list, so that the tool finds it after one run.
  uint32_t configurable = 0;
  if (!regReadNumber("Configurable", &configurable)) {
    configurable = 1;
    regWriteNumber("Configurable", &configurable);
  }
  ctrlUseWindowsMouse(0);
  qvSetWinStyle(2);
  uint32_t seed = static_cast<uint32_t>(time(nullptr));
  // A harness run asks for the same race every time.
  GetHarnessSeed(&seed);
  SetRandomSeed(seed);
  for (int i = 0; i < g_argCount; ++i) {
    if (strcmp(g_args[i], "-nocaptivemouse") == 0 || strcmp(g_args[i], "-ncm") == 0) {
      ctrlUseWindowsMouse(1);
      qvSetWinStyle(0);
      break;
    }
  }
}

namespace {
// A trap of an unmasked exception is the game's own fault at that place: a fatal report naming it.
void reportFpuTrap(const char* where, const char* what) {
  qvFatalAt("Fatal Error", where)("Floating-point exception: %s", what);
  qvFatalEnd();
}
}  // namespace

void UnmaskFpuExceptions() {
  // Zero-divide, overflow, underflow and denormal operand; invalid and inexact stay masked.
  plsysUnmaskFpuExceptions(0x04 | 0x08 | 0x10 | 0x02);
  plsysSetFpuTrapHook(&reportFpuTrap);
}

int ApiInit() {
  SetGameCaption();
  for (int i = 0; i < g_argCount; ++i) {
    if (strcmp(g_args[i], "-fpuexceptions") == 0) UnmaskFpuExceptions();
  }
  if (!qvmatInit(1000)) QV_FATAL("Failed to initialise the materials system. %s", qvmatInterpretErrorCode());
  if (!qvmatSetDefaultGroup(2)) QV_FATAL("Failed to set system material group. %s", qvmatInterpretErrorCode());
  if (!qvmatSetActiveGroup(2)) QV_FATAL("Failed to set active material group. %s", qvmatInterpretErrorCode());
  if (!qvmatSetStageDetail(0)) QV_FATAL("Failed to set high detail level. %s", qvmatInterpretErrorCode());
  primSetMaterialCalls(&kLineMaterialCalls);
  qvUpdateFrameTime();
  ctrlInit();
  qvfontInitQuadIndices();
  return 1;
}

void SetGameCaption() { qvSetQuendaWinCaption("Torvane - DX7 TnL"); }

void PostAppClose() {
  g_closing = true;
  plwinPostMessage(qvGetMainWindow(), WM_CLOSE, 0, 0);
}

intptr_t AppWndProc(PLHWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == WM_COMMAND && (wParam >> 16) != 0 && (wParam & 0xFFFFu) == 8) {
    plwinPostQuitMessage(0);
    return 0;
  }
  // The engine has posted the quit message for it: the window stays until the game has ended.
  if (message == WM_CLOSE && !g_closing) return 0;
  return plwinDefWindowProc(hwnd, message, wParam, lParam);
}

namespace {
void changeFolder(const char* sub, const char* who) {
  const char* var = qvfsGetAppDataVar();
  if (!var || !*var) QV_FATAL("%s - Can't Find Current Environment Path", who);
  std::string folder;
  if (const char* env = getenv(var); env && *env) {
    folder = env;
  } else {
    char value[512];
    qvfsRegGetString("Software\\Pelmora\\Quenda", var, value);
    if (!value[0]) QV_FATAL("%s - Can't Find Registry Entry", who);
    folder = value;
  }
  folder += "\\";
  qvfsSetDataDir(folder.c_str(), sub);
}
}  // namespace

void SetCurrentQuendaDirectory(const char* subFolder) { changeFolder(subFolder ? subFolder : "", "SetCurrentQuendaDirectory"); }

void ResetCurrentQuendaDirectory() {
  changeFolder("", "ResetCurrentQuendaDirectory");
  qvfsSetLocalDir(0);
}
