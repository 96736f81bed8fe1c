// Computer drivers, racing lines, race rules, best times and replays.
#pragma once

#include <cstdint>

// Race positions and rules.
void aiInitPositions();
void aiFreePositions();
void aiUpdateRace();
void aiSetNumLaps(int laps);
int aiGetNumLaps();
void aiBuildNeighbourLists();
void aiUpdateVehicles();
void aiDrawDebug();

// Racing lines: up to 3 lines (0 the optimum, 1 the overtaking, 2 the pit line) of up to 500
// points each, with the split points of line 0 and the computer drivers' tuning factors.
enum { AI_MAX_RLPOINTS = 500, AI_MAX_RACELINES = 3, AI_NUM_SPLITS = 5 };

struct RLPOINT {
  float speed;         // target speed in script units (times the velocity factor when used)
  float length;        // x/z distance to the next point (the last point's next is point 0)
  float distance;      // sum of the lengths of the earlier points of the line
  float position[3];
  float reserved0;
  float direction[3];  // unit x/z vector towards the next point; zero for a segment of length 0
  float reserved1;
  int32_t index;       // the point's own index in its line
};

struct RACELINEDATA {
  RLPOINT points[AI_MAX_RLPOINTS][AI_MAX_RACELINES];  // indexed by (point, line)
  // Points of each line. Every line keeps its own count, so a shorter line never runs over the
  // stale points of a longer one.
  int32_t pointCount[AI_MAX_RACELINES];
  int32_t lineCount;
  int32_t splits[AI_NUM_SPLITS];  // point indices of line 0
  int32_t pitPoints[2];
  float steerSpeedFactor;
  float maxRacelineOffset;
  float maxRacelineOffsetDt;
  float velocityFactor;
  float overtakeDist;
  float overtakeWidth;
  float vehicleWidth;
  float vehicleLength;
  float lookAheadTime;
  float pwrSkidFactor;
  float totalLength;  // length of line 0 over the whole lap
};

// Loads "<folder>env\<name>.spl", or converts "<folder>env\<name>.dxf" once into that script
// (written to the per-user overlay). The tile values give the DXF's centre offsets. The folder
// ends with a backslash; the name must be a plain track name.
void LoadRacingLine(const char* trackFolder, const char* trackName, int tilesAcross, int tilesDown, float tileWidth,
                    float tileDepth);
// Closes the file a load left open when its fatal report returned to a recovering caller.
void aiAbandonRacingLineForRecovery();
// The racing-line block of the last load.
RACELINEDATA* aiGetRaceLines();
// The length of line 0 over the whole lap.
float aiGetLineLength();
// The height of point 0 of line 0.
float aiGetStartHeight();
// Sets direction and length of point a of a line from a to b.
void aiSetSegment(int line, int a, int b);
// 1 when a track name is a plain word (letters, digits, "_", "-"; 1 to 15 of them) that may form
// a path; names can arrive from the network.
int aiIsPlainTrackName(const char* name);
// The ground height under a point, asked by the converted-script writer: the game installs the
// terrain's query (null: flat ground at 0).
using AIGROUNDHEIGHTFUNC = float (*)(const float* position);
void aiSetGroundHeightFunc(AIGROUNDHEIGHTFUNC fn);

// A track's five best lap times, best first; an empty entry holds the largest float.
enum { AI_NUM_TRACKSTATS = 5, AI_NAME_SIZE = 16 };
struct TRACKSTAT {
  float time;
  char name[AI_NAME_SIZE];
};
// Reads "<name>.sta" (one line per name, up to 15 characters and possibly empty, then one per
// time); entries it does not give keep the largest float and the unknown-name text. A name that
// is not a plain track name reads nothing and saves nothing.
void aiLoadTrackStats(const char* trackName);
// Writes the table of the last load into the per-user overlay in one atomic step.
void aiSaveTrackStats();
// An entry's time (0 outside 0..4) and name (null outside 0..4); an empty entry's name is the
// unknown-name text of the current language, whatever language stored it.
float aiGetTrackStatTime(int i);
const char* aiGetTrackStatName(int i);
// Enters a time before the first entry with a greater time; the fifth entry drops out.
void aiInsertTrackStat(float time, const char* name);
// The whole minutes of a non-negative time and the seconds left (0 <= seconds < 60).
void aiSplitMinutes(float time, int* minutes, float* seconds);

