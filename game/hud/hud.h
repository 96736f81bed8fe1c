// The race display.
#pragma once

struct CRD;

#include <cstdint>

struct MATREC;
class IFont;

// Race display: the 2-D layer over the race on the 800 by 600 virtual screen.
// Sets the palette, loads the display's materials from "hudata\" (fatal when one is missing) and
// clears the centre message. Once per race load.
void hudInit();
// Clears the message, releases the materials and closes the menu overlay. Once per race unload.
void hudShutdown();
// One material of the display: priority 7 and full texture detail; fatal when it cannot be loaded.
MATREC* hudLoadMaterial(const char* name);
void hudLoadMaterials();
// The per-frame display.
void hudDraw();
// The centre message; drawn after hudDraw.
void hudDrawMessage();
// Darkens the whole display with the shade colour at alpha 140.
void hudDimScreen();
// The dark bands at the top and bottom of a replay.
void hudLetterbox();
// Whole minutes, whole seconds and whole hundredths of a time in seconds.
void hudSplitTime(float t, int* minutes, int* seconds, int* hundredths);
// The split after a checkpoint: |t| for 2.5 s, slower than the best when t >= 0.
void hudShowSplit(float t);
// Start lights: 3, 2 and 1 light one, two and three red columns, 0 the green one, any other value
// none; shown for 2.5 s.
void hudSetStartLights(int state);
// The board out of sight above the screen, moving in; lights off; 10 s.
void hudResetStartLights();
// Shows a copy of the text for that many seconds unless the same text (any case) shows already;
// a text of 66 characters or more is kept but not shown.
void hudShowMessage(const char* text, float seconds);
// A quad of half size 64 x scale centred at (x, y), white at alpha x 255.
void hudDrawLogo(MATREC* material, float x, float y, float scale, float alpha);
void hudDrawBigLogo(float x, float y, float scale, float opacity);
// The menu overlay and the replay panel, called by hudDraw.
void hudDrawMenu();
void hudDrawReplayPanel();

// What the display shows of the race this frame, gathered from the game's modules.
struct HUDRACEINFO {
  float dt;              // the frame's step in seconds
  int displayWidth, displayHeight;
  int gameMode;          // 1 demonstration, 2 race, 3 time trial
  float demoElapsed;     // seconds since the demonstration's start
  int lineView;          // the racing-line view of the computer drivers is on
  int paused;            // paused or single-stepping
  int raceComplete;      // the player's race is complete
  int network;           // a network game
  int raceStarted;       // the network race has started
  int cameraOnPlayer;    // the camera follows the player's car
  int view;              // 0..10
  // The player's car.
  int hasCar;
  float revs;
  float speed;           // signed, model units per second
  int driveEngaged;
  int gear;              // the physics model's gear
  // The player's computer-driver record and the race.
  int hasDriver;
  float lapTime, lastLap, bestLap, lapRecord;
  int lap;               // -1 before the start line
  int position;          // 1-based, negative when unknown
  int racers, laps;
  // The replay.
  int replayState;       // 0 off, 1 single step, 2 paused, 3 recording, 4 playing
  int replayAtEnd;
  int replayButton;      // 0..6
  int hasWatched;
  char watchedName[80];
  int watchedPos, watchedLap;  // in the replay frame, negative when unknown
};
using HUDRACEINFOFN = void (*)(HUDRACEINFO* out);
// The game's gathering of the race (the default source).
void hudGetGameRaceInfo(HUDRACEINFO* out);
// Replaces the source of the race (tests); null restores the game's.
void hudSetRaceInfoSource(HUDRACEINFOFN fn);
// The race's label, digit and list fonts.
struct GAMEFONTS {
  IFont* label;
  IFont* digit;
  IFont* list;
};
// Made on first use: "Arial" for labels, "Digital Readout Thick Upright" for digits, the default
// font for lists, scaled to the screen height.
const GAMEFONTS* GetGameFonts();
// Uses these fonts instead (tests); null makes the game's again on next use.
void SetGameFonts(const GAMEFONTS* fonts);
// Releases the fonts GetGameFonts made (the game's shutdown); fonts given by SetGameFonts stay
// their giver's. The next use makes them again.
void FreeGameFonts();
// Palette entries by name, 0xAARRGGBB as the display last drew with them.
enum HUDCOLOUR : int {
  HUDC_WHITE, HUDC_GREEN, HUDC_RED, HUDC_LIGHTCYAN, HUDC_SHADE, HUDC_BLACK, HUDC_LIGHTGREY, HUDC_GREY, HUDC_COUNT
};
uint32_t hudGetColour(int which);
// The state the tests look at: the start-light board and the centre message.
float hudGetStartLightsHeight();
int hudGetStartLightsState();
const char* hudGetMessage();
int hudGetMenuSelected();
// The menu overlay of the race display: a title and up to five items {text, action}.
using HUDMENUACTION = void (*)();
// Opens (1) or closes (0) the overlay, emptying it; opening pauses the audio, closing resumes it.
void hudOpenMenu(int open);
int hudMenuIsOpen();
void hudSetMenuLayout(int layout);
void hudSetMenuTitle(const char* text);
void hudAddMenuItem(const char* text, HUDMENUACTION action);
// Lets the sound run under the open overlay and fades the effects out.
void hudCloseMenuFading();
// While on, the menu overlay and the replay panel take no keys or clicks (a window of the front
// end runs over the race and has them).
void hudSuspendMenuInput(int on);
// Clears the centre message.
void hudClearMessage();

