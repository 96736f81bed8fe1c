// Bit lists: a scrolling list of items, one a row (or a column), each with four pictures, a
// caption, values and a hover help; one item is selected, and clicks and double clicks call the
// game. Buttons inside step the list; a slider inside is its scroll bar.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"
#include "gamelibs/applib/hotzone.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/qvgui/ctlint.h"

namespace {

// std::lround rounds halves away from zero, so 2.5 gives 3. Drawing and stepping both turn the
// fractional scroll into a row number through here, so they agree on which row is the first.
int32_t nearest(double v) { return static_cast<int32_t>(std::lround(v)); }
bool horizontal(const GBITLIST* l) { return (l->flags & GL_HORIZONTAL) != 0; }

// Every slider inside the list follows its items and scroll position, without a change call.
void updateSliders(GBITLIST* l) {
  for (gadget* c = l->firstChild; c; c = c->next) {
    // Buttons can be children too, and the cast below holds for sliders alone.
    if (c->type != GUI_SLIDER) continue;
    GSLIDER* s = guiCast<GSLIDER>(c);
    s->minimum = 0;
    s->maximum = static_cast<float>(l->count - 1);
    s->value = l->scroll;
  }
}

// Makes an item that belongs to the list but is not yet linked or counted; guiBitListInsertItem
// does both. The owner set here is what insertion and removal compare to refuse an item of another
// list. Gives null when memory runs out.
GLISTITEM* newItem(GBITLIST* l) {
  GLISTITEM* item = qvTryNew<GLISTITEM>();
  if (!item) return nullptr;
  item->owner = l;
  for (GADGETMAT& s : item->slots) {
    s.texRect[0] = 1;  // top v
    s.texRect[1] = 0;  // left u
    s.texRect[2] = 0;  // bottom v
    s.texRect[3] = 1;  // right u
    for (uint32_t& c : s.colours) c = 0;
  }
  return item;
}

// Walks from the head, so the cost grows with the index. An item that is not in the list gives -1,
// and so does null, because the walk stops before comparing with it.
int32_t indexOf(const GBITLIST* l, const GLISTITEM* item) {
  int32_t i = 0;
  for (const GLISTITEM* it = l->first; it; it = it->next, ++i)
    if (it == item) return i;
  return -1;
}

// Hot zone callback for one row. bitListDraw registers it for every row it draws, with the list as
// user data and the row's index in word1.
void itemZone(int32_t x, int32_t y, uint32_t buttons, HOTZONE* zone, void* userData) {
  GBITLIST* l = guiCast<GBITLIST>(static_cast<gadget*>(userData));
  const int32_t index = static_cast<int32_t>(zone->word1);
  GLISTITEM* item = guiBitListItemAt(l, index);
  // The item is looked up again by index, because the list may have changed since the zone was
  // added; an index now past the end is ignored.
  if (!item) return;
  if (l->cursor) guiSetCursor(l->cursor);
  l->onViolation(l);
  l->highlightOffset = 1;
  // bitListDraw uses this to pick the hover picture and then sets it back to -1, so a row stays
  // hovered just as long as its zone keeps being called between draws.
  l->hovered = index;
  if (buttons == 0) {
    // The comparison avoids setting the same text again on every call while the mouse rests on one
    // row.
    if (!item->hoverHelp.empty() && item->hoverHelp != l->hoverHelp) l->setHoverHelp(l, item->hoverHelp.c_str());
    guiDrawHoverHelp(l, x, y);
  }
  // Bit 1 is what guiItemSetEnabled switches. A row without it still gets the cursor, the hover
  // state and the help above, but no click gets past this line.
  if (!(item->flags & 1)) return;
  // The double click is tested first, so a call that carries both bits runs doubleClick alone. In
  // both branches the selection moves before the callback, which therefore finds the new item in
  // l->selected; a change callback, if due, has already run by then.
  if (buttons & HZ_LEFT_DBLCLK) {
    guiSetFocus(l);
    guiBitListSelectItem(l, index);
    guiPlaySound(l->doubleClickSound);
    l->doubleClick(l);
  } else if (buttons & HZ_LEFT_PRESSED) {
    guiSetFocus(l);
    guiBitListSelectItem(l, index);
    guiPlaySound(l->clickSound);
    l->click(l);
  }
}

// The stops come from the root window and are scaled from a width of 800 to the real screen:
// 0.00125 is 1/800. A stop of 100 with ox 20 on a screen 1600 wide lands at 120 * 1600 / 800 =
// 240.
void setTabStops(gadget* g, int32_t ox) {
  const gadget* w = guiGetRoot(g);
  uint32_t stops[GUI_MAX_TABSTOPS];
  // The count is held between 0 and GUI_MAX_TABSTOPS, since the array above has just that much
  // room.
  const int n = w->tabStopCount < 0 ? 0 : (w->tabStopCount > GUI_MAX_TABSTOPS ? GUI_MAX_TABSTOPS : w->tabStopCount);
  for (int i = 0; i < n; ++i)
    stops[i] = static_cast<uint32_t>(std::lround(static_cast<double>(w->tabStops[i] + ox) * qvScreenWidth * 0.00125));
  qvfontSetTabStops(stops, static_cast<uint32_t>(n));
}

// Draws the rows that fit, starting from the one nearest the scroll position, and adds a fresh hot
// zone for each. One loop serves both directions: row runs along the list's axis, and rx, ry, rw
// and rh turn it into screen terms.
void bitListDraw(gadget* g) {
  GBITLIST* l = guiCast<GBITLIST>(g);
  if (g->width < 1 || g->height < 1) return;
  int32_t ox = 0, oy = 0;
  ctlOrigin(&ox, &oy);
  const int32_t x = g->x + ox, y = g->y + oy;
  vportSetClipRect(qvvpGetCurrent(), x, y, x + g->width, y + g->height);
  guiDrawGadgetMat(g);
  const bool h = horizontal(l);
  // Row positions advance by this size, so a value below 1 would pile the rows up or run them
  // backwards. ITEMSIZE refuses such a value, but the field can also be set without the script.
  const int32_t size = l->itemSize < 1 ? 1 : l->itemSize;
  const int32_t first = nearest(l->scroll);
  // The fraction of a row left over, in pixels. Scroll 2.25 with size 20 gives first 2 and offset
  // 5: item 2 starts 5 pixels before the list's edge and the clip rectangle cuts it.
  const int32_t offset = nearest((static_cast<double>(l->scroll) - first) * size);
  const int32_t start = (h ? x : y), end = start + (h ? g->width : g->height);
  int32_t row = start - offset;
  int32_t index = first;
  // A row that would start on the last pixel is left out: for a list from 100 to 160, a row at 158
  // is drawn and one at 159 is not.
  for (GLISTITEM* item = guiBitListItemAt(l, first); item && index < l->count && row < end - 1;
       item = item->next, ++index, row += size) {
    const int32_t rx = h ? row : x, ry = h ? y : row;
    const int32_t rw = h ? size : g->width, rh = h ? g->height : size;
    // Picture number: 0 plain, 1 selected, 2 hovered, 3 both; hovering counts only with
    // GF_HIGHLIGHT set. An empty slot falls back to picture 0, and if that is empty too the row
    // has no picture.
    int32_t pic = (item == l->selected ? 1 : 0) + ((g->flags & GF_HIGHLIGHT) && l->hovered == index ? 2 : 0);
    if (!item->slots[pic].filled()) pic = 0;
    if (item->slots[pic].filled()) guiDrawMat(&item->slots[pic], rx, ry, rw, rh);
    if (!item->caption.empty() && g->font) {
      qvfontSetFont(g->font);
      qvfontSetColour(g->textColour);
      setTabStops(g, ox);
      guiPrintAligned(g, item->caption.c_str(), rx, ry + rh / 2, rw, 0);
    }
    if (item == l->selected && !(g->flags & GL_HIDISABLED)) {
      // Drawn after the picture and caption, so it lies over them. Without a material, two
      // rectangles in hiColour are used, the second one pixel inside the first.
      if (l->highlight.filled()) {
        guiDrawMat(&l->highlight, rx, ry, rw, rh);
      } else {
        vportRect(l->hiColour, rx, ry, rx + rw - 1, ry + rh - 1);
        vportRect(l->hiColour, rx + 1, ry + 1, rx + rw - 2, ry + rh - 2);
      }
    }
    // Right and bottom are inclusive here, hence the -1: a row at 95 with size 20 covers 95 to
    // 114.
    int32_t r[4] = {rx, ry, rx + rw - 1, ry + rh - 1};
    // Cut to the list along its axis.
    int32_t& lo = h ? r[0] : r[1];
    // lo and hi are references into r, so the two tests below change the rectangle itself. With
    // the list starting at 100, the row 95 to 114 becomes 100 to 114. The clip rectangle limits
    // drawing; this limits the zone, so that a click outside the list cannot reach a partly hidden
    // row.
    int32_t& hi = h ? r[2] : r[3];
    if (lo < start) lo = start;
    if (hi > end - 1) hi = end - 1;
    // Rows that are not drawn keep the rectangle of their last draw.
    for (int i = 0; i < 4; ++i) item->rect[i] = r[i];
    hotzoneAdd(r[0], r[1], r[2], r[3], &itemZone, l, static_cast<uint32_t>(index), 0);
  }
  l->hovered = -1;
}

// The loop ends because each removal moves l->first on. Each removal also walks the list's
// children to update sliders, so guiDestroyGadgetDefault has to come last.
void bitListDestroy(gadget* g) {
  GBITLIST* l = guiCast<GBITLIST>(g);
  while (l->first) guiBitListRemoveItem(l, l->first);
  guiSlotEmpty(&l->highlight);
  guiDestroyGadgetDefault(g);
}

gadget* makeBitList(gadget* parent) {
  GBITLIST* l = static_cast<GBITLIST*>(guiAllocGadget(parent, GUI_BITLIST));
  if (!l) return nullptr;
  l->flags = GL_VERTICAL;
  l->draw = &bitListDraw;
  l->destroy = &bitListDestroy;
  l->itemSize = 20;
  l->hovered = -1;
  // The callbacks are called without a null test, so they must always point at a function.
  l->change = l->click = l->doubleClick = &guiDoNothing;
  return l;
}

void bitListEnded(gadget* g) { guiBitListSetScroll(guiCast<GBITLIST>(g), 0); }

// Callers count on this not returning: kwItemSize stores its number and kwAddItem indexes the
// slots right after the check. Text longer than the buffer is cut by snprintf.
[[noreturn]] void lineError(PARSER* p, const char* format, int value) {
  char what[96];
  snprintf(what, sizeof what, format, value);
  guiScriptError(p, what);
}

void kwItemSize(PARSER* p) {
  GBITLIST* l = ctlCurrent<GBITLIST>(p);
  const int32_t n = parReadInt(p);
  // The row size divides the scroll and the draw: a size below 1 is refused.
  if (n < 1) lineError(p, "ITEMSIZE %d below 1", n);
  l->itemSize = n;
}
// Each direction keyword clears the other's flag, so the last one in the script wins.
void kwVertical(PARSER* p) {
  GBITLIST* l = ctlCurrent<GBITLIST>(p);
  l->flags = (l->flags & ~GL_HORIZONTAL) | GL_VERTICAL;
}
void kwHorizontal(PARSER* p) {
  GBITLIST* l = ctlCurrent<GBITLIST>(p);
  l->flags = (l->flags & ~GL_VERTICAL) | GL_HORIZONTAL;
}
// Packs the colour as alpha, red, green, blue with alpha full: 255 128 0 becomes 0xFFFF8000. Each
// part keeps its low 8 bits, so 256 counts as 0. Separate statements keep the reads in script
// order.
void kwHiCol(PARSER* p) {
  GBITLIST* l = ctlCurrent<GBITLIST>(p);
  const uint32_t r = static_cast<uint32_t>(parReadInt(p)) & 0xFF;
  const uint32_t gr = static_cast<uint32_t>(parReadInt(p)) & 0xFF;
  const uint32_t b = static_cast<uint32_t>(parReadInt(p)) & 0xFF;
  l->hiColour = 0xFF000000u | r << 16 | gr << 8 | b;
}
void kwHiMat(PARSER* p) {
  GBITLIST* l = ctlCurrent<GBITLIST>(p);
  l->highlight.setMaterial(&l->highlight, ctlWord(p).c_str());
  // Here v runs from 0 at the top to 1 at the bottom, the reverse of the default newItem gives an
  // item's slots.
  l->highlight.texRect[0] = l->highlight.texRect[1] = 0;
  l->highlight.texRect[2] = l->highlight.texRect[3] = 1;
}
void kwHiDisabled(PARSER* p) { ctlCurrent<GBITLIST>(p)->flags |= GL_HIDISABLED; }
void kwOnChange(PARSER* p) { ctlCurrent<GBITLIST>(p)->change = ctlFunction(p); }
void kwOnClick(PARSER* p) { ctlCurrent<GBITLIST>(p)->click = ctlFunction(p); }
void kwOnDblClk(PARSER* p) { ctlCurrent<GBITLIST>(p)->doubleClick = ctlFunction(p); }
void kwOnChangeAfx(PARSER* p) { ctlCurrent<GBITLIST>(p)->changeSound = guiFindSound(ctlWord(p).c_str()); }
void kwOnClickAfx(PARSER* p) { ctlCurrent<GBITLIST>(p)->clickSound = guiFindSound(ctlWord(p).c_str()); }
void kwOnDblClkAfx(PARSER* p) { ctlCurrent<GBITLIST>(p)->doubleClickSound = guiFindSound(ctlWord(p).c_str()); }

// "name left top right bottom" into an item's slot.
void readItemSlot(PARSER* p, GADGETMAT* slot, bool bitmap) {
  const std::string name = ctlWord(p);
  const float left = parReadFloat(p), top = parReadFloat(p), right = parReadFloat(p), bottom = parReadFloat(p);
  // An empty name leaves the slot's picture as it is and changes just the texture rectangle.
  if (!name.empty()) {
    if (bitmap) slot->setBitmap(slot, name.c_str());
    else slot->setMaterial(slot, name.c_str());
  }
  // The script gives left first, while texRect holds top, left, bottom, right, so the values
  // change places.
  slot->texRect[0] = top;
  slot->texRect[1] = left;
  slot->texRect[2] = bottom;
  slot->texRect[3] = right;
}

// The item is linked into the list before its words are read, then filled in place. Words are
// taken until ctlWord gives an empty one; values not named keep what newItem gave them.
void kwAddItem(PARSER* p) {
  GBITLIST* l = ctlCurrent<GBITLIST>(p);
  GLISTITEM* item = guiBitListAddItem(l);
  if (!item) return;
  for (std::string token = ctlWord(p);; token = ctlWord(p)) {
    if (token.empty()) break;
    const char* t = token.c_str();
    // MAT and BITMAT both fill picture 0; XMAT names the picture by the numbers bitListDraw uses,
    // so XMAT 1 is the selected look.
    if (strcasecmp(t, "MAT") == 0) {
      readItemSlot(p, &item->slots[0], false);
    } else if (strcasecmp(t, "BITMAT") == 0) {
      readItemSlot(p, &item->slots[0], true);
    } else if (strcasecmp(t, "XMAT") == 0) {
      const int32_t index = parReadInt(p);
      // Must stand before the slot is touched, as there are four slots and the number comes
      // straight from the script.
      if (index < 0 || index > 3) lineError(p, "XMAT slot %d outside 0-3", index);
      readItemSlot(p, &item->slots[index], false);
    } else if (strcasecmp(t, "CAPTION") == 0) {
      guiItemSetCaption(item, ctlWord(p).c_str());
    } else if (strcasecmp(t, "IVAL") == 0) {
      item->intValue = parReadInt(p);
    } else if (strcasecmp(t, "SVAL") == 0) {
      item->stringValue = ctlWord(p);
    } else if (strcmp(t, "\\") == 0) {
      parReadLine(p);  // the item goes on on the next line
    } else {
      QV_FATAL("%s:unknown statement %s at line %hd", guiScriptFileName(), t, static_cast<short>(p->lineNumber));
    }
  }
}

// The null pair marks the end, so new keywords go before it.
const COMTABLE kTable[] = {{"ITEMSIZE", kwItemSize},       {"VERTICAL", kwVertical},
                           {"HORIZONTAL", kwHorizontal},   {"HICOL", kwHiCol},
                           {"HIMAT", kwHiMat},             {"HIDISABLED", kwHiDisabled},
                           {"ADDITEM", kwAddItem},         {"ONCHANGE", kwOnChange},
                           {"ONCLICK", kwOnClick},         {"ONDBLCLK", kwOnDblClk},
                           {"ONCHANGEAFX", kwOnChangeAfx}, {"ONCLICKAFX", kwOnClickAfx},
                           {"ONDBLCLKAFX", kwOnDblClkAfx}, {nullptr, nullptr}};
}  // namespace

