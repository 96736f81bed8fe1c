// The game at the top level: switches, initialisation and shut-down, and the front end and races
// in turn. The race itself, from loading to its frame step, is in raceloop.cpp.
#include "game/general/gamemain.h"
#include "game/general/gamemain_int.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "engine/qvaudio/aeds.h"
#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvrand.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/dii.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvdebug.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvpshdw.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/xlt.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvscene/qvscene.h"
#include "engine/qvtexture/texload.h"
#include "game/ai/ai.h"
#include "game/ai/aidriver.h"
#include "game/car/car.h"
#include "game/general/cardraw.h"
#include "game/car/cardesc.h"
#include "game/collision/collision.h"
#include "game/gamefx/gamefx.h"
#include "game/general/apiinit.h"
#include "game/general/controls.h"
#include "game/general/fehooks.h"
#include "game/general/replay.h"
#include "game/general/gamesound.h"
#include "engine/qvaudio/ae.h"
#include "game/general/loader.h"
#include "game/general/options.h"
#include "game/general/racetrace.h"
#include "game/general/views.h"
#include "game/general/netlink.h"
#include "game/hobj/hobj.h"
#include "game/hud/hud.h"
#include "game/multplay/net.h"
#include "game/terrain/terrain.h"
#include "gamelibs/applib/app.h"
#include "gamelibs/applib/console.h"
#include "gamelibs/applib/vport.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvhook.h"
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/gseffects/fxcloth.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "gamelibs/gscam/cam.h"
#include "gamelibs/qvgui/gui.h"
#include "platform/sys/plsys.h"
#include "platform/window/plwin.h"

namespace {
// A game without a front end: nothing to start, nothing chosen, no windows. The front end fills
// every entry as the program starts, so each built-in one notes that it was reached.
constexpr char kTable[] = "FRONTENDHOOKS";
constexpr FRONTENDHOOKS kNoFrontEnd = {
    .init = [] { qvHookNotFilled(kTable, "init"); },
    .run = [](const char*) { qvHookNotFilled(kTable, "run"); return 0; },
    .openLoader = [](const char*) -> LOADERSCREEN* { qvHookNotFilled(kTable, "openLoader"); return nullptr; },
    .updateLoader = [](LOADERSCREEN*, int, const char*, int) { qvHookNotFilled(kTable, "updateLoader"); },
    .closeLoader = [](LOADERSCREEN*) { qvHookNotFilled(kTable, "closeLoader"); },
    .runInGameWindows = [] { qvHookNotFilled(kTable, "runInGameWindows"); },
    .requestOptions = [] { qvHookNotFilled(kTable, "requestOptions"); },
    .requestPhysicsEditor = [] { qvHookNotFilled(kTable, "requestPhysicsEditor"); },
};
// Constant-initialised, so that a table installed while the program starts is never overwritten.
constinit FRONTENDHOOKS g_frontEnd = kNoFrontEnd;

template <typename F>
void take(F* slot, F given) {
  if (given) *slot = given;
}

// The network road: connection, car and waiting room; then the host's track. A cancelled dialog
// ends the road without a race.
void runNetworkRoad() {
  InitNetwork();
  netSetDriverName(Options.playerName);
  NetLinkInstall();
  BuildDirectPlayCOnnections();
  if (netSelectConnectionDialog(qvGetInstance()) != 0) return;
  netSetNetworkGame(1);
  netSetLocalPlayerState(0);
  if (netSelectCarDialog(qvGetInstance()) != 0) return;
  netChooseTrack("trk3");
  netSetLocalPlayerState(1);
  if (netWaitingRoomDialog(qvGetInstance()) != 0) return;
  char name[17] = {};
  netGetHostName(name);
  name[16] = 0;
  if (!IsValidNetTrackName(name)) {
    char words[160];
    qvMessageBox("%s (\"%.16s\")", parTranslateText("The host chose a track that is not installed here; no race.", words, sizeof words),
                 name);
    return;
  }
  QV_TRACE(1, "runNetworkRoad - the network race is on %s", name);
  CopyGameText(Game.trackName, sizeof Game.trackName, name);
  snprintf(Game.trackPath, sizeof Game.trackPath, "tracks\\%s\\%s", name, name);
  snprintf(Game.trackFolder, sizeof Game.trackFolder, "tracks\\%s", name);
  netSetLocalPlayerState(2);
  RunRace();
  NetLinkFinish();
}
}  // namespace

