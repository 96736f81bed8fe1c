// Input fields: a one-line text the player edits with the keyboard while the field has the focus,
// with a caret, a length limit, letter-case rules, a numeric mode and the game's excluded
// characters.
#include <strings.h>

#include <cctype>

#include "engine/qvctrl/kb.h"
#include "engine/qvgrph/qvvp.h"
#include "gamelibs/applib/hotzone.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/qvgui/ctlint.h"

namespace {

// Letters of both halves of Windows-1251: ASCII, the Cyrillic block and the two forms of yo.
int upper(int c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFF) return c - 32;
  if (c == 0xB8) return 0xA8;
  return c;
}
int lower(int c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDF) return c + 32;
  if (c == 0xA8) return 0xB8;
  return c;
}

// Whether a typed character may go in at the cursor. Control characters (Escape, Tab, ...) never
// do: they are keys that act, not letters, and a name must stay one printable word. A numeric field (NOALPHA) takes digits, the
// decimal point and a leading minus in place of the excluded list, so that it can hold "-12.5".
bool accepted(const GINPUT* in, int c) {
  if (c < 0x20 || c == 0x7F || static_cast<int32_t>(in->buffer.size()) >= in->bufferSize) return false;
  const bool digit = c >= '0' && c <= '9';
  if (in->flags & GI_NOALPHA) {
    if (digit || c == '.') return true;
    return c == '-' && in->cursor == 0 && in->buffer.find('-') == std::string::npos;
  }
  return digit || kbIsCharAllowed(c);
}

void keyHandler(gadget* g) {
  GINPUT* in = guiCast<GINPUT>(g);
  const int32_t length = static_cast<int32_t>(in->buffer.size());
  if (in->cursor < 0) in->cursor = 0;
  if (in->cursor > length) in->cursor = length;
  const int key = kbReadTypedKey();
  if (key == 0) return;
  switch (key) {
    case KB_RETURN: in->enter(in); return;
    case KB_BACKSPACE:
      if (in->cursor > 0) {
        in->buffer.erase(static_cast<size_t>(in->cursor - 1), 1);
        --in->cursor;
        in->change(in);
      }
      return;
    case KB_DELETE:
      if (in->cursor < length) {
        in->buffer.erase(static_cast<size_t>(in->cursor), 1);
        in->change(in);
      }
      return;
    case KB_LEFT:
      if (in->cursor > 0) --in->cursor;
      return;
    case KB_RIGHT:
      if (in->cursor < length) ++in->cursor;
      return;
    case KB_TAB:
      // Tab leaves the field, as a click elsewhere does.
      guiSetFocus(nullptr);
      return;
    default: break;
  }
  // A key that acts as a button's hot key (Escape, Space, ...) is not typed as well.
  if (guiHotKeyActs(key)) return;
  const bool shift = kbKeyDown(KB_LSHIFT, nullptr) || kbKeyDown(KB_RSHIFT, nullptr);
  int c = kbKeyToChar(key, shift ? 1 : 0) & 0xFF;
  if (in->flags & GI_NOLOWER) c = upper(c);
  if (in->flags & GI_NOUPPER) c = lower(c);
  if (!accepted(in, c)) return;
  in->buffer.insert(static_cast<size_t>(in->cursor), 1, static_cast<char>(c));
  ++in->cursor;
  in->change(in);
}

void inputZone(int32_t x, int32_t y, uint32_t buttons, HOTZONE*, void* userData) {
  GINPUT* in = guiCast<GINPUT>(static_cast<gadget*>(userData));
  if (buttons == 0) guiDrawHoverHelp(in, x, y);
  if (buttons & HZ_LEFT_PRESSED) guiInputTakeFocus(in);
}

// Drawn even when hidden.
void inputDraw(gadget* g) {
  GINPUT* in = guiCast<GINPUT>(g);
  if (g->width < 1 || g->height < 1) return;
  int32_t ox = 0, oy = 0;
  ctlOrigin(&ox, &oy);
  ctlClip(g);
  guiDrawGadgetMat(g);
  const int32_t x = g->x + ox + in->borderX, y = g->y + oy, w = g->width - 2 * in->borderX;
  if (w > 0) {
    vportSetClipRect(qvvpGetCurrent(), x, y, x + w, y + g->height);
    const int32_t middle = y + g->height / 2;
    if (guiGetFocus() == g) {
      if (g->whileFocused) g->whileFocused(g);
      guiDrawCaret(g, in->buffer.c_str(), x, middle, w, in->cursor);
    }
    guiPrintAligned(g, in->buffer.c_str(), x, middle, w, in->cursor);
    hotzoneAdd(x, y, x + w - 1, y + g->height - 1, &inputZone, g, 0, 0);
  }
  ctlClip(g);
}

