// Control bindings, the pause menu and the in-game texts.
#pragma once
#include <cstddef>
#include <cstdint>

struct ALG;
struct CAR;
struct IPPROCESS;

// ---- Control bindings ("control.txt").

constexpr int CONTROLBIND_MAX = 10;      // bindings of the table
constexpr int CONTROL_MAX_VEHICLES = 5;  // vehicle blocks a file may hold
constexpr int CONTROL_FIELD = 127;       // characters of a name field (plus the terminator)
constexpr int CONTROL_KIND_ANALOG = 1, CONTROL_KIND_TWOSTATE = 2;

// One binding: an action's control fed by one or two inputs.
struct CONTROLBIND {
  ALG* control;
  int32_t kind;       // CONTROL_KIND_*
  int32_t mouse;      // 1 when the first input's name contains "MOUSE"
  char deviceClass[CONTROL_FIELD + 1];
  char input1[CONTROL_FIELD + 1];
  char input2[CONTROL_FIELD + 1];  // empty when there is none
  char text1[CONTROL_FIELD + 1];
  char text2[CONTROL_FIELD + 2];
  const IPPROCESS* process1;
  const IPPROCESS* process2;  // null without a second input
  int32_t word;
};

// Reads "<name>.txt" through the file system (fromScripts 0; the local copy first) or else
// "scripts\<name>.txt"; only the last vehicle block's bindings remain. Bad files are fatal.
void LoadVehicleControlType(const char* name, int fromScripts);
// Writes "control.txt" (into the per-user overlay, atomically); a failure is traced.
void SaveVehicleControlType();
// The binding table (CONTROLBIND_MAX records) and the number of records in use.
CONTROLBIND* GetVehicleControls();
int GetNumVehicleControls();
// The vehicle blocks counted by the last read.
int GetNumVehicleControlBlocks();
// 1 once the bindings were read, until FreeRaceControls.
int AreVehicleControlsLoaded();
// Closes a read that a fatal report left open (so that a recovering caller can read again).
void AbandonControlReadingForRecovery();
// Links the bindings into the input layer; nothing when there is no player car.
void BindVehicleControls();
// Unlinks the eight action controls and resets the keyboard, so that the next race reads the
// bindings again.
void FreeRaceControls();

// The control type table: the action control of a name (any case), or null; a control's kind (-1
// when it is no action's) and its action name (null likewise).
ALG* FindControlType(const char* name);
int GetControlKind(const ALG* control);
const char* GetControlTypeName(const ALG* control);
// The processing for a device (the mouse's when the name contains "MOUSE"), and for the first and
// second key of an analog action (null for two-state actions and unknown controls).
const IPPROCESS* GetActionDeviceHandler(const ALG* control, const char* inputName);
const IPPROCESS* GetActionNegKeyHandler(const ALG* control);
const IPPROCESS* GetActionPosKeyHandler(const ALG* control);
// 1 when the input's name contains "MOUSE".
int IsMouseDevice(const char* inputName);

// The game's own processing records: the two key ramps (one float of state per link) and the
// mouse steering.
extern const IPPROCESS KeyRampDownProcess;
extern const IPPROCESS KeyRampUpProcess;
extern const IPPROCESS MouseSteerProcess;

// The display text of an input for the controls screen, cut to the output's size ("" when none).
void GetControlInputText(char* out, size_t outSize, const char* inputName);
// Copies the name of a key code (cut to the output's size); 0 when the code is not in the table.
int GetKeyName(char* out, size_t outSize, int keyCode);
// Fills the key-name table: the built-in names, then the translated ones (done by each read).
void InitKeyNames();

// ---- In-game texts.

