// The game's network layer: one endpoint, the connection and session lists, the local player's
// data record, "ACTIVEGROUP", sending and receiving.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvio/qvfs.h"
#include "game/multplay/netint.h"
#include "platform/sys/plsys.h"

namespace {

NETLAYER g_programLayer;
PLNETCONFIG g_testConfig;
bool g_haveTestConfig = false;

// The game's application id, in the byte order of its textual form's fields
// ({DAD4A5C5-D995-11D3-8C3A-00A0C9B63626}): sessions of other programs are never listed.
const uint8_t kAppId[16] = {0xC5, 0xA5, 0xD4, 0xDA, 0x95, 0xD9, 0xD3, 0x11,
                            0x8C, 0x3A, 0x00, 0xA0, 0xC9, 0xB6, 0x36, 0x26};

const char* const kErrorNames[] = {
    "DPERR_ALREADYINITIALIZED", "DPERR_ACCESSDENIED", "DPERR_ACTIVEPLAYERS", "DPERR_BUFFERTOOSMALL",
    "DPERR_CANTADDPLAYER", "DPERR_CANTCREATEGROUP", "DPERR_CANTCREATEPLAYER", "DPERR_CANTCREATESESSION",
    "DPERR_CAPSNOTAVAILABLEYET", "DPERR_EXCEPTION", "DPERR_GENERIC", "DPERR_INVALIDFLAGS", "DPERR_INVALIDOBJECT",
    "DPERR_INVALIDPARAMS", "DPERR_INVALIDPLAYER", "DPERR_INVALIDGROUP", "DPERR_NOCAPS", "DPERR_NOCONNECTION",
    "DPERR_OUTOFMEMORY", "DPERR_NOMESSAGES", "DPERR_NONAMESERVERFOUND", "DPERR_NOPLAYERS", "DPERR_NOSESSIONS",
    "DPERR_PENDING", "DPERR_SENDTOOBIG", "DPERR_TIMEOUT", "DPERR_UNAVAILABLE", "DPERR_UNSUPPORTED", "DPERR_BUSY",
    "DPERR_USERCANCEL", "DPERR_NOINTERFACE", "DPERR_CANNOTCREATESERVER", "DPERR_PLAYERLOST", "DPERR_SESSIONLOST",
    "DPERR_UNINITIALIZED", "DPERR_NONEWPLAYERS", "DPERR_INVALIDPASSWORD", "DPERR_CONNECTING",
    "DPERR_CONNECTIONLOST", "DPERR_UNKNOWNMESSAGE", "DPERR_CANCELFAILED", "DPERR_INVALIDPRIORITY",
    "DPERR_NOTHANDLED", "DPERR_CANCELLED", "DPERR_ABORTED", "DPERR_BUFFERTOOLARGE", "DPERR_CANTCREATEPROCESS",
    "DPERR_APPNOTSTARTED", "DPERR_INVALIDINTERFACE", "DPERR_NOSERVICEPROVIDER", "DPERR_UNKNOWNAPPLICATION",
    "DPERR_NOTLOBBIED", "DPERR_SERVICEPROVIDERLOADED", "DPERR_ALREADYREGISTERED", "DPERR_NOTREGISTERED",
    "DPERR_AUTHENTICATIONFAILED", "DPERR_CANTLOADSSPI", "DPERR_ENCRYPTIONFAILED", "DPERR_SIGNFAILED",
    "DPERR_CANTLOADSECURITYPACKAGE", "DPERR_ENCRYPTIONNOTSUPPORTED", "DPERR_CANTLOADCAPI", "DPERR_NOTLOGGEDIN",
    "DPERR_LOGONDENIED",
};
constexpr int kErrorCount = static_cast<int>(sizeof kErrorNames / sizeof kErrorNames[0]);

// The codes this layer returns, by name; every other name of the table gets a code of its own.
struct NamedCode {
  const char* name;
  int32_t code;
};
const NamedCode kOwnCodes[] = {
    {"DPERR_GENERIC", NETERR_GENERIC},
    {"DPERR_INVALIDPARAMS", NETERR_INVALIDPARAMS},
    {"DPERR_INVALIDPLAYER", NETERR_INVALIDPLAYER},
    {"DPERR_INVALIDGROUP", NETERR_INVALIDGROUP},
    {"DPERR_NOSESSIONS", NETERR_NOSESSIONS},
    {"DPERR_TIMEOUT", NETERR_TIMEOUT},
    {"DPERR_SESSIONLOST", NETERR_SESSIONLOST},
    {"DPERR_CANTADDPLAYER", NETERR_CANTADDPLAYER},
    {"DPERR_NOMESSAGES", NETERR_NOMESSAGES},
    {"DPERR_BUFFERTOOSMALL", NETERR_BUFFERTOOSMALL},
    {"DPERR_SENDTOOBIG", NETERR_SENDTOOBIG},
    {"DPERR_CANNOTCREATESERVER", NETERR_CANNOTCREATESERVER},
    {"DPERR_ACCESSDENIED", NETERR_ACCESSDENIED},
    {"DPERR_UNINITIALIZED", NETERR_UNINITIALIZED},
    {"DPERR_ALREADYINITIALIZED", NETERR_ALREADYINITIALIZED},
    {"DPERR_CANTCREATEGROUP", NETERR_CANTCREATEGROUP},
    {"DPERR_USERCANCEL", NETERR_USERCANCEL},
    {"DPERR_NOCONNECTION", NETERR_NOCONNECTION},
};

int32_t CodeOfIndex(int i)
{
  for (const NamedCode& c : kOwnCodes)
    if (std::strcmp(c.name, kErrorNames[i]) == 0) return c.code;
  return -100 - i;
}

void CopyBounded(char* dst, const char* src, size_t size)
{
  std::snprintf(dst, size, "%s", src ? src : "");
}

// Upper case for ASCII and the Windows-1251 Cyrillic letters.
void UpperCase(char* s)
{
  for (; *s; s++) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    else if (c >= 0xE0) c = static_cast<unsigned char>(c - 32);
    else if (c == 0xB8) c = 0xA8;
    *s = static_cast<char>(c);
  }
}

