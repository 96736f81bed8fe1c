// The network dialogs' runners: each shows its dialog's screen and runs it until a choice is
// made; where no screen can be shown (no GUI started, no display, or the data has no window
// scripts) the model runs alone and the runner makes the choice itself.
//
// Harness switches for scripted runs: TORVANE_NET_AUTO ("host", "join", "spectator", "cancel")
// makes the choices on the screens as clicks would (cancel: the connection dialog is cancelled);
// TORVANE_NET_CAR is the car row (default 0) and TORVANE_NET_PLAYERS how many waiting players the
// host starts with (default 2); TORVANE_NET_LEAVE_WAITING=N leaves the waiting room, as closing the
// window would, once N players wait. Without TORVANE_NET_AUTO the player chooses on the screens;
// with no screen, an unset TORVANE_NET_AUTO joins a session seen within three seconds, else hosts.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "game/car/car.h"
#include "game/car/cardesc.h"
#include "game/multplay/netdlg.h"
#include "game/multplay/netint.h"
#include "game/multplay/netscreen.h"
#include "platform/sys/plsys.h"
#include "platform/window/plwin.h"

namespace {

const char* AutoMode()
{
  const char* m = std::getenv("TORVANE_NET_AUTO");
  return m ? m : "";
}

int EnvInt(const char* name, int fallback, int lo, int hi)
{
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (*end || n < lo || n > hi) {
    QV_TRACE(1, "%s=%.16s is outside %d-%d; %d used", name, v, lo, hi, fallback);
    return fallback;
  }
  return static_cast<int>(n);
}

bool Harness() { return *AutoMode() != 0; }
bool Mode(const char* m) { return std::strcmp(AutoMode(), m) == 0; }

int WaitingCount() { return netCountPlayersInState(NETSTATE_WAITING); }

// ---- Without a screen: the runners choose by themselves ------------------------------------

int32_t ConnectionWithoutScreen()
{
  NETCONNDLG d;
  netconnOpen(&d);
  netconnSelectConnection(&d, 0);
  if (Mode("cancel")) return NETERR_USERCANCEL;
  bool host = Mode("host");
  bool mustJoin = Mode("join") || Mode("spectator");
  uint32_t start = plsysMilliseconds();
  while (!d.ended) {
    if (host) {
      netconnPressHost(&d);
      break;
    }
    netconnTick(&d);
    if (!d.sessions.empty()) {
      netconnSelectRow(&d, 0);
      netconnPressJoin(&d);
      break;
    }
    uint32_t waited = plsysMilliseconds() - start;
    if (!mustJoin && waited > 3000) host = true;
    if (mustJoin && waited > 60000) QV_FATAL("no network session answered");
    plsysSleep(500);
  }
  return NETERR_OK;
}

int32_t CarWithoutScreen()
{
  NETCARDLG d;
  netcarOpen(&d);
  int row = EnvInt("TORVANE_NET_CAR", 0, 0, 1000);
  if (row >= static_cast<int>(d.cars.size())) row = 0;
  if (d.cars.empty()) {
    // No descriptions to choose from: the record keeps car 0.
    netSetLocalPlayerCar(0);
    return NETERR_OK;
  }
  netcarSelect(&d, row);
  netcarPressOk(&d);
  return NETERR_OK;
}

// How many waiting players make the harness leave the waiting room; 0: it stays.
int LeaveWhenWaiting() { return EnvInt("TORVANE_NET_LEAVE_WAITING", 0, 0, PLNET_MAXPLAYERS); }

int32_t WaitingRoomWithoutScreen()
{
  NETWAITDLG d;
  netwaitOpen(&d);
  int players = EnvInt("TORVANE_NET_PLAYERS", 2, 1, PLNET_MAXPLAYERS);
  const int leave = LeaveWhenWaiting();
  uint32_t lastTick = plsysMilliseconds();
  if (Mode("spectator")) netwaitPressSpectator(&d);
  while (!d.ended) {
    netwaitMessage(&d);
    if (plsysMilliseconds() - lastTick >= 500) {
      lastTick = plsysMilliseconds();
      netwaitTick(&d);
      if (d.ended) break;
      if (leave > 0 && WaitingCount() >= leave) {
        ShutdownConnection();
        return NETERR_USERCANCEL;
      }
      if (d.startEnabled && WaitingCount() >= players) netwaitPressStart(&d);
    }
    plsysSleep(10);
  }
  return NETERR_OK;
}

// ---- On the screen ---------------------------------------------------------------------------

// The end of a screen: a quit asked for on it leaves any session joined, and counts as a cancel.
int32_t Finish(NETSCREEN* s)
{
  int quit = s->quit;
  netscreenClose(s);
  if (!quit) return NETERR_OK;
  if (netGetConnectionState() == 3) ShutdownConnection();
  return NETERR_USERCANCEL;
}

int32_t ConnectionOnScreen()
{
  NETSCREEN s;
  const uint32_t start = plsysMilliseconds();
  netscreenOpen(&s, NETSCREEN_CONNECTION, start);
  const bool host = Mode("host"), join = Mode("join") || Mode("spectator");
  while (!netscreenPass(&s, plsysMilliseconds())) {
    if (Mode("cancel")) {
      netscreenClose(&s);
      return NETERR_USERCANCEL;
    }
    if ((host || join) && s.connectionRow < 0) netscreenSelect(&s, "connections", 0);
    if (host) netscreenPress(&s, "host");
    if (join && !s.conn.sessions.empty() && netscreenSelect(&s, "sessions", 0)) netscreenPress(&s, "join");
    if (join && !netscreenEnded(&s) && plsysMilliseconds() - start > 60000) QV_FATAL("no network session answered");
    plsysSleep(10);
  }
  return Finish(&s);
}

// The car dialog and the waiting room name the descriptions the game read. When the race side
// has not given the network layer its descriptions, these are the game's own.
void UseGameCarDescs()
{
  if (netHooks()->numCarDescs() > 0 || GetNumCarDescs() <= 0) return;
  NETRACEHOOKS hooks = *netHooks();
  hooks.numCarDescs = GetNumCarDescs;
  hooks.carDescText = GETCARDESC;
  netSetRaceHooks(&hooks);
}

int32_t CarOnScreen()
{
  NETSCREEN s;
  netscreenOpen(&s, NETSCREEN_CAR, plsysMilliseconds());
  if (s.car.cars.empty()) {
    // No descriptions to choose from: the record keeps car 0 (OK could never be enabled).
    netscreenClose(&s);
    netSetLocalPlayerCar(0);
    return NETERR_OK;
  }
  while (!netscreenPass(&s, plsysMilliseconds())) {
    if (Harness()) {
      int row = EnvInt("TORVANE_NET_CAR", 0, 0, 1000);
      if (row >= static_cast<int>(s.car.cars.size())) row = 0;
      netscreenSelect(&s, "cars", row);
      netscreenPress(&s, "ok");
    }
    plsysSleep(10);
  }
  return Finish(&s);
}

int32_t WaitingRoomOnScreen()
{
  NETSCREEN s;
  netscreenOpen(&s, NETSCREEN_WAITING, plsysMilliseconds());
  const int players = EnvInt("TORVANE_NET_PLAYERS", 2, 1, PLNET_MAXPLAYERS);
  const int leave = LeaveWhenWaiting();
  bool asked = false;
  uint32_t seenTick = s.lastTick;
  while (!netscreenPass(&s, plsysMilliseconds())) {
    if (Mode("spectator") && !asked) asked = netscreenPress(&s, "spectator");
    // The host's harness looks at the players on each refresh, as a player watching would.
    if (Harness() && s.lastTick != seenTick) {
      seenTick = s.lastTick;
      if (leave > 0 && WaitingCount() >= leave) plwinPostQuitMessage(0);
      else if (s.wait.startEnabled && WaitingCount() >= players) netscreenPress(&s, "start");
    }
    plsysSleep(10);
  }
  return Finish(&s);
}

}  // namespace

