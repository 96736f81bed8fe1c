// The game at the top level: switches, initialisation, the front end and races, and the race
// loop with its frame step.
#include "game/general/gamemain.h"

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
#include "engine/qvscene/qvscene.h"
#include "engine/qvtexture/texload.h"
#include "game/ai/ai.h"
#include "game/ai/aidriver.h"
#include "game/car/car.h"
#include "game/general/cardraw.h"
#include "game/car/cardesc.h"
#include "game/collision/collision.h"
#include "game/frontend/frontend.h"
#include "game/gamefx/gamefx.h"
#include "game/general/apiinit.h"
#include "game/general/controls.h"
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
#include "gamelibs/gseffects/fx.h"
#include "gamelibs/gseffects/fxcloth.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "gamelibs/gscam/cam.h"
#include "gamelibs/qvgui/gui.h"
#include "platform/sys/plsys.h"
#include "platform/window/plwin.h"

namespace {
LOADERSCREEN* g_loader = nullptr;

constexpr float kWarmUpStep = 0.02f;
constexpr float kSlowMotionLow = 0.2f;
constexpr float kDemoSeconds = 86.0f;

void copyText(char* field, size_t size, const char* text) { snprintf(field, size, "%s", text ? text : ""); }

// Half to even, as the processor rounds; a frame long enough to overflow the 16-bit count keeps
// the largest count instead of wrapping to a small one.
uint16_t ticksOf(double value) {
  double r = std::nearbyint(value);
  if (!(r > 0.0)) return 0;
  return r >= 65535.0 ? 65535 : static_cast<uint16_t>(r);
}

void loaderStep(int percent) {
  if (g_loader) UpdateLoaderScreen(g_loader, 1, "", percent);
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
  if (netIsHost()) netSetLocalPlayerName("trk3");
  netSetLocalPlayerState(1);
  if (netWaitingRoomDialog(qvGetInstance()) != 0) return;
  char name[17] = {};
  netGetHostName(name);
  name[16] = 0;
  if (!IsValidNetTrackName(name)) {
    qvMessageBox("The host chose a track that is not installed here (\"%.16s\"); no race.", name);
    return;
  }
  copyText(Game.trackName, sizeof Game.trackName, name);
  snprintf(Game.trackPath, sizeof Game.trackPath, "tracks\\%s\\%s", name, name);
  snprintf(Game.trackFolder, sizeof Game.trackFolder, "tracks\\%s", name);
  netSetLocalPlayerState(2);
  RunRace();
  NetLinkFinish();
}
}  // namespace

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
    copyText(Game.language, sizeof Game.language, own);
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
        if (strcmp(a + 1, lang) == 0) copyText(Game.language, sizeof Game.language, lang);
      }
    }
  }
}

void GameMain(char** argv, int argc) {
  ParseCmdLineOptions(argv, argc);
  InitGame();
  if (Game.gui) {
    copyText(Game.frontEndWindow, sizeof Game.frontEndWindow, "ng_main");
    for (;;) {
      Game.gameMode = static_cast<uint8_t>(RunFrontEnd(Game.frontEndWindow));
      if (Game.gameMode == GM_QUIT) break;
      RunRace();
      if (Game.gameMode == GM_QUIT) break;
    }
  } else if (!Game.network) {
    copyText(Game.carName, sizeof Game.carName, "BCAR");
    copyText(Game.trackPath, sizeof Game.trackPath, "tracks\\trk2\\trk2");
    copyText(Game.trackFolder, sizeof Game.trackFolder, "tracks\\trk2");
    copyText(Game.trackName, sizeof Game.trackName, "trk2");
    Game.gameMode = GM_TIMETRIAL;
    RunRace();
  } else {
    runNetworkRoad();
  }
  ShutdownGame();
}

// The 800 by 600 virtual screen over the whole display, on which the race's 2-D layer draws.
static vport* g_virtualScreen = nullptr;
// The race is waiting for the player to come back to the window, its sounds paused.
static bool g_away = false;

namespace {
// The default font: the debug page's, and the network console's.
IFont* g_defaultFont = nullptr;
// The network game's notices (players leaving, a new host), shown in the race's top right.
stc* g_netConsole = nullptr;

void printToConsole(STCONSOLE* console, const char* line) { netconPrintf(console, "%s", line); }

// The network console of a network race: right seven tenths of the screen's top tenth.
void StartNetworkConsole() {
  g_netConsole = stcCreate(0.3f, 0.0f, 1.0f, 0.1f, g_defaultFont, "console");
  if (g_netConsole)
    QV_TRACE(0, "StartNetworkConsole - %d rows of %d characters", g_netConsole->rows, g_netConsole->columns - 1);
  else
    QV_TRACE(0, "%s", "StartNetworkConsole - no console: the network's notices are traced only");
  netSetConsolePrinter(&printToConsole);
  netSetConsole(g_netConsole);
}

void StopConsoles() {
  netSetConsole(nullptr);
  g_netConsole = nullptr;
  netconShutdown();
}
}  // namespace