// Gives null for a negative index, an index past the end and an empty list; callers use that as
// their range check.
GLISTITEM* guiBitListItemAt(GBITLIST* l, int32_t index) {
  if (index < 0) return nullptr;
  GLISTITEM* it = l->first;
  for (int32_t i = 0; it && i < index; ++i) it = it->next;
  return it;
}

// An index outside the list selects nothing, so -1 clears the selection. The change sound and
// callback run only when the selection really differs: a click on the selected row calls click but
// not change.
void guiBitListSelectItem(GBITLIST* l, int32_t index) {
  GLISTITEM* item = guiBitListItemAt(l, index);
  if (item == l->selected) return;
  l->selected = item;
  guiPlaySound(l->changeSound);
  l->change(l);
}

// Keeps the scroll between 0 and the position where the last full page shows. Height 100, item
// size 20 and 12 items give 5 rows and a limit of 7, so asking for 9 gives 7. When all the items
// fit, the limit is 0.
void guiBitListSetScroll(GBITLIST* l, float position) {
  const int32_t length = horizontal(l) ? l->width : l->height;
  const int32_t rows = l->itemSize < 1 ? 0 : length / l->itemSize;
  const int32_t most = l->count - rows > 0 ? l->count - rows : 0;
  double v = position;
  // Written as a negated test so that a NaN also becomes 0.
  if (!(v > 0)) v = 0;
  if (v > most) v = most;
  l->scroll = static_cast<float>(v);
}

