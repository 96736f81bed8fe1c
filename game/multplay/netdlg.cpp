// The network dialogs' models: their rules, without any screen (the screens and the runners that
// drive them until a choice is made are in netscreen.cpp and netdlgrun.cpp).
#include "game/multplay/netdlg.h"

#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/xlt.h"
#include "game/multplay/netint.h"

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
  if (remembered >= 0 && remembered < count) {
    d->sessionRow = remembered;
    netSelectSession(remembered);
  }
  // "Join" joins the chosen session: with none chosen there is nothing it could do.
  d->joinEnabled = d->sessionRow >= 0;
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
    char text[64];
    const char* desc = netHooks()->carDescText(i);
    d->cars.emplace_back(parTranslateText(desc ? desc : "", text, sizeof text));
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
  // The car and the state in the current language's words.
  const char* desc = cars > 0 ? netHooks()->carDescText(static_cast<int>(data.car)) : "";
  const char* english = netStateName(netFlagsState(data.flags));
  char car[32], state[32];
  parTranslateText(desc ? desc : "", car, sizeof car);
  parTranslateText(english ? english : "", state, sizeof state);
  // Peer names are padded as the list shows them and cut to the 15 characters they may have.
  char line[80];
  std::snprintf(line, sizeof line, " %d %15.15s %15.15s %15.15s", d->slotCounter, name, car, state);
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

void netwaitMessage(NETWAITDLG* d)
{
  netProcessMessages(0);
  // The race shows its notices on its console; the room shows the latest one.
  uint32_t count = 0;
  const char* line = netGetLastNotice(&count);
  if (count != d->noticeCount) {
    d->noticeCount = count;
    d->notice = line;
  }
}

void netwaitOpen(NETWAITDLG* d)
{
  *d = NETWAITDLG{};
  netGetLastNotice(&d->noticeCount);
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
  // A player who asked to watch is out of the host's START, which activates WAITING players only;
  // it is loading the race as a watcher from here on.
  d->spectatorWanted = 1;
  netSetLocalPlayerState(NETSTATE_LOADING);
}
