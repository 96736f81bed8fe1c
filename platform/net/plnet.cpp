// The network session layer over ENet: discovery, the host's roster and relay, host migration.
//
// Every endpoint has a service thread that answers probes, keeps ENet's connections alive (a
// race's loading would otherwise time out its peers) and files incoming frames into the receive
// queue; the game's calls take the same lock, so ENet is only ever used by one thread at a time.
#include "platform/net/plnet.h"

#include <enet/enet.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Kinds of the wire frames between endpoints; the first byte of every ENet packet.
enum : uint8_t {
  F_JOIN = 1,    // u8, app[16], instance[16], name[16], u32 rejoin id: 53
  F_WELCOME = 2, // u8, u32 your id, u32 host id: 9
  F_READY = 3,   // u8: 1
  F_REFUSE = 4,  // u8, i32 result: 5
  F_PLAYER = 5,  // u8, u32 id, name[16], u32 address, u16 port: 27
  F_GONE = 6,    // u8, u32 id: 5
  F_DATA = 7,    // u8, u32 id, u8 length, data: 6 + length
  F_GROUP = 8,   // u8, u32 id, name[16]: 21
  F_MEMBER = 9,  // u8, u32 group, u32 player: 9
  F_MSG = 10,    // u8, u32 from, u32 to, payload: 9 + length
};
constexpr int JOINSIZE = 53, WELCOMESIZE = 9, REFUSESIZE = 5, PLAYERSIZE = 27, GONESIZE = 5;
constexpr int DATAHEAD = 6, GROUPSIZE = 21, MEMBERSIZE = 9, MSGHEAD = 9;
constexpr int PROBESIZE = 20, REPLYSIZE = 104;
constexpr size_t MAXQUEUE = 4096;
constexpr uint32_t SEENMS = 3000;
constexpr uint32_t FIRSTID = 0x100;  // player and group ids count up from here; 0 means none

enum Phase { P_NONE, P_JOINING, P_SESSION, P_MIGRATING, P_LOST };

struct Player {
  uint32_t id = 0;
  char name[PLNET_NAMESIZE] = {};
  uint32_t addr = 0;  // network byte order, as ENet keeps it
  uint16_t port = 0;
  uint8_t data[PLNET_MAXDATA] = {};
  int dataSize = 0;
  ENetPeer* peer = nullptr;  // the host's connection to this player
  bool awaiting = false;     // after a migration: not yet reconnected to this host
  // Guaranteed frames sent to the player while it was awaiting, delivered once it is back: a
  // message the new host sends at once (the race start) would otherwise be lost to the players
  // still on their way to it.
  std::vector<std::vector<uint8_t>> held;
};

constexpr size_t kMaxHeldFrames = 256;  // per awaiting player; older ones are kept, newer dropped

struct Group {
  uint32_t id = 0;
  char name[PLNET_NAMESIZE] = {};
  std::vector<uint32_t> members;
};

struct Msg {
  uint32_t from;
  std::vector<uint8_t> bytes;
};

struct Found {
  PLNETSESSIONINFO info;
  uint32_t seenMs;
};

// Since when a connection slot of the ENet host holds its present connection.
struct SlotAge {
  bool used = false;
  uint32_t connectId = 0;
  uint32_t sinceMs = 0;
};

