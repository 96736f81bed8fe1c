// The options window: its pages (separate window scripts shown one at a time), the sound and
// music sliders, the detail toggles and the control page, where each driving control is bound
// anew by clicking it and pressing a key, a button or moving an axis.
#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvctrl/ctrl.h"
#include "engine/qvctrl/dii.h"
#include "engine/qvctrl/kb.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvctrl/mouse.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/xlt.h"
#include "gamelibs/applib/app.h"
#include "gamelibs/applib/hotzone.h"
#include "platform/window/plwin.h"
#include "game/frontend/feoptint.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/options.h"

namespace {

// Limit for both arrays in PAGES; createOptionsWnd stops reading names once ten pages are taken.
constexpr int kMaxPages = 10;
constexpr int kPageNameLength = 19;
// Counted down by scanInputs in GUI frame ticks. While it runs, accept takes no input at all.
constexpr int kErrorTicks = 50;
// What a slot shows while it waits for an input, in the player's language.
const char kWaitingEnglish[] = "PRESS A KEY";

// All the pages are opened together and stay alive while the options window does; showing one only
// attaches it to the window's list. The index of a page is the same in names and pages.
struct PAGES {
  gadget* window = nullptr;  // the options window whose list receives the page shown
  std::string names[kMaxPages];
  gadget* pages[kMaxPages] = {};
  int count = 0;
  int shown = 0;  // kept from one opening to the next
  // The change handlers do nothing until their page's create handler has set its open flag.
  // audioReady also holds back the beep while the sliders get their first values.
  int audioOpen = 0, detailOpen = 0, controlOpen = 0, audioReady = 0;
};
PAGES g_pg;

// The state of one rebinding. With selected at -1 nothing is being bound; waiting means the first
// input is awaited, waitingSecond the second key of an analog control. The entries of set are
// changed in place as inputs arrive, so giving up needs the copy in before.
struct CONTROLPAGE {
  gadget* window = nullptr;
  CONTROLBIND* set = nullptr;  // the listed controls
  int count = 0;
  int selected = -1;
  int waiting = 0, waitingSecond = 0;
  GBUTTON* choiceA = nullptr;
  GBUTTON* choiceB = nullptr;
  int errorTicks = 0;
  // Inputs count only once the click that opened the wait has been let go.
  int armed = 0;
  CONTROLBIND before{};  // the selected control as it was, for Escape
};
CONTROLPAGE g_cp;

SSHandle g_beep = 0;
int g_beepChannel = 0;

FEWINDOWRUNNER g_runner = nullptr;
// The runner polls g_done through a pointer; g_result is read after it has returned.
int g_done = 0, g_result = 0;

// A null start gives null, and setCaption, show and press accept null too, so a page script may
// lack gadgets without the callers testing for each.
gadget* find(gadget* from, const char* name) { return from ? guiFindGadget(from, name) : nullptr; }
gadget* findIn(gadget* from, const char* format, int i) {
  char name[32];
  snprintf(name, sizeof name, format, i);
  return find(from, name);
}
void setCaption(gadget* g, const char* text) {
  if (g) g->setCaption(g, text);
}
void show(gadget* g, bool on) {
  if (!g) return;
  if (on) g->flags &= ~GF_HIDDEN;
  else g->flags |= GF_HIDDEN;
}

// ---- Pages.

void showPage(int i) {
  // Puts page i on the window's list and closes whichever other page is there. An index outside
  // the list, or no open options window, changes nothing.
  if (i < 0 || i >= g_pg.count || !g_pg.window) return;
  for (int k = 0; k < g_pg.count; ++k) {
    gadget* page = g_pg.pages[k];
    if (k == i || !page) continue;
    bool attached = false;
    for (gadget* g = g_pg.window; g; g = g->next)
      if (g == page) attached = true;
    // Only a page found on the window's list is closed; the others are open but not shown.
    if (attached) guiCloseWindow(page);
  }
  gadget* page = g_pg.pages[i];
  if (!page) return;
  // A page already on the list stays as it is, so choosing the current page again does not attach
  // it twice.
  for (gadget* g = g_pg.window; g; g = g->next)
    if (g == page) return;
  // The page may have been closed earlier, so it is unlinked and its transitions are reset before
  // it goes on the list again.
  guiDetachGadget(page);
  guiResetTransitions(page);
  guiAttachWindow(g_pg.window, page);
}

void listControls();

// The window's data string is a list of page window names parted by spaces. For "a b" the first
// pass takes "a" and moves to 2, the second takes "b" and moves to 4, past the length of 3, which
// ends the loop. Doubled or trailing spaces give empty names, which are skipped.
void createOptionsWnd(gadget* g) {
  g_pg.window = g;
  g_pg.count = 0;
  const std::string& data = g->dataString;
  size_t at = 0;
  while (at <= data.size() && g_pg.count < kMaxPages) {
    size_t space = data.find(' ', at);
    if (space == std::string::npos) space = data.size();
    std::string name = data.substr(at, space - at).substr(0, kPageNameLength);
    at = space + 1;
    if (name.empty()) continue;
    g_pg.names[g_pg.count] = name;
    // A page that fails to open still takes its index, so names and pages stay in step; showPage
    // accepts the null.
    g_pg.pages[g_pg.count] = guiOpenWnd(name.c_str());
    ++g_pg.count;
  }
  // The page number outlives the window, and this list may be shorter than the one it was chosen
  // from.
  if (g_pg.shown >= g_pg.count) g_pg.shown = 0;
  showPage(g_pg.shown);
}

// parTranslate gives a pointer and a length, so the text is copied to get a terminated string. The
// copy is static and the returned pointer holds until the next call.
const char* waitingText() {
  static std::string text;
  uint32_t length = 0;
  const char* t = parTranslate(kWaitingEnglish, 0, &length);
  text = t ? std::string(t, length) : std::string(kWaitingEnglish);
  return text.c_str();
}

// Forgets the choice buttons as well, so callers that release them with press must do so first.
// Captions are not touched; listControls puts those back.
void stopScan() {
  g_cp.waiting = g_cp.waitingSecond = 0;
  g_cp.armed = 0;
  g_cp.selected = -1;
  g_cp.choiceA = g_cp.choiceB = nullptr;
}

// The clicked gadget's data string names the page to show. Leaving a page this way drops a wait in
// progress, and listing the controls again replaces the waiting text.
void setOptionWindow(gadget* g) {
  for (int i = 0; i < g_pg.count; ++i) {
    if (g_pg.names[i] != g->dataString) continue;
    showPage(i);
    g_pg.shown = i;
    stopScan();
    if (g_cp.set) listControls();
    return;
  }
}

void destroyOptionsWnd(gadget*) {
  for (int i = 0; i < g_pg.count; ++i) {
    gadget* page = g_pg.pages[i];
    if (!page) continue;
    // Unlinked first, so that the window's list is not left pointing at destroyed gadgets.
    guiDetachGadget(page);
    guiDestroyGadgets(page);
    g_pg.pages[i] = nullptr;
  }
  // Saved after the pages are gone, so that option flags written by their destroy handlers are
  // included.
  SaveOptions();
  g_pg.audioOpen = g_pg.detailOpen = g_pg.controlOpen = 0;
}

// ---- Audio page.

void setSlider(gadget* from, const char* name, float maximum, float minimum, float value) {
  GSLIDER* s = feAs<GSLIDER>(find(from, name));
  if (!s) return;
  // The limits go in before the value, so that the value meets its own range and not the slider's
  // former one.
  guiSliderSetMax(s, maximum);
  guiSliderSetMin(s, minimum);
  guiSliderSetValue(s, value);
}

void createAudioOpWnd(gadget* w) {
  g_pg.audioOpen = 1;
  g_pg.audioReady = 0;
  setSlider(w, "sfxlevel", 127, 0, Options.sfxVolume);
  setSlider(w, "musiclevel", 0, -5000, Options.musicVolume);
  g_pg.audioReady = 1;
}

void changeSFXVolume(gadget* g) {
  GSLIDER* s = feAs<GSLIDER>(g);
  if (!g_pg.audioOpen || !s) return;
  Options.sfxVolume = s->value;
  ApplySfxVolume();
  if (g_pg.audioReady) guiPlaySoundIfFree(g_beep, &g_beepChannel);
}

void changeMusicVolume(gadget* g) {
  GSLIDER* s = feAs<GSLIDER>(g);
  if (!g_pg.audioOpen || !s) return;
  Options.musicVolume = s->value;
  // The lowest tenth of the slider's -5000 to 0 range means no music: -4600 is stored as
  // OPT_MUSIC_OFF and stops the channel, while -4500 still plays. The channel is zeroed so that
  // raising the slider starts the loop again below.
  if (Options.musicVolume < -4500.0f) {
    Options.musicVolume = OPT_MUSIC_OFF;
    if (Game.musicChannel) Stop2DSound(Game.musicChannel);
    Game.musicChannel = 0;
    return;
  }
  if (!Game.musicChannel) Game.musicChannel = Loop2DSample(Find2DSample(Game.musicName));
  Set2DSoundVolume(Game.musicChannel, static_cast<int>(std::lround(Options.musicVolume)));
}

// ---- Detail page.

const struct {
  // Ties each toggle's gadget name to its option bit; the create and destroy handlers both walk
  // this table, so a new toggle needs only a row here.
  const char* name;
  uint32_t bit;
} kToggles[] = {{"SHADOWS", OPT_SHADOWS}, {"TRACKS", OPT_TRACKS}, {"SUNFLARE", OPT_SUNFLARE}, {"HIDETAIL", OPT_HIDETAIL}};

void setToggle(gadget* from, const char* name, bool on) {
  if (GBUTTON* b = feAs<GBUTTON>(find(from, name))) b->current = on ? 1 : 0;
}

void createDetailOpWnd(gadget* w) {
  g_pg.detailOpen = 1;
  for (const auto& t : kToggles) setToggle(w, t.name, (Options.flags & t.bit) != 0);
  setSlider(w, "TEXDETAIL", 3, 0, static_cast<float>(Options.detail));
}

void changeTexDetail(gadget* g) {
  GSLIDER* s = feAs<GSLIDER>(g);
  if (!g_pg.detailOpen || !s) return;
  // The slider runs opposite to the number the game takes: 2.6 rounds to a stored 3 and passes 0,
  // while 0 passes 3.
  Options.detail = static_cast<int32_t>(std::lround(s->value));
  SetGameTextureDetail(3 - Options.detail);
}

void destroyDetailOpWnd(gadget* w) {
  // The toggles have no change handler here: their state reaches Options.flags only when the page
  // is destroyed. The low bit of current is the on state.
  for (const auto& t : kToggles) {
    GBUTTON* b = feAs<GBUTTON>(find(w, t.name));
    int state = b ? b->current : -1;  // a missing toggle sets its bit
    if (state & 1) Options.flags |= t.bit;
    else Options.flags &= ~t.bit;
  }
}

// ---- Control page.

void listControls() {
  // Redraws the whole page from the set, which also wipes any waiting text. Callers that want that
  // text must write it afterwards.
  gadget* w = g_cp.window;
  if (!w) return;
  gadget* sens = find(w, "steering_sens");
  gadget* sensText = find(w, "steering_sens_text");
  // The sensitivity slider starts hidden and comes back if some listed control steers, judged by
  // its device class or type name in any letter case, and its second input is not the mouse.
  show(sens, false);
  show(sensText, false);
  for (int i = 0; i < g_cp.count; ++i) {
    const CONTROLBIND& b = g_cp.set[i];
    const char* type = b.control ? GetControlTypeName(b.control) : nullptr;
    if ((feSameName(b.deviceClass, "LEFT / RIGHT") || (type && feSameName(type, "TURN"))) && !IsMouseDevice(b.input2)) {
      show(sens, true);
      show(sensText, true);
    }
  }
  for (int i = 0; i < CONTROLBIND_MAX; ++i) {
    gadget* c = findIn(w, "CONTROL%d", i);
    gadget* a = findIn(w, "A_CHOICE%d", i);
    gadget* bb = findIn(w, "B_CHOICE%d", i);
    // A row is shown only with a control and all three of its gadgets; otherwise whatever exists
    // of it is blanked and hidden.
    if (i < g_cp.count && g_cp.set[i].control && c && a && bb) {
      show(c, true);
      show(a, true);
      show(bb, true);
      setCaption(a, g_cp.set[i].text1);
      setCaption(bb, g_cp.set[i].text2);
      continue;
    }
    for (gadget* g : {c, a, bb}) {
      setCaption(g, " ");
      show(g, false);
    }
  }
}

void readControls() {
  g_cp.set = GetNumVehicleControls() > 0 ? GetVehicleControls() : nullptr;
  g_cp.count = g_cp.set ? GetNumVehicleControls() : 0;
  // The page has rows for CONTROLBIND_MAX controls; further ones are not listed and cannot be
  // selected.
  if (g_cp.count > CONTROLBIND_MAX) g_cp.count = CONTROLBIND_MAX;
  listControls();
}

void createControlOpWnd(gadget* w) {
  g_cp.window = w;
  g_pg.controlOpen = 1;
  stopScan();
  g_cp.set = nullptr;
  g_cp.count = 0;
  for (int i = 0; i < CONTROLBIND_MAX; ++i) show(findIn(w, "CONTROL%d", i), false);
  readControls();
  setToggle(w, "AUTO_GEARS", (Options.flags & OPT_AUTO_GEARS) != 0);
  if (GSLIDER* s = feAs<GSLIDER>(find(w, "steering_sens"))) {
    guiSliderSetMax(s, 0.2f);
    guiSliderSetMin(s, -0.95f);
    guiSliderSetValue(s, Options.steeringSensitivity);
  }
}

void changeSteeringSens(gadget* g) {
  GSLIDER* s = feAs<GSLIDER>(g);
  if (g_pg.controlOpen && s) Options.steeringSensitivity = s->value;
}

void press(GBUTTON* b, int state) {
  if (b) b->current = state;
}

// The control index from a data string: a whole number inside the set, else -1.
int controlIndex(const std::string& text) {
  int v = -1;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole string must be the number: "3" passes, while "", "3 " and a number too large for an
  // int give -1. With eight controls "7" is accepted and "8" is not.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return -1;
  return v >= 0 && v < g_cp.count ? v : -1;
}

// Starts the wait that scanInputs carries on. A click during another control's wait first redraws
// the page, so the earlier slot gets its real caption back.
void clickControl(gadget* g) {
  if (!g_cp.set) return;
  if (g_cp.waiting) listControls();
  int i = controlIndex(g->dataString);
  if (i < 0) return;
  joyCalibrate();
  g_cp.selected = i;
  g_cp.waiting = 1;
  g_cp.waitingSecond = 0;
  g_cp.armed = 0;
  // Kept whole before anything is written, because an analog control's first key is stored before
  // the second is known.
  g_cp.before = g_cp.set[i];
  g_cp.choiceA = feAs<GBUTTON>(findIn(g_cp.window, "A_CHOICE%d", i));
  g_cp.choiceB = feAs<GBUTTON>(findIn(g_cp.window, "B_CHOICE%d", i));
  setCaption(g_cp.choiceA, waitingText());
  press(g_cp.choiceA, 1);
  // An analog control is filled by one axis or by two keys, so both slots wait. Other kinds take a
  // single input and leave the second slot alone.
  if (g_cp.set[i].kind == CONTROL_KIND_ANALOG) {
    setCaption(g_cp.choiceB, waitingText());
    press(g_cp.choiceB, 1);
  }
  // Drops keys pressed before the wait began.
  kbReset();
}

// Whether a mouse button is held: the click that opened the wait must be let go before an input
// is taken, or the click itself would be bound.
bool mouseHeld() {
  if (!mousePresent()) return false;
  const MOUSEBLOCK* m = mouseBlock();
  return m->dev[MOUSE_LBUTTON].value || m->dev[MOUSE_MBUTTON].value || m->dev[MOUSE_RBUTTON].value;
}

// A click bound as an input is the player's answer to the wait, not a click on the page: the
// GUI's next mouse dispatch goes to nothing.
void swallowClick(int32_t, int32_t, uint32_t, HOTZONE*, void*) {}

// The device class written beside the inputs: the first input's own ("PCKB", "MOUSE", "PCJOY").
void setDeviceClass(CONTROLBIND& b) {
  // "PCKB_1_KEY" gives "PCKB"; a name without an underscore is taken whole, and an empty one
  // leaves the class as it was.
  const char* bar = strchr(b.input1, '_');
  const size_t n = bar ? static_cast<size_t>(bar - b.input1) : strlen(b.input1);
  if (n > 0) snprintf(b.deviceClass, sizeof b.deviceClass, "%.*s", static_cast<int>(n), b.input1);
}

// Escape ends the wait and leaves the control as it was; the options window's Escape does not
// act on the same press.
void cancelWait() {
  // Also undoes a first key already stored for an analog control. The buttons are released before
  // stopScan forgets them, and the list is redrawn last, from the restored entry.
  if (g_cp.selected >= 0) g_cp.set[g_cp.selected] = g_cp.before;
  press(g_cp.choiceA, 0);
  press(g_cp.choiceB, 0);
  stopScan();
  guiHotKeyCancelPress(KB_ESCAPE);
  kbReset();
  listControls();
}

// The target must hold CONTROL_FIELD + 1 characters; longer names are cut and null becomes an
// empty string.
void copyName(char* out, const char* name) { snprintf(out, CONTROL_FIELD + 1, "%s", name ? name : ""); }

// Whether an input may be bound to the selected control; a refusal is shown on the page.
bool accept(const char* name) {
  // While a refusal is on show, further inputs are ignored and do not restart its countdown.
  if (!name || !*name || g_cp.errorTicks > 0) return false;
  bool refused = false;
  for (int i = 0; i < g_cp.count && !refused; ++i) {
    // The selected control's own inputs do not count as taken, so it can be given the same one
    // again.
    if (i == g_cp.selected) continue;
    const CONTROLBIND& b = g_cp.set[i];
    if (strcmp(name, b.input1) == 0 || (b.input2[0] && strcmp(name, b.input2) == 0)) refused = true;
    if (strcmp(name, "PCKB_59_KEY") == 0 || strcmp(name, "PCKB_1_KEY") == 0) refused = true;
  }
  if (!refused) return true;
  char text[CONTROL_FIELD + 1];
  GetControlInputText(text, sizeof text, name);
  gadget* e1 = find(g_cp.window, "ERROR1");
  gadget* e2 = find(g_cp.window, "ERROR2");
  setCaption(e1, text);
  setCaption(e2, GetGameText(GT_IN_USE));
  Play2DSound("error", Options.sfxVolume);
  g_cp.errorTicks = kErrorTicks;
  // The refused key is dropped, but the wait goes on: the player can try another once the message
  // has gone.
  kbReset();
  return false;
}

// Fills in what follows from the first input's name. The handler is left to the caller, since a
// lone input and the first key of a pair need different ones. The class comes last because it is
// read from input1.
void setFirst(CONTROLBIND& b, const char* name) {
  copyName(b.input1, name);
  GetControlInputText(b.text1, sizeof b.text1, name);
  b.mouse = IsMouseDevice(name);
  setDeviceClass(b);
}

void bound() {
  press(g_cp.choiceA, 0);
  press(g_cp.choiceB, 0);
  stopScan();
  Play2DSound("click2", Options.sfxVolume);
  listControls();
}

// One step of the rebinding per call: the error countdown, then arming, then Escape, then the
// input for the current stage. The countdown comes first so that a message also clears when no
// control is selected.
void scanInputs(gadget*) {
  if (!g_cp.set) return;
  if (g_cp.errorTicks > 0) {
    g_cp.errorTicks -= guiGetFrameTicks();
    // Cleared at 1, not 0: from 50, with one tick per call, the message goes on the 49th call.
    if (g_cp.errorTicks <= 1) {
      g_cp.errorTicks = 0;
      gadget* e1 = find(g_cp.window, "ERROR1");
      gadget* e2 = find(g_cp.window, "ERROR2");
      if (e1 && e2) {
        setCaption(e1, "\n");
        setCaption(e2, "\n");
      }
    }
  }
  if (g_cp.selected < 0) return;
  CONTROLBIND& b = g_cp.set[g_cp.selected];
  if (!g_cp.waiting && !g_cp.waitingSecond) return;
  if (!g_cp.armed) {
    // Until the opening click is let go nothing is taken, and a key pressed meanwhile is dropped.
    kbTakeLastPressed();
    if (mouseHeld()) return;
    // Arming uses up this call, so an input is taken on the next one at the earliest.
    g_cp.armed = 1;
    return;
  }
  const char* pressed = ctrlGetPressedName();
  // Tested before accept, so Escape ends the wait even while a refusal is on show.
  if (pressed && strcmp(pressed, "PCKB_1_KEY") == 0) {
    cancelWait();
    return;
  }
  // Done before the input is judged, so a refused mouse click is kept from the page as well.
  if (pressed && IsMouseDevice(pressed)) hotzoneSetCapture(nullptr, &swallowClick, nullptr, 0, 0);
  // The second key of an analog control drives its positive direction; the first was given the
  // negative handler.
  if (g_cp.waitingSecond) {
    if (!pressed || !accept(pressed)) return;
    copyName(b.input2, pressed);
    GetControlInputText(b.text2, sizeof b.text2, pressed);
    b.process2 = GetActionPosKeyHandler(b.control);
    bound();
    return;
  }
  if (b.kind == CONTROL_KIND_TWOSTATE) {
    if (!pressed || !accept(pressed)) return;
    setFirst(b, pressed);
    b.process1 = GetActionDeviceHandler(b.control, pressed);
    // The second input is emptied so that an old one is neither listed nor counted as in use by
    // accept.
    b.input2[0] = 0;
    b.text2[0] = 0;
    b.process2 = nullptr;
    bound();
    return;
  }
  // An axis is tried before a key and covers both directions alone, so input2 stays empty and the
  // second slot repeats the axis text. A refused axis starts the error countdown, which makes the
  // key test further down fail in the same call.
  const char* axis = joyGetMovedAxisName();
  if (axis && accept(axis)) {
    setFirst(b, axis);
    b.process1 = GetActionDeviceHandler(b.control, axis);
    b.input2[0] = 0;
    b.process2 = nullptr;
    snprintf(b.text2, sizeof b.text2, "%s", b.text1);
    bound();
    return;
  }
  if (!pressed || g_cp.selected < 0 || !accept(pressed)) return;
  setFirst(b, pressed);
  press(g_cp.choiceA, 0);
  // Moves to the second stage with armed still set, so the next accepted input becomes the other
  // direction.
  g_cp.waiting = 0;
  g_cp.waitingSecond = 1;
  b.process1 = GetActionNegKeyHandler(b.control);
  GBUTTON* second = g_cp.choiceB;
  listControls();
  // Written after listControls, which has just put the stored caption in this slot.
  setCaption(second, waitingText());
  Play2DSound("click2", Options.sfxVolume);
}

void loadDefaultControls(gadget*) {
  LoadVehicleControlType("control", 1);
  // Read again because the load may have changed the set or its count.
  if (g_cp.set) readControls();
  Options.flags |= OPT_AUTO_GEARS;
  setToggle(g_cp.window, "AUTO_GEARS", true);
}

void destroyControlOpWnd(gadget* w) {
  // Changes made on the page are bound and saved here, when it closes, not as each input is taken.
  BindVehicleControls();
  SaveVehicleControlType();
  GBUTTON* autoGears = feAs<GBUTTON>(find(w, "AUTO_GEARS"));
  // A page without the toggle counts as automatic gears on.
  if (!autoGears || (autoGears->current & 1)) Options.flags |= OPT_AUTO_GEARS;
  else Options.flags &= ~OPT_AUTO_GEARS;
  g_cp.window = nullptr;
  // With no set, scanInputs and clickControl return at once until the page is created again.
  g_cp.set = nullptr;
  g_cp.count = 0;
  stopScan();
}

// The runner used until the front end installs its own: GUI frames over the window alone until
// the window ends or ESC is pressed; a quit message ends the game.
void runAlone(gadget* window, int, void (*afterFrame)(), const int* done) {
  while (!*done) {
    if (appPumpMessages()) {
      Game.exitRace = 1;
      Game.gameMode = GM_QUIT;
      return;
    }
    // Without a usable device nothing is drawn; waiting for a message keeps the loop from
    // spinning.
    if (!qvDeviceReady()) {
      plwinWaitMessage();
      continue;
    }
    Video_BeginFrame();
    qvvpBeginScene(nullptr);
    guiRunFrame(window, 1);
    ProcessInput(0.02f);
    qvvpEndScene();
    Video_EndFrame();
    if (afterFrame) afterFrame();
    if (kbKeyDown(KB_ESCAPE, nullptr)) return;
  }
}

}  // namespace

