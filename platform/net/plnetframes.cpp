// Frames from peers: joining, the host's relay of data, groups and messages, and a player's
// copy of the host's roster; ENet's connect and disconnect events.
#include "platform/net/plnetstate.h"

namespace plnetimpl {

// A frame that arrived at a host from one of its peers.
void HostFrame(PLNET* n, ENetPeer* peer, int channel, const uint8_t* b, size_t size) {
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
    CopyPlayerName(np.name, b + 33, PLNET_NAMESIZE);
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
      // Groups are the host's: a player that put itself (or another) into one would take a part
      // the host never gave it, such as a place in a race before the host started it.
      n->stats.badSenders++;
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
    default: n->stats.badFrames++; return;
  }
}

// After a host migration: the notices of what the new host's roster holds that ours did not (a
// player added to a group while we were on our way to it, such as the race's activation) and of
// the players it no longer holds.
void NoticeRosterChanges(PLNET* n) {
  for (const Player& old : n->playersBefore)
    if (!FindPlayer(n, old.id)) NoticePlayer(n, PLNET_SYS_DESTROYPLAYERORGROUP, PLNET_KIND_PLAYER, old.id, old.name);
  for (const Player& p : n->players) {
    bool known = std::any_of(n->playersBefore.begin(), n->playersBefore.end(),
                             [&](const Player& q) { return q.id == p.id; });
    if (!known) NoticePlayer(n, PLNET_SYS_CREATEPLAYERORGROUP, PLNET_KIND_PLAYER, p.id, p.name);
  }
  for (const Group& g : n->groups) {
    const auto before = std::find_if(n->groupsBefore.begin(), n->groupsBefore.end(),
                                     [&](const Group& q) { return q.id == g.id; });
    for (uint32_t m : g.members) {
      bool was = before != n->groupsBefore.end() &&
                 std::find(before->members.begin(), before->members.end(), m) != before->members.end();
      if (!was) NoticeGroupAdd(n, g.id, m);
    }
  }
  n->playersBefore.clear();
  n->groupsBefore.clear();
}

// A frame that arrived at a player from its host.
void ClientFrame(PLNET* n, const uint8_t* b, size_t size) {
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
      // The host's roster replaces ours; our own record stays as we last set it. After a host
      // migration the roster as it stood is kept, so that what changed meanwhile is told.
      Player self;
      if (Player* me = FindPlayer(n, you)) self = *me;
      if (n->phase == P_MIGRATING) {
        n->playersBefore = n->players;
        n->groupsBefore = n->groups;
      }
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
        NoticeRosterChanges(n);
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
    default: break;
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
      CopyPlayerName(p->name, b + 5, PLNET_NAMESIZE);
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
    default: break;
  }
  n->stats.badFrames++;
}

void HandleFrame(PLNET* n, ENetPeer* peer, int channel, const uint8_t* b, size_t size) {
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

void SendJoin(PLNET* n, ENetPeer* peer, uint32_t rejoin) {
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

// The connection to the host is gone: a join fails; a session looks for its next host.
void HostConnectionLost(PLNET* n) {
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

void HandleEvent(PLNET* n, ENetEvent& ev) {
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
        HostConnectionLost(n);
      }
      break;
    default: break;
  }
}

}  // namespace plnetimpl