// ---- What the display reads and calls of the race above it: the race's state for its gathering
// of the race, the replay, its texts, the sounds, the data folder of its pictures and the
// in-race menus. The race fills the table as the program starts (game/general's hudlink.cpp), so
// that the display includes nothing of the rooms above it.
struct CAR;
struct aeEngine;
// The game's modes, numbered as the game numbers them (HUDRACEINFO::gameMode).
enum { HUD_MODE_DEMO = 1, HUD_MODE_RACE = 2, HUD_MODE_TIMETRIAL = 3 };
// The race's texts the display shows.
enum HUDTEXT : int {
  HUD_TEXT_LAP_TIME, HUD_TEXT_LAST_LAP, HUD_TEXT_BEST_LAP, HUD_TEXT_LAP_RECORD, HUD_TEXT_LAPS, HUD_TEXT_POS,
  HUD_TEXT_CHECKPOINT, HUD_TEXT_WAITING_FOR, HUD_TEXT_COUNT
};
struct HUDGAMEHOOKS {
  // The race's state: the frame's step, the mode, the demonstration's timer (seconds left), the
  // pause, the network flag, the player's car (null: none) and the view.
  float (*frameStep)();
  int (*gameMode)();
  float (*demoTimer)();
  int (*paused)();
  int (*network)();
  CAR* (*playerCar)();
  int (*view)();
  // The replay: its state (0 off .. 4 playing), at its end, the lit button, a car's position and
  // lap in the replay's frame by pool index, and the pointer over the panel's buttons.
  int (*replayState)();
  int (*replayAtEnd)();
  int (*replayButton)();
  int (*replayPosition)(int poolIndex);
  int (*replayLap)(int poolIndex);
  void (*replayPointer)(int item, int pressed, int held);
  // The texts (HUDTEXT); the sounds: a 2-D sound, the player's sound-effect volume, the 3-D
  // volume and the audio engine (null: none).
  const char* (*text)(int which);
  void (*play2DSound)(const char* name, float volume);
  float (*sfxVolume)();
  void (*set3DSoundVolume)(int volume);
  aeEngine* (*audioEngine)();
  // The display's pictures: the folder they are read from, made current and left; the vendor
  // logo asked for (0 none, 1..12).
  void (*enterDataFolder)(const char* folder);
  void (*leaveDataFolder)();
  int (*vendorLogo)();
  // The end of a replay: slow motion ends and the replay-complete menu opens.
  void (*endSlowMotion)();
  void (*showReplayCompleteMenu)();
};
// Installs the race's hooks; a null entry, or a null table, keeps the defaults: no step, no
// mode, nothing paused, no car, view 0, no replay, no texts (""), no sound, no folder, no logo;
// each reports once that it was reached (engine/qvcore/qvhook.h).
void hudSetGameHooks(const HUDGAMEHOOKS* hooks);