// Ignores letter case. Null counts as an empty string, so two nulls are the same name.
bool feSameName(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

void feRegisterOptionScreens() {
  qvgRegisterFunction("CreateOptionsWnd", &createOptionsWnd);
  qvgRegisterFunction("DestroyOptionsWnd", &destroyOptionsWnd);
  qvgRegisterFunction("SetOptionWindow", &setOptionWindow);
  qvgRegisterFunction("ChangeSFXVolume", &changeSFXVolume);
  qvgRegisterFunction("ChangeMusicVolume", &changeMusicVolume);
  qvgRegisterFunction("CreateAudioOpWnd", &createAudioOpWnd);
  qvgRegisterFunction("CreateControlOpWnd", &createControlOpWnd);
  qvgRegisterFunction("CreateDetailOpWnd", &createDetailOpWnd);
  qvgRegisterFunction("DestroyControlOpWnd", &destroyControlOpWnd);
  qvgRegisterFunction("DestroyDetailOpWnd", &destroyDetailOpWnd);
  qvgRegisterFunction("ChangeTexDetail", &changeTexDetail);
  qvgRegisterFunction("ChangeSteeringSens", &changeSteeringSens);
  qvgRegisterFunction("ScanInputs", &scanInputs);
  qvgRegisterFunction("ClickControl", &clickControl);
  qvgRegisterFunction("LoadDefaultControls", &loadDefaultControls);
  if (!g_beepChannel) g_beep = guiFindSound("beep2");
  g_cp.window = nullptr;
  feRegisterEditor();
}

void feOpenOptions() {
  gadget* w = guiOpenWnd("opigbg");
  if (!w) return;
  // Returns only when the window has ended, so the teardown below never runs under a live frame
  // loop.
  feRunWindow(w, 1, nullptr);
  guiDetachGadget(w);
  for (int i = 0; i < g_pg.count; ++i)
    if (g_pg.pages[i]) guiDetachGadget(g_pg.pages[i]);
  // The pages were unlinked above so that destroying the window does not reach them through its
  // list; destroyOptionsWnd destroys them from g_pg.pages.
  guiDestroyGadgets(w);
  g_pg.window = nullptr;
}

int feOptionPageShown() { return g_pg.shown; }
int feOptionPageCount() { return g_pg.count; }
int feControlErrorTicks() { return g_cp.errorTicks; }
// The index of the control being bound, in either stage, or -1 when none is.
int feControlWaiting() { return g_cp.waiting || g_cp.waitingSecond ? g_cp.selected : -1; }
int feControlWaitingSecond() { return g_cp.waitingSecond; }
void feResetControlPage() {
  stopScan();
  // Beyond ending the wait, this drops the window, the set and any error countdown.
  g_cp = CONTROLPAGE{};
}

// Null brings back runAlone.
void feSetWindowRunner(FEWINDOWRUNNER runner) { g_runner = runner; }
int feWindowResult() { return g_result; }

void feRunWindow(gadget* window, int withRace, void (*afterFrame)()) {
  // Cleared before each run, or the previous window's end would stop this one at once. A window
  // left without feEndWindow, as by Escape in runAlone, reports 0.
  g_done = 0;
  g_result = 0;
  (g_runner ? g_runner : &runAlone)(window, withRace, afterFrame, &g_done);
}

void feEndWindow(int result) {
  g_result = result;
  g_done = 1;
}
