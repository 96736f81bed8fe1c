// The options window (its pages, volumes, detail toggles and the control binding page) and the
// car physics editor of the paused race, with the editor's rewrite of the physics data file.
#pragma once
#include <cstdint>
#include <string>

struct gadget;
struct GSPHYSDEF;
struct GSENGINEDEF;
struct GSMODEL;

// Registers the options and editor functions with the GUI core (in their registration order),
// looks up the "beep2" sound and forgets the control page.
void feRegisterOptionScreens();
// Registers "QuitModelInfo" and "TryModelInfo", which InitFrontEnd does in its first group.
void feRegisterEditorButtons();
// Opens the options window "opigbg" on the page last shown and runs it.
void feOpenOptions();
// Opens the car physics editor "model" on the player's car and runs it.
void feOpenCarEditor();

// ---- Options pages (for the tests). ----
// The page shown (index into the pages of the last options window) and the page count.
int feOptionPageShown();
int feOptionPageCount();
// Ticks left of the control page's error display (0 when none).
int feControlErrorTicks();
// The control waiting for an input (-1 when none) and whether its second key is awaited.
int feControlWaiting();
int feControlWaitingSecond();
// Ends the control scan and forgets the listed set (a fresh start for tests).
void feResetControlPage();

// ---- The car physics editor. ----
// What the editor works on: the edited physics block, its engine and the model's instance.
struct FEEDITTARGET {
  std::string modelName;           // the MODEL block the player's car was made from
  GSPHYSDEF* phys = nullptr;       // its physical block (null: no model edited)
  GSENGINEDEF* engine = nullptr;   // its engine (null: none)
};
// Makes the instance the edited model (null forgets it): the selected strut becomes its first,
// and the first time, the first after a save, or when its definitions are not the ones backed up
// (another car's), the engine, body and four wheel struts are backed up. name is the model
// definition's name (the save looks its block up by it).
void feEditSetModel(GSMODEL* model, const char* name);
const FEEDITTARGET* feEditTarget();
// The selected strut's index among the wheel struts (-1 when none) and the flags.
int feEditSelectedStrut();
int feEditFieldCleared();
// Puts every backed-up value back into the model.
void feEditRestoreBackups();
// Drops the backups (done by a save) so that the next opening takes them afresh.
void feEditDropBackups();

// The line-keeping rewrite of a physics data text: every line whose value the model in memory
// still holds is kept byte for byte, changed values are rewritten in place, and values the file
// lacks are added after their block's first line. *original gets the file's bytes. 1 when the
// file was read, 0 when it cannot be opened.
int feRewriteModelFile(const char* fileName, const FEEDITTARGET& target, std::string* original,
                       std::string* rewritten);
// The editor's save: "scripts\model.txt" copied whole to "scripts\modelold.old", then rewritten;
// both written atomically to the per-user overlay. 1 when saved; else *reason (when given) is
// "CANNOT READ" or "CANNOT WRITE" and *file the file's name.
int feSaveModelFile(const FEEDITTARGET& target, std::string* reason = nullptr, std::string* file = nullptr);

// ---- Running the windows. ----
// Runs a window modally: GUI frames over the window (over the darkened race when withRace) until
// *done is set, calling afterFrame after each. The front end installs its own; until then the window runs alone until it ends or ESC.
using FEWINDOWRUNNER = void (*)(gadget* window, int withRace, void (*afterFrame)(), const int* done);
void feSetWindowRunner(FEWINDOWRUNNER runner);
// The result the last window ended with (2 from the editor's buttons), 0 while none.
int feWindowResult();