void SetFrontEndHooks(const FRONTENDHOOKS* hooks) {
  g_frontEnd = kNoFrontEnd;
  if (!hooks) return;
  take(&g_frontEnd.init, hooks->init);
  take(&g_frontEnd.run, hooks->run);
  take(&g_frontEnd.openLoader, hooks->openLoader);
  take(&g_frontEnd.updateLoader, hooks->updateLoader);
  take(&g_frontEnd.closeLoader, hooks->closeLoader);
  take(&g_frontEnd.runInGameWindows, hooks->runInGameWindows);
  take(&g_frontEnd.requestOptions, hooks->requestOptions);
  take(&g_frontEnd.requestPhysicsEditor, hooks->requestPhysicsEditor);
}

const FRONTENDHOOKS& FrontEnd() { return g_frontEnd; }

int IsValidNetTrackName(const char* name) {
  // The name arrives from the network: it becomes part of a path only when it is a plain word of
  // an installed track.
  if (!name) return 0;
  size_t n = strnlen(name, 16);
  if (n < 1 || n > 15) return 0;
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return 0;
  }
  char mission[64];
  snprintf(mission, sizeof mission, "tracks\\%s\\%s.mis", name, name);
  return qvfsFileSize(mission) >= 0;
}

void SetRandomSeed(uint32_t seed) { qvSrand(seed); }

int GetHarnessSeed(uint32_t* seed) {
  const char* text = getenv("TORVANE_SEED");
  if (!text || !*text) return 0;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(text, &end, 10);
  if (errno || *end || text[0] == '-' || v > 0xFFFFFFFFull) {
    fprintf(stderr, "TORVANE_SEED='%s' ignored: not a number from 0 to 4294967295\n", text);
    return 0;
  }
  if (seed) *seed = static_cast<uint32_t>(v);
  return 1;
}

// The trace level a harness asks for through TORVANE_TRACE (0 to 9).
static int GetHarnessTraceLevel(int* level);

int InitTraceLevel() {
  int traceLevel = 0;
  if (!GetHarnessTraceLevel(&traceLevel)) traceLevel = 0;
  qvSetTraceLevel(traceLevel);
  return traceLevel;
}

static int GetHarnessTraceLevel(int* level) {
  const char* text = getenv("TORVANE_TRACE");
  if (!text || !*text) return 0;
  char* end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (errno || *end || v < 0 || v > 9) {
    fprintf(stderr, "TORVANE_TRACE='%s' ignored: not a trace level from 0 to 9\n", text);
    return 0;
  }
  if (level) *level = static_cast<int>(v);
  return 1;
}

int GetHarnessFixedStep(float* step) {
  const char* text = getenv("TORVANE_FIXED_STEP");
  if (!text || !*text) return 0;
  char* end = nullptr;
  errno = 0;
  double v = strtod(text, &end);
  if (errno || *end || !std::isfinite(v) || v <= 0.0 || v > 10.0) {
    fprintf(stderr, "TORVANE_FIXED_STEP='%s' ignored: not a number of seconds above 0 and up to 10\n", text);
    return 0;
  }
  if (step) *step = static_cast<float>(v);
  return 1;
}

const char* LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  const char* locale = lcAll && *lcAll ? lcAll : lcMessages && *lcMessages ? lcMessages : lang;
  if (!locale || !*locale) return nullptr;
  // "de_DE.UTF-8", "de.UTF-8@euro", "de": the language code before the territory.
  size_t n = strcspn(locale, "_.@");
  static const char* const kCodes[][2] = {{"ru", "russian"}, {"fr", "french"},  {"de", "german"},
                                          {"es", "spanish"}, {"it", "italian"}, {"nl", "dutch"},
                                          {"sv", "swedish"}, {"pt", "portuguese"}};
  for (const auto& code : kCodes) {
    if (n == 2 && strncmp(locale, code[0], 2) == 0) return code[1];
  }
  return nullptr;
}

