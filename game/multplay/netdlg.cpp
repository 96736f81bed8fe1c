// The network dialogs: the models' rules, and runners that drive them until a choice is made.
//
// Until the GUI windows exist the runners choose by themselves, steered by harness switches:
// TORVANE_NET_AUTO ("host", "join", "spectator", "cancel": the connection dialog is cancelled;
// unset: join a session seen within three seconds, else host), TORVANE_NET_CAR (the car row, default 0) and TORVANE_NET_PLAYERS (how many waiting
// players the host starts with, default 2).
#include "game/multplay/netdlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "game/multplay/netint.h"
#include "platform/sys/plsys.h"

// ---- Select Connection ---------------------------------------------------------------------

void netconnOpen(NETCONNDLG* d)
{
  *d = NETCONNDLG{};
  for (int i = 0; i < netGetConnectionCount(); i++) d->connections.emplace_back(netGetConnectionName(i));
}

void netconnSelectConnection(NETCONNDLG* d, int index)
{
  if (index < 0 || index >= static_cast<int>(d->connections.size())) return;
  netSelectConnection(index);
  d->hostEnabled = 1;
  InitCurrentConnection();
  d->timerId = 1;
}

void netconnTick(NETCONNDLG* d)
{
  if (!d->timerId || d->ended) return;
  int remembered = netGetSelectedSession();
  d->sessions.clear();
  d->sessionRow = -1;
  BuildSessionsList();
  int count = netGetSessionCount();
  for (int i = 0; i < count; i++) d->sessions.emplace_back(netGetSessionName(i));
  if (count > 0) d->joinEnabled = 1;
  if (remembered >= 0 && remembered < count) {
    d->sessionRow = remembered;
    netSelectSession(remembered);
  }
}

void netconnSelectRow(NETCONNDLG* d, int row)
{
  if (row < 0 || row >= static_cast<int>(d->sessions.size())) return;
  d->sessionRow = row;
  netSelectSession(row);
  d->joinEnabled = 1;
}

void netconnPressHost(NETCONNDLG* d)
{
  if (!d->hostEnabled || d->ended) return;
  d->timerId = 0;
  char session[16], player[16];
  netMakeSessionName(session);
  netMakePlayerName(player);
  if (HostSession(session, player) < 0) QV_FATAL("unable to host!");
  d->ended = 1;
}

void netconnPressJoin(NETCONNDLG* d)
{
  if (!d->joinEnabled || d->ended) return;
  // With no row selected there is nothing to join: the dialog stays open.
  if (netGetSelectedSession() < 0 || netGetSelectedSession() >= netGetSessionCount()) return;
  d->timerId = 0;
  uint8_t instance[16];
  netGetSelectedSessionInstance(instance);
  char player[16];
  netMakePlayerName(player);
  JoinSession(instance, player);
  d->ended = 1;
}

// ---- Select Car ----------------------------------------------------------------------------

void netcarOpen(NETCARDLG* d)
{
  *d = NETCARDLG{};
  int count = netHooks()->numCarDescs();
  for (int i = 0; i < count; i++) {
    const char* text = netHooks()->carDescText(i);
    d->cars.emplace_back(text ? text : "");
  }
}

void netcarSelect(NETCARDLG* d, int row)
{
  if (row < 0 || row >= static_cast<int>(d->cars.size())) return;
  d->row = row;
  netSetLocalPlayerCar(static_cast<uint32_t>(row));
  d->okEnabled = 1;
}

void netcarPressOk(NETCARDLG* d)
{
  if (d->okEnabled) d->ended = 1;
}

// ---- Waiting Room --------------------------------------------------------------------------

namespace {

void AddLine(DPID player, void* context)
{
  NETWAITDLG* d = static_cast<NETWAITDLG*>(context);
  NETPLAYERDATA data;
  if (!GetNetPlayerData(player, &data)) return;  // left since the listing
  int cars = netHooks()->numCarDescs();
  if (data.car >= static_cast<uint32_t>(cars > 0 ? cars : 0)) data.car = 0;
  char name[16] = {};
  netGetPlayerName(player, name, sizeof name);
  const char* car = cars > 0 ? netHooks()->carDescText(static_cast<int>(data.car)) : "";
  const char* state = netStateName(netFlagsState(data.flags));
  // Peer names are padded as the list shows them and cut to the 15 characters they may have.
  char line[80];
  std::snprintf(line, sizeof line, " %d %15.15s %15.15s %15.15s", d->slotCounter, name, car ? car : "",
                state ? state : "");
  d->lines.emplace_back(line);
  if (player == netGetLocalPlayerId()) {
    data.flags = (data.flags & ~0xFu) | (static_cast<uint32_t>(d->slotCounter) & 15);
    SetPlayerData(&data);
  }
  d->slotCounter++;
}

void Fill(NETWAITDLG* d)
{
  d->lines.clear();
  d->slotCounter = 0;
  EnumPlayers(AddLine, d);
}

}  // namespace

