// The gadget record: one window or control of a window script, its material slots, transitions
// and method slots, and the typed records of the nine gadget types.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/qvcore/qvmem.h"

struct MATREC;
struct BLITSURFACE;
struct VIEWPORT;
class IFont;
struct GUICURSOR;
using SSHandle = uint32_t;

// Gadget types.
enum : uint32_t {
  GUI_WINDOW = 0, GUI_BUTTON, GUI_TEXT, GUI_SLIDER, GUI_BITLIST, GUI_INPUT, GUI_USERBOX, GUI_3DBOX, GUI_VIDEOBOX,
  GUI_TYPE_COUNT
};

// Flag bits of a gadget.
enum : uint32_t {
  GF_MODAL = 0x1, GF_DRAGGABLE = 0x2, GF_CLOSING = 0x4, GF_HIDDEN = 0x8, GF_MULTILINE = 0x10,
  GF_HIGHLIGHT = 0x20, GF_DESTROY = 0x40, GF_REZDEP = 0x80, GF_DISABLED = 0x200000
};

// Alignment bits: horizontal in bits 0-3, vertical in bits 4-6.
enum : uint32_t {
  GA_LEFT = 1, GA_RIGHT = 2, GA_CENTRE = 4, GA_CURSORTRACK = 8, GA_HMASK = 0xF,
  GA_TOP = 0x10, GA_MIDDLE = 0x20, GA_BOTTOM = 0x40, GA_VMASK = 0x70
};

// Transition kinds.
enum : int32_t {
  GT_NONE = 0, GT_LR, GT_RL, GT_TB, GT_BT, GT_ZOOMIN, GT_ZOOMOUT, GT_GROWH, GT_GROWW, GT_FADEIN, GT_FADEOUT
};

constexpr int GUI_MAX_SLOTS = 10;
constexpr int GUI_MAX_TABSTOPS = 32;
constexpr int GUI_FACE_LEN = 32;

struct GADGETMAT;
using GMATFN = void (*)(GADGETMAT* slot, const char* name);

// One picture slot: a GUI material or a bitmap surface, its texture rectangle and corner colours.
struct GADGETMAT {
  std::string name;  // the material's own name, or the bitmap name given
  MATREC* material = nullptr;
  BLITSURFACE* surface = nullptr;
  float texRect[4] = {0, 0, 1, 1};  // top v, left u, bottom v, right u
  GMATFN setMaterial = nullptr;
  GMATFN setBitmap = nullptr;
  uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // TL, TR, BR, BL

  GADGETMAT();
  // A copied slot keeps the name, rectangle, colours and methods but refers to no material or
  // surface: the copy loads its own by name.
  GADGETMAT(const GADGETMAT& from);
  GADGETMAT& operator=(const GADGETMAT&) = delete;
  bool filled() const { return material || surface; }
};

// An entry or exit transition, counted in ticks of 1/50 second.
struct GTRANSITION {
  int32_t kind = 0, delayTotal = 0, delayLeft = 0, durationTotal = 0, durationLeft = 0;
  uint8_t red = 0, green = 0, blue = 0;
  SSHandle sound = 0;
};

struct gadget;
using GADGETFN = void (*)(gadget* g);

// The common part of every gadget. The typed records below add their own data.
struct gadget {
  gadget() = default;
  // Copies every field; the slots' resources are not copied (see GADGETMAT), and the copier
  // (guiCopyGadget) replaces the links, the viewport and the font.
  gadget(const gadget& from) = default;
  gadget& operator=(const gadget&) = delete;
  virtual ~gadget() = default;
  // A new record of the same type, its fields copied (see the copy constructor).
  virtual gadget* cloneRecord() const = 0;

  gadget* firstChild = nullptr;
  gadget* next = nullptr;
  gadget* prev = nullptr;
  gadget* parent = nullptr;
  std::string name;  // empty: no name
  uint32_t type = 0;
  uint32_t flags = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  GADGETMAT slots[GUI_MAX_SLOTS];
  int32_t matCount = 0;
  int32_t current = 0;
  int32_t highlightOffset = 0;
  std::string caption;
  int16_t captionCapacity = 0;  // 0: no caption
  std::string hoverHelp;
  std::string dataString;
  IFont* font = nullptr;
  float fontHeight = 0;
  int32_t fontWeight = 0;
  int32_t fontUnused = 0;  // LOGFONT's second value
  uint8_t italic = 0, underline = 0, strikeOut = 0;
  uint32_t textColour = 0;
  char faceName[GUI_FACE_LEN] = {};
  float fontYScale = 1.0f;
  uint32_t align = GA_CENTRE | GA_MIDDLE;
  VIEWPORT* viewport = nullptr;
  GTRANSITION on, off;
  GUICURSOR* cursor = nullptr;
  int32_t tabStops[GUI_MAX_TABSTOPS] = {};
  int32_t tabStopCount = 0;

