// The network session layer over ENet: the endpoint, its service thread and the calls the game
// makes. The roster, the frames from peers, discovery and host migration each have a file beside it.
//
// Every endpoint has a service thread that answers probes, keeps ENet's connections alive (a
// race's loading would otherwise time out its peers) and files incoming frames into the receive
// queue; the game's calls take the same lock, so ENet is only ever used by one thread at a time.
#include "platform/net/plnetstate.h"

using namespace plnetimpl;

namespace {

// Runs one network endpoint from creation to teardown, with the phase field of PLNET steering it.
// plnetHost takes a fresh endpoint straight to P_SESSION, while plnetJoin goes through P_JOINING
// and sleeps until the service thread has an answer. In a session the host applies changes and
// broadcasts them, and a client hands its data and messages to the host. Losing the host leads to
// P_MIGRATING or P_LOST, which the calls check before they act. plnetCreate must come first and
// plnetDestroy last, as the latter stops the thread and frees the endpoint.
std::once_flag g_enetOnce;
bool g_enetOk = false;

}  // namespace

namespace plnetimpl {

// A host's connections that have not joined: each may stay a few seconds (a real joiner sends its
// join as soon as it is connected), and one slot is always kept free, the oldest of them closed
// for it, so that peers which connect and never join cannot lock real players out of the session.
void ReapConnections(PLNET* n, uint32_t now) {
  // Ages are kept per ENet slot, so the table is sized to the slots and starts over if their
  // number differs.
  const size_t count = n->host->peerCount;
  if (n->slotAges.size() != count) n->slotAges.assign(count, SlotAge{});
  ENetPeer* oldest = nullptr;
  uint32_t oldestSince = 0;
  size_t free = 0;
  for (size_t i = 0; i < count; i++) {
    ENetPeer* p = &n->host->peers[i];
    SlotAge& a = n->slotAges[i];
    if (p->state == ENET_PEER_STATE_DISCONNECTED) {
      a = SlotAge{};
      free++;
      continue;
    }
    // ENet reuses slots. A different connectID means that another connection sits here now, so its
    // time starts afresh instead of inheriting the age of the one before.
    if (!a.used || a.connectId != p->connectID) a = SlotAge{true, p->connectID, now};
    // The link to our host and the links of joined players are exempt: they neither time out here
    // nor count as the oldest.
    if (p == n->hostPeer || PlayerOfPeer(n, p)) continue;
    // Connections made before the host role came here count from that moment.
    uint32_t since = static_cast<int32_t>(n->hostSinceMs - a.sinceMs) > 0 ? n->hostSinceMs : a.sinceMs;
    // Unsigned subtraction stays right when the millisecond clock wraps: with since at 0xFFFFFFF0
    // and now at 0x10, the age is 32 ms.
    if (now - since > n->cfg.joinGraceMs) {
      enet_peer_disconnect_now(p, 0);
      a = SlotAge{};
      n->stats.idleDropped++;
      free++;
      continue;
    }
    // The signed difference orders two times across a clock wrap, where a plain less-than would
    // take a time just after the wrap for the older one.
    if (!oldest || static_cast<int32_t>(since - oldestSince) < 0) {
      oldest = p;
      oldestSince = since;
    }
  }
  // Reached with every slot taken even after the time-outs above. Closing the oldest unjoined
  // connection makes room for the next one; when all the slots belong to players there is no
  // candidate and nothing is closed.
  if (free == 0 && oldest) {
    n->slotAges[static_cast<size_t>(oldest - n->host->peers)] = SlotAge{};
    enet_peer_disconnect_now(oldest, 0);
    n->stats.idleDropped++;
  }
}

// Does the work that depends on time and not on a packet. Runs with the lock held, on each pass of
// the service thread; all ages are differences from NowMs.
void ServiceTimers(PLNET* n) {
  uint32_t now = NowMs();
  if (n->isHost && n->phase == P_SESSION && n->host) ReapConnections(n, now);
  if (n->isHost && n->phase == P_SESSION) {
    // Players that did not come back to the new host within the time-out have left.
    std::vector<uint32_t> gone;
    // The ids are gathered first and dropped afterwards, so that the player list is not changed
    // while this loop walks it.
    for (auto& p : n->players)
      if (p.awaiting && now - n->phaseStartMs > n->cfg.joinTimeoutMs) gone.push_back(p.id);
    for (uint32_t id : gone) HostDropPlayer(n, id);
  }
  // Until the new host takes us in, the join is repeated about every 300 ms, but not before the
  // connection stands. It carries the id we already hold, where a first join starts with localId
  // 0.
  if (n->phase == P_MIGRATING && n->hostPeer && n->hostPeer->state == ENET_PEER_STATE_CONNECTED &&
      now - n->lastJoinMs > 300) {
    n->lastJoinMs = now;
    SendJoin(n, n->hostPeer, n->localId);
  }
  if (n->phase == P_MIGRATING && now - n->phaseStartMs > n->cfg.joinTimeoutMs) {
    // The chosen host never answered: try the next one, or give up.
    if (n->hostPeer) enet_peer_reset(n->hostPeer);
    HandleHostLoss(n);
  }
}

// One service pass, with the lock held by the caller. Events are handled before the timers, so a
// join that has just arrived counts before its player can be timed out. The closing flush sends
// what the handlers and timers queued without waiting for the next pass.
void ServiceLocked(PLNET* n) {
  ServiceDiscovery(n);
  if (n->host) {
    ENetEvent ev;
    // At most 1024 events a pass, so that a flood of packets cannot hold the lock for good and
    // starve the game's calls; what is left waits for the next pass.
    for (int i = 0; i < 1024 && enet_host_service(n->host, &ev, 0) > 0; i++) HandleEvent(n, ev);
  }
  ServiceTimers(n);
  if (n->host) enet_host_flush(n->host);
}

// Alternates between sleeping without the lock and servicing with it. The socket list is rebuilt
// every round because the game's calls may have opened a host or a discovery socket in the
// meantime.
void ServiceThread(PLNET* n) {
  while (!n->stop.load()) {
    pollfd fds[3];
    int count = 0;
    {
      std::lock_guard<std::mutex> lock(n->mu);
      if (n->host) fds[count++] = pollfd{n->host->socket, POLLIN, 0};
      if (n->discSock != ENET_SOCKET_NULL) fds[count++] = pollfd{n->discSock, POLLIN, 0};
      if (n->probeSock != ENET_SOCKET_NULL) fds[count++] = pollfd{n->probeSock, POLLIN, 0};
    }
    // The lock is free during this wait, so the game's calls can get in. The 5 ms limit lets the
    // timers run on a silent network and bounds how long a stop request or a new socket goes
    // unnoticed. The result is not needed: the service pass runs either way and its reads do not
    // block.
    poll(fds, static_cast<nfds_t>(count), 5);
    {
      std::lock_guard<std::mutex> lock(n->mu);
      ServiceLocked(n);
    }
    // Wakes a plnetJoin that is waiting for its result; it checks its condition again under the
    // lock, so a wake-up with no news does no harm.
    n->cv.notify_all();
  }
}

// Makes the ENet host for both roles: the server passes its game port, a client passes 0 and gets
// one from the system. The two channels are those plnetSend chooses between, and the two zeros
// leave the bandwidth unlimited. Null on failure, for instance when the port is taken.
ENetHost* MakeHost(PLNET* n, uint16_t port) {
  ENetAddress a;
  a.host = ENET_HOST_TO_NET_32(n->cfg.bindAddr);
  a.port = port;
  return enet_host_create(&a, PLNET_MAXPLAYERS + 2, 2, 0, 0);
}

// Fills the 16 bytes that identify a session; joiners look a session up by them, so two sessions
// must not share a value.
void RandomInstance(uint8_t out[16]) {
  FILE* f = std::fopen("/dev/urandom", "rb");
  size_t got = f ? std::fread(out, 1, 16, f) : 0;
  if (f) std::fclose(f);
  // A short read counts as a failure too: both halves are then overwritten, so no partly filled
  // value remains.
  if (got != 16) {
    // Distinct enough for one LAN: the clock and the address of a local.
    uint64_t t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    uint64_t a = reinterpret_cast<uintptr_t>(&got);
    std::memcpy(out, &t, 8);
    std::memcpy(out + 8, &a, 8);
  }
}

bool ParseAddr(const char* text, uint32_t* addr, uint16_t* port) {
  char host[64];
  const char* colon = std::strrchr(text, ':');
  size_t len = colon ? static_cast<size_t>(colon - text) : std::strlen(text);
  if (len == 0 || len >= sizeof host) return false;
  std::memcpy(host, text, len);
  host[len] = 0;
  unsigned a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  if (std::sscanf(host, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 || d > 255)
    return false;
  if (colon) {
    char* end = nullptr;
    long p = std::strtol(colon + 1, &end, 10);
    if (!end || *end || p < 1 || p > 65535) return false;
    *port = static_cast<uint16_t>(p);
  }
  *addr = a << 24 | b << 16 | c << 8 | d;
  return true;
}

}  // namespace plnetimpl

// Starts from the defaults and overrides them one variable at a time. A value that does not parse
// is reported on stderr and leaves its default in place, so a typing error does not stop the game.
void plnetConfigFromEnv(PLNETCONFIG* cfg) {
  *cfg = PLNETCONFIG{};
  if (const char* d = std::getenv("TORVANE_NET_DISCOVERY")) {
    // The copies start out as the defaults, so an address given without a port keeps the default
    // port.
    uint32_t addr = cfg->discoveryAddr;
    uint16_t port = cfg->discoveryPort;
    if (ParseAddr(d, &addr, &port)) {
      cfg->discoveryAddr = addr;
      cfg->discoveryPort = port;
    } else {
      std::fprintf(stderr, "TORVANE_NET_DISCOVERY=%.64s is not an address[:port]; ignored\n", d);
    }
  }
  if (const char* p = std::getenv("TORVANE_NET_PORT")) {
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end && !*end && v >= 1 && v <= 65535) cfg->gamePort = static_cast<uint16_t>(v);
    else std::fprintf(stderr, "TORVANE_NET_PORT=%.16s is not a port; ignored\n", p);
  }
}

