// The game at the top level: switches, initialisation, rounds of front end and race, and the
// frame: its steps, its time in seconds and ticks, slow motion, warm-up, pause and single steps.
#pragma once
#include <cstdint>

struct SCENE;
struct CRD;
struct VIEWPORT;
struct KEYHANDLERSET;

// Game modes.
enum : uint8_t { GM_QUIT = 0, GM_DEMO = 1, GM_RACE = 2, GM_TIMETRIAL = 3 };

// The game's globals of the main thread.
struct GAMESTATE {
  uint8_t gameMode;   // GM_*
  int gui;            // 0: no front end
  int network;        // set by "-net"
  uint8_t vendorLogo; // 0 none, 1..12
  char language[20] = "russian";
  int dxtcEnabled;    // "-nodxtc" clears it
  int dumpDxtc;       // "-dumpdxtc" sets it
  char trackPath[256];    // "tracks\trk2\trk2"
  char trackFolder[256];  // "tracks\trk2"
  char trackName[256];    // "trk2"
  char carName[64];       // "BCAR"
  char frontEndWindow[64];
  char musicName[64];
  uint16_t musicChannel;  // the music's 2-D channel, 0 = none
  // The race loop.
  int exitRace;
  int warmUp;
  int paused;
  int pendingSteps;
  int playerCar = -1;     // index of the player's car, -1 none
  int trackPreview;
  // The frame step.
  float dt;
  int slowMotionRequest;
  float slowMotionScale = 1.0f;   // 1.0 when idle, 0.2..1.0
  float slowMotionTarget = 1.0f;
  float demoTimer;         // seconds
  float fixedStep;         // TORVANE_FIXED_STEP: this step instead of the measured one (0: measured)
  uint32_t framesRun;      // passes of the race loop since the race began
  uint32_t simulatedPasses; // passes whose simulation ran (not paused)
  // Graphics objects made once.
  SCENE* scene;
  CRD* root;
  CRD* cameraFrame;
  VIEWPORT* viewport2d;
  VIEWPORT* viewport3d;    // the current camera's, set by the camera set-up of each race
  KEYHANDLERSET* raceKeys;
};

extern GAMESTATE Game;

// Runs the whole game; returns when the game mode becomes 0.
void GameMain(char** argv, int argc);
// Sets the defaults (DXT textures on, front end, no network, no logo, mode 2), then applies the
// switches in order; later ones win. "-h" and "-help" end in a fatal report.
void ParseCmdLineOptions(char** argv, int argc);
// The game's language named by a locale's variables (LC_ALL, LC_MESSAGES, LANG: the first set one
// decides), or null where it names none of the eight the game has tables for.
const char* LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);
void InitGame();
void ShutdownGame();
// One race (load, loop, unload) when the track path and folder are set; returns 1.
int RunRace();
void LoadRace();
// Gives the world its ways to the cameras, boxes, cars, sky, track effects and sounds.
void InstallWorldHooks();
void RaceLoop();
// The race loop's start: no exit asked, the warm-up passes to come, the window's absence forgotten.
void BeginRaceLoop();
void UnloadRace();
// One pass of the race loop (the loop's body): returns 0 when the device was not ready.
int RaceLoopPass();

// The frame step: dt, the tick count and the slow-motion scale for this pass.
void UpdateFrameTiming();
void UpdateRace();
void RenderRaceScene();
void RenderRaceOverlay();
void UpdateDemo();
void ReleaseFrameStep();
void CountFrameStep();
// The slow-motion scale, but at least 0.5 (sound pitch).
float GetSlowMotionSoundScale();
// Scale 1.0 and no request.
void ResetSlowMotion();
void SetRandomSeed(uint32_t seed);
// The run-time harness settings TORVANE_SEED (the generator's seed instead of the clock) and
// TORVANE_FIXED_STEP (seconds per frame instead of the measured time): 1 and the value when the
// variable holds a valid one; a value that is not is ignored with a warning.
int GetHarnessSeed(uint32_t* seed);
// Sets the game's trace level, 0 unless a harness asks for more (TORVANE_TRACE); returns it.
int InitTraceLevel();
int GetHarnessFixedStep(float* step);

// 1 for a track name that names an installed track: 1 to 15 of [a-z0-9_] with its mission file.
int IsValidNetTrackName(const char* name);

// The engine's texture detail level as the options last set it (the texture cache's level): the
// level goes on to the sink the game's start-up installs (the engine's texture cache), so that the
// options' readers need not link the engine's graphics.
void SetGameTextureDetail(int level);
int GetGameTextureDetail();
// Where a new texture detail level goes (null: stored only).
void SetGameTextureDetailSink(int (*sink)(int level));

// The world's wheel-surface hook: the wheel-effect entry of a strut on the car being updated, with
// its current terrain definition and the one it is blending from; 0 when there is none.
struct GSSTRUT;
struct WHEELSURFACE;
int WheelSurfaceOfStrut(GSSTRUT* strut, WHEELSURFACE* out);

// The network console of the race being run (null outside a network race).
struct stc;
stc* GetNetworkConsole();
