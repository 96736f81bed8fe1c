// The GUI toolkit: window scripts made into gadget trees, drawn once a frame in the 800 by 600
// virtual screen with transitions and fades, fed by the mouse through hot zones and by the keyboard
// through hot keys, with its own cursors, sounds and hover help.
#pragma once
#include <cstdint>

#include "gamelibs/qvgui/gadget.h"

struct SCENE;
struct aePlayer;
struct vport;
struct HOTZONE;

// --- Named callback registry ---------------------------------------------------------------------

// A registered function: called with the gadget that fired the event.
using QVGFUNC = void (*)(gadget* g);
// The shared do-nothing function that stands for every missing callback.
void guiDoNothing(gadget* g);
// Allocates the registry (fatal when it cannot).
void qvgRegistryCreate(int capacity);
// Appends a name; a name already there is added again. Past the capacity: fatal.
void qvgRegisterFunction(const char* name, QVGFUNC function);
// The newest function of that name, compared without regard to case; null when none.
QVGFUNC qvgFindFunction(const char* name);
// Frees the registry; capacity and count become 0.
void qvgRegistryFree();
int qvgRegistryCount();

// --- Gadgets ---------------------------------------------------------------------------------------

// A new gadget of the type with the defaults, linked as the FIRST child of the parent (when there
// is one); null when memory runs out or the type is unknown.
gadget* guiAllocGadget(gadget* parent, uint32_t type);
// A window under the given parent: the virtual screen's rectangle and its own 2-D viewport.
gadget* guiCreateWindow(gadget* previous);
// The copy method's default: a new gadget under the same parent with the same fields and its own
// resources (name, caption, viewport, strings, slots by name, its own font reference).
gadget* guiCopyGadget(gadget* g);
// The default methods.
void guiDestroyGadgetDefault(gadget* g);
void guiDestroyWindow(gadget* g);
void guiSetPositionDefault(gadget* g, int32_t x, int32_t y);
void guiSetSizeDefault(gadget* g, int32_t width, int32_t height);
void guiSetNameDefault(gadget* g, const char* text);
void guiSetCaptionDefault(gadget* g, const char* text);
void guiSetHoverHelpDefault(gadget* g, const char* text);
void guiSetDataStringDefault(gadget* g, const char* text);
void guiSetFontDefault(gadget* g);
// The slot methods: a GUI material from "gui\" by the name's last component (".bmp" names go to
// setBitmap, "dummy" leaves the slot empty), or a bitmap surface (".bmp" appended when missing).
void guiSlotSetMaterial(GADGETMAT* slot, const char* name);
void guiSlotSetBitmap(GADGETMAT* slot, const char* name);
// Empties a slot: releases its material and frees its surface.
void guiSlotEmpty(GADGETMAT* slot);
// A material loaded from the "gui\" folder by the name's last component; fatal when it fails.
MATREC* guiLoadMaterial(const char* name);
// The bitmap (".bmp" appended when missing) as a surface of the screen's size; null when it fails.
BLITSURFACE* guiLoadBitmapSurface(const char* name);

// --- Cursors -----------------------------------------------------------------------------------------

struct GUICURSOR {
  GUICURSOR* next = nullptr;
  GUICURSOR* prev = nullptr;
  GADGETMAT picture;
  int32_t hotX = 0, hotY = 0, width = 0, height = 0;
  std::string name;
};
// Reads "gui\<name>.cur"; its cursors go to the head of the list. Fatal when it is missing.
void guiOpenCursors(const char* name);
void guiFreeCursors();
// The most recently read cursor of that name (case-blind), or null.
GUICURSOR* guiFindCursor(const char* name);
void guiSetCursor(GUICURSOR* cursor);
void guiSetCursorByName(const char* name);
GUICURSOR* guiGetCursor();
// Draws the current cursor with its hot spot at the mouse (virtual units).
void guiDrawCursor(int32_t mouseX, int32_t mouseY);

// --- Sounds, hover help, scene ----------------------------------------------------------------------

// Marks the GUI as starting up (the first front-end window shows the start-up pages).
void guiSetStartup(int flag);
int guiGetStartup();
// Makes the GUI's player by name; without one the GUI plays nothing. Playback starts next frame.
void guiInitAudio(const char* playerName);
void guiCloseAudio();
void guiEnableAudio();
// The GUI volume 0..127 (default 100), applied to the player when there is one.
void guiSetAudioVolume(int volume);
// The same, under the name the game's sound code uses.
void guiSetSoundVolume(int volume);
aePlayer* guiGetAudioPlayer();
SSHandle guiFindSound(const char* name);
// The channel (low 16 bits) or 0; every strategy, stealing allowed.
int guiPlaySound(SSHandle sound);
// Only an idle instance and a free channel; the channel goes to *channel (0 when none).
int guiPlaySoundIfFree(SSHandle sound, int* channel);
void guiSetHoverHelpFont(IFont* font);
void guiSetHoverHelpTextColour(uint32_t colour);
void guiSetHoverHelpBackColour(uint32_t colour);
void guiSetHoverHelpBorder(int units);
void guiSetHoverHelpOffset(int units);
void guiSetHoverHelpStyle(int style);
// Loads the style-3 box's material and selects style 3.
void guiSetHoverHelpMaterial(const char* materialName);
// The hover help of the gadget under a resting mouse (hot-zone handlers call it).
void guiDrawHoverHelp(gadget* g, int32_t x, int32_t y);
// Ticks left before the hover help shows, and where its text last went (left, top, width, height).
int guiHoverHelpCountdown();
struct GUIRECT;
void guiGetHoverHelpPlace(GUIRECT* out);
void guiSetScene(SCENE* scene);
SCENE* guiGetScene();

