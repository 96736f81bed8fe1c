// Sliders: a value between a minimum and a maximum shown as a knob on a track, vertical or
// horizontal; the knob is dragged, the track steps the value by 1, and a slider inside a bit list
// is its scroll bar.
#include <cmath>
#include <cstdlib>

#include "engine/qvgrph/qvvp.h"
#include "gamelibs/applib/hotzone.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/qvgui/ctlint.h"

namespace {

// Draws sliders, turns mouse input on them into values and reads their script keywords. sliderDraw
// stores the drawing origin, asks guiSliderLayout for the knob's place and registers hot zones for
// the knob and the track on either side. The zone handlers later use that stored origin and the
// same layout, so drawing and dragging agree. Mouse changes go through guiSliderSetValue, which
// clamps and then calls the slider's change function; inside a bit list that function scrolls the
// list.
int32_t nearest(double v) { return static_cast<int32_t>(std::lround(v)); }
bool horizontal(const GSLIDER* s) { return (s->flags & GS_HORIZONTAL) != 0; }

// The slider's share of its range. Without a range (maximum at or below the minimum, as in a bit
// list of 0 or 1 items) the knob stays at the start.
double share(const GSLIDER* s) {
  // Minimum 10, maximum 30 and value 15 give 5 / 20 = 0.25.
  const double range = static_cast<double>(s->maximum) - s->minimum;
  if (!(range > 0)) return 0;
  return (static_cast<double>(s->value) - s->minimum) / range;
}

GSLIDER* sliderOf(void* userData) { return guiCast<GSLIDER>(static_cast<gadget*>(userData)); }

// Shared by all the slider's zones. The zone's own cursor wins over the slider's; with neither,
// the cursor is left alone. Hover help appears only while no button is reported.
void zoneCommon(GSLIDER* s, GUICURSOR* cursor, int32_t x, int32_t y, uint32_t buttons) {
  if (cursor) guiSetCursor(cursor);
  else if (s->cursor) guiSetCursor(s->cursor);
  s->onViolation(s);
  s->highlightOffset = 2;
  if (buttons == 0) guiDrawHoverHelp(s, x, y);
}

// The track before the knob: one step per press, not repeated while the button is held.
// guiSliderSetValue clamps, so 0.5 with a minimum of 0 becomes 0, not -0.5.
void decZone(int32_t x, int32_t y, uint32_t buttons, HOTZONE*, void* userData) {
  GSLIDER* s = sliderOf(userData);
  zoneCommon(s, s->decCursor, x, y, buttons);
  if (!(buttons & HZ_LEFT_PRESSED)) return;
  guiSetFocus(s);
  guiSliderSetValue(s, s->value - 1);
}

void incZone(int32_t x, int32_t y, uint32_t buttons, HOTZONE*, void* userData) {
  GSLIDER* s = sliderOf(userData);
  zoneCommon(s, s->incCursor, x, y, buttons);
  if (!(buttons & HZ_LEFT_PRESSED)) return;
  guiSetFocus(s);
  guiSliderSetValue(s, s->value + 1);
}

// The mouse along the slider's axis, from the slider's own start.
int32_t along(const GSLIDER* s, int32_t x, int32_t y) {
  return horizontal(s) ? x - s->x - s->originX : y - s->y - s->originY;
}

// Inverts guiSliderLayout: the mouse position, less the grab offset, is turned back into a share
// of the range. The capture is requested again on each pass with the button held; after the
// release the handler returns before doing so.
void dragZone(int32_t x, int32_t y, uint32_t buttons, HOTZONE*, void* userData) {
  GSLIDER* s = sliderOf(userData);
  zoneCommon(s, nullptr, x, y, buttons);
  if (!(buttons & HZ_LEFT_HELD)) return;
  GUISLIDERLAYOUT l;
  guiSliderLayout(s, s->x + s->originX, s->y + s->originY, &l);
  const double range = static_cast<double>(s->maximum) - s->minimum;
  // With no room to move or no range, the value stays as it is and the division by a zero track is
  // avoided.
  if (l.track > 0 && range > 0) {
    // With a range of 0 to 10, a track of 80, a grab offset of 3 and the mouse at 43, the value is
    // 10 * 40 / 80 = 5. The mouse may be beyond the track, hence the clamping.
    double v = s->minimum + range * (along(s, x, y) - s->grabOffset) / l.track;
    if (v < s->minimum) v = s->minimum;
    if (v > s->maximum) v = s->maximum;
    guiSliderSetValue(s, static_cast<float>(v));
  }
  hotzoneSetCapture(nullptr, &dragZone, s, 0, 0);
}

void knobZone(int32_t x, int32_t y, uint32_t buttons, HOTZONE*, void* userData) {
  GSLIDER* s = sliderOf(userData);
  zoneCommon(s, nullptr, x, y, buttons);
  if (!(buttons & HZ_LEFT_PRESSED)) return;
  guiSetFocus(s);
  GUISLIDERLAYOUT l;
  guiSliderLayout(s, s->x + s->originX, s->y + s->originY, &l);
  // Remembers where the knob was gripped, so it does not jump on the first drag. With the knob's
  // share at 20 pixels and the press at 23, the offset is 3. For a fixed knob the offset is
  // measured from its centre line, matching the layout.
  s->grabOffset = along(s, x, y) - nearest(share(s) * l.track);
  hotzoneSetCapture(nullptr, &dragZone, s, 0, 0);
}

// A hidden or empty slider returns before adding its zones, so it takes no mouse input either.
void sliderDraw(gadget* g) {
  GSLIDER* s = guiCast<GSLIDER>(g);
  if (g->width < 1 || g->height < 1 || (g->flags & GF_HIDDEN)) return;
  ctlOrigin(&s->originX, &s->originY);
  const int32_t x = g->x + s->originX, y = g->y + s->originY;
  vportSetClipRect(qvvpGetCurrent(), x, y, x + g->width, y + g->height);
  guiDrawGadgetMat(g);
  GUISLIDERLAYOUT l;
  guiSliderLayout(s, x, y, &l);
  const GUIRECT& k = l.knob;
  // A fixed knob is centred on its value and sticks out by half its size at both ends, so the clip
  // grows by that much.
  if (g->flags & GS_FIXEDKNOB) {
    const int32_t hw = s->knobWidth / 2, hh = s->knobHeight / 2;
    vportSetClipRect(qvvpGetCurrent(), x - hw, y - hh, x + g->width + hw, y + g->height + hh);
  }
  if (g->slots[1].filled()) guiDrawMat(&g->slots[1], k.left, k.top, k.right - k.left, k.bottom - k.top);
  // Added even when the knob has no mat. Layout edges are exclusive, hence the - 1: on a track of
  // 0 to 100 with the knob at 40 to 60, the zones are 0-39, 40-59 and 60-99.
  hotzoneAdd(k.left, k.top, k.right - 1, k.bottom - 1, &knobZone, s, 0, 0);
  if (horizontal(s)) {
    if (k.left > x) hotzoneAdd(x, y, k.left - 1, y + g->height - 1, &decZone, s, 0, 0);
    if (k.right < x + g->width) hotzoneAdd(k.right, y, x + g->width - 1, y + g->height - 1, &incZone, s, 0, 0);
  } else {
    if (k.top > y) hotzoneAdd(x, y, x + g->width - 1, k.top - 1, &decZone, s, 0, 0);
    if (k.bottom < y + g->height) hotzoneAdd(x, k.bottom, x + g->width - 1, y + g->height - 1, &incZone, s, 0, 0);
  }
}

// Unless the knob size is fixed, the knob is a square as wide as the track.
void sliderSetSize(gadget* g, int32_t width, int32_t height) {
  GSLIDER* s = guiCast<GSLIDER>(g);
  g->width = width;
  g->height = height;
  if (g->flags & GS_FIXEDKNOB) return;
  const int32_t side = horizontal(s) ? height : width;
  s->knobWidth = s->knobHeight = side;
}

// A scroll bar's change: the bit list follows the slider.
void scrollChange(gadget* g) {
  GSLIDER* s = guiCast<GSLIDER>(g);
  if (s->parent && s->parent->type == GUI_BITLIST) guiBitListSetScroll(guiCast<GBITLIST>(s->parent), s->value);
}

// change must be set before the setters below run, because they call it whenever they move the
// value.
gadget* makeSlider(gadget* parent) {
  GSLIDER* s = static_cast<GSLIDER*>(guiAllocGadget(parent, GUI_SLIDER));
  if (!s) return nullptr;
  s->flags = GS_VERTICAL;
  s->draw = &sliderDraw;
  s->setSize = &sliderSetSize;
  s->change = &guiDoNothing;
  guiSliderSetValue(s, 0.5f);
  guiSliderSetMax(s, 1.0f);
  guiSliderSetMin(s, 0);
  return s;
}

void sliderEnded(gadget* g) {
  GSLIDER* s = guiCast<GSLIDER>(g);
  // Applying the size again derives the square knob from the final direction, since HORIZONTAL may
  // be read after the size.
  g->setSize(g, g->width, g->height);
  if (!g->parent || g->parent->type != GUI_BITLIST) return;
  GBITLIST* list = guiCast<GBITLIST>(g->parent);
  // Ten items give a range of 0 to 9; an empty list gives a maximum of -1, which the layout treats
  // as no range. The fields are written directly, so the list is not called back while it is being
  // set up.
  s->change = &scrollChange;
  s->minimum = 0;
  s->maximum = static_cast<float>(list->count - 1);
  s->value = list->scroll;
}

// MIN, MAX and VAL store without clamping or calling change, so a script may give them in any
// order.
void kwMin(PARSER* p) { ctlCurrent<GSLIDER>(p)->minimum = parReadFloat(p); }
void kwMax(PARSER* p) { ctlCurrent<GSLIDER>(p)->maximum = parReadFloat(p); }
void kwVal(PARSER* p) { ctlCurrent<GSLIDER>(p)->value = parReadFloat(p); }
void kwVertical(PARSER* p) {
  GSLIDER* s = ctlCurrent<GSLIDER>(p);
  s->flags = (s->flags & ~GS_HORIZONTAL) | GS_VERTICAL;
}
void kwHorizontal(PARSER* p) {
  GSLIDER* s = ctlCurrent<GSLIDER>(p);
  s->flags = (s->flags & ~GS_VERTICAL) | GS_HORIZONTAL;
}
void kwAutosize(PARSER* p) { ctlCurrent<GSLIDER>(p)->flags |= GS_AUTOSIZE; }
void kwKnobSize(PARSER* p) {
  GSLIDER* s = ctlCurrent<GSLIDER>(p);
  // Set before guiSliderSetKnobSize, which ignores sliders without this flag.
  s->flags = (s->flags & ~GS_AUTOSIZE) | GS_FIXEDKNOB;
  // Read into a variable first: C++ does not fix the order in which two arguments are evaluated,
  // and the width comes first in the script.
  const int32_t w = parReadInt(p);
  guiSliderSetKnobSize(s, w, parReadInt(p));
}
void kwIncCursor(PARSER* p) { ctlCurrent<GSLIDER>(p)->incCursor = guiFindCursor(ctlWord(p).c_str()); }
void kwDecCursor(PARSER* p) { ctlCurrent<GSLIDER>(p)->decCursor = guiFindCursor(ctlWord(p).c_str()); }
void kwOnChange(PARSER* p) { ctlCurrent<GSLIDER>(p)->change = ctlFunction(p); }

const COMTABLE kTable[] = {{"MIN", kwMin},
                           {"MAX", kwMax},
                           {"VAL", kwVal},
                           {"VERTICAL", kwVertical},
                           {"HORIZONTAL", kwHorizontal},
                           {"AUTOSIZE", kwAutosize},
                           {"KNOBSIZE", kwKnobSize},
                           {"INCCURSOR", kwIncCursor},
                           {"DECCURSOR", kwDecCursor},
                           {"ONCHANGE", kwOnChange},
                           {nullptr, nullptr}};
}  // namespace

