// Window scripts: "gui\<name>.wnd" read into a tree of gadgets, the keywords every gadget shares,
// the nesting of gadget blocks, and the start-up file "gui\gui.ini".
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmats/qvmat.h"
#include "gamelibs/qvgui/guiint.h"

namespace {

// The openers and END keywords of the gadget types, by type number.
const char* const kOpeners[GUI_TYPE_COUNT] = {"WINDOW", "BUTTON", "TEXT", "SLIDER", "BITLIST",
                                              "INPUT", "USERBOX", "3DBOX", "VIDEOBOX"};
// The types as their reports name them.
const char* const kTypeNames[GUI_TYPE_COUNT] = {"Window", "Button", "Text", "Slider", "BitList",
                                                "Input", "UserBox", "3DBox", "VideoBox"};
const char* const kEnders[GUI_TYPE_COUNT] = {"ENDWINDOW", "ENDBUTTON", "ENDTEXT", "ENDSLIDER", "ENDBITLIST",
                                             "ENDINPUT", "ENDUSERBOX", "END3DBOX", "ENDVIDEOBOX"};

// One file is read at a time; all of this lives only while it is read.
struct Parse {
  // guiOpenWnd zeroes p and file once it has closed them, because ParseGuard closes whatever is
  // still set here.
  PARSER* p = nullptr;
  FSHANDLE file = 0;
  std::string fileName;
  gadget* current = nullptr;
  gadget* result = nullptr;
  GADGETMAT* lastMat = nullptr;
  // TABSTOP lines stand outside the window block, ahead of their WINDOW. They wait here until
  // kwWindow moves them into the window it makes.
  std::vector<int32_t> pendingTabs;
  bool end[GUI_TYPE_COUNT] = {};
  std::vector<gadget*> windows;  // every window made, the result first
};
// Null while no script is being read. A script opened during another one's read gets its own
// record, and ParseGuard puts the outer one back afterwards.
Parse* g_parse = nullptr;

// Windows a script built after its first: nobody else holds them, so the GUI frees them at shut-down.
std::vector<gadget*> g_extraWindows;

struct TypeHook {
  const COMTABLE* own = nullptr;
  gadget* (*maker)(gadget* parent) = nullptr;
  void (*named)(gadget* g) = nullptr;  // after the opener's name is set
  void (*ended)(gadget* g) = nullptr;  // after the block's last line
  // The parser is handed this vector's data while a block of the type is open, so the table must
  // not be rebuilt during such a read: the rows could move.
  std::vector<COMTABLE> table;  // own keywords, then the shared ones the type accepts, then END
};
TypeHook g_types[GUI_TYPE_COUNT];

// The return relies on guiScriptError not coming back, since g_parse may be null there. Handlers
// call this first and then use the gadget without a test of their own.
gadget* cur(PARSER* p) {
  if (!g_parse || !g_parse->current) guiScriptError(p, "keyword outside a gadget");
  return g_parse->current;
}

// Seconds to ticks. The movements square their tick counts: a time past 100000 seconds would
// overflow them, so a script asking for one is refused.
int32_t ticksOf(PARSER* p, float seconds) {
  // There are 50 ticks to a second, so 0.5 becomes 25. The negated comparison below also refuses a
  // NaN, which would pass a plain "greater than" test, and the lower clamp keeps the cast within
  // int32_t.
  const double ticks = std::round(static_cast<double>(seconds) * 50.0);
  if (!(ticks <= 5000000.0)) guiScriptError(p, "transition time past 100000 seconds");
  return ticks < -5000000.0 ? -5000000 : static_cast<int32_t>(ticks);
}

// The pointer leads into the parser's own token, which the next read replaces. A caller that reads
// further values before using the word must copy it first, as readSlot and kwFont do.
const char* nextWord(PARSER* p) {
  parNextToken(p);
  return p->token;
}

// --- Shared keywords ------------------------------------------------------------------------------

void kwAt(PARSER* p) {
  gadget* g = cur(p);
  // The numbers are read into locals because C++ does not fix the order in which call arguments
  // are evaluated; two reads inside the call could swap x and y.
  int32_t x = parReadInt(p);
  int32_t y = parReadInt(p);
  g->setPosition(g, x, y);
}

void kwSize(PARSER* p) {
  gadget* g = cur(p);
  int32_t w = parReadInt(p);
  int32_t h = parReadInt(p);
  g->setSize(g, w, h);
}

void kwAlign(PARSER* p) {
  gadget* g = cur(p);
  struct Word {
    const char* word;
    uint32_t value, mask;
  };
  static const Word kWords[] = {{"LEFT", GA_LEFT, GA_HMASK},     {"CENTRE", GA_CENTRE, GA_HMASK},
                                {"RIGHT", GA_RIGHT, GA_HMASK},   {"CURSORTRACK", GA_CURSORTRACK, GA_HMASK},
                                {"TOP", GA_TOP, GA_VMASK},       {"MIDDLE", GA_MIDDLE, GA_VMASK},
                                {"BOTTOM", GA_BOTTOM, GA_VMASK}};
  // A word clears only the bits of its own axis, so "LEFT TOP" sets both axes while "LEFT RIGHT"
  // ends as RIGHT. Words not in the list are passed over without a report.
  for (const char* w = nextWord(p); *w; w = nextWord(p)) {
    for (const Word& k : kWords)
      if (strcasecmp(w, k.word) == 0) g->align = (g->align & ~k.mask) | k.value;
  }
}

// Reads "name left top right bottom" into a slot.
void readSlot(PARSER* p, GADGETMAT* slot, bool bitmap) {
  std::string name = nextWord(p);
  float left = parReadFloat(p), top = parReadFloat(p), right = parReadFloat(p), bottom = parReadFloat(p);
  if (bitmap) {
    slot->setBitmap(slot, name.c_str());
    if (!slot->surface) QV_FATAL("unable to load material %s", name.c_str());
  } else {
    slot->setMaterial(slot, name.c_str());
  }
  // The script's order differs from the slot's, which is top, left, bottom, right. The values 0
  // 0.25 1 0.75 are stored as 0.25, 0, 0.75, 1.
  slot->texRect[0] = top;
  slot->texRect[1] = left;
  slot->texRect[2] = bottom;
  slot->texRect[3] = right;
}

// The record has ten slots: a script that asks for more is refused, not written past the record.
GADGETMAT* slotAt(PARSER* p, gadget* g, int32_t index, const char* keyword) {
  if (index < 0 || index >= GUI_MAX_SLOTS) {
    char what[96];
    snprintf(what, sizeof what, "%s slot %d outside 0-9", keyword, index);
    guiScriptError(p, what);
  }
  return &g->slots[index];
}

// The slot filled is the one at matCount, and the count goes up only after the read. With ten
// slots counted, slotAt refuses the next MAT.
void kwMat(PARSER* p) {
  gadget* g = cur(p);
  GADGETMAT* s = slotAt(p, g, g->matCount, "MAT");
  readSlot(p, s, false);
  g_parse->lastMat = s;
  ++g->matCount;
}

void kwMatId(PARSER* p) {
  gadget* g = cur(p);
  GADGETMAT* s = slotAt(p, g, parReadInt(p), "MAT+ID");
  readSlot(p, s, false);
  g_parse->lastMat = s;
  ++g->matCount;
}

void kwBitmat(PARSER* p) {
  gadget* g = cur(p);
  GADGETMAT* s = slotAt(p, g, g->matCount, "BITMAT");
  readSlot(p, s, true);
  ++g->matCount;
}

void kwVertexCol(PARSER* p) {
  if (!g_parse || !g_parse->lastMat) guiScriptError(p, "VERTEXCOL with no MAT before it in the window");
  // Three numbers are read for each colour of the slot, and just the low byte of a number counts:
  // 255 128 0 gives 0xFF8000, and 256 would count as 0. The slot is that of the latest MAT or
  // MAT+ID, which need not belong to the current gadget, since only WINDOW resets it.
  for (uint32_t& c : g_parse->lastMat->colours) {
    const uint32_t r = static_cast<uint32_t>(parReadInt(p)) & 0xFF;
    const uint32_t gr = static_cast<uint32_t>(parReadInt(p)) & 0xFF;
    const uint32_t b = static_cast<uint32_t>(parReadInt(p)) & 0xFF;
    c = r << 16 | gr << 8 | b;
  }
}

void kwMultiline(PARSER* p) { cur(p)->flags |= GF_MULTILINE; }
void kwHighlight(PARSER* p) { cur(p)->flags |= GF_HIGHLIGHT; }
void kwRezdep(PARSER* p) { cur(p)->flags |= GF_REZDEP; }
void kwModal(PARSER* p) { cur(p)->flags |= GF_MODAL; }
void kwDraggable(PARSER* p) { cur(p)->flags |= GF_DRAGGABLE; }

void readTransition(PARSER* p, bool entry) {
  gadget* g = cur(p);
  GTRANSITION& t = entry ? g->on : g->off;
  struct Kind {
    const char* word;
    int32_t kind;
  };
  static const Kind kKinds[] = {{"LR", GT_LR},         {"RL", GT_RL},         {"TB", GT_TB},       {"BT", GT_BT},
                                {"ZOOMIN", GT_ZOOMIN}, {"ZOOMOUT", GT_ZOOMOUT}, {"GROWH", GT_GROWH}, {"GROWW", GT_GROWW},
                                {"FADEIN", GT_FADEIN}, {"FADEOUT", GT_FADEOUT}};
  const char* w = nextWord(p);
  // A word that matches no kind leaves the transition's kind as it was; the rest of the line is
  // still read.
  for (const Kind& k : kKinds)
    if (strcasecmp(w, k.word) == 0) t.kind = k.kind;
  // A fade is registered for the material in slot 0, so the line that fills that slot has to come
  // before the transition's line in the script. With no material there, only the kind is kept.
  if ((t.kind == GT_FADEIN || t.kind == GT_FADEOUT) && g->slots[0].material) guiAddFade(g->slots[0].material, entry ? 1 : 2);
  t.delayTotal = t.delayLeft = ticksOf(p, parReadFloat(p));
  t.durationTotal = ticksOf(p, parReadFloat(p));
  // An entry transition starts with its whole duration still to run, an exit one with none.
  t.durationLeft = entry ? t.durationTotal : 0;
  t.sound = guiFindSound(nextWord(p));
  if (entry) {
    parNextToken(p);
    if (p->token[0]) {
      // The colour is kept as read; nothing draws with it.
      t.red = static_cast<uint8_t>(atoi(p->token));
      t.green = static_cast<uint8_t>(parReadInt(p));
      t.blue = static_cast<uint8_t>(parReadInt(p));
    }
  }
}
void kwOnTran(PARSER* p) { readTransition(p, true); }
void kwOffTran(PARSER* p) { readTransition(p, false); }

void kwCaption(PARSER* p) {
  gadget* g = cur(p);
  std::string text;
  // A caption cannot hold a line break in the script, so "|" stands for one: "Yes|No" becomes two
  // lines parted by a carriage return and line feed.
  for (const char* c = nextWord(p); *c; ++c) {
    if (*c == '|') text += "\r\n";
    else text += *c;
  }
  g->setCaption(g, text.c_str());
}

void kwHoverHelp(PARSER* p) {
  gadget* g = cur(p);
  QV_ALLOC_EXPR(g->setHoverHelp(g, nextWord(p)), "unable to alloc space for hoverhelp at %hd", static_cast<short>(p->lineNumber));
}

void kwDataString(PARSER* p) {
  gadget* g = cur(p);
  QV_ALLOC_EXPR(g->setDataString(g, nextWord(p)), "unable to alloc space for datastring at %hd", static_cast<short>(p->lineNumber));
}

void copyFace(gadget* g, const char* face) { snprintf(g->faceName, sizeof g->faceName, "%s", face); }

// FONT names a face and a pixel size of the 600-unit-high screen; the font is made from them.
void kwFont(PARSER* p) {
  gadget* g = cur(p);
  std::string face = nextWord(p);
  int32_t size = parReadInt(p);
  copyFace(g, face.c_str());
  // The height is kept as a share of the screen's height: size 24 gives 24 / 600 = 0.04. It has to
  // be set before setFont, which makes the font from the record.
  g->fontHeight = static_cast<float>(size) / 600.0f;
  g->setFont(g);
  if (!g->font) QV_FATAL("Unable to open font %s %d at %hd", face.c_str(), size, static_cast<short>(p->lineNumber));
}

// LOGFONT's values come one a line: the face on the keyword's own line, then seven lines.
void kwLogFont(PARSER* p) {
  gadget* g = cur(p);
  copyFace(g, nextWord(p));
  const uint32_t keywordLine = p->lineNumber;
  auto line = [p, keywordLine]() {
    parReadLine(p);
    if (!p->line[0]) {
      p->lineNumber = keywordLine;  // the report names the keyword's own line
      guiScriptError(p, "LOGFONT ends before its eight lines");
    }
  };
  line();
  g->fontUnused = parReadInt(p);
  line();
  // Unlike FONT, this height is stored as read, with no division by 600.
  g->fontHeight = parReadFloat(p);
  line();
  g->fontWeight = parReadInt(p);
  line();
  g->italic = static_cast<uint8_t>(parReadInt(p));
  line();
  g->underline = static_cast<uint8_t>(parReadInt(p));
  line();
  g->strikeOut = static_cast<uint8_t>(parReadInt(p));
  line();
  const uint32_t r = static_cast<uint32_t>(parReadInt(p)) & 0xFF;
  const uint32_t gr = static_cast<uint32_t>(parReadInt(p)) & 0xFF;
  const uint32_t b = static_cast<uint32_t>(parReadInt(p)) & 0xFF;
  // The top byte is filled with 0xFF whatever the script says, so 255 128 0 is kept as 0xFFFF8000.
  g->textColour = 0xFF000000u | r << 16 | gr << 8 | b;
  g->setFont(g);
}

void kwFontYScale(PARSER* p) {
  gadget* g = cur(p);
  g->fontYScale = parReadFloat(p);
  // A font made already is rescaled at once; without one only the field changes.
  if (g->font) g->font->SetScale(g->fontYScale);
}

void kwTcol(PARSER* p) {
  gadget* g = cur(p);
  const uint32_t r = static_cast<uint32_t>(parReadInt(p)) & 0xFF;
  const uint32_t gr = static_cast<uint32_t>(parReadInt(p)) & 0xFF;
  const uint32_t b = static_cast<uint32_t>(parReadInt(p)) & 0xFF;
  g->textColour = 0xFF000000u | r << 16 | gr << 8 | b;
}

void kwCursor(PARSER* p) { cur(p)->cursor = guiFindCursor(nextWord(p)); }

// An unknown function name gives guiDoNothing rather than null, so code such as guiCallOnCreate
// can call the field without a test.
GADGETFN callbackOf(PARSER* p) {
  QVGFUNC f = qvgFindFunction(nextWord(p));
  return f ? f : &guiDoNothing;
}
void kwOnCreate(PARSER* p) { cur(p)->onCreate = callbackOf(p); }
void kwOnDestroy(PARSER* p) { cur(p)->onDestroy = callbackOf(p); }
void kwOnViolation(PARSER* p) { cur(p)->onViolation = callbackOf(p); }

// --- Blocks ---------------------------------------------------------------------------------------

void readBlock(PARSER* p, uint32_t type) {
  // One pass reads a line and runs its keyword, and an opener among them reads its whole nested
  // block inside parNextCom. The loop ends at the type's END keyword or at an empty line from the
  // parser, so a block with no END closes without a report.
  for (;;) {
    parReadLine(p);
    if (!p->line[0]) break;
    parNextCom(p);
    if (g_parse->end[type]) break;
  }
  // The flag is lowered for the block around this one. With a TEXT inside a TEXT, the inner
  // ENDTEXT would otherwise end both.
  g_parse->end[type] = false;
}

// A handler is given only the parser, so the type it closes is fixed at compile time, with one
// function for each type.
template <uint32_t Type>
void kwEnd(PARSER*) {
  g_parse->end[Type] = true;
}

// Opens a nested gadget: the maker builds it under the current gadget, it is named, its type's
// table is pushed and its lines are read until END, then the table and the current gadget go back
// to what they were. Nested openers recurse through here, so what is saved lives in locals.
template <uint32_t Type>
void kwOpen(PARSER* p) {
  TypeHook& hook = g_types[Type];
  if (!hook.maker) {
    QV_FATAL("%s:unknown statement %s at line %hd", g_parse->fileName.c_str(), kOpeners[Type],
             static_cast<short>(p->lineNumber));
  }
  std::string name = nextWord(p);
  gadget* parent = cur(p);
  const short line = static_cast<short>(p->lineNumber);
  gadget* g = QV_ALLOC_EXPR(hook.maker(parent), "Unable to alloc %s at %hd", kTypeNames[Type], line);
  if (!g) QV_FATAL("Unable to alloc %s at %hd", kTypeNames[Type], line);
  g->setName(g, name.c_str());
  if (g->name.empty()) QV_TRACE(0, "No name for gadget at %hd", line);
  // The named hook runs while the current gadget is still the parent; the ended hook runs while it
  // is still the new gadget. A hook that asks guiParseCurrent gets different answers in the two.
  if (hook.named) hook.named(g);
  gadget* previous = g_parse->current;
  g_parse->current = g;
  parPushCom(p, hook.table.data());
  readBlock(p, Type);
  parPopCom(p);
  if (hook.ended) hook.ended(g);
  g_parse->current = previous;
}

// The shared keywords and which block kinds accept each (bit per type, WINDOW bit 0).
struct Shared {
  const char* keyword;
  PARCOMFUNC handler;
  uint32_t types;
};
// Nine bits for the nine types, numbered as in kOpeners. A mask of kAll & ~0x8u, for example,
// leaves out SLIDER, and 0x1 | 0x2 means WINDOW and BUTTON.
constexpr uint32_t kAll = 0x1FF;
const Shared kShared[] = {
    {"AT", kwAt, kAll},
    {"SIZE", kwSize, kAll},
    {"ALIGN", kwAlign, 0x1 | 0x2 | 0x4 | 0x10},
    {"MAT", kwMat, kAll},
    {"MAT+ID", kwMatId, kAll},
    {"VERTEXCOL", kwVertexCol, kAll},
    {"MULTILINE", kwMultiline, 0x1 | 0x2 | 0x4 | 0x8 | 0x10},
    {"HIGHLIGHT", kwHighlight, 0x1 | 0x2},
    {"REZDEP", kwRezdep, 0x1 | 0x2},
    {"BITMAT", kwBitmat, 0x1},
    {"ONTRAN", kwOnTran, kAll},
    {"OFFTRAN", kwOffTran, kAll},
    {"CAPTION", kwCaption, 0x1 | 0x2 | 0x4},
    {"HOVERHELP", kwHoverHelp, kAll & ~0x100u},
    {"DATASTRING", kwDataString, kAll},
    {"FONT", kwFont, kAll & ~0x8u},
    {"LOGFONT", kwLogFont, kAll & ~0x8u},
    {"FONT_Y_SCALE", kwFontYScale, kAll & ~0x8u},
    {"TCOL", kwTcol, kAll & ~0x9u},
    {"MODAL", kwModal, 0x1},
    {"DRAGGABLE", kwDraggable, 0x1},
    {"CURSOR", kwCursor, kAll},
    {"ONCREATE", kwOnCreate, kAll},
    {"ONDESTROY", kwOnDestroy, kAll},
    {"ONVIOLATION", kwOnViolation, kAll & ~0x1u},
};
// WINDOW has no function here because openersOf never grants its bit and buildTable starts at type
// 1. Windows are opened by kwWindow from the file's own table.
const PARCOMFUNC kOpenFns[GUI_TYPE_COUNT] = {nullptr,           kwOpen<GUI_BUTTON>,  kwOpen<GUI_TEXT>,
                                             kwOpen<GUI_SLIDER>, kwOpen<GUI_BITLIST>, kwOpen<GUI_INPUT>,
                                             kwOpen<GUI_USERBOX>, kwOpen<GUI_3DBOX>,  kwOpen<GUI_VIDEOBOX>};
const PARCOMFUNC kEndFns[GUI_TYPE_COUNT] = {kwEnd<0>, kwEnd<1>, kwEnd<2>, kwEnd<3>, kwEnd<4>,
                                            kwEnd<5>, kwEnd<6>, kwEnd<7>, kwEnd<8>};
// Which openers a block accepts: any inside WINDOW and TEXT; BUTTON, SLIDER, INPUT inside BITLIST;
// BUTTON inside SLIDER.
uint32_t openersOf(uint32_t type) {
  switch (type) {
    case GUI_WINDOW:
    case GUI_TEXT: return kAll & ~0x1u;
    case GUI_BITLIST: return 0x2 | 0x8 | 0x20;
    case GUI_SLIDER: return 0x2;
    default: return 0;
  }
}

// A type's table: its own keywords first (INPUT's ALIGN replaces the shared one), the shared
// keywords, the openers it accepts and its END keyword.
void buildTable(uint32_t type) {
  TypeHook& h = g_types[type];
  // Clearing first lets guiSetTypeTable build a type again once its own keywords are known. The
  // null row pushed last marks the table's end.
  h.table.clear();
  if (h.own)
    for (const COMTABLE* t = h.own; t->keyword; ++t) h.table.push_back(*t);
  for (const Shared& s : kShared)
    if (s.types & (1u << type)) h.table.push_back({s.keyword, s.handler});
  const uint32_t open = openersOf(type);
  for (uint32_t t = 1; t < GUI_TYPE_COUNT; ++t)
    if (open & (1u << t)) h.table.push_back({kOpeners[t], kOpenFns[t]});
  h.table.push_back({kEnders[type], kEndFns[type]});
  h.table.push_back({nullptr, nullptr});
}

COMTREE g_windowTree;
COMTREENODE g_windowNodes[64];
bool g_treeBuilt = false;

void kwWindow(PARSER* p) {
  Parse& s = *g_parse;
  gadget* previous = s.current;
  const short line = static_cast<short>(p->lineNumber);
  gadget* w = QV_ALLOC_EXPR(guiCreateWindow(previous), "Unable to alloc Window at %hd", line);
  if (!w) QV_FATAL("Unable to alloc Window at %hd", line);
  // The window is listed before any of its lines are read, so that ParseGuard can free it if a
  // later line is refused.
  QV_ALLOC_EXPR(s.windows.push_back(w), "unable to alloc window at line %hd", line);
  if (!s.result) s.result = w;
  w->setName(w, nextWord(p));
  if (w->name.empty()) QV_TRACE(0, "No name for gadget at %hd", line);
  // kwTabStop has kept the list to the record's size, so this copy needs no check. The list is
  // emptied afterwards, or the next window would take the same stops.
  for (size_t i = 0; i < s.pendingTabs.size(); ++i) w->tabStops[i] = s.pendingTabs[i];
  w->tabStopCount = static_cast<int32_t>(s.pendingTabs.size());
  s.pendingTabs.clear();
  s.current = w;
  s.lastMat = nullptr;
  parPushCom(p, g_types[GUI_WINDOW].table.data());
  // The tree is built from the same WINDOW table that was just pushed. Until guiBuildWindowTree
  // has run, windows are read with the table alone.
  if (g_treeBuilt) parSetComTree(p, &g_windowTree);
  readBlock(p, GUI_WINDOW);
  parPopCom(p);
  s.current = previous;
}

void kwTabStop(PARSER* p) {
  // A window holds 32 tab stops: a 33rd is refused, not written past the record.
  if (g_parse->pendingTabs.size() >= static_cast<size_t>(GUI_MAX_TABSTOPS)) guiScriptError(p, "a 33rd TABSTOP");
  g_parse->pendingTabs.push_back(parReadInt(p));
}

const COMTABLE kFileTable[] = {{"TABSTOP", kwTabStop}, {"WINDOW", kwWindow}, {nullptr, nullptr}};

// Frees a tree without calling anything: a script that failed half-way.
void freeQuietly(gadget* list) {
  while (list) {
    // The next pointer is taken before destroy ends the record. Children and font go first and
    // their fields are nulled, so that destroy does not meet them a second time.
    gadget* next = list->next;
    freeQuietly(list->firstChild);
    list->firstChild = nullptr;
    if (list->font) qvfontRelease(list->font);
    list->font = nullptr;
    list->destroy(list);
    list = next;
  }
}

// Closes the script and, when a fatal report unwinds through the read (a fuzz or test hook that
// throws), frees what was built.
struct ParseGuard {
  Parse state;
  Parse* outer;
  int exceptions = std::uncaught_exceptions();
  ParseGuard() : outer(g_parse) { g_parse = &state; }
  ~ParseGuard() {
    if (state.p) parClose(state.p);
    if (state.file) qvfsClose(state.file);
    g_parse = outer;
    qvmatSetTexturesFullDetail(0);
    // The count is compared with the one at construction, so only an exception thrown since then
    // counts as a failed read. A script opened while an earlier exception is being handled still
    // keeps its windows.
    if (std::uncaught_exceptions() > exceptions) {
      for (gadget* w : state.windows) freeQuietly(w);
    }
  }
};

void ensureTables() {
  // The WINDOW table is never empty once built, so it serves as the mark that the tables exist.
  if (g_types[GUI_WINDOW].table.empty())
    for (uint32_t t = 0; t < GUI_TYPE_COUNT; ++t) buildTable(t);
}

}  // namespace

