// The network dialogs as GUI windows over their models. The model stays the one place where the
// dialog's rules live: the window shows its rows and enable states, and its lists and buttons call
// the model through registered functions. A dialog redraws when something changed (a message from
// the window, a refresh, a click), as a dialog box repaints, rather than at the race's frame rate.
#include "game/multplay/netscreen.h"

#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvctrl/dii.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "game/multplay/netint.h"
#include "gamelibs/applib/vport.h"
#include "gamelibs/qvgui/gui.h"
#include "platform/window/plwin.h"

namespace {

NETSCREEN* g_open = nullptr;

constexpr uint32_t kTickMs = 500;
// A button's pictures: up, pressed, and greyed while it is disabled.
constexpr int32_t kDisabledPicture = 2;

const char* const kScripts[] = {"netconn", "netcar", "netwait"};

int selectedRow(gadget* g) {
  GBITLIST* l = guiCast<GBITLIST>(g);
  return guiBitListIndexOf(l, l->selected);
}

void onConnection(gadget* g) {
  if (!g_open || g_open->conn.ended) return;
  int row = selectedRow(g);
  if (row < 0 || row == g_open->connectionRow) return;
  g_open->connectionRow = row;
  netconnSelectConnection(&g_open->conn, row);
  g_open->dirty = 1;
}

void onSession(gadget* g) {
  if (!g_open || g_open->conn.ended) return;
  netconnSelectRow(&g_open->conn, selectedRow(g));
  g_open->dirty = 1;
}

void onHost(gadget*) {
  if (!g_open) return;
  netconnPressHost(&g_open->conn);
  g_open->dirty = 1;
}

void onJoin(gadget*) {
  if (!g_open) return;
  netconnPressJoin(&g_open->conn);
  g_open->dirty = 1;
}

void onCar(gadget* g) {
  if (!g_open || g_open->car.ended) return;
  netcarSelect(&g_open->car, selectedRow(g));
  g_open->dirty = 1;
}

void onOk(gadget*) {
  if (!g_open) return;
  netcarPressOk(&g_open->car);
  g_open->dirty = 1;
}

void onStart(gadget*) {
  if (!g_open) return;
  netwaitPressStart(&g_open->wait);
  g_open->dirty = 1;
}

void onSpectator(gadget*) {
  if (!g_open) return;
  netwaitPressSpectator(&g_open->wait);
  g_open->dirty = 1;
}

// The scripts name these; they are found while a script is read, so they are registered first
// (once per GUI start: the registry goes with the GUI).
void registerFunctions() {
  static const struct {
    const char* name;
    QVGFUNC fn;
  } kFns[] = {{"netconn_connection", onConnection}, {"netconn_session", onSession}, {"netconn_host", onHost},
              {"netconn_join", onJoin},             {"netcar_select", onCar},       {"netcar_ok", onOk},
              {"netwait_start", onStart},           {"netwait_spectator", onSpectator}};
  for (const auto& f : kFns)
    if (qvgFindFunction(f.name) != f.fn) qvgRegisterFunction(f.name, f.fn);
}

gadget* find(NETSCREEN* s, const char* name, uint32_t type) {
  gadget* g = guiFindGadget(s->window, name);
  if (!g || g->type != type) QV_FATAL("gui\\%s.wnd has no %s named \"%s\"", kScripts[s->kind], type == GUI_BUTTON ? "button" : "list", name);
  return g;
}

// The list's rows become the model's (rebuilt only when they differ, so that the scroll stays),
// with the model's row selected.
void setRows(gadget* g, const std::vector<std::string>& rows, int selected) {
  GBITLIST* l = guiCast<GBITLIST>(g);
  bool same = l->count == static_cast<int32_t>(rows.size());
  GLISTITEM* item = l->first;
  for (size_t i = 0; same && i < rows.size(); ++i, item = item->next) same = item && item->caption == rows[i];
  if (!same) {
    while (l->first) guiBitListRemoveItem(l, l->first);
    for (const std::string& row : rows) {
      GLISTITEM* added = guiBitListAddItem(l);
      if (!added) QV_FATAL("out of memory for the rows of %s", g->name.c_str());
      guiItemSetCaption(added, row.c_str());
    }
    guiBitListSetScroll(l, l->scroll);
  }
  l->selected = selected >= 0 ? guiBitListItemAt(l, selected) : nullptr;
}

void setEnabled(gadget* g, int on) {
  if (on) {
    g->flags &= ~GF_DISABLED;
    if (g->current == kDisabledPicture) g->current = 0;
  } else {
    g->flags |= GF_DISABLED;
    g->current = kDisabledPicture;
  }
}

// Messages of the window: each one is a reason to draw again. Quitting ends the dialog.
void pumpWindow(NETSCREEN* s) {
  PLMSG m;
  while (plwinPeekMessage(&m, 1)) {
    s->dirty = 1;
    if (m.message == WM_QUIT) s->quit = 1;
    if (!qvTranslateAccel(&m)) plwinDispatchMessage(&m);
  }
}

}  // namespace

int netscreenAvailable(int kind) {
  if (kind < NETSCREEN_CONNECTION || kind > NETSCREEN_WAITING) return 0;
  if (!guiGetVirtualScreen()) return 0;
  BLTMGRSURFACE* screen = nullptr;
  if (qvdevGetScreenSurface(&screen) != 0 || !screen) return 0;
  char name[32];
  snprintf(name, sizeof name, "gui\\%s.wnd", kScripts[kind]);
  return qvfsFileSize(name) >= 0;
}

