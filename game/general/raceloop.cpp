// The race: loading it, its loop with the frame step and the slow motion, its drawing, the demo's
// timer and the network console, and letting it go again.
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
#include "game/car/carparts.h"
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

// Half to even, as the processor rounds; a frame long enough to overflow the 16-bit count keeps
// the largest count instead of wrapping to a small one.
uint16_t ticksOf(double value) {
  double r = std::nearbyint(value);
  if (!(r > 0.0)) return 0;
  return r >= 65535.0 ? 65535 : static_cast<uint16_t>(r);
}

void loaderStep(int percent) {
  if (g_loader) FrontEnd().updateLoader(g_loader, 1, "", percent);
}
}  // namespace

// The race is waiting for the player to come back to the window, its sounds paused.
static bool g_away = false;

namespace {
// The network game's notices (players leaving, a new host), shown in the race's top right.
stc* g_netConsole = nullptr;

void printToConsole(STCONSOLE* console, const char* line) { netconPrintf(console, "%s", line); }

// The network console of a network race: right seven tenths of the screen's top tenth.
void StartNetworkConsole() {
  g_netConsole = stcCreate(0.3f, 0.0f, 1.0f, 0.1f, GetDefaultFont(), "console");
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

int RunRace() {
  if (!Game.trackPath[0] || !Game.trackFolder[0]) return 1;
  // The loading screen draws through the GUI's own mapping: the race's is made current again.
  vportSetCurrent(GetVirtualScreen());
  LoadRace();
  vportSetCurrent(GetVirtualScreen());
  RaceLoop();
  UnloadRace();
  return 1;
}
void LoadRace() {
  const double loadStart = plsysSeconds();
  kbSelectHandlerSet(Game.raceKeys);
  LoadRaceControls(Game.gameMode == GM_DEMO);
  kbSelectHandlerSet(nullptr);
  Game.paused = 0;
  Game.playerCar = -1;
  g_loader = FrontEnd().openLoader("LOADER");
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
  if (g_loader) FrontEnd().closeLoader(g_loader);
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
  // A race starts outdoors: the last race's tunnel or hangar, or an override, stays with it.
  aeResetEnvironment(GetGameAudioEngine());
  aeSetEnvironmentOverride(GetGameAudioEngine(), nullptr);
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
    CopyGameText(Game.musicName, sizeof Game.musicName, "game_music2");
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

void BeginRaceLoop() {
  Game.exitRace = 0;
  Game.warmUp = 4;
  Game.framesRun = 0;
  g_away = false;
  if (Game.viewport3d) qvvpSetLightMode(Game.viewport3d, 0);
}

void RaceLoop() {
  BeginRaceLoop();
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
  } else if (Game.viewport3d) {
    // Switched off (the pause menu's Detail page): the shadows of the last pass go with it.
    qvvpClearShadows(Game.viewport3d);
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
  FrontEnd().runInGameWindows();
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
  CopyGameText(Game.musicName, sizeof Game.musicName, "gui_music");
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

// The sky's copy of this race's camera, viewport, view and options. Every drawn frame takes it
// afresh, paused or not: a race that starts paused (its window away as it loaded) draws its
// paused frames before any step, and a pause changes the view.
static void setRaceSkyView() {
  CAMERA* cam = GetCurrentCamera();
  const SKYVIEW sky{cam && cam->frame ? cam->frame : Game.cameraFrame, Game.viewport3d, GetView(), Options.flags,
                    &sunBehindCameraCar};
  SetSkyView(&sky);
}

void UpdateRace() {
  setRaceSkyView();
  if (!Game.paused) {
    int replay = GetReplayState();
    ++Game.simulatedPasses;
    // The clouds, the water and the flames move with the race, and stand with a paused replay.
    if (replay != 2) qvmatUpdateAnims(Game.dt);
    UpdateHAnims(qvTickCount);
    // The moving parts, as the animations, turn their nodes before the hierarchy takes their poses.
    UpdateMovParts();
    UpdateHOBJECTs();
    UpdateSky();
    // The drivers wait on the grid with the player: their progress check must not run down there.
    const CAR* player = Game.playerCar >= 0 ? GetCARByIndex(Game.playerCar) : nullptr;
    const bool drivers =
        Game.network ? netIsRaceStarted() != 0 : (player && player->started && replay != 4 && replay != 2);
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
  // The front end draws the paused race behind its windows without a step of the race loop.
  setRaceSkyView();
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
