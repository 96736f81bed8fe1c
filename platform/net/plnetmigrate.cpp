// Host migration: when the host goes, the remaining player with the lowest id takes the session.
#include "platform/net/plnetstate.h"

namespace plnetimpl {

void Lose(PLNET* n) {
  n->phase = P_LOST;
  n->isHost = false;
  n->hostPeer = nullptr;
  n->pending.clear();
  NoticeType(n, PLNET_SYS_SESSIONLOST);
}

// Who holds the session after the host went: the remaining player with the lowest id.
void Migrate(PLNET* n) {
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

void HandleHostLoss(PLNET* n) {
  uint32_t old = n->hostId;
  n->hostPeer = nullptr;
  DropPlayer(n, old);
  Migrate(n);
}

}  // namespace plnetimpl