GLISTITEM* guiBitListAddItem(GBITLIST* l) { return guiBitListInsertItem(l, nullptr); }

// Puts the item in front of the given one, or at the end when that is null. An item of another
// list is refused before anything is allocated.
GLISTITEM* guiBitListInsertItem(GBITLIST* l, GLISTITEM* before) {
  if (before && before->owner != l) return nullptr;
  GLISTITEM* item = newItem(l);
  if (!item) return nullptr;
  if (before) {
    item->next = before;
    item->prev = before->prev;
    if (before->prev) before->prev->next = item;
    else l->first = item;
    before->prev = item;
  } else {
    item->prev = l->last;
    if (l->last) l->last->next = item;
    else l->first = item;
    l->last = item;
  }
  // The sliders take their maximum from the count, so it must change first.
  ++l->count;
  updateSliders(l);
  return item;
}

// Ignores null and items of another list. The links and the selection are cleared before the
// delete, so the list keeps no pointer to the item. Losing the selected item this way does not
// call change.
void guiBitListRemoveItem(GBITLIST* l, GLISTITEM* item) {
  if (!item || item->owner != l) return;
  if (item->prev) item->prev->next = item->next;
  else l->first = item->next;
  if (item->next) item->next->prev = item->prev;
  else l->last = item->prev;
  if (l->selected == item) l->selected = nullptr;
  for (GADGETMAT& s : item->slots) guiSlotEmpty(&s);
  --l->count;
  updateSliders(l);
  delete item;
}