int32_t netSelectConnectionDialog(void*)
{
  return netscreenAvailable(NETSCREEN_CONNECTION) ? ConnectionOnScreen() : ConnectionWithoutScreen();
}

int32_t netSelectCarDialog(void*)
{
  UseGameCarDescs();
  return netscreenAvailable(NETSCREEN_CAR) ? CarOnScreen() : CarWithoutScreen();
}

int32_t netWaitingRoomDialog(void*)
{
  return netscreenAvailable(NETSCREEN_WAITING) ? WaitingRoomOnScreen() : WaitingRoomWithoutScreen();
}

int netRunStartDialogs(char track[16])
{
  track[0] = 0;
  netSelectConnectionDialog(nullptr);
  netSetNetworkGame(1);
  netSetLocalPlayerState(NETSTATE_SETUP);
  netSelectCarDialog(nullptr);
  netChooseTrack("trk3");
  netSetLocalPlayerState(NETSTATE_WAITING);
  netWaitingRoomDialog(nullptr);
  if (!netGetHostTrack(track)) {
    // The host's name field is another machine's data: a name that is not a plain track name of
    // ours ends the network game here rather than reaching the file system.
    std::fprintf(stderr, "The network session offers no track that this machine has: no race.\n");
    ShutdownConnection();
    netSetNetworkGame(0);
    return 0;
  }
  netSetLocalPlayerState(NETSTATE_LOADING);
  return 1;
}