void guiScriptError(PARSER* parser, const char* what) {
  QV_FATAL("%s:%s at line %hd", g_parse ? g_parse->fileName.c_str() : "", what,
           static_cast<short>(parser ? parser->lineNumber : 0));
}

void guiSetTypeHooks(uint32_t type, void (*named)(gadget* g), void (*ended)(gadget* g)) {
  if (type == GUI_WINDOW || type >= GUI_TYPE_COUNT) return;
  g_types[type].named = named;
  g_types[type].ended = ended;
}

const char* guiScriptFileName() { return g_parse ? g_parse->fileName.c_str() : ""; }

PARSER* guiParser() { return g_parse ? g_parse->p : nullptr; }

gadget* guiParseCurrent() { return g_parse ? g_parse->current : nullptr; }

void guiSetTypeTable(uint32_t type, const char* opener, const COMTABLE* table, gadget* (*maker)(gadget* parent)) {
  (void)opener;
  if (type == GUI_WINDOW || type >= GUI_TYPE_COUNT) return;
  ensureTables();
  g_types[type].own = table;
  g_types[type].maker = maker;
  // Setting a type's table drops its hooks, so guiSetTypeHooks has to be called after
  // guiSetTypeTable.
  g_types[type].named = g_types[type].ended = nullptr;
  buildTable(type);
}

