// The roster: players and groups, the frames that describe them, and delivery of messages to
// players, groups and the host.
#include "platform/net/plnetstate.h"

namespace plnetimpl {

Player* FindPlayer(PLNET* n, uint32_t id) {
  for (auto& p : n->players)
    if (p.id == id) return &p;
  return nullptr;
}

Group* FindGroup(PLNET* n, uint32_t id) {
  for (auto& g : n->groups)
    if (g.id == id) return &g;
  return nullptr;
}

Player* PlayerOfPeer(PLNET* n, ENetPeer* peer) {
  for (auto& p : n->players)
    if (p.peer == peer && peer) return &p;
  return nullptr;
}

void Enqueue(PLNET* n, uint32_t from, const uint8_t* data, size_t size) {
  if (n->queue.size() >= MAXQUEUE) {
    n->stats.queueDrops++;
    return;
  }
  n->queue.push_back(Msg{from, std::vector<uint8_t>(data, data + size)});
}

void NoticePlayer(PLNET* n, uint32_t type, uint32_t kind, uint32_t id, const char* name) {
  uint8_t b[PLNET_SYSPLAYERSIZE] = {};
  Put32(b, type);
  Put32(b + 4, kind);
  Put32(b + 8, id);
  for (int i = 0; i < PLNET_NAMESIZE - 1 && name && name[i]; i++) b[12 + i] = static_cast<uint8_t>(name[i]);
  Enqueue(n, PLNET_SYSTEM, b, sizeof b);
}

void NoticeGroupAdd(PLNET* n, uint32_t group, uint32_t player) {
  uint8_t b[PLNET_SYSGROUPADDSIZE];
  Put32(b, PLNET_SYS_ADDPLAYERTOGROUP);
  Put32(b + 4, group);
  Put32(b + 8, player);
  Enqueue(n, PLNET_SYSTEM, b, sizeof b);
}

void NoticeType(PLNET* n, uint32_t type) {
  uint8_t b[4];
  Put32(b, type);
  Enqueue(n, PLNET_SYSTEM, b, sizeof b);
}

void SendFrame(ENetPeer* peer, int channel, const uint8_t* data, size_t size) {
  if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) return;
  ENetPacket* pk = enet_packet_create(data, size, channel == 0 ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (pk && enet_peer_send(peer, static_cast<enet_uint8>(channel), pk) < 0) enet_packet_destroy(pk);
}

// Sends a frame from the host to every connected player except one.
void HostBroadcast(PLNET* n, int channel, const uint8_t* data, size_t size, uint32_t except) {
  for (auto& p : n->players)
    if (p.id != n->localId && p.id != except && p.peer) SendFrame(p.peer, channel, data, size);
}

// A client's frame to its host; kept back while the host role moves and sent on arrival.
void ToHost(PLNET* n, int channel, const uint8_t* data, size_t size) {
  if (n->phase == P_MIGRATING) {
    if (channel == 0) n->pending.emplace_back(0, std::vector<uint8_t>(data, data + size));
    return;
  }
  SendFrame(n->hostPeer, channel, data, size);
}

std::vector<uint8_t> PlayerFrame(const Player& p) {
  std::vector<uint8_t> b(PLAYERSIZE);
  b[0] = F_PLAYER;
  Put32(&b[1], p.id);
  std::memcpy(&b[5], p.name, PLNET_NAMESIZE);
  Put32(&b[21], ENET_NET_TO_HOST_32(p.addr));
  Put16(&b[25], p.port);
  return b;
}

std::vector<uint8_t> DataFrame(const Player& p) {
  std::vector<uint8_t> b(static_cast<size_t>(DATAHEAD + p.dataSize));
  b[0] = F_DATA;
  Put32(&b[1], p.id);
  b[5] = static_cast<uint8_t>(p.dataSize);
  if (p.dataSize) std::memcpy(&b[6], p.data, static_cast<size_t>(p.dataSize));
  return b;
}

std::vector<uint8_t> MemberFrame(uint32_t group, uint32_t player) {
  std::vector<uint8_t> b(MEMBERSIZE);
  b[0] = F_MEMBER;
  Put32(&b[1], group);
  Put32(&b[5], player);
  return b;
}

std::vector<uint8_t> GoneFrame(uint32_t id) {
  std::vector<uint8_t> b(GONESIZE);
  b[0] = F_GONE;
  Put32(&b[1], id);
  return b;
}

// Sends a joining (or rejoining) player everything it needs to know, closed by READY.
void SendRoster(PLNET* n, ENetPeer* peer, uint32_t id) {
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

void RemoveMember(PLNET* n, uint32_t id) {
  for (auto& g : n->groups) g.members.erase(std::remove(g.members.begin(), g.members.end(), id), g.members.end());
}

// Takes a player out of the roster with the "destroyed" notice.
void DropPlayer(PLNET* n, uint32_t id) {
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
void UniqueName(PLNET* n, char name[PLNET_NAMESIZE]) {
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

void HostDropPlayer(PLNET* n, uint32_t id) {
  DropPlayer(n, id);
  auto g = GoneFrame(id);
  HostBroadcast(n, 0, g.data(), g.size(), id);
}

// Adds a member and tells this machine; the host also tells the others.
int ApplyMember(PLNET* n, uint32_t group, uint32_t player) {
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
void Deliver(PLNET* n, uint32_t from, uint32_t to, const uint8_t* payload, size_t size, int channel) {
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

}  // namespace plnetimpl