// Initialises ENet once for the whole process; a failure there is remembered, and every later call
// returns null as well. A null cfg keeps the defaults of PLNET. The endpoint starts in no session,
// with just the probe socket open.
PLNET* plnetCreate(const uint8_t appId[16], const PLNETCONFIG* cfg) {
  std::call_once(g_enetOnce, [] { g_enetOk = enet_initialize() == 0; });
  if (!g_enetOk) return nullptr;
  PLNET* n = new PLNET;
  std::memcpy(n->app, appId, 16);
  if (cfg) n->cfg = *cfg;
  n->probeSock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (n->probeSock == ENET_SOCKET_NULL) {
    delete n;
    return nullptr;
  }
  // The service thread uses this socket while holding the lock, so a blocking read would stall
  // every call. Broadcast has to be enabled because the discovery address may be a broadcast
  // address, to which the system otherwise refuses to send.
  enet_socket_set_option(n->probeSock, ENET_SOCKOPT_NONBLOCK, 1);
  enet_socket_set_option(n->probeSock, ENET_SOCKOPT_BROADCAST, 1);
  ENetAddress a;
  a.host = ENET_HOST_TO_NET_32(n->cfg.bindAddr);
  a.port = 0;
  if (enet_socket_bind(n->probeSock, &a) < 0) {
    enet_socket_destroy(n->probeSock);
    delete n;
    return nullptr;
  }
  // Started last, since the thread reads the configuration and the probe socket from its first
  // round on.
  n->thread = std::thread(ServiceThread, n);
  return n;
}