void inputDestroy(gadget* g) {
  guiCast<GINPUT>(g)->buffer.clear();
  guiDestroyGadgetDefault(g);
}

gadget* makeInput(gadget* parent) {
  GINPUT* in = static_cast<GINPUT*>(guiAllocGadget(parent, GUI_INPUT));
  if (!in) return nullptr;
  in->align = GA_CURSORTRACK | GA_MIDDLE;
  in->draw = &inputDraw;
  in->destroy = &inputDestroy;
  in->whileFocused = &keyHandler;
  in->enter = in->change = &guiDoNothing;
  return in;
}

void kwBuffSize(PARSER* p) {
  GINPUT* in = ctlCurrent<GINPUT>(p);
  const int32_t n = parReadInt(p);
  if (n < 0) guiScriptError(p, "BUFFSIZE below 0");
  guiInputSetBufferSize(in, n);
}
void kwText(PARSER* p) { guiInputSetText(ctlCurrent<GINPUT>(p), ctlWord(p).c_str()); }
void kwOnEnter(PARSER* p) { ctlCurrent<GINPUT>(p)->enter = ctlFunction(p); }
void kwOnChange(PARSER* p) { ctlCurrent<GINPUT>(p)->change = ctlFunction(p); }
void kwNoLower(PARSER* p) { ctlCurrent<GINPUT>(p)->flags |= GI_NOLOWER; }
void kwNoUpper(PARSER* p) { ctlCurrent<GINPUT>(p)->flags |= GI_NOUPPER; }
void kwNoAlpha(PARSER* p) { ctlCurrent<GINPUT>(p)->flags |= GI_NOALPHA; }
void kwAlign(PARSER* p) {
  GINPUT* in = ctlCurrent<GINPUT>(p);
  if (strcasecmp(ctlWord(p).c_str(), "CENTRE") == 0) in->align = GA_CENTRE;
}
void kwBorder(PARSER* p) {
  GINPUT* in = ctlCurrent<GINPUT>(p);
  in->borderX = parReadInt(p);
  in->borderY = parReadInt(p);
}

void inputEnded(gadget* g) {
  GINPUT* in = guiCast<GINPUT>(g);
  in->cursor = static_cast<int32_t>(in->buffer.size());
}

const COMTABLE kTable[] = {{"BUFFSIZE", kwBuffSize}, {"TEXT", kwText},       {"ONENTER", kwOnEnter},
                           {"ONCHANGE", kwOnChange}, {"NOLOWER", kwNoLower}, {"NOUPPER", kwNoUpper},
                           {"NOALPHA", kwNoAlpha},   {"ALIGN", kwAlign},     {"BORDER", kwBorder},
                           {nullptr, nullptr}};
}  // namespace

void guiInputSetBufferSize(GINPUT* in, int32_t n) {
  if (n < 0) n = 0;
  if (n == in->bufferSize) return;
  if (static_cast<int32_t>(in->buffer.size()) > n) in->buffer.resize(static_cast<size_t>(n));
  in->bufferSize = n;
  if (in->cursor > n) in->cursor = n;
}

void guiInputSetText(GINPUT* in, const char* text) {
  const std::string t = text ? text : "";
  in->buffer = t.substr(0, static_cast<size_t>(in->bufferSize));
  if (in->cursor > static_cast<int32_t>(in->buffer.size())) in->cursor = static_cast<int32_t>(in->buffer.size());
}

void guiInputTakeFocus(GINPUT* in) {
  guiSetFocus(in);
  kbResetChars();
  in->cursor = static_cast<int32_t>(in->buffer.size());
}

void guiInstallInput() {
  guiSetTypeTable(GUI_INPUT, "INPUT", kTable, &makeInput);
  guiSetTypeHooks(GUI_INPUT, nullptr, &inputEnded);
}