void guiBuildWindowTree() {
  ensureTables();
  // The count includes the closing null row. The WINDOW table has 23 shared keywords, 8 openers,
  // ENDWINDOW and that row: 33 of the 64 nodes.
  const size_t n = g_types[GUI_WINDOW].table.size();
  if (n > sizeof g_windowNodes / sizeof g_windowNodes[0]) QV_FATAL("guiInit - WINDOW keyword table too large");
  parBuildComTree(&g_windowTree, g_windowNodes, n, g_types[GUI_WINDOW].table.data());
  g_treeBuilt = true;
}

// Reads the script to its end, closes it, then calls the OnCreate functions on the first window's
// tree and returns that window. A file that holds no WINDOW gives null, for which guiCallOnCreate
// does nothing.
gadget* guiOpenWnd(const char* name) {
  ensureTables();
  ParseGuard guard;
  Parse& s = guard.state;
  qvmatSetTexturesFullDetail(1);
  s.fileName = std::string("gui\\") + (name ? name : "") + ".wnd";
  s.file = qvfsOpen(s.fileName.c_str(), QVFS_READ);
  if (!s.file) QV_FATAL("guiOpenWnd - unable to open file %s", s.fileName.c_str());
  s.p = parOpen(s.file);
  if (!s.p) QV_FATAL("guiOpenWnd - unable to open parser library");
  parPushCom(s.p, kFileTable);
  for (;;) {
    parReadLine(s.p);
    if (!s.p->line[0]) break;
    parNextCom(s.p);
  }
  parClose(s.p);
  s.p = nullptr;
  qvfsClose(s.file);
  s.file = 0;
  for (size_t i = 1; i < s.windows.size(); ++i) g_extraWindows.push_back(s.windows[i]);
  gadget* result = s.result;
  // Emptying the list takes the finished windows out of the guard's reach before script functions
  // run. An exception from one of those would otherwise free windows that g_extraWindows also
  // holds.
  s.windows.clear();
  guiCallOnCreate(result);
  return result;
}

