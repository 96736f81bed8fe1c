// Buttons: pictures chosen by the state, four behaviours (push, toggle, tristate, sticky) on the
// left mouse button with capture, hot keys, and the stepping arrows of sliders and bit lists.
#include <strings.h>

#include <algorithm>
#include <cctype>

#include "engine/qvctrl/kb.h"
#include "gamelibs/applib/hotzone.h"
#include "gamelibs/qvgui/ctlint.h"

namespace {

// Every zone handler calls this before it looks at the press, so the cursor and hover state also
// work when the press is then ignored. Help shows only while no button is down.
void common(GBUTTON* b, int32_t x, int32_t y, uint32_t buttons) {
  if (b->cursor) guiSetCursor(b->cursor);
  b->onViolation(b);
  b->highlightOffset = 3;
  if (buttons == 0) guiDrawHoverHelp(b, x, y);
}

GBUTTON* buttonOf(void* userData) { return guiCast<GBUTTON>(static_cast<gadget*>(userData)); }

// The callback is the last thing done with the button, here and in the zone handlers that end by
// calling this, so it finds the new state already set.
void pressed(GBUTTON* b) {
  guiPlaySound(b->pressSound);
  b->press(b);
}
void releasedNow(GBUTTON* b) {
  guiPlaySound(b->releaseSound);
  b->release(b);
}

// While held: the common part, and the capture again; on release the behaviour's own end.
template <void (*OnRelease)(GBUTTON*)>
void held(int32_t x, int32_t y, uint32_t buttons, HOTZONE*, void* userData) {
  // Each behaviour gets its own copy of this function through the template argument, which is how
  // the renewal below can name itself with the right ending.
  GBUTTON* b = buttonOf(userData);
  common(b, x, y, buttons);
  if (buttons & HZ_LEFT_HELD) {
    hotzoneSetCapture(nullptr, &held<OnRelease>, b, 0, 0);
    return;
  }
  // The position is not tested, so letting go outside the button ends the press just the same.
  OnRelease(b);
}

// The button is up again before the release callback runs.
void pushRelease(GBUTTON* b) {
  b->current = 0;
  releasedNow(b);
}
// A sticky button stays down when the mouse lets go, with no release sound or callback.
void stickyRelease(GBUTTON*) {}

void pushZone(int32_t x, int32_t y, uint32_t buttons, HOTZONE*, void* userData) {
  GBUTTON* b = buttonOf(userData);
  common(b, x, y, buttons);
  if (!(buttons & HZ_LEFT_PRESSED)) return;
  guiSetFocus(b);
  hotzoneSetCapture(nullptr, &held<pushRelease>, b, 0, 0);
  b->current = 1;
  pressed(b);
}

// The state flips between 0 and 1 on the press; the release plays its sound and calls back but
// leaves the state alone.
void toggleZone(int32_t x, int32_t y, uint32_t buttons, HOTZONE*, void* userData) {
  GBUTTON* b = buttonOf(userData);
  common(b, x, y, buttons);
  if (!(buttons & HZ_LEFT_PRESSED)) return;
  hotzoneSetCapture(nullptr, &held<releasedNow>, b, 0, 0);
  guiSetFocus(b);
  b->current ^= 1;
  pressed(b);
}

void tristateZone(int32_t x, int32_t y, uint32_t buttons, HOTZONE*, void* userData) {
  GBUTTON* b = buttonOf(userData);
  common(b, x, y, buttons);
  if (!(buttons & HZ_LEFT_PRESSED)) return;
  hotzoneSetCapture(nullptr, &held<releasedNow>, b, 0, 0);
  guiSetFocus(b);
  const bool shift = kbKeyDown(KB_LSHIFT, nullptr) || kbKeyDown(KB_RSHIFT, nullptr);
  // Next state by current state: a plain click goes 0, 1, 2, 0 and one with shift goes 0, 2, 1, 0.
  static const int32_t kForward[3] = {1, 2, 0}, kBack[3] = {2, 0, 1};
  // A state outside 0 to 2 counts as 0, which keeps the table index in range.
  const int32_t s = b->current >= 0 && b->current < 3 ? b->current : 0;
  b->current = shift ? kBack[s] : kForward[s];
  pressed(b);
}

void stickyZone(int32_t x, int32_t y, uint32_t buttons, HOTZONE*, void* userData) {
  GBUTTON* b = buttonOf(userData);
  common(b, x, y, buttons);
  // A sticky button that is already down ignores further presses; in these handlers it comes up
  // when another sticky button that excludes it is pressed.
  if (!(buttons & HZ_LEFT_PRESSED) || b->current != 0) return;
  hotzoneSetCapture(nullptr, &held<stickyRelease>, b, 0, 0);
  guiSetFocus(b);
  b->current = 1;
  guiPlaySound(b->pressSound);
  // The search starts at the head of the window list rather than at this button's own window, so
  // an excluded button may be in another one.
  gadget* top = guiGetRoot(b);
  while (top && top->prev) top = top->prev;  // the head of the window list
  for (const std::string& name : b->exclude) {
    gadget* other = guiFindGadget(top, name.c_str());
    // The button skips itself, so its own name in the list does no harm to its state. The others
    // just go to 0, without their release sound or callback, and this happens before the press
    // callback, which sees the group settled.
    if (other && other != b && other->type == GUI_BUTTON) other->current = 0;
  }
  b->press(b);
}

void buttonDraw(gadget* g) {
  GBUTTON* b = guiCast<GBUTTON>(g);
  // A hidden button with a size stops here and gets neither zone nor hot key. One with zero width
  // or height goes on, so its hot key still works.
  if ((g->flags & GF_HIDDEN) && g->width && g->height) return;
  ctlClip(g);
  ctlCycle(g, b->cyclePeriod, &b->cycleCountdown, 0);
  guiDrawGadgetMat(g);
  guiDrawCaption(g);
  if (guiGetFocus() == g && g->whileFocused) g->whileFocused(g);
  // A disabled button is still drawn but adds no zone or hot key in this draw, and so takes no new
  // presses.
  if (g->flags & GF_DISABLED) return;
  int32_t ox = 0, oy = 0;
  ctlOrigin(&ox, &oy);
  hotzoneAdd(g->x + ox, g->y + oy, g->x + ox + g->width - 1, g->y + oy + g->height - 1, b->handler, b, 0, 0);
  // The key gets the callbacks themselves rather than the zone handler, so the handlers' state
  // changes and sounds are not part of what is passed.
  if (b->hotKey) guiSetHotKey(g, b->hotKey, b->press, b->release);
}

void buttonDestroy(gadget* g) {
  guiCast<GBUTTON>(g)->exclude.clear();
  guiDestroyGadgetDefault(g);
}

gadget* makeButton(gadget* parent) {
  GBUTTON* b = static_cast<GBUTTON*>(guiAllocGadget(parent, GUI_BUTTON));
  if (!b) return nullptr;
  b->x = b->y = 0;
  b->width = b->height = 50;
  // The flag and the handler below must name the same behaviour; the behaviour keywords change
  // them together.
  b->flags = GB_PUSH;
  b->draw = &buttonDraw;
  b->destroy = &buttonDestroy;
  b->handler = &pushZone;
  b->press = b->release = &guiDoNothing;
  return b;
}

// A button inside a slider or a bit list steps it: "__inc" up, any other name down.
void buttonNamed(gadget* g) {
  GBUTTON* b = guiCast<GBUTTON>(g);
  // A button without a parent or a name keeps its press callback, as does one whose parent is
  // neither a slider nor a bit list.
  if (!g->parent || g->name.empty()) return;
  const bool inc = strcasecmp(g->name.c_str(), "__inc") == 0;
  if (g->parent->type == GUI_SLIDER) b->press = inc ? &guiSliderIncrement : &guiSliderDecrement;
  else if (g->parent->type == GUI_BITLIST) b->press = inc ? &guiBitListIncrement : &guiBitListDecrement;
}

// Each behaviour keyword clears the other behaviour bits it knows and sets its own; STICKY leaves
// the TRISTATE bit alone (the handler, not the flags, decides what a press does).
void behaviour(PARSER* p, uint32_t clear, uint32_t flag, HOTZONEFN handler) {
  GBUTTON* b = ctlCurrent<GBUTTON>(p);
  b->flags = (b->flags & ~clear) | flag;
  b->handler = handler;
}
void kwCycle(PARSER* p) {
  GBUTTON* b = ctlCurrent<GBUTTON>(p);
  b->cyclePeriod = b->cycleCountdown = ctlCycleTicks(p);
}
void kwToggle(PARSER* p) { behaviour(p, GB_PUSH | GB_TRISTATE | GB_STICKY, GB_TOGGLE, &toggleZone); }
void kwTristate(PARSER* p) { behaviour(p, GB_PUSH | GB_TOGGLE | GB_STICKY, GB_TRISTATE, &tristateZone); }
void kwSticky(PARSER* p) { behaviour(p, GB_PUSH | GB_TOGGLE | GB_STICKY, GB_STICKY, &stickyZone); }
void kwOnPress(PARSER* p) { ctlCurrent<GBUTTON>(p)->press = ctlFunction(p); }
void kwOnRelease(PARSER* p) { ctlCurrent<GBUTTON>(p)->release = ctlFunction(p); }
void kwOnPressAfx(PARSER* p) { ctlCurrent<GBUTTON>(p)->pressSound = guiFindSound(ctlWord(p).c_str()); }
void kwOnReleaseAfx(PARSER* p) { ctlCurrent<GBUTTON>(p)->releaseSound = guiFindSound(ctlWord(p).c_str()); }
// The direction names are kept whole, however long.
void kwUp(PARSER* p) { ctlCurrent<GBUTTON>(p)->upName = ctlWord(p); }
void kwDown(PARSER* p) { ctlCurrent<GBUTTON>(p)->downName = ctlWord(p); }
void kwLeft(PARSER* p) { ctlCurrent<GBUTTON>(p)->leftName = ctlWord(p); }
void kwRight(PARSER* p) { ctlCurrent<GBUTTON>(p)->rightName = ctlWord(p); }
void kwStart(PARSER* p) { ctlCurrent<GBUTTON>(p)->startName = ctlWord(p); }

// Accepts just the names in the table, in any letter case; another word leaves the key as it was.
// With the key at zero, buttonDraw sets no hot key.
void kwHotKey(PARSER* p) {
  GBUTTON* b = ctlCurrent<GBUTTON>(p);
  static const struct {
    const char* name;
    uint8_t code;
  } kKeys[] = {{"RETURN", KB_RETURN}, {"LEFT", KB_LEFT}, {"RIGHT", KB_RIGHT}, {"BACK", KB_BACKSPACE}, {"UP", KB_UP},
               {"DOWN", KB_DOWN},     {"ESC", KB_ESCAPE}, {"TAB", KB_TAB},    {"SPACE", KB_SPACE}};
  const std::string name = ctlWord(p);
  for (const auto& k : kKeys)
    if (strcasecmp(name.c_str(), k.name) == 0) b->hotKey = k.code;
}

void kwExclude(PARSER* p) {
  GBUTTON* b = ctlCurrent<GBUTTON>(p);
  // Takes names up to the first empty word. Each goes in at the front, so "A B C" is stored as c,
  // b, a.
  for (std::string name = ctlWord(p); !name.empty(); name = ctlWord(p)) guiButtonAddExclude(b, name.c_str());
}

const COMTABLE kTable[] = {
    {"CYCLE", kwCycle},         {"TOGGLE", kwToggle},       {"TRISTATE", kwTristate},
    {"STICKY", kwSticky},       {"ONPRESS", kwOnPress},     {"ONRELEASE", kwOnRelease},
    {"ONPRESSAFX", kwOnPressAfx}, {"ONRELEASEAFX", kwOnReleaseAfx}, {"UPBUTTON", kwUp},
    {"DOWNBUTTON", kwDown},     {"LEFTBUTTON", kwLeft},     {"RIGHTBUTTON", kwRight},
    {"STARTBUTTON", kwStart},   {"HOTKEY", kwHotKey},       {"EXCLUDE", kwExclude},
    {nullptr, nullptr}};

std::string lowered(const char* name) {
  std::string s = name ? name : "";
  // tolower is undefined for negative values, so a character above 127 has to pass through
  // unsigned char first.
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// Names are stored in lower case, and the two lookups below lower theirs too, so letter case never
// matters. A name added twice is stored twice.
void guiButtonAddExclude(GBUTTON* b, const char* name) { b->exclude.insert(b->exclude.begin(), lowered(name)); }

// Takes out the first match alone, so a name added twice needs two calls; an unknown name changes
// nothing.
void guiButtonRemoveExclude(GBUTTON* b, const char* name) {
  const std::string n = lowered(name);
  auto at = std::find(b->exclude.begin(), b->exclude.end(), n);
  if (at != b->exclude.end()) b->exclude.erase(at);
}

int guiButtonFindExclude(const GBUTTON* b, const char* name) {
  const std::string n = lowered(name);
  return std::find(b->exclude.begin(), b->exclude.end(), n) != b->exclude.end() ? 1 : 0;
}

void guiInstallButton() {
  guiSetTypeTable(GUI_BUTTON, "BUTTON", kTable, &makeButton);
  // This hook is what gives buttons inside sliders and bit lists their stepping callbacks.
  guiSetTypeHooks(GUI_BUTTON, &buttonNamed, nullptr);
}