// The value is stored before change runs, so the callback reads the new one; a call that leaves
// the value alone calls nothing.
void guiSliderSetValue(GSLIDER* s, float v) {
  if (v < s->minimum) v = s->minimum;
  if (v > s->maximum) v = s->maximum;
  const bool changed = v != s->value;
  s->value = v;
  if (changed) s->change(s);
}

// Calls change only if the new maximum pulls the value down.
void guiSliderSetMax(GSLIDER* s, float m) {
  s->maximum = m;
  if (s->value > m) {
    s->value = m;
    s->change(s);
  }
}

void guiSliderSetMin(GSLIDER* s, float m) {
  s->minimum = m;
  if (s->value < m) {
    s->value = m;
    s->change(s);
  }
}

// Other sliders derive their knob from setSize or the layout, so a size given here is ignored.
void guiSliderSetKnobSize(GSLIDER* s, int32_t width, int32_t height) {
  if (!(s->flags & GS_FIXEDKNOB)) return;
  s->knobWidth = width;
  s->knobHeight = height;
}

// Besides filling out, this writes the automatic knob size back into the slider. Positions are
// worked out along and across the axis, then mapped to x and y at the end, so both directions
// share the arithmetic.
void guiSliderLayout(GSLIDER* s, int32_t x, int32_t y, GUISLIDERLAYOUT* out) {
  const bool h = horizontal(s);
  // Along the axis (a) and across it (c).
  const int32_t length = h ? s->width : s->height, across = h ? s->height : s->width;
  const double range = static_cast<double>(s->maximum) - s->minimum;
  if (s->flags & GS_AUTOSIZE) {
    // One knob per step of the range; a range below one step gives the whole track.
    const double steps = std::round(range);
    int32_t knob = length;
    // The bounds keep the divisor from being 0 and the cast within int32_t. A length of 200 with a
    // range of 4 gives a knob of 50.
    if (steps >= 1 && steps < 2147483647.0) knob = std::abs(length / static_cast<int32_t>(steps));
    // Keeps the knob big enough to grab: 200 over a range of 100 would give 2 and becomes 5.
    if (knob < 6) knob = 5;
    (h ? s->knobHeight : s->knobWidth) = across;
    (h ? s->knobWidth : s->knobHeight) = knob;
  }
  int32_t knobA = h ? s->knobWidth : s->knobHeight, knobC = h ? s->knobHeight : s->knobWidth;
  const double t = share(s);
  int32_t startA, startC, track;
  // The centre of a fixed knob travels the full length: length 100, knob 20 and share 0.5 start it
  // at 50 - 10 = 40, and share 0 at -10.
  if (s->flags & GS_FIXEDKNOB) {
    track = range > 0 ? length : 0;
    startA = nearest(length * t) - knobA / 2;
    startC = across / 2 - knobC / 2;
  } else {
    if (!(range > 0)) knobA = length;  // nothing to scroll: the knob fills the track
    // Here the whole knob stays on the track, so it travels only the remaining length: 100 - 20 =
    // 80, and share 0.5 starts it at 40.
    track = length - knobA;
    startA = nearest(track * t);
    startC = 0;
    // A knob longer than the slider reports no track, which stops dragZone from changing the
    // value.
    if (track < 0) track = 0;
  }
  const int32_t ox = h ? startA : startC, oy = h ? startC : startA;
  const int32_t kw = h ? knobA : knobC, kh = h ? knobC : knobA;
  out->knob = {x + ox, y + oy, x + ox + kw, y + oy + kh};
  out->track = track;
}

// For a button that is a direct child of the slider; at the maximum the value does not change, so
// change is not called.
void guiSliderIncrement(gadget* button) {
  if (!button->parent) return;
  GSLIDER* s = guiCast<GSLIDER>(button->parent);
  float v = s->value + 1;
  if (v > s->maximum) v = s->maximum;
  guiSliderSetValue(s, v);
}

void guiSliderDecrement(gadget* button) {
  if (!button->parent) return;
  GSLIDER* s = guiCast<GSLIDER>(button->parent);
  float v = s->value - 1;
  if (v < s->minimum) v = s->minimum;
  guiSliderSetValue(s, v);
}

void guiInstallSlider() {
  guiSetTypeTable(GUI_SLIDER, "SLIDER", kTable, &makeSlider);
  guiSetTypeHooks(GUI_SLIDER, nullptr, &sliderEnded);
}
