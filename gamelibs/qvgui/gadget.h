// The gadget record: one window or control of a window script, its material slots, transitions
// and method slots, and the typed records of the nine gadget types.
#pragma once
#include <cstdint>
#include <string>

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
};

// The typed records: each knows its type number and how to clone itself. The controls add their
// data to these records.
template <class T, uint32_t Type>
struct gadgetOf : gadget {
  static constexpr uint32_t kType = Type;
  gadget* cloneRecord() const override { return new T(static_cast<const T&>(*this)); }
};

struct GWINDOW : gadgetOf<GWINDOW, GUI_WINDOW> {};
struct GBUTTON : gadgetOf<GBUTTON, GUI_BUTTON> {};
struct GTEXT : gadgetOf<GTEXT, GUI_TEXT> {};
struct GSLIDER : gadgetOf<GSLIDER, GUI_SLIDER> {};
struct GBITLIST : gadgetOf<GBITLIST, GUI_BITLIST> {};
struct GINPUT : gadgetOf<GINPUT, GUI_INPUT> {};
struct GUSERBOX : gadgetOf<GUSERBOX, GUI_USERBOX> {};
struct G3DBOX : gadgetOf<G3DBOX, GUI_3DBOX> {};
struct GVIDEOBOX : gadgetOf<GVIDEOBOX, GUI_VIDEOBOX> {};

// Fatal unless the gadget is of type T: the one way from a gadget to its type data.
[[noreturn]] void guiBadCast(const gadget* g, uint32_t wanted);
template <class T>
T* guiCast(gadget* g) {
  if (!g || g->type != T::kType) guiBadCast(g, T::kType);
  return static_cast<T*>(g);
}