stc* GetNetworkConsole() { return g_netConsole; }

void InitGame() {
  if (!GetHarnessFixedStep(&Game.fixedStep)) Game.fixedStep = 0.0f;
  guiSetStartup(1);
  // Backdrop windows cover the whole screen whatever size their scripts give them.
  guiSetFullScreenBackdrops(1);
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
  copyText(Game.musicName, sizeof Game.musicName, "gui_music");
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
  guiSetHoverHelpTextColour(0xFF00B400u);
  guiSetHoverHelpBackColour(0xFF00B400u);
  guiSetHoverHelpBorder(8);
  guiSetHoverHelpOffset(40);
  LoadCrashSounds("sfx");
  InitFrontEnd();
  SetupPauseKeys();
  static const char kExcluded[] = ",.~\"<>_/?;:[]{}-!@#$%^&*()+=|";
  kbSetExcludedChars(kExcluded, static_cast<int>(sizeof kExcluded - 1));
}

void ShutdownGame() {
  guiShutdown();
  FreeShapes();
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

int RunRace() {
  if (!Game.trackPath[0] || !Game.trackFolder[0]) return 1;
  // The loading screen draws through the GUI's own mapping: the race's is made current again.
  vportSetCurrent(g_virtualScreen);
  LoadRace();
  vportSetCurrent(g_virtualScreen);
  RaceLoop();
  UnloadRace();
  return 1;
}

// The world sits below the cameras, collision boxes, cars, sky and track effects: it reaches them
// through these.
void InstallWorldHooks() {
  WORLDHOOKS h{};
  h.currentCamera = &GetCurrentCamera;
  h.viewport3d = []() -> VIEWPORT* { return Game.viewport3d; };
  h.loadEnvColBox = &LoadEnvColBox;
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

void LoadRace() {
  const double loadStart = plsysSeconds();
  kbSelectHandlerSet(Game.raceKeys);
  LoadRaceControls(Game.gameMode == GM_DEMO);
  kbSelectHandlerSet(nullptr);
  Game.paused = 0;
  Game.playerCar = -1;
  g_loader = OpenLoaderScreen("LOADER");
  loaderStep(0);
  loaderStep(3);
  // A fresh camera frame for this race.
  if (Game.cameraFrame) qvcrdDestroy(Game.cameraFrame);
  Game.cameraFrame = crdCreate(Game.root);
  InitShapes();
  InitObjAttrs(300);
  // Nodes carry a copy of their model's attributes; releasing a node frees what its copy owns.
  SetHOBJRootFrame(Game.root);
  InitHOBJs(2000, 28, 2000, static_cast<int>(sizeof(HOBJECTUD)), 2000);
  SetHOBJECTReleaseHook(&FreeObjAttr);
  // Sound lists of animations are read only while the audio engine runs.
  if (aeIsEngineActive(GetGameAudioEngine())) SetHAnimSoundBank(&Find3DSample, &Get3DSampleFreq);
  else SetHAnimSoundBank(nullptr, nullptr);
  loaderStep(20);
  SetCurrentQuendaDirectory("fxdata\\");
  fxInstallGameHooks(Game.scene);
  ResetCurrentQuendaDirectory();
  hudInit();
  GameInit();
  loaderStep(25);
  // The world first: the sun, the terrain and the atmospheres read it; the camera exists by now.
  InitSun();
  LoadWorld(Game.trackPath);
  // The world is centred on the origin: the cars are kept inside half its extent.
  if (const WORLDDESC* w = GetWorldDesc())
    SetCarWorldExtent(static_cast<float>(w->tilesX) * static_cast<float>(w->tileW) * 0.5f,
                      static_cast<float>(w->tilesZ) * static_cast<float>(w->tileD) * 0.5f);
  InitWorldTerrain(Game.root);
  LoadAtmospheres();
  if (const char* lights = GetWorldLightsPath(); lights && lights[0]) {
    char script[QVFS_MAXNAME + 8];
    snprintf(script, sizeof script, "%s.lts", lights);
    qvscnLoadLights(Game.scene, script, 1);
  }
  if (const char* sun = GetWorldSunPath(); sun && sun[0]) LoadSun(sun);
  ClearTerraindb();
  InitTerrainDefs();
  loaderStep(40);
  ReadTerrainDefs(Game.trackPath);
  PrepareCarDrawing();
  InitSpatialGrids();
  InitEnvLayers();
  InitTrackIndices();
  CreateRaceTrackBuffers();
  netconInit();
  aiSetGroundHeightFunc(GetGroundHeight);
  // A line first converted from a drawing is moved by half the world, whose centre is the origin.
  if (const WORLDDESC* w = GetWorldDesc())
    LoadRacingLine(Game.trackFolder, Game.trackName, w->tilesX, w->tilesZ, static_cast<float>(w->tileW),
                   static_cast<float>(w->tileD));
  else
    LoadRacingLine(Game.trackFolder, Game.trackName, 0, 0, 0.0f, 0.0f);
  aiLoadTrackStats(Game.trackName);
  aiSetFrameTimeFunc([] { return Game.dt; });
  aiInitVehicleSystem();
  loaderStep(50);
  LoadEnvs();
  loaderStep(70);
  InitCARs();
  // The restart reads the grid and makes the cars (once: a network game announces each car).
  RestartRace(Game.gameMode != GM_DEMO);
  UpdateFrameTiming();
  loaderStep(90);
  if (g_loader) CloseLoaderScreen(g_loader);
  g_loader = nullptr;
  guiSetHoverHelpMaterial("\\gui\\mats\\qenmat");
  qvEnableWireFrame(0);
  if (Game.viewport3d) {
    // The colour target is cleared too, to the atmosphere's background: the sky shape and the
    // ground do not cover every view (a car fallen off the world's edge, a camera under the
    // ground), and what they leave uncovered would keep the earlier frames and the overlays
    // drawn over them, piling up frame on frame.
    qvvpEnableClear(Game.viewport3d, 1);
    qvvpEnableClear(Game.viewport3d, 2);
  }
  UpdateFrameTiming();
  SwapSpatialGrids();
  AddStaticLayerToGrid();
  AddOnDemandLayerToGrid();
  ResumeGameAudio();
  kbSelectHandlerSet(Game.raceKeys);
  StartAmbientSound();
  aiInitPositions();
  aiBuildNeighbourLists();
  ResetReplay();
  SetReplayState(Game.gameMode == GM_RACE ? 3 : 0);
  fxSetTrackWind(GetWorldWind());
  if (Game.network) {
    if (netIsActivated()) netSetLocalPlayerState(3);
    StartNetworkConsole();
  }
  if (Game.gameMode == GM_DEMO) {
    copyText(Game.musicName, sizeof Game.musicName, "game_music2");
    Game.demoTimer = kDemoSeconds;
  }
  SetView(9);
  if (Options.musicVolume != OPT_MUSIC_OFF) {
    Stop2DSound(Game.musicChannel);
    Game.musicChannel = Loop2DSample(Game.musicName);
    Set2DSoundVolume(Game.musicChannel, static_cast<int>(std::lround(Options.musicVolume)));
  }
  Game.trackPreview = 0;
  // For the benchmarks: the load measured apart from the program's start, on the clock of the frame log.
  const double loadEnd = plsysSeconds();
  QV_TRACE(1, "LoadRace - race loaded in %.1f ms, ready at %.6f s", (loadEnd - loadStart) * 1000.0, loadEnd);
  ResetRaceTrace();
}

void RaceLoop() {
  Game.exitRace = 0;
  Game.warmUp = 4;
  Game.framesRun = 0;
  g_away = false;
  if (Game.viewport3d) qvvpSetLightMode(Game.viewport3d, 0);
  while (!Game.exitRace) RaceLoopPass();
}

int RaceLoopPass() {
  if (Game.warmUp > 0) --Game.warmUp;
  if (appPumpMessages()) {
    Game.exitRace = 1;
    Game.gameMode = GM_QUIT;
  }
  if (!qvDeviceReady()) {
    PauseGame();
    plwinWaitMessage();
    return 0;
  }
  // A player away from the window misses nothing: the race stops, under the pause menu, until
  // the player comes back and resumes it. A network race goes on, as the others' races do.
  if (!qvIsAppActive() && !Game.network) {
    if (!g_away) {
      g_away = true;
      PauseWhileAway();
      PauseGameAudio();
    }
    plwinWaitMessage();
    return 0;
  }
  if (g_away) {
    g_away = false;
    ResumeGameAudio();
  }
  if (Game.network) netProcessMessages(!Game.paused);
  ReleaseFrameStep();
  Video_BeginFrame();
  UpdateFrameTiming();
  const uint32_t simulated = Game.simulatedPasses;
  UpdateRace();
  if (Game.network && NetLinkRaceCovered()) {
    Game.exitRace = 1;
    Game.gameMode = GM_QUIT;
  }
  // Only frames whose simulation ran are traced: a paused frame changes nothing.
  if (Game.simulatedPasses != simulated) TraceRaceFrame(Game.framesRun);
  if (Options.flags & OPT_SHADOWS) {
    if (Game.viewport3d && Game.cameraFrame) qvvpSetViewMatrix(Game.viewport3d, qvcrdGetInverseMatrix(Game.cameraFrame));
    if (Game.viewport3d) qvvpUpdateShadows(Game.viewport3d);
  }
  qvvpBeginScene(nullptr);
  UpdateRaceCameras();
  RenderRaceScene();
  RenderRaceOverlay();
  ProcessInput(Game.dt);
  UpdateOnDemandEnvObjects();
  qvvpEndScene();
  Video_EndFrame();
  CountFrameStep();
  RunInGameWindows();
  RunReplayHarness(Game.framesRun);
  ++Game.framesRun;
  return 1;
}

void UnloadRace() {
  SaveOptions();
  StopGameSounds();
  guiFreeCursors();
  FreeHorizon();
  FreeWorldTerrain();
  FreeSun();
  // The world's lights go with the race: the front end's boxes, which add their own to the same
  // scene, would otherwise show their cars lit by the track's sun and sky as well.
  qvscnFreeLights(Game.scene);
  FreeEnvLayers();
  hudShutdown();
  FreeRaceCameras();
  FreeTerrainDefs();
  ReleaseAllCARs();
  FreeRaceTrackBuffers();
  ResetTrackIndices();
  FreeHOBJTemplates();
  FreeHOBJs();
  FreeObjAttrs();
  FreeShapes();
  fxShutdownEffects();
  Game.playerCar = -1;
  FreeRaceControls();
  kbSelectHandlerSet(nullptr);
  if (Game.raceKeys) kbClearHandlerSet(Game.raceKeys);
  aiSaveTrackStats();
  ShutdownConnection();
  Game.network = 0;
  StopConsoles();
  copyText(Game.musicName, sizeof Game.musicName, "gui_music");
  Stop2DSound(Game.musicChannel);
  Game.musicChannel = 0;
  if (Options.musicVolume != OPT_MUSIC_OFF) {
    Game.musicChannel = Loop2DSample(Game.musicName);
    Set2DSoundVolume(Game.musicChannel, static_cast<int>(std::lround(Options.musicVolume)));
  }
}

void UpdateFrameTiming() {
  double ticks = 0.0;
  float step;
  if (Game.warmUp != 0) {
    step = kWarmUpStep;
    qvTickCount = 1;
    qvSmoothTicks = 1.0;
    qvTickSeconds = 0.02;
  } else {
    step = Game.fixedStep > 0.0f ? Game.fixedStep : qvGetFrameTime();
    qvTickCount = ticksOf(static_cast<double>(step) * 50.0);
    qvSmoothTicks = (3.0 * qvSmoothTicks + qvTickCount) / 4.0;
    qvTickSeconds = qvTickCount * 0.02;
  }
  ticks = qvTickCount;
  Game.slowMotionTarget = Game.slowMotionRequest ? kSlowMotionLow : 1.0f;
  float diff = Game.slowMotionScale - Game.slowMotionTarget;
  if (diff > step) {
    Game.slowMotionScale -= step;
  } else if (diff < -step) {
    Game.slowMotionScale += step;
  } else {
    Game.slowMotionScale = Game.slowMotionTarget;
  }
  if (Game.slowMotionScale < kSlowMotionLow) Game.slowMotionScale = kSlowMotionLow;
  if (Game.slowMotionScale > 1.0f) Game.slowMotionScale = 1.0f;
  if (Game.slowMotionScale < 1.0f) {
    step *= Game.slowMotionScale;
    uint16_t scaled = ticksOf(ticks * Game.slowMotionScale);
    qvTickCount = scaled < 1 ? 1 : scaled;
    qvSmoothTicks *= Game.slowMotionScale;
    qvTickSeconds *= Game.slowMotionScale;
  }
  Game.dt = step;
}

// The sun hides behind the car the camera rides on (its collision box), not behind the others.
static int sunBehindCameraCar(const VEC3* from, const VEC3* to) { return CarSegmentBlocked(GetFocusCAR(), from, to); }

void UpdateRace() {
  if (!Game.paused) {
    int replay = GetReplayState();
    ++Game.simulatedPasses;
    UpdateHAnims(qvTickCount);
    UpdateHOBJECTs();
    CAMERA* cam = GetCurrentCamera();
    const SKYVIEW sky{cam && cam->frame ? cam->frame : Game.cameraFrame, Game.viewport3d, GetView(), Options.flags,
                      &sunBehindCameraCar};
    SetSkyView(&sky);
    UpdateSky();
    bool drivers = Game.network ? netIsRaceStarted() != 0 : (Game.playerCar >= 0 && replay != 4 && replay != 2);
    if (drivers) aiUpdateVehicles();
    UpdateDynamicEnv();
    // Playback poses the cars before their update; recording samples them after it.
    UpdateReplayPlayback();
    UpdateCars();
    ShowReplayPoses();
    RecordReplayFrame();
    aiUpdateRace();
    UpdateAmbientSound();
    UpdateTracks(GetRaceTrackBuffer(0), Game.dt);
    UpdateTracks(GetRaceTrackBuffer(1), Game.dt);
  }
  UpdateNetCars();
}

void RenderRaceScene() {
  if (!qvvpBegin(Game.viewport3d)) return;
  // Paused, the effects stand still: a step of no time would still drift the trails, scatter their
  // particles and step the cloth, and the paused picture would move. The cloth, drawn by its step,
  // is drawn as it stands.
  if (!Game.paused && GetReplayState() != 2) fxUpdateEffects(Game.dt);
  else fxDrawMediaStill();
  if (Options.flags & OPT_HIDETAIL) {
    CAMERA* cam = GetCurrentCamera();
    float at[3] = {0, 0, 0};
    if (cam) {
      at[0] = static_cast<float>(cam->position.x);
      at[1] = static_cast<float>(cam->position.y);
      at[2] = static_cast<float>(cam->position.z);
    }
    RenderHOBJECTs(at);
  }
  DrawCars();
  DrawWorldTerrain();
  DrawSun();
  fxRenderEffects();
  DrawTracks(GetRaceTrackBuffer(0));
  DrawTracks(GetRaceTrackBuffer(1));
  if (Game.network) DrawNameTags();
  if (Game.warmUp == 0) UpdateGameAudio();
  qvvpEnd();
}

void RenderRaceOverlay() {
  if (!qvvpBegin(Game.viewport2d)) return;
  if (!Game.paused) aiDrawResults();
  aiDrawDebug();
  // The flares ask the options themselves; the glare is drawn (or cleared) every frame.
  DrawSunFlares();
  UpdateDemo();
  DrawScreenFade();
  if (Game.warmUp == 0) {
    hudDraw();
    hudDrawMessage();
  }
  if (Game.gameMode == GM_DEMO && !Game.paused && Game.demoTimer < 5.0f) {
    float t = Game.demoTimer;
    hudDrawBigLogo(400.0f, 300.0f, t > 3.5f ? 5.0f - t : 1.5f, t > 1.0f ? 1.0f : t);
  }
  if (Game.network) {
    netconUpdate(Game.dt);
    netconDraw(g_netConsole);
  }
  qvvpEnd();
  qvDebugDraw();
}

void UpdateDemo() {
  if (Game.gameMode != GM_DEMO) return;
  if (!Game.paused) Game.demoTimer -= Game.dt;
  if (Game.demoTimer < 8.0f) {
    FadeScreen(255, 155);
    if (16.0f * Game.demoTimer < Options.sfxVolume) Set3DSoundVolume(static_cast<int>(std::lround(16.0f * Game.demoTimer)));
  }
  if (Game.demoTimer < 0.0f) {
    Game.demoTimer = kDemoSeconds;
    RestartRace(0);
    ResetRaceTrace();
    SetView(8);
    FadeScreen(0, 255);
    Set3DSoundVolume(static_cast<int>(std::lround(Options.sfxVolume)));
    Game.slowMotionRequest = 0;
    Game.slowMotionScale = 1.0f;
    Game.slowMotionTarget = 1.0f;
  }
}

void ReleaseFrameStep() {
  if (Game.paused && Game.pendingSteps > 0) Game.paused = 0;
}

void CountFrameStep() {
  if (Game.pendingSteps > 0) {
    --Game.pendingSteps;
    Game.paused = 1;
  }
}

float GetSlowMotionSoundScale() { return Game.slowMotionScale < 0.5f ? 0.5f : Game.slowMotionScale; }

void ResetSlowMotion() {
  Game.slowMotionScale = 1.0f;
  Game.slowMotionRequest = 0;
}