// A name that fits the 16-byte buffer of the original calls, else the fall-back; upper case.
void MakeName(char out[16], const std::string& name, const char* fallback)
{
  if (name.empty() || name.size() > 15) CopyBounded(out, fallback, 16);
  else CopyBounded(out, name.c_str(), 16);
  UpperCase(out);
}

}  // namespace

NETLAYER* g_net = &g_programLayer;

const char* netErrorName(int32_t code)
{
  if (code == 0) return "DP_OK";
  for (int i = 0; i < kErrorCount; i++)
    if (CodeOfIndex(i) == code) return kErrorNames[i];
  return "DPERR_UNKNOWN";
}

int32_t netErrorCode(const char* name)
{
  if (!name) return 1;
  if (std::strcmp(name, "DP_OK") == 0) return 0;
  for (int i = 0; i < kErrorCount; i++)
    if (std::strcmp(kErrorNames[i], name) == 0) return CodeOfIndex(i);
  return 1;
}

int32_t netFromPlnet(int r)
{
  // The session layer's results have the same numbers as ours.
  return r;
}

void netFail(const char* label, int32_t code)
{
  QV_FATAL("%s - Error: %s", label, netErrorName(code));
}

// ---- Player data ---------------------------------------------------------------------------

namespace {
void Put32(uint8_t* p, uint32_t v)
{
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p)
{
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
}  // namespace

const char* netStateName(int state)
{
  static const char* const names[] = {"SETUP", "WAITING", "LOADING", "READY", "RACING", "FINISHED"};
  return state >= 0 && state <= 5 ? names[state] : nullptr;
}

void netEncodePlayerData(const NETPLAYERDATA* d, uint8_t out[NETPLAYERDATA_SIZE])
{
  Put32(out, d->car);
  uint32_t t;
  std::memcpy(&t, &d->time, 4);
  Put32(out + 4, t);
  std::memcpy(out + 8, d->name, 16);
  Put32(out + 24, d->flags);
}

int netDecodePlayerData(const uint8_t* b, int size, NETPLAYERDATA* d)
{
  std::memset(d, 0, sizeof *d);
  if (!b || size != NETPLAYERDATA_SIZE) return 0;
  d->car = Get32(b);
  uint32_t t = Get32(b + 4);
  std::memcpy(&d->time, &t, 4);
  std::memcpy(d->name, b + 8, 16);
  d->name[15] = 0;
  d->flags = Get32(b + 24);
  return 1;
}

int netFlagsSlot(uint32_t flags)
{
  int v = static_cast<int>(flags & 15);
  return v >= 8 ? v - 16 : v;
}
int netFlagsState(uint32_t flags)
{
  int v = static_cast<int>((flags >> 4) & 15);
  return v >= 8 ? v - 16 : v;
}
int netFlagsHost(uint32_t flags) { return (flags & NETFLAG_HOST) ? 1 : 0; }
uint32_t netMakeFlags(int slot, int state, int host)
{
  return (static_cast<uint32_t>(slot) & 15) | (static_cast<uint32_t>(state) & 15) << 4 | (host ? NETFLAG_HOST : 0);
}

// ---- Life and connections ------------------------------------------------------------------

int netGetConnectionState() { return g_net->state; }

PLNETSTATS netGetSessionStats() { return g_net->net ? plnetGetStats(g_net->net) : g_net->endpointStats; }

int32_t InitNetwork()
{
  if (g_net->net) plnetDestroy(g_net->net);
  g_net->endpointStats = PLNETSTATS{};
  PLNETCONFIG cfg;
  if (g_haveTestConfig) cfg = g_testConfig;
  else plnetConfigFromEnv(&cfg);
  g_net->net = plnetCreate(kAppId, &cfg);
  if (!g_net->net) netFail("InitNetwork", NETERR_GENERIC);
  plnetSetMessageCheck(g_net->net, netRelayCheck);
  g_net->state = 1;
  g_net->raceStarted = 0;
  g_net->activated = 0;
  g_net->isHost = 0;
  g_net->sessionLost = 0;
  g_net->localId = 0;
  g_net->groupId = 0;
  g_net->forgedHostCount = 0;
  std::memset(g_net->hostName, 0, sizeof g_net->hostName);
  std::memset(g_net->sessionTrack, 0, sizeof g_net->sessionTrack);
  std::memset(g_net->ownTrack, 0, sizeof g_net->ownTrack);
  std::memset(g_net->notice, 0, sizeof g_net->notice);
  g_net->noticeCount = 0;
  return NETERR_OK;
}

namespace {
NETPLAYERDATA LocalRecord()
{
  NETPLAYERDATA d;
  GetNetPlayerData(g_net->localId, &d);
  return d;
}

// 1 while another player of the active group has not yet loaded the race.
int RacersStillLoading()
{
  DPID ids[PLNET_MAXPLAYERS];
  int count = plnetEnumPlayers(g_net->net, g_net->groupId, ids, PLNET_MAXPLAYERS);
  for (int i = 0; i < count; i++) {
    if (ids[i] == g_net->localId) continue;
    NETPLAYERDATA d;
    if (GetNetPlayerData(ids[i], &d) && netFlagsState(d.flags) < NETSTATE_READY) return 1;
  }
  return 0;
}
}  // namespace

void ShutdownConnection()
{
  if (g_net->state == 0) return;
  // A host whose race is over before the others have loaded theirs would take with it the record
  // they make their cars from: it stays, handling messages, until each of them is READY or has
  // gone, for at most five seconds.
  if (g_net->state == 3 && g_net->isHost && !g_net->sessionLost && g_net->groupId &&
      netFlagsState(LocalRecord().flags) >= NETSTATE_READY) {
    for (uint32_t start = plsysMilliseconds(); plsysMilliseconds() - start < 5000 && RacersStillLoading();) {
      netProcessMessages(0);
      if (g_net->sessionLost) break;
      plsysSleep(10);
    }
  }
  // The states the endpoint's check stopped stay counted after it is gone, and so do its drops.
  g_net->endpointStats = plnetGetStats(g_net->net);
  g_net->msgStats.nonFinite += g_net->endpointStats.rejected;
  plnetDestroy(g_net->net);
  g_net->net = nullptr;
  g_net->state = 0;
  g_net->seenHost = 0;
}

void BuildDirectPlayCOnnections()
{
  if (g_net->state != 1) QV_FATAL("not initialised!- can't build connection list!");
  g_net->connectionCount = 0;
  g_net->connectionSelected = -1;
  // One connection: UDP over IP, through the session layer.
  CopyBounded(g_net->connections[0].name, "UDP/IP", sizeof g_net->connections[0].name);
  g_net->connectionCount = 1;
}

void netSelectConnection(int index) { g_net->connectionSelected = index; }
int netGetConnectionCount() { return g_net->connectionCount; }
const char* netGetConnectionName(int index)
{
  if (index < 0 || index >= g_net->connectionCount) return nullptr;
  return g_net->connections[index].name;
}

int InitCurrentConnection()
{
  // Only the first connection chosen takes effect; there is one endpoint for all of them.
  if (g_net->state == 1) g_net->state = 2;
  return 1;
}

void BuildSessionsList()
{
  if (g_net->state != 2) QV_FATAL("not connected!- can't build session list!");
  g_net->sessionCount = 0;
  g_net->sessionSelected = -1;
  PLNETSESSIONINFO found[PLNET_MAXSESSIONS];
  int count = plnetGetSessions(g_net->net, found, PLNET_MAXSESSIONS);
  for (int i = 0; i < count && g_net->sessionCount < 16; i++) {
    NETSESSION& s = g_net->sessions[g_net->sessionCount++];
    CopyBounded(s.name, found[i].name, sizeof s.name);
    std::memcpy(s.instance, found[i].instance, 16);
    s.maxPlayers = found[i].maxPlayers;
  }
  // The next refresh lists what answers this probe.
  if (plnetEnumSessions(g_net->net) != PLNET_OK) QV_TRACE(2, "BuildSessionsList: the session probe was not sent");
}

void netSelectSession(int index) { g_net->sessionSelected = index; }
int netGetSelectedSession() { return g_net->sessionSelected; }
int netGetSessionCount() { return g_net->sessionCount; }
const char* netGetSessionName(int index)
{
  if (index < 0 || index >= g_net->sessionCount) return nullptr;
  return g_net->sessions[index].name;
}

void netGetSelectedSessionInstance(uint8_t out[16])
{
  int i = g_net->sessionSelected;
  if (i < 0 || i >= g_net->sessionCount) QV_FATAL("session not been set!");
  std::memcpy(out, g_net->sessions[i].instance, 16);
}

void netMakeSessionName(char out[16]) { MakeName(out, plsysHostName(), "Session"); }
namespace {
// The driver's name the game gives for network play; empty: the user's name.
char g_driverName[16] = {};
}  // namespace

void netSetDriverName(const char* name) { CopyBounded(g_driverName, name ? name : "", sizeof g_driverName); }

void netMakePlayerName(char out[16])
{
  // Players know each other by the names they drive under, as single-player races show them.
  std::string driver = g_driverName;
  while (!driver.empty() && driver.back() == ' ') driver.pop_back();
  if (!driver.empty()) MakeName(out, driver, "unknown");
  else MakeName(out, plsysUserName(), "unknown");
}

int32_t HostSession(const char* sessionName, const char* playerName)
{
  if (g_net->state < 1 || !g_net->net) netFail("HostSession", NETERR_UNINITIALIZED);
  uint32_t id = 0;
  int r = plnetHost(g_net->net, sessionName, PLNET_MAXPLAYERS, playerName, &id);
  if (r != PLNET_OK) netFail("HostSession", netFromPlnet(r));
  g_net->localId = id;
  g_net->seenHost = 0;
  g_net->isHost = 1;
  g_net->activated = 0;
  g_net->sessionLost = 0;
  g_net->state = 3;
  uint32_t group = 0;
  r = plnetCreateGroup(g_net->net, "ACTIVEGROUP", &group);
  if (r != PLNET_OK) netFail("HostSession", netFromPlnet(r));
  g_net->groupId = group;
  NETPLAYERDATA d = {};
  d.flags = NETFLAG_HOST;
  SetPlayerData(&d);
  return NETERR_OK;
}

int32_t JoinSession(const uint8_t instance[16], const char* playerName)
{
  if (g_net->state < 1 || !g_net->net) netFail("JoinSession", NETERR_UNINITIALIZED);
  uint32_t id = 0;
  int r = plnetJoin(g_net->net, instance, playerName, &id);
  if (r == PLNET_E_CANTADDPLAYER) {
    // The one refusal a host makes to a new player: every place of the session is taken.
    int places = PLNET_MAXPLAYERS;
    for (int i = 0; i < g_net->sessionCount; i++)
      if (std::memcmp(g_net->sessions[i].instance, instance, 16) == 0 && g_net->sessions[i].maxPlayers > 0 &&
          g_net->sessions[i].maxPlayers <= PLNET_MAXPLAYERS)
        places = g_net->sessions[i].maxPlayers;
    QV_FATAL("JoinSession - Error: %s (the session is full: %d players)", netErrorName(r), places);
  }
  if (r != PLNET_OK) netFail("JoinSession", netFromPlnet(r));
  g_net->localId = id;
  // The host that let us in: a hand-over before this machine's first message pass is still told.
  g_net->seenHost = plnetHostId(g_net->net);
  g_net->isHost = 0;
  g_net->activated = 0;
  g_net->sessionLost = 0;
  g_net->state = 3;
  // findActiveGroup: the first group named exactly "ACTIVEGROUP".
  uint32_t ids[PLNET_MAXGROUPS];
  char names[PLNET_MAXGROUPS][PLNET_NAMESIZE];
  int count = plnetEnumGroups(g_net->net, ids, names, PLNET_MAXGROUPS);
  if (count < 0) netFail("findActiveGroup!", netFromPlnet(count));
  g_net->groupId = 0;
  for (int i = 0; i < count && !g_net->groupId; i++)
    if (std::strcmp(names[i], "ACTIVEGROUP") == 0) g_net->groupId = ids[i];
  if (!g_net->groupId) netFail("findActiveGroup!", NETERR_INVALIDGROUP);
  NETPLAYERDATA d = {};
  SetPlayerData(&d);
  return NETERR_OK;
}

// ---- Player data ---------------------------------------------------------------------------

int GetNetPlayerData(DPID player, NETPLAYERDATA* data)
{
  std::memset(data, 0, sizeof *data);
  if (!g_net->net) netFail("GetNetPlayerData", NETERR_UNINITIALIZED);
  uint8_t b[PLNET_MAXDATA];
  int size = sizeof b;
  int r = plnetGetPlayerData(g_net->net, player, b, &size);
  // A player who left between the listing and this read is skipped.
  if (r == PLNET_E_INVALIDPLAYER) return 0;
  if (r != PLNET_OK) netFail("GetNetPlayerData", netFromPlnet(r));
  netDecodePlayerData(b, size, data);  // a record not yet written reads as zeros
  return 1;
}

void SetPlayerData(const NETPLAYERDATA* data)
{
  if (g_net->sessionLost) return;
  if (!g_net->net) netFail("SetPlayerData", NETERR_UNINITIALIZED);
  uint8_t b[NETPLAYERDATA_SIZE];
  netEncodePlayerData(data, b);
  int r = plnetSetPlayerData(g_net->net, b, sizeof b);
  if (r == PLNET_E_SESSIONLOST) {
    g_net->sessionLost = 1;
    return;
  }
  if (r != PLNET_OK) netFail("SetPlayerData", netFromPlnet(r));
}

void netSetLocalPlayerState(int state)
{
  NETPLAYERDATA d = LocalRecord();
  d.flags = (d.flags & ~0xF0u) | (static_cast<uint32_t>(state) & 15) << 4;
  SetPlayerData(&d);
}

void netSetLocalPlayerTime(float seconds)
{
  NETPLAYERDATA d = LocalRecord();
  d.time = seconds;
  SetPlayerData(&d);
}

void netSetLocalPlayerCar(uint32_t index)
{
  NETPLAYERDATA d = LocalRecord();
  d.car = index;
  SetPlayerData(&d);
}

void netSetLocalPlayerName(const char* text)
{
  NETPLAYERDATA d = LocalRecord();
  std::memset(d.name, 0, sizeof d.name);
  if (text) std::strncpy(d.name, text, 15);
  SetPlayerData(&d);
}

void netChooseTrack(const char* name)
{
  CopyBounded(g_net->ownTrack, name, sizeof g_net->ownTrack);
  if (g_net->isHost) netSetLocalPlayerName(g_net->ownTrack);
}

void netBecomeHost()
{
  g_net->isHost = 1;
  NETPLAYERDATA d = LocalRecord();
  d.flags |= NETFLAG_HOST;
  // The host's name field names the race's track: a new host whose field is empty carries on the
  // track of the host it follows (as it was activated, else as its record last named it), so that
  // the others still find it; only where it never saw one, the track its own game chose.
  if (!d.name[0]) {
    const char* track = g_net->hostName[0] ? g_net->hostName : g_net->sessionTrack[0] ? g_net->sessionTrack : g_net->ownTrack;
    std::memcpy(d.name, track, 16);
    d.name[15] = 0;
  }
  SetPlayerData(&d);
}

int netGetPlayerCar(DPID player)
{
  NETPLAYERDATA d;
  GetNetPlayerData(player, &d);
  int count = netHooks()->numCarDescs();
  // A car index that no description has would be fatal where the car is made: car 0 instead.
  if (d.car >= static_cast<uint32_t>(count > 0 ? count : 0)) return 0;
  return static_cast<int>(d.car);
}

int netGetPlayerState(DPID player)
{
  NETPLAYERDATA d;
  GetNetPlayerData(player, &d);
  return netFlagsState(d.flags);
}

float netGetPlayerTime(DPID player)
{
  NETPLAYERDATA d;
  GetNetPlayerData(player, &d);
  return d.time;
}

int netGetPlayerName(DPID player, char* buffer, int n)
{
  if (!buffer || n < 1 || !g_net->net) return 0;
  return plnetGetPlayerName(g_net->net, player, buffer, n) == PLNET_OK ? 1 : 0;
}

// ---- Players and the active group ----------------------------------------------------------

namespace {
int ListPlayers(uint32_t group, DPID* ids, const char* label)
{
  if (!g_net->net) netFail(label, NETERR_UNINITIALIZED);
  int count = plnetEnumPlayers(g_net->net, group, ids, PLNET_MAXPLAYERS);
  if (count == PLNET_E_SESSIONLOST) return 0;
  if (count < 0) netFail(label, netFromPlnet(count));
  return count;
}
}  // namespace

void EnumPlayers(NETENUMCALLBACK callback, void* context)
{
  DPID ids[PLNET_MAXPLAYERS];
  int count = ListPlayers(0, ids, "EnumPlayers");
  for (int i = 0; i < count; i++) callback(ids[i], context);
}

void EnumActiveGroupPlayers(NETENUMCALLBACK callback, void* context)
{
  DPID ids[PLNET_MAXPLAYERS];
  int count = ListPlayers(g_net->groupId, ids, "EnumActiveGroupPlayers");
  for (int i = 0; i < count; i++) callback(ids[i], context);
}

void netActivatePlayer(DPID player)
{
  if (g_net->sessionLost) return;
  if (!g_net->net) netFail("netActivatePlayer", NETERR_UNINITIALIZED);
  int r = plnetAddPlayerToGroup(g_net->net, g_net->groupId, player);
  if (r == PLNET_E_INVALIDPLAYER) return;  // the player left meanwhile
  if (r == PLNET_E_SESSIONLOST) {
    g_net->sessionLost = 1;
    return;
  }
  if (r != PLNET_OK) netFail("netActivatePlayer", netFromPlnet(r));
}

int netGetActivePlayerIds(DPID* ids) { return ListPlayers(g_net->groupId, ids, "EnumActiveGroupPlayers"); }

namespace {
// A player other than the session's host whose record claims the host bit: ignored, and counted
// once per player.
void NoteForgedHost(DPID player)
{
  for (int i = 0; i < g_net->forgedHostCount; i++)
    if (g_net->forgedHosts[i] == player) return;
  if (g_net->forgedHostCount < PLNET_MAXPLAYERS) g_net->forgedHosts[g_net->forgedHostCount++] = player;
  g_net->msgStats.forgedHost++;
}

// The record of the session's host (the player the session layer names, never one that only sets
// the host bit in its own record) while it is in the active group with its host bit; 0 else.
int ActiveHostRecord(NETPLAYERDATA* out)
{
  DPID ids[PLNET_MAXPLAYERS];
  int count = ListPlayers(g_net->groupId, ids, "EnumActiveGroupPlayers");
  const DPID host = plnetHostId(g_net->net);
  int found = 0;
  for (int i = 0; i < count; i++) {
    NETPLAYERDATA d;
    if (!GetNetPlayerData(ids[i], &d) || !netFlagsHost(d.flags)) continue;
    if (ids[i] != host) {
      NoteForgedHost(ids[i]);
    } else {
      *out = d;
      found = 1;
    }
  }
  return found;
}
}  // namespace

int netGetHostState()
{
  NETPLAYERDATA d;
  return ActiveHostRecord(&d) ? netFlagsState(d.flags) : 0;
}

void netNoteActivation(DPID player)
{
  NETPLAYERDATA d;
  if (!GetNetPlayerData(player, &d) || !netFlagsHost(d.flags)) return;
  if (player != plnetHostId(g_net->net)) {
    NoteForgedHost(player);
    return;
  }
  std::memcpy(g_net->hostName, d.name, 16);
}

void netNoteSessionTrack()
{
  if (!g_net->net || g_net->state != 3) return;
  const DPID host = plnetHostId(g_net->net);
  NETPLAYERDATA d;
  if (host == 0 || host == g_net->localId || !GetNetPlayerData(host, &d)) return;
  if (netFlagsHost(d.flags) && d.name[0]) std::memcpy(g_net->sessionTrack, d.name, 16);
}

void netGetHostName(char* buffer)
{
  NETPLAYERDATA d;
  if (ActiveHostRecord(&d)) {
    std::memcpy(buffer, d.name, 16);
  } else if (g_net->hostName[0]) {
    // The host may have ended its race and left before this machine came to read its record
    // (its activation is seen on the waiting room's next tick): the name it had then still
    // names the race's track.
    std::memcpy(buffer, g_net->hostName, 16);
  } else {
    return;
  }
  buffer[15] = 0;
}

int netGetHostTrack(char out[16])
{
  char name[16] = {};
  out[0] = 0;
  netGetHostName(name);
  name[15] = 0;
  size_t len = std::strlen(name);
  if (len == 0) return 0;
  // The name comes from another machine: it becomes a path only as plain letters and digits.
  for (size_t i = 0; i < len; i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c) && c != '_' && c != '-') return 0;
  }
  char mission[64];
  std::snprintf(mission, sizeof mission, "tracks\\%s\\%s.mis", name, name);
  if (qvfsFileSize(mission) < 0) return 0;
  std::memcpy(out, name, 16);
  return 1;
}