void netscreenOpen(NETSCREEN* s, int kind, uint32_t now) {
  if (kind < NETSCREEN_CONNECTION || kind > NETSCREEN_WAITING) QV_FATAL("no network dialog %d", kind);
  if (g_open) QV_FATAL("a network dialog is already open");
  *s = NETSCREEN{};
  s->kind = kind;
  s->font = qvfontGetFont();
  registerFunctions();
  // Opening the window runs its gadgets' on-create functions.
  s->window = guiOpenWnd(kScripts[kind]);
  if (!s->window) QV_FATAL("unable to open gui\\%s.wnd", kScripts[kind]);
  g_open = s;
  switch (kind) {
    case NETSCREEN_CONNECTION: netconnOpen(&s->conn); break;
    case NETSCREEN_CAR: netcarOpen(&s->car); break;
    default: netwaitOpen(&s->wait); break;
  }
  s->lastTick = now;
  s->lastFrame = now;
  s->dirty = 1;
  netscreenSync(s);
}

void netscreenSync(NETSCREEN* s) {
  switch (s->kind) {
    case NETSCREEN_CONNECTION:
      setRows(find(s, "connections", GUI_BITLIST), s->conn.connections, s->connectionRow);
      setRows(find(s, "sessions", GUI_BITLIST), s->conn.sessions, s->conn.sessionRow);
      setEnabled(find(s, "host", GUI_BUTTON), s->conn.hostEnabled);
      setEnabled(find(s, "join", GUI_BUTTON), s->conn.joinEnabled);
      break;
    case NETSCREEN_CAR:
      setRows(find(s, "cars", GUI_BITLIST), s->car.cars, s->car.row);
      setEnabled(find(s, "ok", GUI_BUTTON), s->car.okEnabled);
      break;
    default:
      setRows(find(s, "players", GUI_BITLIST), s->wait.lines, -1);
      setEnabled(find(s, "start", GUI_BUTTON), s->wait.startEnabled);
      setEnabled(find(s, "spectator", GUI_BUTTON), s->wait.spectatorEnabled);
      // A room's script without a notice line still works: it shows no notices.
      if (gadget* notice = guiFindGadget(s->window, "notice"); notice && notice->type == GUI_TEXT)
        notice->setCaption(notice, s->wait.notice.c_str());
      break;
  }
}

void netscreenTick(NETSCREEN* s) {
  switch (s->kind) {
    case NETSCREEN_CONNECTION: netconnTick(&s->conn); break;
    case NETSCREEN_CAR: break;
    default: netwaitTick(&s->wait); break;
  }
  s->dirty = 1;
  netscreenSync(s);
}

void netscreenFrame(NETSCREEN* s, int ticks) {
  if (!s->window) return;
  vport* previous = vportGetCurrent();
  qvvpBeginScene(nullptr);
  guiRunFrame(s->window, ticks < 1 ? 1 : ticks);
  qvvpEndScene();
  vportSetCurrent(previous);
  // A click handled in the frame may have changed the model.
  netscreenSync(s);
}

int netscreenPass(NETSCREEN* s, uint32_t now) {
  pumpWindow(s);
  if (s->kind == NETSCREEN_WAITING) {
    const uint32_t notices = s->wait.noticeCount;
    netwaitMessage(&s->wait);
    if (s->wait.noticeCount != notices) {
      s->dirty = 1;
      netscreenSync(s);
    }
  }
  if (now - s->lastTick >= kTickMs) {
    s->lastTick = now;
    netscreenTick(s);
  }
  if (s->dirty && !netscreenEnded(s) && qvDeviceReady()) {
    s->dirty = 0;
    // GUI ticks are fiftieths of a second; a long wait between frames counts as one second.
    uint32_t elapsed = now - s->lastFrame;
    int ticks = static_cast<int>(elapsed > 1000 ? 50 : elapsed / 20);
    s->lastFrame = now;
    ProcessInput(0.02f);
    netscreenFrame(s, ticks);
  }
  return netscreenEnded(s);
}

int netscreenPress(NETSCREEN* s, const char* name) {
  gadget* g = guiFindGadget(s->window, name);
  if (!g || g->type != GUI_BUTTON || (g->flags & GF_DISABLED)) return 0;
  GBUTTON* b = guiCast<GBUTTON>(g);
  b->press(b);
  netscreenSync(s);
  return 1;
}

int netscreenSelect(NETSCREEN* s, const char* name, int row) {
  gadget* g = guiFindGadget(s->window, name);
  if (!g || g->type != GUI_BITLIST) return 0;
  GBITLIST* l = guiCast<GBITLIST>(g);
  if (!guiBitListItemAt(l, row)) return 0;
  guiBitListSelectItem(l, row);
  netscreenSync(s);
  return 1;
}

int netscreenEnded(const NETSCREEN* s) {
  if (s->quit) return 1;
  switch (s->kind) {
    case NETSCREEN_CONNECTION: return s->conn.ended;
    case NETSCREEN_CAR: return s->car.ended;
    default: return s->wait.ended;
  }
}

void netscreenClose(NETSCREEN* s) {
  if (g_open == s) g_open = nullptr;
  if (s->window) guiDestroyGadgets(s->window);
  s->window = nullptr;
  // The window's fonts went with it: the text calls get back the font they had before.
  if (s->font) qvfontSetFont(s->font);
  s->font = nullptr;
}