// --- Window scripts -----------------------------------------------------------------------------------

// Reads "gui\<name>.wnd" and returns its first window, built and created but not attached.
gadget* guiOpenWnd(const char* name);
// onCreate of every gadget of the sibling list and all descendants, each before its children.
void guiCallOnCreate(gadget* list);
// Reads "gui\gui.ini" (REZ_DEPENDENT) and sets the resolution factor.
void guiReadIni();
float guiResolutionFactor();
int guiRezDependent();

// The keyword tables of the gadget types other than WINDOW: the controls install theirs. A type
// without a table cannot be opened in a script. maker(parent) makes the gadget.
struct COMTABLE;
struct PARSER;
void guiSetTypeTable(uint32_t type, const char* opener, const COMTABLE* table, gadget* (*maker)(gadget* parent));
// Hooks of a type's block: named(g) after the opener's name is set, ended(g) after its last line
// (both cleared by guiSetTypeTable).
void guiSetTypeHooks(uint32_t type, void (*named)(gadget* g), void (*ended)(gadget* g));
// The parser of the script being read, null between scripts.
PARSER* guiParser();
// The gadget the keywords of the script being read apply to (for the controls' handlers).
gadget* guiParseCurrent();
// The name of the script being read ("" between scripts).
const char* guiScriptFileName();
// Fatal with the script's name and the line: "<what> in <file> at line <n>".
[[noreturn]] void guiScriptError(PARSER* parser, const char* what);

// --- Hot keys ------------------------------------------------------------------------------------------

void guiHotKeysInit();
void guiHotKeysShutdown();
void guiEnableHotKeys();
void guiDisableHotKeys();
void guiSetHotKey(gadget* argument, int keyCode, QVGFUNC press, QVGFUNC release);
void guiClearHotKeys();
void guiProcessHotKeys();
// 1 when the key calls a gadget's function (registered this frame or at the end of the last one):
// an input field does not also type it.
int guiHotKeyActs(int keyCode);
// Forgets a press of the key not yet processed: a gadget that took the key for itself keeps its
// button from acting on it too.
void guiHotKeyCancelPress(int keyCode);

// --- Drawing ----------------------------------------------------------------------------------------------

struct GUIRECT {
  int32_t left, top, right, bottom;
};
// When on (not 0), windows with a material in slot 0 fill the screen and bitmaps are blitted
// over it; off at first, turned on by the game's start.
extern int guiFullScreenBackdrops;
void guiDrawWindows(gadget* list);
void guiDrawGadgets(gadget* list);
void guiApplyTransitions(gadget* g);
void guiRestoreRect(gadget* g);
void guiDrawWindow(gadget* window);
void guiDrawGadgetDefault(gadget* g);
void guiDrawGadgetMat(gadget* g);
void guiDrawMat(GADGETMAT* slot, int32_t x, int32_t y, int32_t width, int32_t height);
void guiDrawMatRezDep(gadget* g, GADGETMAT* slot);
void guiDrawCaption(gadget* g);
void guiPrintAligned(gadget* g, const char* text, int32_t x, int32_t middleY, int32_t width, int cursorIndex);
void guiPrintMultiline(gadget* g);
void guiDrawCaret(gadget* g, const char* text, int32_t x, int32_t middleY, int32_t width, int cursorIndex);
// Pixel widths of the text before the cursor and of the character under it (current font).
void guiMeasureCursor(const char* text, int cursorIndex, int32_t* before, int32_t* under);
void guiGetGadgetRect(const gadget* g, GUIRECT* out);
void guiGetGadgetScreenRect(const gadget* g, GUIRECT* out);
void guiGetOrigin(int32_t* x, int32_t* y);
// The fade level of the last frame (0 none) and its mode (1 entry, 2 exit).
int guiFadeLevel();
int guiFadeMode();
// Registers a material in the fade list for entry (1) or exit (2) fades; the list holds a
// reference on it. The 101st material is traced and ignored.
void guiAddFade(MATREC* material, int mode);
int guiFadeCount();

// --- Window list, frame and input --------------------------------------------------------------------