int netAllPlayersInState(int state)
{
  DPID ids[PLNET_MAXPLAYERS];
  int count = ListPlayers(g_net->groupId, ids, "EnumActiveGroupPlayers");
  for (int i = 0; i < count; i++) {
    NETPLAYERDATA d;
    if (GetNetPlayerData(ids[i], &d) && netFlagsState(d.flags) != state) return 0;
  }
  return 1;
}

int netCountPlayersInState(int state)
{
  DPID ids[PLNET_MAXPLAYERS];
  int count = ListPlayers(0, ids, "EnumPlayers");
  int in = 0;
  for (int i = 0; i < count; i++) in += netGetPlayerState(ids[i]) == state ? 1 : 0;
  return in;
}

// ---- Flags ---------------------------------------------------------------------------------

void netSetNetworkGame(int value) { g_net->networkGame = value; }
int netGetNetworkGame() { return g_net->networkGame; }
DPID netGetLocalPlayerId() { return g_net->networkGame > 0 ? g_net->localId : 0; }
int netIsHost() { return g_net->isHost; }
int netIsActivated() { return g_net->activated; }
void netSetRaceStarted() { g_net->raceStarted = 1; }
int netIsRaceStarted() { return g_net->raceStarted; }
int netIsSessionLost() { return g_net->sessionLost; }