  // Methods, which the types replace.
  void (*destroy)(gadget* g) = nullptr;
  void (*setPosition)(gadget* g, int32_t x, int32_t y) = nullptr;
  void (*setSize)(gadget* g, int32_t width, int32_t height) = nullptr;
  void (*setName)(gadget* g, const char* text) = nullptr;
  void (*setCaption)(gadget* g, const char* text) = nullptr;
  void (*setHoverHelp)(gadget* g, const char* text) = nullptr;
  void (*setDataString)(gadget* g, const char* text) = nullptr;
  void (*setFont)(gadget* g) = nullptr;
  gadget* (*copy)(gadget* g) = nullptr;
  GADGETFN afterCopy = nullptr;
  GADGETFN draw = nullptr;
  GADGETFN whileFocused = nullptr;
  GADGETFN onCreate = nullptr;
  GADGETFN onDestroy = nullptr;
  GADGETFN onViolation = nullptr;

  // A cloned record forgets what its type owns (items, viewports, frames, clips): a copy makes
  // its own or goes without, so nothing is freed twice.
  void dropOwned() {}
};

// The typed records: each knows its type number and how to clone itself. The controls add their
// data to these records.
template <class T, uint32_t Type>
struct gadgetOf : gadget {
  static constexpr uint32_t kType = Type;
  gadget* cloneRecord() const override {
    T* c = qvTryNew<T>(static_cast<const T&>(*this));
    if (c) c->dropOwned();
    return c;
  }
};

struct GWINDOW : gadgetOf<GWINDOW, GUI_WINDOW> {};

// Flag bits the control types give their own meaning.
enum : uint32_t {
  GF_TYPE1 = 0x10000, GF_TYPE2 = 0x20000, GF_TYPE3 = 0x40000, GF_TYPE4 = 0x80000, GF_TYPE5 = 0x100000
};

// A hot-zone handler (the mouse layer's callback type).
struct HOTZONE;
using HOTZONEFN = void (*)(int32_t x, int32_t y, uint32_t buttons, HOTZONE* zone, void* userData);

// Buttons: push (GF_TYPE2), TOGGLE (GF_TYPE3), TRISTATE (GF_TYPE4), STICKY (GF_TYPE5).
enum : uint32_t { GB_PUSH = GF_TYPE2, GB_TOGGLE = GF_TYPE3, GB_TRISTATE = GF_TYPE4, GB_STICKY = GF_TYPE5 };
struct GBUTTON : gadgetOf<GBUTTON, GUI_BUTTON> {
  int32_t cyclePeriod = 0, cycleCountdown = 0;  // ticks
  uint8_t hotKey = 0;                            // engine key code, 0 none
  std::vector<std::string> exclude;              // lower case, the newest first
  HOTZONEFN handler = nullptr;                   // the behaviour's hover handler
  GADGETFN press = nullptr, release = nullptr;
  std::string upName, downName, leftName, rightName, startName;  // kept for the game, read by nothing
  SSHandle pressSound = 0, releaseSound = 0;
};

// Texts: BARGRAPH, INTEGRAL, REVEAL, RIGHTTOLEFT.
enum : uint32_t { GX_BARGRAPH = GF_TYPE1, GX_INTEGRAL = GF_TYPE2, GX_REVEAL = GF_TYPE3, GX_RIGHTTOLEFT = GF_TYPE4 };
struct GTEXT : gadgetOf<GTEXT, GUI_TEXT> {
  int32_t cyclePeriod = 0, cycleCountdown = 0;
  float range = 100.0f, value = 0;
};

// Sliders: HORIZONTAL, VERTICAL, AUTOSIZE, fixed knob size.
enum : uint32_t { GS_HORIZONTAL = GF_TYPE1, GS_VERTICAL = GF_TYPE2, GS_AUTOSIZE = GF_TYPE3, GS_FIXEDKNOB = GF_TYPE4 };
struct GSLIDER : gadgetOf<GSLIDER, GUI_SLIDER> {
  float minimum = 0, maximum = 0, value = 0;
  int32_t knobWidth = 0, knobHeight = 0;
  GUICURSOR* incCursor = nullptr;
  GUICURSOR* decCursor = nullptr;
  GADGETFN change = nullptr;
  int32_t grabOffset = 0;            // mouse to knob while dragging
  int32_t originX = 0, originY = 0;  // the origin it was last drawn at
};