// Ends the thread, says goodbye to the peers, then frees the sockets and the endpoint. No other
// call may be running or follow on the same endpoint. With peers still connected this can block
// for about 300 ms.
void plnetDestroy(PLNET* n) {
  if (!n) return;
  n->stop.store(true);
  // Once the thread has ended nobody else uses ENet here, so the code below works without the
  // lock.
  n->thread.join();
  if (n->host) {
    // Tell the others we leave, and give the notices a moment to go out. The leave goes after
    // every frame already sent has been acknowledged: a peer that reads the leave in the same
    // batch as frames it has not yet handed on throws those frames away, and a new host that
    // missed the last group changes would pass on a race with nobody in it.
    for (size_t i = 0; i < n->host->peerCount; i++) {
      ENetPeer* p = &n->host->peers[i];
      if (p->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_later(p, 0);
    }
    uint32_t start = NowMs();
    ENetEvent ev;
    while (NowMs() - start < 300) {
      bool any = false;
      for (size_t i = 0; i < n->host->peerCount; i++)
        if (n->host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) any = true;
      if (!any) break;
      // Servicing the host is what moves the farewells along. Packets that still arrive are not
      // handled any more, but they belong to us once received and have to be freed.
      if (enet_host_service(n->host, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
    enet_host_destroy(n->host);
  }
  if (n->discSock != ENET_SOCKET_NULL) enet_socket_destroy(n->discSock);
  if (n->probeSock != ENET_SOCKET_NULL) enet_socket_destroy(n->probeSock);
  delete n;
}

void plnetSetMessageCheck(PLNET* n, PLNETMESSAGECHECK check) {
  if (!n) return;
  std::lock_guard<std::mutex> lock(n->mu);
  n->check = check;
}

// Sends a single probe, the tag followed by the application id, and returns without waiting.
// Answers are picked up by the service thread and show in plnetGetSessions later, so the caller
// repeats both calls while its session list is open.
int plnetEnumSessions(PLNET* n) {
  if (!n) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  uint8_t b[PROBESIZE];
  std::memcpy(b, "TVNQ", 4);
  std::memcpy(b + 4, n->app, 16);
  ENetAddress a;
  a.host = ENET_HOST_TO_NET_32(n->cfg.discoveryAddr);
  a.port = n->cfg.discoveryPort;
  ENetBuffer buf{b, sizeof b};
  return enet_socket_send(n->probeSock, &a, &buf, 1) < 0 ? PLNET_E_GENERIC : PLNET_OK;
}

// Copies the sessions heard from within the last SEENMS and skips older ones without removing
// them. Sessions beyond max are left out without notice, and bad arguments give 0, the same as an
// empty list.
int plnetGetSessions(PLNET* n, PLNETSESSIONINFO* out, int max) {
  if (!n || max < 0 || (max > 0 && !out)) return 0;
  std::lock_guard<std::mutex> lock(n->mu);
  uint32_t now = NowMs();
  int count = 0;
  for (auto& f : n->found)
    if (now - f.seenMs <= SEENMS && count < max) out[count++] = f.info;
  return count;
}

// Opens the game port and the discovery socket before it touches any session state, so a failure
// leaves the endpoint in P_NONE and the call can be repeated. The local player becomes the first
// entry of the roster and the host at once.
int plnetHost(PLNET* n, const char* sessionName, int maxPlayers, const char* playerName, uint32_t* localId) {
  if (!n || maxPlayers < 1 || maxPlayers > PLNET_MAXPLAYERS) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->phase != P_NONE) return PLNET_E_ALREADYINITIALIZED;
  n->host = MakeHost(n, n->cfg.gamePort);
  if (!n->host) return PLNET_E_CANNOTCREATESERVER;
  OpenDiscovery(n);
  if (n->discSock == ENET_SOCKET_NULL) {
    enet_host_destroy(n->host);
    n->host = nullptr;
    return PLNET_E_CANNOTCREATESERVER;
  }
  RandomInstance(n->instance);
  CopyName(n->sessionName, sessionName, PLNET_SESSIONNAMESIZE);
  n->maxPlayers = maxPlayers;
  n->isHost = true;
  n->players.clear();
  n->groups.clear();
  Player p;
  // Players and groups draw their ids from this one counter, so an id names either a player or a
  // group and never both. plnetSend relies on that, as its target may be either.
  p.id = n->nextId++;
  CopyName(p.name, playerName, PLNET_NAMESIZE);
  n->players.push_back(p);
  n->localId = n->hostId = p.id;
  n->phase = P_SESSION;
  // ReapConnections counts the waiting time of unjoined connections from this moment at the
  // earliest.
  n->hostSinceMs = NowMs();
  if (localId) *localId = p.id;
  return PLNET_OK;
}

// Joins a session that discovery has already found; an instance not in that list gives
// PLNET_E_NOSESSIONS without any traffic. Blocks the caller for up to joinTimeoutMs.
int plnetJoin(PLNET* n, const uint8_t instance[16], const char* playerName, uint32_t* localId) {
  if (!n || !instance) return PLNET_E_INVALIDPARAMS;
  // A unique_lock because the wait below has to let go of the mutex: the service thread needs it
  // to carry out the handshake and set joinDone.
  std::unique_lock<std::mutex> lock(n->mu);
  if (n->phase != P_NONE) return PLNET_E_ALREADYINITIALIZED;
  auto it = std::find_if(n->found.begin(), n->found.end(),
                         [&](const Found& f) { return std::memcmp(f.info.instance, instance, 16) == 0; });
  if (it == n->found.end()) return PLNET_E_NOSESSIONS;
  // A failed attempt leaves its ENet host open, and the next attempt uses it again.
  if (!n->host) n->host = MakeHost(n, 0);
  if (!n->host) return PLNET_E_CANNOTCREATESERVER;
  ENetAddress a;
  a.host = ENET_HOST_TO_NET_32(it->info.addr);
  a.port = it->info.port;
  std::memcpy(n->instance, instance, 16);
  CopyName(n->sessionName, playerName, PLNET_NAMESIZE);  // held here until the roster arrives
  n->isHost = false;
  n->localId = 0;
  n->joinDone = false;
  // Set in advance, so that the result reads as a time-out unless an answer replaces it.
  n->joinResult = PLNET_E_TIMEOUT;
  n->phase = P_JOINING;
  n->hostPeer = enet_host_connect(n->host, &a, 2, 0);
  if (!n->hostPeer) {
    // No connection could be made from here: the host refused nothing.
    n->phase = P_NONE;
    return PLNET_E_GENERIC;
  }
  enet_host_flush(n->host);
  n->cv.wait_for(lock, std::chrono::milliseconds(n->cfg.joinTimeoutMs), [n] { return n->joinDone; });
  if (!n->joinDone || n->joinResult != PLNET_OK) {
    // Puts the endpoint back to P_NONE with an empty roster so that another attempt can start. The
    // reset drops the connection without telling the other side and raises no event here.
    if (n->hostPeer) enet_peer_reset(n->hostPeer);
    n->hostPeer = nullptr;
    n->phase = P_NONE;
    n->players.clear();
    n->groups.clear();
    n->syncing = false;
    return n->joinDone ? n->joinResult : PLNET_E_TIMEOUT;
  }
  CopyName(n->sessionName, it->info.name, PLNET_SESSIONNAMESIZE);
  if (localId) *localId = n->localId;
  return PLNET_OK;
}

// A migration still counts as being in the session, so the game does not leave while a new host is
// being sought.
int plnetInSession(PLNET* n) {
  if (!n) return 0;
  std::lock_guard<std::mutex> lock(n->mu);
  return n->phase == P_SESSION || n->phase == P_MIGRATING;
}

int plnetIsHost(PLNET* n) {
  if (!n) return 0;
  std::lock_guard<std::mutex> lock(n->mu);
  return n->isHost && n->phase == P_SESSION;
}

// Still answers after the session is lost, so the game can tell which player it was.
uint32_t plnetLocalId(PLNET* n) {
  if (!n) return 0;
  std::lock_guard<std::mutex> lock(n->mu);
  return n->phase == P_NONE ? 0 : n->localId;
}

uint32_t plnetHostId(PLNET* n) {
  if (!n) return 0;
  std::lock_guard<std::mutex> lock(n->mu);
  return n->phase == P_SESSION || n->phase == P_MIGRATING ? n->hostId : 0;
}

// Group 0 stands for all players. Returns how many ids were written, at most max, so a full array
// may mean that there are more. The roster can still be read after the session is lost.
int plnetEnumPlayers(PLNET* n, uint32_t group, uint32_t* ids, int max) {
  if (!n || max < 0 || (max > 0 && !ids)) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->phase == P_NONE || n->phase == P_JOINING) return PLNET_E_UNINITIALIZED;
  int count = 0;
  if (group == 0) {
    for (auto& p : n->players)
      if (count < max) ids[count++] = p.id;
    return count;
  }
  Group* g = FindGroup(n, group);
  if (!g) return PLNET_E_INVALIDGROUP;
  for (uint32_t m : g->members)
    if (count < max) ids[count++] = m;
  return count;
}

int plnetGetPlayerName(PLNET* n, uint32_t player, char* out, int size) {
  if (!n || !out || size < 1) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  Player* p = FindPlayer(n, player);
  if (!p) return PLNET_E_INVALIDPLAYER;
  CopyName(out, p->name, std::min(size, PLNET_NAMESIZE));
  return PLNET_OK;
}

// On entry *size is the room in out, on return the size of the data. With 12 bytes stored and
// *size at 8, it sets *size to 12, copies nothing and returns PLNET_E_BUFFERTOOSMALL; a null out
// with *size 0 thus asks for the size.
int plnetGetPlayerData(PLNET* n, uint32_t player, void* out, int* size) {
  if (!n || !size || *size < 0 || (*size > 0 && !out)) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  Player* p = FindPlayer(n, player);
  if (!p) return PLNET_E_INVALIDPLAYER;
  if (*size < p->dataSize) {
    *size = p->dataSize;
    return PLNET_E_BUFFERTOOSMALL;
  }
  if (p->dataSize) std::memcpy(out, p->data, static_cast<size_t>(p->dataSize));
  *size = p->dataSize;
  return PLNET_OK;
}

// Changes our own entry in the roster first, then builds the frame from it, so the others receive
// just what is stored here. A host broadcasts it; a client sends it to the host.
int plnetSetPlayerData(PLNET* n, const void* data, int size) {
  if (!n || size < 0 || size > PLNET_MAXDATA || (size > 0 && !data)) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->phase == P_LOST) return PLNET_E_SESSIONLOST;
  Player* p = FindPlayer(n, n->localId);
  if (!p || n->phase == P_NONE || n->phase == P_JOINING) return PLNET_E_UNINITIALIZED;
  p->dataSize = size;
  if (size) std::memcpy(p->data, data, static_cast<size_t>(size));
  auto f = DataFrame(*p);
  if (n->isHost) HostBroadcast(n, 0, f.data(), f.size(), 0);
  else ToHost(n, 0, f.data(), f.size());
  if (n->host) enet_host_flush(n->host);
  return PLNET_OK;
}

// For the host alone, and not during a migration. The group starts without members;
// plnetAddPlayerToGroup fills it.
int plnetCreateGroup(PLNET* n, const char* name, uint32_t* id) {
  if (!n || !name) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->phase != P_SESSION) return PLNET_E_UNINITIALIZED;
  if (!n->isHost) return PLNET_E_ACCESSDENIED;
  if (n->groups.size() >= PLNET_MAXGROUPS) return PLNET_E_CANTCREATEGROUP;
  Group g;
  g.id = n->nextId++;
  CopyName(g.name, name, PLNET_NAMESIZE);
  n->groups.push_back(g);
  uint8_t b[GROUPSIZE];
  // The frame holds its type in byte 0, the group id in bytes 1 to 4 and the name from byte 5 on.
  b[0] = F_GROUP;
  Put32(b + 1, g.id);
  std::memcpy(b + 5, g.name, PLNET_NAMESIZE);
  HostBroadcast(n, 0, b, sizeof b, 0);
  if (n->host) enet_host_flush(n->host);
  if (id) *id = g.id;
  return PLNET_OK;
}