void ParseCmdLineOptions(char** argv, int argc) {
  // Without a language switch, the user's own language where the game has it.
  if (const char* own = LanguageOfLocale(getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LANG")))
    CopyGameText(Game.language, sizeof Game.language, own);
  Game.dxtcEnabled = 1;
  Game.dumpDxtc = 0;
  qvtexEnableDXTC(1);
  qvtexSetDumpDXTC(0);
  Game.gui = 1;
  Game.network = 0;
  Game.vendorLogo = 0;
  Game.gameMode = GM_RACE;
  static const char* const kLanguages[] = {"russian", "french", "german",  "spanish",
                                           "italian", "dutch",  "swedish", "portuguese"};
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    if (!a) continue;
    if (strcmp(a, "-nogui") == 0) {
      Game.gui = 0;
    } else if (strcmp(a, "-demo") == 0) {
      Game.gameMode = GM_DEMO;
      Game.gui = 0;
    } else if (strcmp(a, "-net") == 0) {
      Game.gui = 0;
      Game.network = 1;
    } else if (strcmp(a, "-d") == 0) {
      if (i + 1 < argc) qvfsSetLogName(argv[++i]);
    } else if (strcmp(a, "-dumpdxtc") == 0) {
      Game.dumpDxtc = 1;
      qvtexSetDumpDXTC(1);
    } else if (strcmp(a, "-nodxtc") == 0) {
      Game.dxtcEnabled = 0;
      qvtexEnableDXTC(0);
    } else if (strcmp(a, "-h") == 0 || strcmp(a, "-help") == 0) {
      QV_FATAL("valid command line options\r-french,-german,-spanish,-italian - to select language\r-makelevs <filename> to rebuild all lev and qt files");
    } else if (strncmp(a, "-logo", 5) == 0) {
      int n = 0;
      const char* d = a + 5;
      // "-logo1" .. "-logo12", written without leading zeros.
      if (d[0] >= '1' && d[0] <= '9' && (d[1] == 0 || (d[1] >= '0' && d[1] <= '9' && d[2] == 0))) n = atoi(d);
      if (n >= 1 && n <= 12) Game.vendorLogo = static_cast<uint8_t>(n);
    } else if (a[0] == '-') {
      for (const char* lang : kLanguages) {
        if (strcmp(a + 1, lang) == 0) CopyGameText(Game.language, sizeof Game.language, lang);
      }
    }
  }
}

void GameMain(char** argv, int argc) {
  ParseCmdLineOptions(argv, argc);
  InitGame();
  if (Game.gui) {
    CopyGameText(Game.frontEndWindow, sizeof Game.frontEndWindow, "ng_main");
    for (;;) {
      Game.gameMode = static_cast<uint8_t>(FrontEnd().run(Game.frontEndWindow));
      if (Game.gameMode == GM_QUIT) break;
      RunRace();
      if (Game.gameMode == GM_QUIT) break;
    }
  } else if (!Game.network) {
    CopyGameText(Game.carName, sizeof Game.carName, "BCAR");
    CopyGameText(Game.trackPath, sizeof Game.trackPath, "tracks\\trk2\\trk2");
    CopyGameText(Game.trackFolder, sizeof Game.trackFolder, "tracks\\trk2");
    CopyGameText(Game.trackName, sizeof Game.trackName, "trk2");
    Game.gameMode = GM_TIMETRIAL;
    RunRace();
  } else {
    runNetworkRoad();
  }
  ShutdownGame();
}


// The 800 by 600 virtual screen over the whole display, on which the race's 2-D layer draws.
static vport* g_virtualScreen = nullptr;
// The default font: the debug page's, and the network console's.
static IFont* g_defaultFont = nullptr;

vport* GetVirtualScreen() { return g_virtualScreen; }
IFont* GetDefaultFont() { return g_defaultFont; }

void InitGame() {
  if (!GetHarnessFixedStep(&Game.fixedStep)) Game.fixedStep = 0.0f;
  guiSetStartup(1);
  // Backdrop windows cover the whole screen whatever size their scripts give them.
  guiFullScreenBackdrops = 1;
  SetRaceTraceLevel(InitTraceLevel());
  UpdateFrameTiming();
  InitGameTexts(Game.language);
  SetRotationOrder(2);
  Game.scene = qvscnCreate();
  Game.root = qvscnGetRootCrd(Game.scene);
  guiSetScene(Game.scene);
  g_virtualScreen = vportCreate(800, 600, 0, 0, qvScreenWidth, qvScreenHeight, 0, 0, 0, 0);
  if (!g_virtualScreen) QV_FATAL("unable to create res independent viewport");
  vportSetCurrent(g_virtualScreen);
  Game.cameraFrame = crdCreate(Game.root);
  QVRECT screen{0, 0, qvScreenWidth, qvScreenHeight};
  Game.viewport2d = qvvpCreate(QVVP_2D, &screen, Game.scene);
  if (!Game.viewport2d) QV_FATAL("Failed to create 2D viewport, invalid arguments");
  qvvpSetFog(Game.viewport2d, 0);
  // Full texture detail until the options say otherwise; the options and their Detail page set
  // the texture cache's level through the same call.
  SetGameTextureDetailSink(&qvmatSetTextureDetail);
  SetGameTextureDetail(0);
  if (!g_defaultFont) {
    // The system's font at its own 16 pixels: a font made from no description at all has no
    // height to lay rows out by.
    LOGFONT system{};
    system.height = 16;
    snprintf(system.faceName, sizeof system.faceName, "%s", "Arial");
    g_defaultFont = qvfontCreate(&system);
  }
  qvDebugSetFont(g_defaultFont);
  qvDebugSetColour(0xFF0F0F0Fu);
  // The harness's log of every text drawn, by the presented frame it belongs to.
  qvfontOpenTextLog(&plwinFramesPresented);
  LoadOptions();
  // The sound drivers' reports ask through the window layer's box: No turns them off.
  aedsSetInfoBox([](const char* text, const char* caption) { return plwinMessageBox(text, caption, 0x4) == 7 ? 1 : 0; });
  InitSound();
  CopyGameText(Game.musicName, sizeof Game.musicName, "gui_music");
  if (Options.musicVolume != OPT_MUSIC_OFF) {
    Game.musicChannel = Loop2DSample(Game.musicName);
    Set2DSoundVolume(Game.musicChannel, static_cast<int>(std::lround(Options.musicVolume)));
  }
  Game.raceKeys = kbCreateHandlerSet();
  ClearSky();
  // The vehicle physics and the world's answers to its queries.
  gsInitModels();
  gsSetGroundQuery(&CarGroundQuery);
  gsSetStrutCallbacks(&CarStrutBefore, &CarStrutAfter);
  gsSetSurfaceFrictionQuery(&CarSurfaceFriction);
  gsSetSurfaceBumpQuery(&CarSurfaceBumps);
  gsSetWorldScale(0.01f);
  SetCarDescSoundFinder(&Find3DSample);
  InstallWorldHooks();
  InstallCarHooks();
  InstallRaceViewHooks();
  LoadVehicleDesc("vehicles");
  LoadVehicleControlType("control", 0);
  guiInit(200);
  guiInitAudio("gui");
  // Without a font the GUI draws no hover help at all.
  guiSetHoverHelpFont(g_defaultFont);
  // Green text on a black box: text of its box's own colour cannot be read, and the box a race
  // gives the hover help afterwards (its material) is dark as well.
  guiSetHoverHelpTextColour(0xFF00B400u);
  guiSetHoverHelpBackColour(0xFF000000u);
  guiSetHoverHelpBorder(8);
  guiSetHoverHelpOffset(40);
  LoadCrashSounds("sfx");
  FrontEnd().init();
  SetupPauseKeys();
  static const char kExcluded[] = ",.~\"<>_/?;:[]{}-!@#$%^&*()+=|";
  kbSetExcludedChars(kExcluded, static_cast<int>(sizeof kExcluded - 1));
}

void ShutdownGame() {
  gsResetModels();
  guiShutdown();
  FreeShapes();
  // The race display's label and digit faces, and the default font.
  FreeGameFonts();
  qvDebugSetFont(nullptr);
  qvfontRelease(g_defaultFont);
  g_defaultFont = nullptr;
  SetGameTextureDetailSink(nullptr);
  if (Game.raceKeys) {
    kbClearHandlerSet(Game.raceKeys);
    kbDestroyHandlerSet(Game.raceKeys);
    Game.raceKeys = nullptr;
  }
  if (vportGetCurrent() == g_virtualScreen) vportSetCurrent(nullptr);
  FreeMem(g_virtualScreen);
  g_virtualScreen = nullptr;
  parFreeTranslations();
  aiFreePositions();
  ShutdownSound();
  if (Game.viewport2d) qvvpDestroy(Game.viewport2d);
  Game.viewport2d = nullptr;
  if (Game.scene) qvscnDestroy(Game.scene);
  Game.scene = nullptr;
  Game.root = nullptr;
  Game.cameraFrame = nullptr;
}

// The world sits below the cameras, collision boxes, cars, sky and track effects: it reaches them
// through these.
void InstallWorldHooks() {
  WORLDHOOKS h{};
  h.currentCamera = &GetCurrentCamera;
  h.viewport3d = []() -> VIEWPORT* { return Game.viewport3d; };
  h.loadEnvColBox = &LoadEnvColBox;
  h.resetEnvColBoxes = &ResetEnvColBoxes;
  h.freeEnvColBoxes = &FreeEnvColBoxes;
  h.fixedCamLoad = &FixedCamLoad;
  h.setHorizon = &SetHorizon;
  h.startLayerEffects = &fxStartLayerEffects;
  h.carsSegmentHit = &CarsSegmentHit;
  h.carContact = &GetUpdateCARContact;
  h.findSound = [](const char* name) -> uint32_t { return Find3DSample(name); };
  h.highDetail = []() -> int { return (Options.flags & OPT_HIDETAIL) ? 1 : 0; };
  h.frameStep = []() -> float { return Game.dt; };
  h.wheelSurfaceOf = &WheelSurfaceOfStrut;
  SetWorldHooks(&h);
}