uint32_t NowMs()
{
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Put32(uint8_t* p, uint32_t v)
{
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t Get32(const uint8_t* p)
{
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void Put16(uint8_t* p, uint16_t v)
{
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Copies a name of at most size - 1 characters, always terminated; bytes after the end are zero.
void CopyName(char* dst, const char* src, int size)
{
  std::memset(dst, 0, static_cast<size_t>(size));
  if (!src) return;
  for (int i = 0; i < size - 1 && src[i]; i++) dst[i] = src[i];
}
// The same from a fixed field of bytes that may lack a terminator.
void CopyField(char* dst, const uint8_t* src, int size)
{
  std::memset(dst, 0, static_cast<size_t>(size));
  for (int i = 0; i < size - 1 && src[i]; i++) dst[i] = static_cast<char>(src[i]);
}

std::once_flag g_enetOnce;
bool g_enetOk = false;

}  // namespace

struct PLNET {
  std::mutex mu;
  std::condition_variable cv;
  std::thread thread;
  std::atomic<bool> stop{false};
  uint8_t app[16] = {};
  PLNETCONFIG cfg;
  ENetSocket probeSock = ENET_SOCKET_NULL;
  ENetSocket discSock = ENET_SOCKET_NULL;
  ENetHost* host = nullptr;
  Phase phase = P_NONE;
  bool isHost = false;
  uint32_t localId = 0, hostId = 0, nextId = FIRSTID;
  uint8_t instance[16] = {};
  char sessionName[PLNET_SESSIONNAMESIZE] = {};
  int maxPlayers = PLNET_MAXPLAYERS;
  ENetPeer* hostPeer = nullptr;
  std::vector<Player> players;
  std::vector<Group> groups;
  std::deque<Msg> queue;
  std::vector<Found> found;
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> pending;  // channel and frame, while migrating
  uint32_t phaseStartMs = 0;
  uint32_t lastJoinMs = 0;
  uint32_t hostSinceMs = 0;       // when this endpoint began to hold the session
  std::vector<SlotAge> slotAges;  // per ENet peer slot
  std::vector<ENetPeer*> idlePeers;  // the test's connections that never join
  bool syncing = false;  // between WELCOME and READY: the roster arrives without notices
  int joinResult = 0;
  bool joinDone = false;
  PLNETMESSAGECHECK check = nullptr;
  PLNETSTATS stats{};
};

namespace {

Player* FindPlayer(PLNET* n, uint32_t id)
{
  for (auto& p : n->players)
    if (p.id == id) return &p;
  return nullptr;
}
Group* FindGroup(PLNET* n, uint32_t id)
{
  for (auto& g : n->groups)
    if (g.id == id) return &g;
  return nullptr;
}
Player* PlayerOfPeer(PLNET* n, ENetPeer* peer)
{
  for (auto& p : n->players)
    if (p.peer == peer && peer) return &p;
  return nullptr;
}

void Enqueue(PLNET* n, uint32_t from, const uint8_t* data, size_t size)
{
  if (n->queue.size() >= MAXQUEUE) {
    n->stats.queueDrops++;
    return;
  }
  n->queue.push_back(Msg{from, std::vector<uint8_t>(data, data + size)});
}

void NoticePlayer(PLNET* n, uint32_t type, uint32_t kind, uint32_t id, const char* name)
{
  uint8_t b[PLNET_SYSPLAYERSIZE] = {};
  Put32(b, type);
  Put32(b + 4, kind);
  Put32(b + 8, id);
  for (int i = 0; i < PLNET_NAMESIZE - 1 && name && name[i]; i++) b[12 + i] = static_cast<uint8_t>(name[i]);
  Enqueue(n, PLNET_SYSTEM, b, sizeof b);
}
void NoticeGroupAdd(PLNET* n, uint32_t group, uint32_t player)
{
  uint8_t b[PLNET_SYSGROUPADDSIZE];
  Put32(b, PLNET_SYS_ADDPLAYERTOGROUP);
  Put32(b + 4, group);
  Put32(b + 8, player);
  Enqueue(n, PLNET_SYSTEM, b, sizeof b);
}
void NoticeType(PLNET* n, uint32_t type)
{
  uint8_t b[4];
  Put32(b, type);
  Enqueue(n, PLNET_SYSTEM, b, sizeof b);
}

void SendFrame(ENetPeer* peer, int channel, const uint8_t* data, size_t size)
{
  if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) return;
  ENetPacket* pk = enet_packet_create(data, size, channel == 0 ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (pk && enet_peer_send(peer, static_cast<enet_uint8>(channel), pk) < 0) enet_packet_destroy(pk);
}

// Sends a frame from the host to every connected player except one.
void HostBroadcast(PLNET* n, int channel, const uint8_t* data, size_t size, uint32_t except)
{
  for (auto& p : n->players)
    if (p.id != n->localId && p.id != except && p.peer) SendFrame(p.peer, channel, data, size);
}

// A client's frame to its host; kept back while the host role moves and sent on arrival.
void ToHost(PLNET* n, int channel, const uint8_t* data, size_t size)
{
  if (n->phase == P_MIGRATING) {
    if (channel == 0) n->pending.emplace_back(0, std::vector<uint8_t>(data, data + size));
    return;
  }
  SendFrame(n->hostPeer, channel, data, size);
}

std::vector<uint8_t> PlayerFrame(const Player& p)
{
  std::vector<uint8_t> b(PLAYERSIZE);
  b[0] = F_PLAYER;
  Put32(&b[1], p.id);
  std::memcpy(&b[5], p.name, PLNET_NAMESIZE);
  Put32(&b[21], ENET_NET_TO_HOST_32(p.addr));
  Put16(&b[25], p.port);
  return b;
}
std::vector<uint8_t> DataFrame(const Player& p)
{
  std::vector<uint8_t> b(static_cast<size_t>(DATAHEAD + p.dataSize));
  b[0] = F_DATA;
  Put32(&b[1], p.id);
  b[5] = static_cast<uint8_t>(p.dataSize);
  if (p.dataSize) std::memcpy(&b[6], p.data, static_cast<size_t>(p.dataSize));
  return b;
}
std::vector<uint8_t> MemberFrame(uint32_t group, uint32_t player)
{
  std::vector<uint8_t> b(MEMBERSIZE);
  b[0] = F_MEMBER;
  Put32(&b[1], group);
  Put32(&b[5], player);
  return b;
}
std::vector<uint8_t> GoneFrame(uint32_t id)
{
  std::vector<uint8_t> b(GONESIZE);
  b[0] = F_GONE;
  Put32(&b[1], id);
  return b;
}

// Sends a joining (or rejoining) player everything it needs to know, closed by READY.
void SendRoster(PLNET* n, ENetPeer* peer, uint32_t id)
{
  uint8_t w[WELCOMESIZE];
  w[0] = F_WELCOME;
  Put32(w + 1, id);
  Put32(w + 5, n->localId);
  SendFrame(peer, 0, w, sizeof w);
  for (auto& p : n->players) {
    auto f = PlayerFrame(p);
    SendFrame(peer, 0, f.data(), f.size());
    auto d = DataFrame(p);
    SendFrame(peer, 0, d.data(), d.size());
  }
  for (auto& g : n->groups) {
    uint8_t b[GROUPSIZE];
    b[0] = F_GROUP;
    Put32(b + 1, g.id);
    std::memcpy(b + 5, g.name, PLNET_NAMESIZE);
    SendFrame(peer, 0, b, sizeof b);
    for (uint32_t m : g.members) {
      auto f = MemberFrame(g.id, m);
      SendFrame(peer, 0, f.data(), f.size());
    }
  }
  uint8_t r = F_READY;
  SendFrame(peer, 0, &r, 1);
}

void RemoveMember(PLNET* n, uint32_t id)
{
  for (auto& g : n->groups) g.members.erase(std::remove(g.members.begin(), g.members.end(), id), g.members.end());
}

// Takes a player out of the roster with the "destroyed" notice.
void DropPlayer(PLNET* n, uint32_t id)
{
  Player* p = FindPlayer(n, id);
  if (!p) return;
  char name[PLNET_NAMESIZE];
  std::memcpy(name, p->name, sizeof name);
  RemoveMember(n, id);
  n->players.erase(std::remove_if(n->players.begin(), n->players.end(), [id](const Player& q) { return q.id == id; }),
                   n->players.end());
  NoticePlayer(n, PLNET_SYS_DESTROYPLAYERORGROUP, PLNET_KIND_PLAYER, id, name);
}

// The host's side of a removal: every machine hears of it.
// A joining player's name made unique in the session: a name already taken gets the first free
// suffix from 2 on, the name cut to leave it room ("PLAYER1" twice: "PLAYER1" and "PLAYER12").
void UniqueName(PLNET* n, char name[PLNET_NAMESIZE])
{
  auto taken = [n](const char* candidate) {
    for (const auto& p : n->players)
      if (std::strncmp(p.name, candidate, PLNET_NAMESIZE) == 0) return true;
    return false;
  };
  if (!taken(name)) return;
  for (int suffix = 2; suffix <= PLNET_MAXPLAYERS + 1; suffix++) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%d", suffix);
    char candidate[PLNET_NAMESIZE] = {};
    const size_t room = PLNET_NAMESIZE - 1 - std::strlen(digits);
    std::snprintf(candidate, sizeof candidate, "%.*s%s", static_cast<int>(room), name, digits);
    if (!taken(candidate)) {
      std::memset(name, 0, PLNET_NAMESIZE);
      std::memcpy(name, candidate, std::strlen(candidate));
      return;
    }
  }
}

void HostDropPlayer(PLNET* n, uint32_t id)
{
  DropPlayer(n, id);
  auto g = GoneFrame(id);
  HostBroadcast(n, 0, g.data(), g.size(), id);
}

// Adds a member and tells this machine; the host also tells the others.
int ApplyMember(PLNET* n, uint32_t group, uint32_t player)
{
  Group* g = FindGroup(n, group);
  if (!g) return PLNET_E_INVALIDGROUP;
  if (!FindPlayer(n, player)) return PLNET_E_INVALIDPLAYER;
  if (std::find(g->members.begin(), g->members.end(), player) != g->members.end()) return PLNET_OK;
  g->members.push_back(player);
  if (!n->syncing) NoticeGroupAdd(n, group, player);
  if (n->isHost) {
    auto f = MemberFrame(group, player);
    HostBroadcast(n, 0, f.data(), f.size(), 0);
  }
  return PLNET_OK;
}

// Hands a message to its receivers: the local queue and, on the host, the other machines.
void Deliver(PLNET* n, uint32_t from, uint32_t to, const uint8_t* payload, size_t size, int channel)
{
  std::vector<uint8_t> f(MSGHEAD + size);
  f[0] = F_MSG;
  Put32(&f[1], from);
  Put32(&f[5], to);
  if (size) std::memcpy(&f[9], payload, size);
  auto toPlayer = [&](uint32_t id) {
    if (id == from) return;
    if (id == n->localId) {
      Enqueue(n, from, payload, size);
      return;
    }
    if (!n->isHost) return;
    Player* p = FindPlayer(n, id);
    if (p && p->peer) {
      SendFrame(p->peer, channel, f.data(), f.size());
      n->stats.relayed++;
    } else if (p && p->awaiting && channel == 0 && p->held.size() < kMaxHeldFrames) {
      p->held.push_back(f);
    }
  };
  if (to == PLNET_ALLPLAYERS) {
    for (size_t i = 0; i < n->players.size(); i++) toPlayer(n->players[i].id);
  } else if (Group* g = FindGroup(n, to)) {
    std::vector<uint32_t> members = g->members;
    for (uint32_t id : members) toPlayer(id);
  } else {
    toPlayer(to);
  }
}

void Lose(PLNET* n)
{
  n->phase = P_LOST;
  n->isHost = false;
  n->hostPeer = nullptr;
  n->pending.clear();
  NoticeType(n, PLNET_SYS_SESSIONLOST);
}

void OpenDiscovery(PLNET* n)
{
  if (n->discSock != ENET_SOCKET_NULL) return;
  ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (s == ENET_SOCKET_NULL) return;
  enet_socket_set_option(s, ENET_SOCKOPT_REUSEADDR, 1);
  enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
  ENetAddress a;
  a.host = ENET_HOST_TO_NET_32(n->cfg.bindAddr);
  a.port = n->cfg.discoveryPort;
  if (enet_socket_bind(s, &a) < 0) {
    enet_socket_destroy(s);
    return;
  }
  n->discSock = s;
}

// Who holds the session after the host went: the remaining player with the lowest id.
void Migrate(PLNET* n)
{
  uint32_t best = 0;
  for (auto& p : n->players)
    if (best == 0 || p.id < best) best = p.id;
  if (best == 0) {
    Lose(n);
    return;
  }
  n->hostId = best;
  n->phaseStartMs = NowMs();
  if (best == n->localId) {
    // New ids go on from the highest this session has used, so none is handed out twice.
    uint32_t top = n->localId;
    for (auto& p : n->players) top = std::max(top, p.id);
    for (auto& g : n->groups) top = std::max(top, g.id);
    n->nextId = std::max(n->nextId, top + 1);
    n->isHost = true;
    n->phase = P_SESSION;
    n->hostSinceMs = n->phaseStartMs;
    n->hostPeer = nullptr;
    for (auto& p : n->players) p.awaiting = p.id != n->localId;
    n->pending.clear();  // our own record is already the one this host keeps
    OpenDiscovery(n);
    NoticeType(n, PLNET_SYS_HOST);
    return;
  }
  Player* h = FindPlayer(n, best);
  ENetAddress a;
  a.host = h->addr;
  a.port = h->port;
  n->phase = P_MIGRATING;
  n->hostPeer = enet_host_connect(n->host, &a, 2, 0);
  if (!n->hostPeer) Lose(n);
}

void HandleHostLoss(PLNET* n)
{
  uint32_t old = n->hostId;
  n->hostPeer = nullptr;
  DropPlayer(n, old);
  Migrate(n);
}

// A frame that arrived at a host from one of its peers.
void HostFrame(PLNET* n, ENetPeer* peer, int channel, const uint8_t* b, size_t size)
{
  Player* src = PlayerOfPeer(n, peer);
  uint8_t kind = b[0];
  if (kind == F_JOIN) {
    if (size != JOINSIZE) {
      n->stats.badFrames++;
      return;
    }
    if (src) return;  // a repeated join of a player already in
    if (std::memcmp(b + 1, n->app, 16) != 0 || std::memcmp(b + 17, n->instance, 16) != 0) {
      n->stats.badSenders++;
      return;
    }
    uint32_t rejoin = Get32(b + 49);
    uint8_t refuse[REFUSESIZE] = {F_REFUSE};
    if (rejoin) {
      // Only a player this host already knows, from the address it was known at, may come back.
      Player* p = FindPlayer(n, rejoin);
      if (!p || !p->awaiting || p->addr != peer->address.host) {
        n->stats.badSenders++;
        Put32(refuse + 1, static_cast<uint32_t>(PLNET_E_ACCESSDENIED));
        SendFrame(peer, 0, refuse, sizeof refuse);
        enet_peer_disconnect_later(peer, 0);
        return;
      }
      p->peer = peer;
      p->awaiting = false;
      SendRoster(n, peer, p->id);
      for (const auto& f : p->held) {
        SendFrame(peer, 0, f.data(), f.size());
        n->stats.relayed++;
      }
      p->held.clear();
      return;
    }
    if (static_cast<int>(n->players.size()) >= n->maxPlayers) {
      Put32(refuse + 1, static_cast<uint32_t>(PLNET_E_CANTADDPLAYER));
      SendFrame(peer, 0, refuse, sizeof refuse);
      enet_peer_disconnect_later(peer, 0);
      return;
    }
    Player np;
    np.id = n->nextId++;
    CopyField(np.name, b + 33, PLNET_NAMESIZE);
    UniqueName(n, np.name);
    np.addr = peer->address.host;
    np.port = peer->address.port;
    np.peer = peer;
    n->players.push_back(np);
    SendRoster(n, peer, np.id);
    auto f = PlayerFrame(np);
    HostBroadcast(n, 0, f.data(), f.size(), np.id);
    NoticePlayer(n, PLNET_SYS_CREATEPLAYERORGROUP, PLNET_KIND_PLAYER, np.id, np.name);
    return;
  }
  if (!src) {
    n->stats.badSenders++;
    return;
  }
  switch (kind) {
    case F_DATA: {
      if (size < DATAHEAD || b[5] > PLNET_MAXDATA || size != static_cast<size_t>(DATAHEAD + b[5])) {
        n->stats.badFrames++;
        return;
      }
      src->dataSize = b[5];
      std::memcpy(src->data, b + 6, b[5]);
      auto f = DataFrame(*src);
      HostBroadcast(n, 0, f.data(), f.size(), src->id);
      return;
    }
    case F_MEMBER: {
      if (size != MEMBERSIZE) {
        n->stats.badFrames++;
        return;
      }
      // A player may join a group only itself: putting others in (the host among them) would let
      // it act for them, and start a race that the host never started.
      if (Get32(b + 5) != src->id) {
        n->stats.badSenders++;
        return;
      }
      if (ApplyMember(n, Get32(b + 1), Get32(b + 5)) != PLNET_OK) n->stats.badFrames++;
      return;
    }
    case F_MSG: {
      if (size < MSGHEAD || size > static_cast<size_t>(MSGHEAD + PLNET_MAXMESSAGE)) {
        n->stats.badFrames++;
        return;
      }
      uint32_t to = Get32(b + 5);
      if (to != PLNET_ALLPLAYERS && !FindGroup(n, to) && !FindPlayer(n, to)) {
        n->stats.badFrames++;
        return;
      }
      if (n->check && !n->check(b + MSGHEAD, static_cast<int>(size - MSGHEAD))) {
        n->stats.rejected++;
        return;
      }
      // The sender is the peer's player, whatever the frame claims.
      Deliver(n, src->id, to, b + MSGHEAD, size - MSGHEAD, channel);
      return;
    }
    default:
      n->stats.badFrames++;
      return;
  }
}

// A frame that arrived at a player from its host.
void ClientFrame(PLNET* n, const uint8_t* b, size_t size)
{
  uint8_t kind = b[0];
  switch (kind) {
    case F_WELCOME: {
      if (size != WELCOMESIZE || (n->phase != P_JOINING && n->phase != P_MIGRATING)) {
        n->stats.badFrames++;
        return;
      }
      uint32_t you = Get32(b + 1), hid = Get32(b + 5);
      if (you == 0 || hid == 0 || (n->phase == P_MIGRATING && (you != n->localId || hid != n->hostId))) {
        n->stats.badFrames++;
        return;
      }
      // The host's roster replaces ours; our own record stays as we last set it.
      Player self;
      if (Player* me = FindPlayer(n, you)) self = *me;
      n->players.clear();
      n->groups.clear();
      n->localId = you;
      n->hostId = hid;
      n->syncing = true;
      if (self.id) n->players.push_back(self);
      return;
    }
    case F_READY:
      if (size != 1 || !n->syncing) {
        n->stats.badFrames++;
        return;
      }
      n->syncing = false;
      if (n->phase == P_MIGRATING) {
        for (auto& [ch, f] : n->pending) SendFrame(n->hostPeer, ch, f.data(), f.size());
        n->pending.clear();
        // Our record may have been on its way through the host that left, and the new host's
        // copy be older: it gets ours again and passes it on.
        if (Player* me = FindPlayer(n, n->localId)) {
          auto d = DataFrame(*me);
          SendFrame(n->hostPeer, 0, d.data(), d.size());
        }
      }
      n->phase = P_SESSION;
      n->joinResult = PLNET_OK;
      n->joinDone = true;
      return;
    case F_REFUSE:
      if (size != REFUSESIZE) {
        n->stats.badFrames++;
        return;
      }
      if (n->phase == P_JOINING) {
        int32_t r = static_cast<int32_t>(Get32(b + 1));
        n->joinResult = r < 0 ? r : PLNET_E_CANTADDPLAYER;
        n->joinDone = true;
        n->phase = P_NONE;
      } else if (n->phase == P_MIGRATING) {
        Lose(n);
      }
      return;
    default:
      break;
  }
  if (n->phase != P_SESSION && !n->syncing) {
    n->stats.badFrames++;
    return;
  }
  switch (kind) {
    case F_PLAYER: {
      if (size != PLAYERSIZE) break;
      uint32_t id = Get32(b + 1);
      if (id == 0) break;
      Player* p = FindPlayer(n, id);
      bool isNew = !p;
      if (isNew) {
        if (n->players.size() >= PLNET_MAXPLAYERS) break;
        n->players.emplace_back();
        p = &n->players.back();
        p->id = id;
      }
      CopyField(p->name, b + 5, PLNET_NAMESIZE);
      p->addr = ENET_HOST_TO_NET_32(Get32(b + 21));
      p->port = Get16(b + 25);
      if (isNew && !n->syncing) NoticePlayer(n, PLNET_SYS_CREATEPLAYERORGROUP, PLNET_KIND_PLAYER, id, p->name);
      return;
    }
    case F_GONE:
      if (size != GONESIZE) break;
      if (Get32(b + 1) == n->localId) {
        Lose(n);
        return;
      }
      DropPlayer(n, Get32(b + 1));
      return;
    case F_DATA: {
      if (size < DATAHEAD || b[5] > PLNET_MAXDATA || size != static_cast<size_t>(DATAHEAD + b[5])) break;
      uint32_t id = Get32(b + 1);
      Player* p = FindPlayer(n, id);
      if (!p) break;
      // Our own record is ours: the host's copy may be older than what we set since.
      if (id == n->localId && !n->syncing) return;
      if (id == n->localId && p->dataSize) return;
      p->dataSize = b[5];
      std::memcpy(p->data, b + 6, b[5]);
      return;
    }
    case F_GROUP: {
      if (size != GROUPSIZE) break;
      uint32_t id = Get32(b + 1);
      if (id == 0 || FindGroup(n, id) || n->groups.size() >= PLNET_MAXGROUPS) break;
      Group g;
      g.id = id;
      CopyField(g.name, b + 5, PLNET_NAMESIZE);
      n->groups.push_back(g);
      if (!n->syncing) NoticePlayer(n, PLNET_SYS_CREATEPLAYERORGROUP, PLNET_KIND_GROUP, id, g.name);
      return;
    }
    case F_MEMBER:
      if (size != MEMBERSIZE) break;
      if (ApplyMember(n, Get32(b + 1), Get32(b + 5)) != PLNET_OK) break;
      return;
    case F_MSG: {
      if (size < MSGHEAD || size > static_cast<size_t>(MSGHEAD + PLNET_MAXMESSAGE)) break;
      uint32_t from = Get32(b + 1);
      if (!FindPlayer(n, from) || from == n->localId) {
        n->stats.badSenders++;
        return;
      }
      Enqueue(n, from, b + MSGHEAD, size - MSGHEAD);
      return;
    }
    default:
      break;
  }
  n->stats.badFrames++;
}

void HandleFrame(PLNET* n, ENetPeer* peer, int channel, const uint8_t* b, size_t size)
{
  if (size == 0) {
    n->stats.badFrames++;
    return;
  }
  if (n->isHost) {
    HostFrame(n, peer, channel, b, size);
    return;
  }
  if (!peer || peer != n->hostPeer) {
    n->stats.badSenders++;
    return;
  }
  ClientFrame(n, b, size);
}

void SendJoin(PLNET* n, ENetPeer* peer, uint32_t rejoin)
{
  uint8_t b[JOINSIZE] = {F_JOIN};
  std::memcpy(b + 1, n->app, 16);
  std::memcpy(b + 17, n->instance, 16);
  Player* me = FindPlayer(n, n->localId);
  if (me) std::memcpy(b + 33, me->name, PLNET_NAMESIZE);
  else std::memcpy(b + 33, n->sessionName, PLNET_NAMESIZE);  // the name waiting to join
  b[33 + PLNET_NAMESIZE - 1] = 0;
  Put32(b + 49, rejoin);
  SendFrame(peer, 0, b, sizeof b);
}

void HandleEvent(PLNET* n, ENetEvent& ev)
{
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
      enet_peer_timeout(ev.peer, 8, 1000, 3000);
      // ENet's packet throttle drops unguaranteed packets at random as the round trip varies,
      // which on a busy machine loses car states that the network never lost; a session's only
      // losses are the network's own (the throttle stays at its full default, never slowed).
      enet_peer_throttle_configure(ev.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
      if (ev.peer == n->hostPeer) {
        if (n->phase == P_JOINING) SendJoin(n, ev.peer, 0);
        else if (n->phase == P_MIGRATING) {
          n->lastJoinMs = NowMs();
          SendJoin(n, ev.peer, n->localId);
        }
      }
      // Another player may connect before we have seen the host go: its join is repeated until
      // the host role has moved here, and a frame from a peer that is not our host is dropped.
      break;
    case ENET_EVENT_TYPE_RECEIVE:
      HandleFrame(n, ev.peer, ev.channelID, ev.packet->data, ev.packet->dataLength);
      enet_packet_destroy(ev.packet);
      break;
    case ENET_EVENT_TYPE_DISCONNECT:
      if (n->isHost) {
        if (Player* p = PlayerOfPeer(n, ev.peer)) HostDropPlayer(n, p->id);
      } else if (ev.peer == n->hostPeer) {
        if (n->phase == P_JOINING) {
          n->joinResult = PLNET_E_NOSESSIONS;
          n->joinDone = true;
          n->phase = P_NONE;
          n->hostPeer = nullptr;
        } else if (n->phase == P_SESSION || n->phase == P_MIGRATING) {
          n->syncing = false;
          HandleHostLoss(n);
        }
      }
      break;
    default:
      break;
  }
}

void ServiceDiscovery(PLNET* n)
{
  uint8_t b[256];
  ENetBuffer buf;
  ENetAddress from;
  if (n->discSock != ENET_SOCKET_NULL) {
    for (int i = 0; i < 64; i++) {
      buf.data = b;
      buf.dataLength = sizeof b;
      int got = enet_socket_receive(n->discSock, &from, &buf, 1);
      if (got <= 0) break;
      if (got != PROBESIZE || std::memcmp(b, "TVNQ", 4) != 0 || std::memcmp(b + 4, n->app, 16) != 0) continue;
      if (!n->isHost || n->phase != P_SESSION) continue;
      uint8_t r[REPLYSIZE] = {};
      std::memcpy(r, "TVNR", 4);
      std::memcpy(r + 4, n->app, 16);
      std::memcpy(r + 20, n->instance, 16);
      Put16(r + 36, plnetBoundPort(n));
      r[38] = static_cast<uint8_t>(n->players.size());
      r[39] = static_cast<uint8_t>(n->maxPlayers);
      std::memcpy(r + 40, n->sessionName, PLNET_SESSIONNAMESIZE);
      ENetBuffer out{r, sizeof r};
      enet_socket_send(n->discSock, &from, &out, 1);
    }
  }
  if (n->probeSock != ENET_SOCKET_NULL) {
    for (int i = 0; i < 64; i++) {
      buf.data = b;
      buf.dataLength = sizeof b;
      int got = enet_socket_receive(n->probeSock, &from, &buf, 1);
      if (got <= 0) break;
      if (got != REPLYSIZE || std::memcmp(b, "TVNR", 4) != 0 || std::memcmp(b + 4, n->app, 16) != 0) continue;
      PLNETSESSIONINFO info{};
      std::memcpy(info.instance, b + 20, 16);
      info.port = Get16(b + 36);
      info.players = b[38];
      info.maxPlayers = b[39];
      CopyField(info.name, b + 40, PLNET_SESSIONNAMESIZE);
      // The host is where the answer came from, never an address written inside it.
      info.addr = ENET_NET_TO_HOST_32(from.host);
      if (info.port == 0) continue;
      auto it = std::find_if(n->found.begin(), n->found.end(),
                             [&](const Found& f) { return std::memcmp(f.info.instance, info.instance, 16) == 0; });
      if (it != n->found.end()) *it = Found{info, NowMs()};
      else if (n->found.size() < PLNET_MAXSESSIONS) n->found.push_back(Found{info, NowMs()});
    }
  }
}

// A host's connections that have not joined: each may stay a few seconds (a real joiner sends its
// join as soon as it is connected), and one slot is always kept free, the oldest of them closed
// for it, so that peers which connect and never join cannot lock real players out of the session.
void ReapConnections(PLNET* n, uint32_t now)
{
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
    if (!a.used || a.connectId != p->connectID) a = SlotAge{true, p->connectID, now};
    if (p == n->hostPeer || PlayerOfPeer(n, p)) continue;
    // Connections made before the host role came here count from that moment.
    uint32_t since = static_cast<int32_t>(n->hostSinceMs - a.sinceMs) > 0 ? n->hostSinceMs : a.sinceMs;
    if (now - since > n->cfg.joinGraceMs) {
      enet_peer_disconnect_now(p, 0);
      a = SlotAge{};
      n->stats.idleDropped++;
      free++;
      continue;
    }
    if (!oldest || static_cast<int32_t>(since - oldestSince) < 0) {
      oldest = p;
      oldestSince = since;
    }
  }
  if (free == 0 && oldest) {
    n->slotAges[static_cast<size_t>(oldest - n->host->peers)] = SlotAge{};
    enet_peer_disconnect_now(oldest, 0);
    n->stats.idleDropped++;
  }
}

void ServiceTimers(PLNET* n)
{
  uint32_t now = NowMs();
  if (n->isHost && n->phase == P_SESSION && n->host) ReapConnections(n, now);
  if (n->isHost && n->phase == P_SESSION) {
    // Players that did not come back to the new host within the time-out have left.
    std::vector<uint32_t> gone;
    for (auto& p : n->players)
      if (p.awaiting && now - n->phaseStartMs > n->cfg.joinTimeoutMs) gone.push_back(p.id);
    for (uint32_t id : gone) HostDropPlayer(n, id);
  }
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

void ServiceLocked(PLNET* n)
{
  ServiceDiscovery(n);
  if (n->host) {
    ENetEvent ev;
    for (int i = 0; i < 1024 && enet_host_service(n->host, &ev, 0) > 0; i++) HandleEvent(n, ev);
  }
  ServiceTimers(n);
  if (n->host) enet_host_flush(n->host);
}

void ServiceThread(PLNET* n)
{
  while (!n->stop.load()) {
    pollfd fds[3];
    int count = 0;
    {
      std::lock_guard<std::mutex> lock(n->mu);
      if (n->host) fds[count++] = pollfd{n->host->socket, POLLIN, 0};
      if (n->discSock != ENET_SOCKET_NULL) fds[count++] = pollfd{n->discSock, POLLIN, 0};
      if (n->probeSock != ENET_SOCKET_NULL) fds[count++] = pollfd{n->probeSock, POLLIN, 0};
    }
    poll(fds, static_cast<nfds_t>(count), 5);
    {
      std::lock_guard<std::mutex> lock(n->mu);
      ServiceLocked(n);
    }
    n->cv.notify_all();
  }
}

ENetHost* MakeHost(PLNET* n, uint16_t port)
{
  ENetAddress a;
  a.host = ENET_HOST_TO_NET_32(n->cfg.bindAddr);
  a.port = port;
  return enet_host_create(&a, PLNET_MAXPLAYERS + 2, 2, 0, 0);
}

void RandomInstance(uint8_t out[16])
{
  FILE* f = std::fopen("/dev/urandom", "rb");
  size_t got = f ? std::fread(out, 1, 16, f) : 0;
  if (f) std::fclose(f);
  if (got != 16) {
    // Distinct enough for one LAN: the clock and the address of a local.
    uint64_t t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    uint64_t a = reinterpret_cast<uintptr_t>(&got);
    std::memcpy(out, &t, 8);
    std::memcpy(out + 8, &a, 8);
  }
}

bool ParseAddr(const char* text, uint32_t* addr, uint16_t* port)
{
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

}  // namespace

void plnetConfigFromEnv(PLNETCONFIG* cfg)
{
  *cfg = PLNETCONFIG{};
  if (const char* d = std::getenv("TORVANE_NET_DISCOVERY")) {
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

PLNET* plnetCreate(const uint8_t appId[16], const PLNETCONFIG* cfg)
{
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
  n->thread = std::thread(ServiceThread, n);
  return n;
}

void plnetDestroy(PLNET* n)
{
  if (!n) return;
  n->stop.store(true);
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
      if (enet_host_service(n->host, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
    enet_host_destroy(n->host);
  }
  if (n->discSock != ENET_SOCKET_NULL) enet_socket_destroy(n->discSock);
  if (n->probeSock != ENET_SOCKET_NULL) enet_socket_destroy(n->probeSock);
  delete n;
}

void plnetSetMessageCheck(PLNET* n, PLNETMESSAGECHECK check)
{
  if (!n) return;
  std::lock_guard<std::mutex> lock(n->mu);
  n->check = check;
}

int plnetEnumSessions(PLNET* n)
{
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

int plnetGetSessions(PLNET* n, PLNETSESSIONINFO* out, int max)
{
  if (!n || max < 0 || (max > 0 && !out)) return 0;
  std::lock_guard<std::mutex> lock(n->mu);
  uint32_t now = NowMs();
  int count = 0;
  for (auto& f : n->found)
    if (now - f.seenMs <= SEENMS && count < max) out[count++] = f.info;
  return count;
}

int plnetHost(PLNET* n, const char* sessionName, int maxPlayers, const char* playerName, uint32_t* localId)
{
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
  p.id = n->nextId++;
  CopyName(p.name, playerName, PLNET_NAMESIZE);
  n->players.push_back(p);
  n->localId = n->hostId = p.id;
  n->phase = P_SESSION;
  n->hostSinceMs = NowMs();
  if (localId) *localId = p.id;
  return PLNET_OK;
}

int plnetJoin(PLNET* n, const uint8_t instance[16], const char* playerName, uint32_t* localId)
{
  if (!n || !instance) return PLNET_E_INVALIDPARAMS;
  std::unique_lock<std::mutex> lock(n->mu);
  if (n->phase != P_NONE) return PLNET_E_ALREADYINITIALIZED;
  auto it = std::find_if(n->found.begin(), n->found.end(),
                         [&](const Found& f) { return std::memcmp(f.info.instance, instance, 16) == 0; });
  if (it == n->found.end()) return PLNET_E_NOSESSIONS;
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
  n->joinResult = PLNET_E_TIMEOUT;
  n->phase = P_JOINING;
  n->hostPeer = enet_host_connect(n->host, &a, 2, 0);
  if (!n->hostPeer) {
    n->phase = P_NONE;
    return PLNET_E_CANTADDPLAYER;
  }
  enet_host_flush(n->host);
  n->cv.wait_for(lock, std::chrono::milliseconds(n->cfg.joinTimeoutMs), [n] { return n->joinDone; });
  if (!n->joinDone || n->joinResult != PLNET_OK) {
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

int plnetInSession(PLNET* n)
{
  if (!n) return 0;
  std::lock_guard<std::mutex> lock(n->mu);
  return n->phase == P_SESSION || n->phase == P_MIGRATING;
}

int plnetIsHost(PLNET* n)
{
  if (!n) return 0;
  std::lock_guard<std::mutex> lock(n->mu);
  return n->isHost && n->phase == P_SESSION;
}

uint32_t plnetLocalId(PLNET* n)
{
  if (!n) return 0;
  std::lock_guard<std::mutex> lock(n->mu);
  return n->phase == P_NONE ? 0 : n->localId;
}

uint32_t plnetHostId(PLNET* n)
{
  if (!n) return 0;
  std::lock_guard<std::mutex> lock(n->mu);
  return n->phase == P_SESSION || n->phase == P_MIGRATING ? n->hostId : 0;
}

int plnetEnumPlayers(PLNET* n, uint32_t group, uint32_t* ids, int max)
{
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

int plnetGetPlayerName(PLNET* n, uint32_t player, char* out, int size)
{
  if (!n || !out || size < 1) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  Player* p = FindPlayer(n, player);
  if (!p) return PLNET_E_INVALIDPLAYER;
  CopyName(out, p->name, std::min(size, PLNET_NAMESIZE));
  return PLNET_OK;
}

int plnetGetPlayerData(PLNET* n, uint32_t player, void* out, int* size)
{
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

int plnetSetPlayerData(PLNET* n, const void* data, int size)
{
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

int plnetCreateGroup(PLNET* n, const char* name, uint32_t* id)
{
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
  b[0] = F_GROUP;
  Put32(b + 1, g.id);
  std::memcpy(b + 5, g.name, PLNET_NAMESIZE);
  HostBroadcast(n, 0, b, sizeof b, 0);
  if (n->host) enet_host_flush(n->host);
  if (id) *id = g.id;
  return PLNET_OK;
}

int plnetEnumGroups(PLNET* n, uint32_t* ids, char (*names)[PLNET_NAMESIZE], int max)
{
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

int plnetAddPlayerToGroup(PLNET* n, uint32_t group, uint32_t player)
{
  if (!n) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->phase == P_LOST) return PLNET_E_SESSIONLOST;
  if (n->phase != P_SESSION && n->phase != P_MIGRATING) return PLNET_E_UNINITIALIZED;
  if (!FindGroup(n, group)) return PLNET_E_INVALIDGROUP;
  if (!FindPlayer(n, player)) return PLNET_E_INVALIDPLAYER;
  int r = PLNET_OK;
  if (n->isHost) {
    r = ApplyMember(n, group, player);
  } else if (player != n->localId) {
    return PLNET_E_ACCESSDENIED;  // the host would refuse it
  } else {
    auto f = MemberFrame(group, player);
    ToHost(n, 0, f.data(), f.size());
  }
  if (n->host) enet_host_flush(n->host);
  return r;
}

int plnetSend(PLNET* n, uint32_t to, const void* data, int size, int guaranteed)
{
  if (!n || size < 0 || (size > 0 && !data)) return PLNET_E_INVALIDPARAMS;
  if (size > PLNET_MAXMESSAGE) return PLNET_E_SENDTOOBIG;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->phase == P_LOST) return PLNET_E_SESSIONLOST;
  if (n->phase != P_SESSION && n->phase != P_MIGRATING) return PLNET_E_UNINITIALIZED;
  if (to != PLNET_ALLPLAYERS && !FindGroup(n, to) && !FindPlayer(n, to)) return PLNET_E_INVALIDPLAYER;
  int channel = guaranteed ? 0 : 1;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (n->isHost) {
    Deliver(n, n->localId, to, bytes, static_cast<size_t>(size), channel);
  } else {
    // A message to ourselves never leaves the machine.
    if (to == n->localId) return PLNET_OK;
    std::vector<uint8_t> f(MSGHEAD + static_cast<size_t>(size));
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

int plnetReceive(PLNET* n, uint32_t* from, void* buffer, int* size)
{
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

PLNETSTATS plnetGetStats(PLNET* n)
{
  if (!n) return PLNETSTATS{};
  std::lock_guard<std::mutex> lock(n->mu);
  return n->stats;
}

uint16_t plnetBoundPort(PLNET* n)
{
  if (!n || !n->host) return 0;
  ENetAddress a;
  if (enet_socket_get_address(n->host->socket, &a) < 0) return 0;
  return a.port;
}

uint16_t plnetDiscoveryPort(PLNET* n)
{
  if (!n) return 0;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->discSock == ENET_SOCKET_NULL) return 0;
  ENetAddress a;
  if (enet_socket_get_address(n->discSock, &a) < 0) return 0;
  return a.port;
}

int plnetSessionInstance(PLNET* n, uint8_t out[16])
{
  if (!n || !out) return PLNET_E_INVALIDPARAMS;
  std::lock_guard<std::mutex> lock(n->mu);
  if (n->phase != P_SESSION && n->phase != P_MIGRATING) return PLNET_E_UNINITIALIZED;
  std::memcpy(out, n->instance, 16);
  return PLNET_OK;
}

int plnetMakeJoinFrameForTest(const uint8_t appId[16], const uint8_t instance[16], const char* name, uint8_t* out,
                              int capacity)
{
  if (!appId || !instance || !out || capacity < JOINSIZE) return 0;
  std::memset(out, 0, JOINSIZE);
  out[0] = F_JOIN;
  std::memcpy(out + 1, appId, 16);
  std::memcpy(out + 17, instance, 16);
  CopyName(reinterpret_cast<char*>(out + 33), name, PLNET_NAMESIZE);
  return JOINSIZE;
}

void plnetInjectFrameForTest(PLNET* n, uint32_t fromPlayer, const void* data, int size)
{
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

int plnetOpenIdleConnectionsForTest(PLNET* n, const uint8_t instance[16], int count)
{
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

int plnetIdleConnectionsForTest(PLNET* n)
{
  if (!n) return 0;
  std::lock_guard<std::mutex> lock(n->mu);
  int connected = 0;
  for (ENetPeer* p : n->idlePeers) connected += p->state == ENET_PEER_STATE_CONNECTED;
  return connected;
}

void plnetAbandonForTest(PLNET* n)
{
  if (!n) return;
  std::lock_guard<std::mutex> lock(n->mu);
  if (!n->host) return;
  for (size_t i = 0; i < n->host->peerCount; i++) enet_peer_reset(&n->host->peers[i]);
  n->phase = P_LOST;
}