// Bit lists: HORIZONTAL, VERTICAL, HIDISABLED.
enum : uint32_t { GL_HORIZONTAL = GF_TYPE1, GL_VERTICAL = GF_TYPE2, GL_HIDISABLED = GF_TYPE3 };
struct GBITLIST;
struct GLISTITEM {
  GBITLIST* owner = nullptr;
  GLISTITEM* next = nullptr;
  GLISTITEM* prev = nullptr;
  GADGETMAT slots[4];  // normal, selected, highlighted, selected and highlighted
  uint32_t flags = 1;  // 0x1 enabled
  std::string caption;
  int16_t captionCapacity = 0;
  int32_t intValue = 0;
  std::string stringValue;
  std::string hoverHelp;
  int32_t rect[4] = {};  // last drawn: left, top, right, bottom
};
struct GBITLIST : gadgetOf<GBITLIST, GUI_BITLIST> {
  void dropOwned() {
    scroll = 0;
    count = 0;
    first = last = selected = nullptr;
  }
  float scroll = 0;
  int32_t count = 0;
  int32_t itemSize = 20;
  GLISTITEM* first = nullptr;
  GLISTITEM* last = nullptr;
  GLISTITEM* selected = nullptr;
  GADGETMAT highlight;
  uint32_t hiColour = 0xFFFFFFFFu;
  int32_t hovered = -1;
  GADGETFN change = nullptr, click = nullptr, doubleClick = nullptr;
  SSHandle changeSound = 0, clickSound = 0, doubleClickSound = 0;
};

// Input fields: NOLOWER, NOUPPER, NOALPHA.
enum : uint32_t { GI_NOLOWER = GF_TYPE1, GI_NOUPPER = GF_TYPE2, GI_NOALPHA = GF_TYPE3 };
struct GINPUT : gadgetOf<GINPUT, GUI_INPUT> {
  std::string buffer;   // the text, at most bufferSize characters
  int32_t bufferSize = 20;
  int32_t cursor = 0;
  int32_t borderX = 0, borderY = 0;
  GADGETFN enter = nullptr, change = nullptr;
};

struct GUSERBOX : gadgetOf<GUSERBOX, GUI_USERBOX> {
  VIEWPORT* ownViewport = nullptr;
  GADGETFN userFunc = nullptr;
  void dropOwned() { ownViewport = nullptr; }
};

struct DMF;
struct HMFOBJECT;
struct CRD;
struct LIGHTSOURCE;
struct G3DBOX;
using G3DFN = void (*)(G3DBOX* box);
struct G3DBOX : gadgetOf<G3DBOX, GUI_3DBOX> {
  float camPos[3] = {}, objPos[3] = {};
  int32_t camAng[3] = {}, objAng[3] = {};  // 65536 per turn
  int32_t dataVec[3] = {};
  VIEWPORT* view2d = nullptr;
  VIEWPORT* view3d = nullptr;
  DMF* model = nullptr;
  HMFOBJECT** hierarchy = nullptr;
  CRD* objFrame = nullptr;
  CRD* camFrame = nullptr;
  G3DFN move = nullptr;
  G3DFN inside = nullptr, after = nullptr;
  int32_t lastMouseX = 0, lastMouseY = 0;
  std::vector<LIGHTSOURCE*> lights;  // those its light script made in the GUI scene
  void dropOwned() {
    lights.clear();
    view2d = view3d = nullptr;
    model = nullptr;
    hierarchy = nullptr;
    objFrame = camFrame = nullptr;
  }
};

struct FMV;
struct GVIDEOBOX : gadgetOf<GVIDEOBOX, GUI_VIDEOBOX> {
  VIEWPORT* view2d = nullptr;
  std::string clipName;
  int32_t loop = 0;
  float dest[4] = {0, 0, 100, 100}, source[4] = {0, 0, 100, 100};
  FMV* video = nullptr;
  uint32_t playing = 0;  // 0x1 while the box shows its clip
  GADGETFN onEnd = nullptr;
  void dropOwned() {
    view2d = nullptr;
    video = nullptr;
    playing = 0;
  }
};

// Fatal unless the gadget is of type T: the one way from a gadget to its type data.
[[noreturn]] void guiBadCast(const gadget* g, uint32_t wanted);
template <class T>
T* guiCast(gadget* g) {
  if (!g || g->type != T::kType) guiBadCast(g, T::kType);
  return static_cast<T*>(g);
}