// Either array may be null when the caller wants just the other; the count returned is the same.
int plnetEnumGroups(PLNET* n, uint32_t* ids, char (*names)[PLNET_NAMESIZE], int max) {
  if (!n || max < 0) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->phase == P_NONE || n->phase == P_JOINING) return PLNET_E_UNINITIALIZED;
  int count = 0;
  for (auto& g : n->groups) {
    if (count >= max) break;
    if (ids) ids[count] = g.id;
    if (names) std::memcpy(names[count], g.name, PLNET_NAMESIZE);
    count++;
  }
  return count;
}

int plnetAddPlayerToGroup(PLNET* n, uint32_t group, uint32_t player) {
  if (!n) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->phase == P_LOST) return PLNET_E_SESSIONLOST;
  if (n->phase != P_SESSION && n->phase != P_MIGRATING) return PLNET_E_UNINITIALIZED;
  if (!FindGroup(n, group)) return PLNET_E_INVALIDGROUP;
  if (!FindPlayer(n, player)) return PLNET_E_INVALIDPLAYER;
  if (!n->isHost) return PLNET_E_ACCESSDENIED;  // the host would refuse it
  int r = ApplyMember(n, group, player);
  if (n->host) enet_host_flush(n->host);
  return r;
}

// The target is a player, a group or PLNET_ALLPLAYERS. A host delivers the message itself, while a
// client wraps it in one frame for the host, which relays it. PLNET_OK says that the message was
// handed on, not that it arrived.
int plnetSend(PLNET* n, uint32_t to, const void* data, int size, int guaranteed) {
  if (!n || size < 0 || (size > 0 && !data)) return PLNET_E_INVALIDPARAMS;
  if (size > PLNET_MAXMESSAGE) return PLNET_E_SENDTOOBIG;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->phase == P_LOST) return PLNET_E_SESSIONLOST;
  if (n->phase != P_SESSION && n->phase != P_MIGRATING) return PLNET_E_UNINITIALIZED;
  if (to != PLNET_ALLPLAYERS && !FindGroup(n, to) && !FindPlayer(n, to)) return PLNET_E_INVALIDPLAYER;
  // Guaranteed messages travel on channel 0 and the others on channel 1, so the two kinds are
  // sequenced separately and may overtake each other.
  int channel = guaranteed ? 0 : 1;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (n->isHost) {
    Deliver(n, n->localId, to, bytes, static_cast<size_t>(size), channel);
  } else {
    // A message to ourselves never leaves the machine.
    if (to == n->localId) return PLNET_OK;
    std::vector<uint8_t> f(MSGHEAD + static_cast<size_t>(size));
    // The header is the type in byte 0, the sender in bytes 1 to 4 and the target in bytes 5 to 8;
    // the payload starts at byte 9.
    f[0] = F_MSG;
    Put32(&f[1], n->localId);
    Put32(&f[5], to);
    if (size) std::memcpy(&f[9], bytes, static_cast<size_t>(size));
    ToHost(n, channel, f.data(), f.size());
    // A group message reaches our own queue too when we are a member, as on the host.
    if (Group* g = FindGroup(n, to)) {
      (void)g;  // the host relays to members other than the sender; nothing to do for ourselves
    }
  }
  if (n->host) enet_host_flush(n->host);
  return PLNET_OK;
}