void guiFreeExtraWindows() {
  for (gadget* w : g_extraWindows) freeQuietly(w);
  g_extraWindows.clear();
}

void guiCallOnCreate(gadget* list) {
  for (gadget* g = list; g; g = g->next) {
    // A gadget's function runs before those of its children, and its whole subtree is done before
    // its next sibling.
    g->onCreate(g);
    guiCallOnCreate(g->firstChild);
  }
}

namespace {
bool g_rezDependent = false;
float g_rezFactor = 0;
void kwRezDependent(PARSER*) { g_rezDependent = true; }
}  // namespace

void guiReadIni() {
  // Both values are reset so that a second read does not keep the first one's answer. A missing
  // file is no error: the flag stays false and the factor is still worked out below.
  g_rezDependent = false;
  g_rezFactor = 0;
  if (FSHANDLE f = qvfsOpen("gui\\gui.ini", QVFS_READ)) {
    PARSER* p = parOpen(f);
    if (!p) QV_FATAL("guiOpenWnd - unable to open parser library");
    static const COMTABLE kIni[] = {{"REZ_DEPENDENT", kwRezDependent}, {nullptr, nullptr}};
    parSetCom(p, kIni);
    for (parReadLine(p); p->line[0]; parReadLine(p)) parNextCom(p);
    parClose(p);
    qvfsClose(f);
  }
  // The factor is the width over 800: a screen 1600 pixels wide gives 2, one of 1024 gives 1.28.
  // It is set whether or not REZ_DEPENDENT was read.
  g_rezFactor = static_cast<float>(qvScreenWidth) * 0.00125f;
}

float guiResolutionFactor() { return g_rezFactor; }
int guiRezDependent() { return g_rezDependent ? 1 : 0; }