// ---- Sending and receiving -----------------------------------------------------------------

namespace {
void Send(DPID to, const void* data, int size, int guaranteed)
{
  // After the session is lost the machine races on alone and sends nothing.
  if (g_net->sessionLost) return;
  if (!g_net->net) netFail("netSendMessage", NETERR_UNINITIALIZED);
  int r = plnetSend(g_net->net, to, data, size, guaranteed);
  if (r == PLNET_E_SESSIONLOST) {
    g_net->sessionLost = 1;
    return;
  }
  if (r == PLNET_E_INVALIDPLAYER) return;  // the receiver left meanwhile
  if (r != PLNET_OK) netFail("netSendMessage", netFromPlnet(r));
}
}  // namespace

void netSendMessage(const void* data, int size, int toActiveGroup, int guaranteed)
{
  Send(toActiveGroup ? g_net->groupId : PLNET_ALLPLAYERS, data, size, guaranteed);
}

void netSendMessage(DPID player, const void* data, int size, int guaranteed) { Send(player, data, size, guaranteed); }

int ReceiveMessage(DPID* sender, void* buffer, int* size)
{
  if (!g_net->net) return 0;
  for (;;) {
    int capacity = *size;
    int r = plnetReceive(g_net->net, sender, buffer, size);
    if (r == PLNET_OK) return 1;
    if (r == PLNET_E_NOMESSAGES) {
      *size = capacity;
      return 0;
    }
    if (r == PLNET_E_BUFFERTOOSMALL) {
      // Larger than any message of the game: dropped and counted, and the next one taken.
      g_net->msgStats.tooBig++;
      *size = capacity;
      continue;
    }
    netFail("ReceiveMessage", netFromPlnet(r));
  }
}

// ---- Tests ---------------------------------------------------------------------------------

const uint8_t* netApplicationId() { return kAppId; }

NETLAYER* netCreateLayerForTest() { return new NETLAYER; }

NETLAYER* netUseLayerForTest(NETLAYER* layer)
{
  NETLAYER* old = g_net;
  g_net = layer ? layer : &g_programLayer;
  return old;
}

void netFreeLayerForTest(NETLAYER* layer)
{
  if (!layer) return;
  if (layer->net) plnetDestroy(layer->net);
  if (g_net == layer) g_net = &g_programLayer;
  delete layer;
}

void netSetTransportConfigForTest(const PLNETCONFIG* cfg)
{
  g_haveTestConfig = cfg != nullptr;
  if (cfg) g_testConfig = *cfg;
}

PLNET* netGetTransportForTest() { return g_net->net; }