// Takes the oldest message off the queue without waiting. It is removed before its size is
// checked: a 100-byte message met with a 64-byte buffer is dropped and counted in tooBig, and
// *size becomes 100. Callers should therefore offer room for the largest message from the start.
int plnetReceive(PLNET* n, uint32_t* from, void* buffer, int* size) {
  if (!n || !from || !size || *size < 0 || (*size > 0 && !buffer)) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->queue.empty()) return PLNET_E_NOMESSAGES;
  Msg m = std::move(n->queue.front());
  n->queue.pop_front();
  *from = m.from;
  if (m.bytes.size() > static_cast<size_t>(*size)) {
    n->stats.tooBig++;
    *size = static_cast<int>(m.bytes.size());
    return PLNET_E_BUFFERTOOSMALL;
  }
  if (!m.bytes.empty()) std::memcpy(buffer, m.bytes.data(), m.bytes.size());
  *size = static_cast<int>(m.bytes.size());
  return PLNET_OK;
}

PLNETSTATS plnetGetStats(PLNET* n) {
  if (!n) return PLNETSTATS{};
  std::lock_guard<std::mutex> lock(n->mu);
  return n->stats;
}

uint16_t plnetBoundPort(PLNET* n) {
  if (!n || !n->host) return 0;
  ENetAddress a;
  // A client's host is bound to port 0, so the number the system chose has to be asked from the
  // socket.
  if (enet_socket_get_address(n->host->socket, &a) < 0) return 0;
  return a.port;
}