// ---- Names the cars call.
#include <cstdint>
#include "engine/qvmath/qvmath.h"
struct CRD;
void aiFreeVehicle(uint8_t id);
float aiGetSteer(uint8_t id);
float aiGetDrive(uint8_t id);

// ---- Between the drivers and the race rules (the driver record is in game/ai/aivehicle.h).
struct AIVEHICLE;
struct CAMERA;
// The drivers' side.
void aiInitVehicleSystem();
uint8_t aiAllocVehicle(CRD* frame, VEC3* position, VEC3* localVelocity, VEC3* velocity, VEC3* spin,
                       uint32_t vehicleType);
void aiSetPlayerVehicle(uint8_t id);
uint8_t aiGetPlayerVehicle();  // AI_NO_PLAYER (255) when none
AIVEHICLE* aiGetVehicle(uint8_t id);
// The newest record of the used list; walk on through ->next.
AIVEHICLE* aiGetUsedVehicles();
int aiGetVehicleCount();
void aiPlaceOnLine(VEC3* position, VEC3* angles, uint8_t id);
void aiLineCamera(CAMERA* camera);
// The race rules' side.
void aiSplitCrossed(AIVEHICLE* vehicle);
void aiLapCrossed(AIVEHICLE* vehicle);
void aiResetCarToLine(uint8_t id);
float aiGetRaceClock();
int aiHasFinished(const AIVEHICLE* vehicle);