enum GAMETEXT : int {
  GT_PAUSED, GT_RESUME_RACE, GT_RESUME_TIMETRIAL, GT_RESUME_DEMO, GT_RESUME_REPLAY, GT_RESTART_TIMETRIAL,
  GT_RESTART_RACE, GT_RESTART_REPLAY, GT_OPTIONS, GT_ABORT_RACE, GT_ABORT_TIMETRIAL, GT_ABORT_DEMO,
  GT_ABORT_REPLAY, GT_ARE_YOU_SURE, GT_YES, GT_NO, GT_RACE_COMPLETE, GT_VIEW_REPLAY, GT_RETURN_TO_MENU,
  GT_LAP_RECORD, GT_LAP_COMPLETE, GT_FASTEST_LAP, GT_UNKNOWN, GT_LAPS, GT_POS, GT_TOTAL_TIME, GT_BEST_LAP,
  GT_LAP_TIME, GT_LAST_LAP, GT_CHECKPOINT, GT_WAITING_FOR, GT_DRIVER, GT_POS2, GT_TIME, GT_REPLAY_COMPLETE,
  GT_RACE_OPTIONS, GT_PREVIEW_TRACK, GT_START_RACE, GT_START_TIMETRIAL, GT_CONTINUE, GT_PLACE1, GT_PLACE2,
  GT_PLACE3, GT_PLACE4, GT_PLACE5, GT_PLACE6, GT_PLACE7, GT_PLACE8, GT_AXIS, GT_BUTTON, GT_JOY, GT_LEFT,
  GT_RIGHT, GT_UP, GT_DOWN, GT_MIDDLE, GT_MOUSE, GT_POV, GT_ESC, GT_BACK_SPACE, GT_TAB, GT_RETURN, GT_CONTROL,
  GT_LEFT_SHIFT, GT_RIGHT_SHIFT, GT_SPACE, GT_CAPS_LOCK, GT_NUM_LOCK, GT_SCROLL_LOCK, GT_ENTER, GT_DELETE,
  GT_END, GT_HOME, GT_INSERT, GT_PAGE_DOWN, GT_PAGE_UP, GT_BACKSLASH, GT_IN_USE,
  GT_COUNT
};
static_assert(GT_COUNT == 78, "the game has 78 text slots");

// Starts the translation system, loads and selects "foreign\<language>.xlt" when the name is not
// empty, then fills the text slots (the English text where there is no translation).
void InitGameTexts(const char* language);
// The text of a slot ("" out of range).
const char* GetGameText(int slot);
// The English text of a slot ("" out of range).
const char* GetGameTextEnglish(int slot);

// ---- Race keys, pause and the in-race menus.

// Clears the pause state (game start).
void SetupPauseKeys();
// Installs the race keys into the current key-handler set: in the demonstration ESC and TAB;
// otherwise the bindings are read when not loaded, then F1, F6 and ESC.
void LoadRaceControls(int demo);
// The race keys' actions.
void RaceKeySingleStep();
void RaceKeyViewCycle();
void RaceKeyTracksideView();
void RaceKeyCarEditor();
void PauseGame();
// Pauses the race as PauseGame does while the window is not active; menus and the results board
// already over the race stay as they are.
void PauseWhileAway();
void ResumeGame();
void LeaveRace();
void ShowPauseMenu();
void ShowConfirmMenu();
// The replay panel's exit: the race pauses and asks, as the pause menu's abort does.
void LeaveReplay();
// Closes the replay-complete menu when it is the one open (the replay left its last frame).
void CloseReplayCompleteMenu();
void ShowPreRaceMenu();
void ShowFinishOverlay();
void ShowRaceCompleteMenu();
void ShowReplayCompleteMenu();
// The menu items' own actions.
void MenuOptions();
void MenuRestartRace();
void MenuWatchReplay();
void MenuStartRace();
void MenuPreviewTrack();
// The view saved by the pause (-1 when none).
int GetPauseSavedView();
// Moves the camera focus to the next car.
void FocusNextCar();

// The menu table: what a menu shows, for the overlay and the tests.
enum MENUID : int {
  MENU_PAUSE_DEMO, MENU_PAUSE_TIMETRIAL, MENU_PAUSE_RACE, MENU_PAUSE_REPLAY, MENU_CONFIRM, MENU_REPLAY_COMPLETE,
  MENU_FINISH, MENU_RACE_COMPLETE, MENU_PRERACE_RACE, MENU_PRERACE_TIMETRIAL,
  // A network race is one race, run once and without replays: its menus offer neither.
  MENU_PAUSE_NETRACE, MENU_NETRACE_COMPLETE, MENU_COUNT
};
constexpr int MENU_MAX_ITEMS = 5;
struct MENUITEMDEF {
  int text;  // GAMETEXT slot
  void (*action)();
};
struct MENUDEF {
  int title;   // GAMETEXT slot, -1 for none
  int layout;  // 1 for the finish overlay
  int count;
  MENUITEMDEF items[MENU_MAX_ITEMS];
};
const MENUDEF* GetMenuDef(int menu);
// The pause menu that fits the race now (MENU_PAUSE_* or MENU_REPLAY_COMPLETE).
int ChoosePauseMenu();
// The last menu opened on the overlay (-1 none).
int GetOpenMenu();

// ---- Cars: the camera's car, the replay menu action, the car's display flags back to the outside
// state (body drawn, interior and driver not).
CAR* GetFocusCAR();
void SetFocusCAR(CAR* car);
void WatchReplay();
void ResetCARDisplayFlags(CAR* car);
// Replays: whether the replay stands at its last frame.
int ReplayAtEnd();