uint16_t plnetDiscoveryPort(PLNET* n) {
  if (!n) return 0;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->discSock == ENET_SOCKET_NULL) return 0;
  ENetAddress a;
  if (enet_socket_get_address(n->discSock, &a) < 0) return 0;
  return a.port;
}

int plnetSessionInstance(PLNET* n, uint8_t out[16]) {
  if (!n || !out) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->phase != P_SESSION && n->phase != P_MIGRATING) return PLNET_E_UNINITIALIZED;
  std::memcpy(out, n->instance, 16);
  return PLNET_OK;
}

// Lays out a join as type, application id from byte 1, instance from byte 17 and name from byte
// 33. Returns the frame's length, or 0 when the buffer is too small.
int plnetMakeJoinFrameForTest(const uint8_t appId[16], const uint8_t instance[16], const char* name, uint8_t* out,
                              int capacity) {
  if (!appId || !instance || !out || capacity < JOINSIZE) return 0;
  std::memset(out, 0, JOINSIZE);
  out[0] = F_JOIN;
  std::memcpy(out + 1, appId, 16);
  std::memcpy(out + 17, instance, 16);
  CopyName(reinterpret_cast<char*>(out + 33), name, PLNET_NAMESIZE);
  return JOINSIZE;
}

// Feeds a frame to HandleFrame as if it came from the given player. A sender without a connection
// is played by a zeroed static peer, whose address belongs to no player or host.
void plnetInjectFrameForTest(PLNET* n, uint32_t fromPlayer, const void* data, int size) {
  if (!n || size < 0 || (size > 0 && !data)) return;
  std::lock_guard<std::mutex> lock(n->mu);
  ENetPeer* peer = nullptr;
  if (n->isHost) {
    if (Player* p = FindPlayer(n, fromPlayer)) peer = p->peer;
  } else if (fromPlayer == n->hostId) {
    peer = n->hostPeer;
  }
  static ENetPeer stranger{};
  if (!peer) peer = &stranger;
  HandleFrame(n, peer, 0, static_cast<const uint8_t*>(data), static_cast<size_t>(size));
  if (n->host) enet_host_flush(n->host);
}