// ---- The race rules' own names (positions, start, finish and the results board).
// One race car's entry of the position list, sorted descending on the key.
struct RACEPOS {
  float key;  // total length of line 0 x lap count + distance along line 0
  AIVEHICLE* vehicle;
  char driverName[AI_NAME_SIZE];  // upper case
  float raceTime;                 // the race clock when the car last counted; frozen at its finish
};
// The record's 1-based rank in the position list, or -1.
int aiGetPosition(const AIVEHICLE* vehicle);
// An entry's race time (0 without one), a record's best lap (the largest float without one) and
// its entry's driver name ("" without one), by record id.
float aiGetRaceTime(uint8_t id);
float aiGetBestLap(uint8_t id);
const char* aiGetDriverName(uint8_t id);
int aiGetNumRacers();
// The entry at a rank 1..racers, or null (the position list in order).
const RACEPOS* aiGetPositionEntry(int rank);
// Every car has finished (also with no cars).
int aiAllFinished();
void aiRequestStart();
int aiIsRaceComplete();
// The finish: the flag, the player's car to its driver, the message, the one-item menu, the board.
void aiRaceComplete();
// The results board's delay is not 0 / sets it to 0 (the pause key's first press).
int aiIsResultsBoardArmed();
void aiDisarmResultsBoard();
// The results board on the 2-D overlay, every frame.
void aiDrawResults();
// CONTINUE under the results board: closes it and opens the race-complete menu.
void aiCloseResults();
// Takes a freed record out of the position list (a network player left), keeping the others'
// places and times.
void aiDropFromPositions(const AIVEHICLE* vehicle);
// The start sequence's countdown (seconds) and light counter.
float aiGetStartCountdown();
int aiGetStartLightCounter();
// ---- What the race rules read and call of the race above them: network play and sound, the
// race's state, its texts, the race display, the views, the replay, the in-race menus and the
// cars. The race fills the table as the program starts (game/general's ailink.cpp), so that the
// race rules include nothing of the rooms above them.
using AIDPID = uint32_t;
class IFont;
// The game's modes and the network players' states, numbered as the game numbers them.
enum { AI_MODE_NONE = 0, AI_MODE_DEMO = 1, AI_MODE_RACE = 2, AI_MODE_TIMETRIAL = 3 };
enum { AI_NET_READY = 3, AI_NET_RACING = 4, AI_NET_FINISHED = 5 };
// The race's texts the race rules show.
enum AITEXT : int {
  AI_TEXT_FASTEST_LAP, AI_TEXT_LAP_COMPLETE, AI_TEXT_LAP_RECORD, AI_TEXT_RACE_COMPLETE,
  AI_TEXT_POS, AI_TEXT_DRIVER, AI_TEXT_TIME, AI_TEXT_BEST_LAP, AI_TEXT_COUNT
};
// What the race rules read of the car a driver record drives.
struct AIRACECAR {
  int player;             // the player's car
  int remote;             // driven from another machine
  AIDPID netPlayer;       // that machine's player
  const char* driverName;
};
struct AIRACEHOOKS {
  // Network play.
  int (*netIsActivated)();
  int (*netGetHostState)();
  int (*netAllPlayersInState)(int state);
  int (*netIsHost)();
  void (*netSendRaceStart)();
  void (*netSetRaceStarted)();
  int (*netIsRaceStarted)();
  void (*netSetLocalPlayerState)(int state);
  void (*netSetLocalPlayerTime)(float seconds);
  void (*netSendFinishTime)(AIDPID player, float seconds);
  int (*netGetActivePlayerIds)(AIDPID* ids);  // at most 8
  int (*netGetPlayerState)(AIDPID player);
  float (*netGetPlayerTime)(AIDPID player);
  int (*netGetPlayerName)(AIDPID player, char* buffer, int n);
  // Sound, and the volume the player chose for it.
  void (*play2DSound)(const char* name, float volume);
  float (*sfxVolume)();
  // The race's state: its mode (AI_MODE_*), the frame's step, the network and preview flags, the
  // pause and the single steps still to run.
  int (*gameMode)();
  float (*frameStep)();
  int (*network)();
  int (*trackPreview)();
  int (*paused)();
  void (*setPaused)(int paused);
  int (*pendingSteps)();
  void (*setPendingSteps)(int steps);
  // The views: the current one, and the one the player prefers.
  int (*view)();
  void (*setView)(int view);
  int (*preferredView)();
  // The replay stops recording; the in-race menus.
  void (*stopReplay)();
  void (*showPreRaceMenu)();
  void (*showFinishOverlay)();
  void (*showRaceCompleteMenu)();
  // The texts (AITEXT), and the race display: its message, split, start lights and label font.
  const char* (*text)(int which);
  void (*showMessage)(const char* text, float seconds);
  void (*showSplit)(float t);
  void (*setStartLights)(int state);
  void (*resetStartLights)();
  IFont* (*labelFont)();
  // The cars: all released at the start; the car of a driver record (0: none drives it); the
  // player's car still before the start; the player's car given to its computer driver; the
  // local cars of a driver record put back on the line.
  void (*releaseCars)();
  int (*carOf)(uint8_t driver, AIRACECAR* out);
  int (*playerBeforeStart)();
  void (*playerToDriver)();
  void (*resetCarsOf)(uint8_t driver);
};
// The race's own table, installed as the program starts. A null entry, or a null table, keeps the
// defaults of race rules without a race: no network, no sound, no state (mode AI_MODE_NONE, no
// step, nothing paused), view 0, no texts ("") and no font, nothing shown and no cars; each
// reports once that it was reached (engine/qvcore/qvhook.h).
void aiInstallRaceHooks(const AIRACEHOOKS* hooks);
// Replaces entries of the race's table (tests): a null entry keeps the race's own; a null table
// restores the race's table.
void aiSetRaceHooks(const AIRACEHOOKS* hooks);