void netwaitMessage(NETWAITDLG*) { netProcessMessages(0); }

void netwaitOpen(NETWAITDLG* d)
{
  *d = NETWAITDLG{};
  netwaitMessage(d);
  Fill(d);
  d->timerId = 1;
  d->startEnabled = netIsHost();
  d->spectatorEnabled = 1;
}

void netwaitTick(NETWAITDLG* d)
{
  netwaitMessage(d);
  if (d->ended) return;
  Fill(d);
  d->startEnabled = netIsHost();
  int hostState = netGetHostState();
  d->spectatorEnabled = !netIsActivated() && hostState >= NETSTATE_LOADING;
  if (netIsActivated()) {
    d->ended = 1;
    return;
  }
  // A spectator who asked early leaves once the host is loading, or when the session is gone.
  if (d->spectatorWanted && (hostState >= NETSTATE_LOADING || netIsSessionLost())) {
    d->spectator = 1;
    d->ended = 1;
  }
}

void netwaitPressStart(NETWAITDLG* d)
{
  netwaitMessage(d);
  if (d->ended || !netIsHost()) return;
  struct Ctx {
    DPID ids[PLNET_MAXPLAYERS];
    int count;
  } ctx{{}, 0};
  EnumPlayers(
      [](DPID player, void* c) {
        Ctx* x = static_cast<Ctx*>(c);
        if (x->count < PLNET_MAXPLAYERS) x->ids[x->count++] = player;
      },
      &ctx);
  for (int i = 0; i < ctx.count; i++) {
    NETPLAYERDATA data;
    if (GetNetPlayerData(ctx.ids[i], &data) && netFlagsState(data.flags) == NETSTATE_WAITING)
      netActivatePlayer(ctx.ids[i]);
  }
  d->ended = 1;
  // The messages of the closing dialog: the host's own "added" notice is handled here, before
  // the race loader asks netIsActivated.
  netwaitMessage(d);
}

void netwaitPressSpectator(NETWAITDLG* d)
{
  netwaitMessage(d);
  if (d->ended || !d->spectatorEnabled) return;
  if (netGetHostState() >= NETSTATE_LOADING) {
    d->spectator = 1;
    d->ended = 1;
    return;
  }
  d->spectatorWanted = 1;
}

// ---- Runners -------------------------------------------------------------------------------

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

}  // namespace

int32_t netSelectConnectionDialog(void*)
{
  NETCONNDLG d;
  netconnOpen(&d);
  netconnSelectConnection(&d, 0);
  const char* mode = AutoMode();
  if (std::strcmp(mode, "cancel") == 0) return NETERR_USERCANCEL;
  bool host = std::strcmp(mode, "host") == 0;
  bool mustJoin = std::strcmp(mode, "join") == 0 || std::strcmp(mode, "spectator") == 0;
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

int32_t netSelectCarDialog(void*)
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

int32_t netWaitingRoomDialog(void*)
{
  NETWAITDLG d;
  netwaitOpen(&d);
  int players = EnvInt("TORVANE_NET_PLAYERS", 2, 1, PLNET_MAXPLAYERS);
  bool spectator = std::strcmp(AutoMode(), "spectator") == 0;
  uint32_t lastTick = plsysMilliseconds();
  if (spectator) netwaitPressSpectator(&d);
  while (!d.ended) {
    netwaitMessage(&d);
    if (plsysMilliseconds() - lastTick >= 500) {
      lastTick = plsysMilliseconds();
      netwaitTick(&d);
      if (d.ended) break;
      if (d.startEnabled) {
        int waiting = 0;
        EnumPlayers(
            [](DPID p, void* c) {
              if (netGetPlayerState(p) == NETSTATE_WAITING) ++*static_cast<int*>(c);
            },
            &waiting);
        if (waiting >= players) netwaitPressStart(&d);
      }
    }
    plsysSleep(10);
  }
  return NETERR_OK;
}

int netRunStartDialogs(char track[16])
{
  track[0] = 0;
  netSelectConnectionDialog(nullptr);
  netSetNetworkGame(1);
  netSetLocalPlayerState(NETSTATE_SETUP);
  netSelectCarDialog(nullptr);
  if (netIsHost()) netSetLocalPlayerName("trk3");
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