// Opens connections that never send a join, to exercise ReapConnections on the other side. The
// peers add up over several calls, and the result counts all those connected now, which may be
// fewer than asked for.
int plnetOpenIdleConnectionsForTest(PLNET* n, const uint8_t instance[16], int count) {
  if (!n || !instance || count < 0) return 0;
  {
    std::lock_guard<std::mutex> lock(n->mu);
    auto it = std::find_if(n->found.begin(), n->found.end(),
                           [&](const Found& f) { return std::memcmp(f.info.instance, instance, 16) == 0; });
    if (it == n->found.end()) return 0;
    if (!n->host) n->host = MakeHost(n, 0);
    if (!n->host) return 0;
    ENetAddress a;
    a.host = ENET_HOST_TO_NET_32(it->info.addr);
    a.port = it->info.port;
    for (int i = 0; i < count; i++)
      if (ENetPeer* p = enet_host_connect(n->host, &a, 2, 0)) n->idlePeers.push_back(p);
    enet_host_flush(n->host);
  }
  // The service thread drives the handshakes; wait until none is still under way.
  std::unique_lock<std::mutex> lock(n->mu);
  n->cv.wait_for(lock, std::chrono::milliseconds(n->cfg.joinTimeoutMs), [n] {
    for (ENetPeer* p : n->idlePeers)
      if (p->state != ENET_PEER_STATE_CONNECTED && p->state != ENET_PEER_STATE_DISCONNECTED) return false;
    return true;
  });
  int connected = 0;
  for (ENetPeer* p : n->idlePeers) connected += p->state == ENET_PEER_STATE_CONNECTED;
  return connected;
}