int32_t guiBitListIndexOf(const GBITLIST* l, const GLISTITEM* item) { return indexOf(l, item); }

void guiItemSetCaption(GLISTITEM* item, const char* text) {
  if (!text) text = "";
  const size_t n = strlen(text);
  if (n == 0 && item->captionCapacity == 0) return;
  // The capacity counts the closing zero and never shrinks: five characters give 6, and a later
  // three leave it at 6. It is capped at 32767 to fit 16 bits, while the string keeps the whole
  // text.
  if (n >= static_cast<size_t>(item->captionCapacity)) item->captionCapacity = static_cast<int16_t>(n + 1 > 32767 ? 32767 : n + 1);
  item->caption.assign(text, n);
}
void guiItemSetIntValue(GLISTITEM* item, int32_t value) { item->intValue = value; }
void guiItemSetStringValue(GLISTITEM* item, const char* text) { item->stringValue = text ? text : ""; }
void guiItemSetHoverHelp(GLISTITEM* item, const char* text) { item->hoverHelp = text ? text : ""; }
// Affects clicks alone: itemZone reads this bit, bitListDraw does not, so a disabled row looks the
// same.
void guiItemSetEnabled(GLISTITEM* item, int on) {
  if (on) item->flags |= 1;
  else item->flags &= ~1u;
}

// Press callback for a button inside the list, set by buttonNamed. The scroll is rounded before
// the step, so it lands on a whole row: 2.4 goes to 3 and 2.6 to 4. guiBitListSetScroll holds it
// at the end.
void guiBitListIncrement(gadget* button) {
  if (!button->parent) return;
  GBITLIST* l = guiCast<GBITLIST>(button->parent);
  guiBitListSetScroll(l, static_cast<float>(nearest(l->scroll) + 1));
}

void guiBitListDecrement(gadget* button) {
  if (!button->parent) return;
  GBITLIST* l = guiCast<GBITLIST>(button->parent);
  guiBitListSetScroll(l, static_cast<float>(nearest(l->scroll) - 1));
}

void guiInstallBitList() {
  guiSetTypeTable(GUI_BITLIST, "BITLIST", kTable, &makeBitList);
  guiSetTypeHooks(GUI_BITLIST, nullptr, &bitListEnded);
}