void guiInit(int functionCapacity);
void guiShutdown();
void guiRunFrame(gadget* list, int ticks);
void guiBeginFrame(int ticks);
void guiProcessInput();
int guiGetFrameTicks();
vport* guiGetVirtualScreen();
void guiAttachWindow(gadget* head, gadget* window);
void guiDetachGadget(gadget* g);
void guiCloseWindow(gadget* g);
void guiResetTransitions(gadget* list);
void guiDestroyGadgets(gadget* list);
void guiAddPending(gadget* g);
void guiDestroyPending();
void guiFreePending();
int guiPendingCount();
gadget* guiGetFocus();
void guiSetFocus(gadget* g);
gadget* guiFindGadget(gadget* list, const char* name);
gadget* guiGetRoot(gadget* g);
// The mouse position of the last dispatch, in virtual units.
void guiGetMousePos(int32_t* x, int32_t* y);

// --- Controls ----------------------------------------------------------------------------------------

// Gives the script reader the eight control types (guiInit does it).
void guiInstallControls();
// A STICKY button's exclude list: names kept in lower case, the newest first.
void guiButtonAddExclude(GBUTTON* button, const char* name);
void guiButtonRemoveExclude(GBUTTON* button, const char* name);
int guiButtonFindExclude(const GBUTTON* button, const char* name);
// Input fields: the length limit (the text is cut to it), the text (cut to the limit), and the
// focus with the typed keys dropped and the cursor at the end.
void guiInputSetBufferSize(GINPUT* input, int32_t size);
void guiInputSetText(GINPUT* input, const char* text);
void guiInputTakeFocus(GINPUT* input);
// The segments of a bar graph: the slot drawn, where, and its left and right texture u.
struct GUIBAR {
  int32_t slot, x, y, width, height;
  float leftU, rightU;
};
// How many segments a text's bar has this frame (0: no bar): one for a plain bar, one a whole
// unit of the value for an INTEGRAL one, as many as the range holds.
int64_t guiTextBarCount(const GTEXT* text);
// Segment i (from 0 to the count - 1) of the bar of a text drawn at (x, y).
GUIBAR guiTextBar(const GTEXT* text, int32_t x, int32_t y, int64_t i);
// Sliders: the value raised to the minimum, then lowered to the maximum; the limits move the value
// with them. Each calls the change function once when the value changed.
void guiSliderSetValue(GSLIDER* slider, float value);
void guiSliderSetMax(GSLIDER* slider, float maximum);
void guiSliderSetMin(GSLIDER* slider, float minimum);
// Only a slider with a fixed knob size (KNOBSIZE) takes it.
void guiSliderSetKnobSize(GSLIDER* slider, int32_t width, int32_t height);
// Where a slider drawn at (x, y) puts its knob (left, top, right, bottom, exclusive), and the
// track length a drag moves it along (0: the knob cannot move).
struct GUISLIDERLAYOUT {
  GUIRECT knob;
  int32_t track;
};
void guiSliderLayout(GSLIDER* slider, int32_t x, int32_t y, GUISLIDERLAYOUT* out);
// Bit lists: the scroll position, limited to [0, max(0, items - visible rows)]; nothing is called.
void guiBitListSetScroll(GBITLIST* list, float position);
// The item at an index (0 the first), null past the end; its index, -1 when not listed.
GLISTITEM* guiBitListItemAt(GBITLIST* list, int32_t index);
int32_t guiBitListIndexOf(const GBITLIST* list, const GLISTITEM* item);
// Selects the item at the index (none when out of range); a change plays the change sound and
// calls the change function.
void guiBitListSelectItem(GBITLIST* list, int32_t index);
// A new item at the end, or before the given one (at the end when null); null when it cannot be
// made. Both update the sliders inside the list.
GLISTITEM* guiBitListAddItem(GBITLIST* list);
GLISTITEM* guiBitListInsertItem(GBITLIST* list, GLISTITEM* before);
void guiBitListRemoveItem(GBITLIST* list, GLISTITEM* item);
// Item methods.
void guiItemSetCaption(GLISTITEM* item, const char* text);
void guiItemSetIntValue(GLISTITEM* item, int32_t value);
void guiItemSetStringValue(GLISTITEM* item, const char* text);
void guiItemSetHoverHelp(GLISTITEM* item, const char* text);
void guiItemSetEnabled(GLISTITEM* item, int on);
// 3-D boxes: degrees as angle units (65536 a turn), computed in 64 bits and wrapped by whole turns;
// the shape (".dmf", ".bmf" as a one-level model, ".hmf" under the object frame; a missing file
// leaves none); a light script into the GUI scene; the move method (0 none, 1 ROTATE, 2 MOUSE).
int32_t guiDegreesToAngle(int64_t degrees);
void guiBox3DSetShape(G3DBOX* box, const char* name);
void guiBox3DLoadLights(G3DBOX* box, const char* name);
void guiBox3DSetMove(G3DBOX* box, int method);
// Video boxes: opens the clip through the engine's file system (an open clip is rewound and played
// instead); the state 0 stops, 1 plays (a paused clip goes on), 2 pauses keeping the picture.
void guiVideoBoxSetClip(GVIDEOBOX* box, const char* name);
void guiVideoBoxSetState(GVIDEOBOX* box, int state);