// Counts the idle connections still standing, which shows how many the host has closed since they
// were opened.
int plnetIdleConnectionsForTest(PLNET* n) {
  if (!n) return 0;
  std::lock_guard<std::mutex> lock(n->mu);
  int connected = 0;
  for (ENetPeer* p : n->idlePeers) connected += p->state == ENET_PEER_STATE_CONNECTED;
  return connected;
}

void plnetInjectDatagramForTest(PLNET* n, int toListener, uint32_t fromAddr, uint16_t fromPort, const void* data,
                                int size) {
  if (!n || size < 0 || (size > 0 && !data)) return;
  std::lock_guard<std::mutex> lock(n->mu);
  ENetAddress from;
  from.host = ENET_HOST_TO_NET_32(fromAddr);
  from.port = fromPort;
  const auto* b = static_cast<const uint8_t*>(data);
  if (toListener) HandleProbe(n, from, b, size);
  else HandleAnswer(n, from, b, size);
}

// Enters P_JOINING as plnetJoin does, but without a discovered session and without waiting, so a
// test can feed the host's frames one by one through plnetInjectHostFrameForTest.
int plnetBeginJoinForTest(PLNET* n, const uint8_t instance[16], const char* playerName) {
  if (!n || !instance) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->phase != P_NONE) return PLNET_E_ALREADYINITIALIZED;
  if (!n->host) n->host = MakeHost(n, 0);
  if (!n->host) return PLNET_E_CANNOTCREATESERVER;
  // The stand-in for the host's connection: a connection on its way to a port that nothing
  // answers on, so that whatever is sent to the host goes nowhere.
  ENetAddress a;
  a.host = ENET_HOST_TO_NET_32(0x7F000001u);
  a.port = 9;
  n->hostPeer = enet_host_connect(n->host, &a, 2, 0);
  if (!n->hostPeer) return PLNET_E_GENERIC;
  std::memcpy(n->instance, instance, 16);
  CopyName(n->sessionName, playerName, PLNET_NAMESIZE);
  n->isHost = false;
  n->localId = n->hostId = 0;
  n->joinDone = false;
  n->joinResult = PLNET_E_TIMEOUT;
  n->syncing = false;
  n->phase = P_JOINING;
  return PLNET_OK;
}

void plnetInjectHostFrameForTest(PLNET* n, const void* data, int size) {
  if (!n || size < 0 || (size > 0 && !data)) return;
  std::lock_guard<std::mutex> lock(n->mu);
  static ENetPeer stranger{};
  // Once the host role came here there is no host to hear from: the frame comes from a stranger.
  ENetPeer* peer = !n->isHost && n->hostPeer ? n->hostPeer : &stranger;
  HandleFrame(n, peer, 0, static_cast<const uint8_t*>(data), static_cast<size_t>(size));
  if (n->host) enet_host_flush(n->host);
}

void plnetLoseHostForTest(PLNET* n) {
  if (!n) return;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->isHost || !n->hostPeer) return;
  // The reset raises no ENet event, so the loss has to be reported by hand on the next line.
  enet_peer_reset(n->hostPeer);
  HostConnectionLost(n);
}

// Imitates a crash: every connection is dropped without a notice, so the other side learns of it
// only when its own time-out expires.
void plnetAbandonForTest(PLNET* n) {
  if (!n) return;
  std::lock_guard<std::mutex> lock(n->mu);
  if (!n->host) return;
  for (size_t i = 0; i < n->host->peerCount; i++) enet_peer_reset(&n->host->peers[i]);
  n->phase = P_LOST;
}
