// Discovery: the host answers probes on the LAN; players list the sessions they hear of.
#include "platform/net/plnetstate.h"

namespace plnetimpl {

void OpenDiscovery(PLNET* n) {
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

// A probe that reached the discovery listener: a host in its session answers where it came from.
void HandleProbe(PLNET* n, const ENetAddress& from, const uint8_t* b, int got) {
  if (got != PROBESIZE || std::memcmp(b, "TVNQ", 4) != 0 || std::memcmp(b + 4, n->app, 16) != 0) return;
  if (!n->isHost || n->phase != P_SESSION || n->discSock == ENET_SOCKET_NULL) return;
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

// An answer that reached the probe socket: the session it names is listed, at the address the
// answer came from.
void HandleAnswer(PLNET* n, const ENetAddress& from, const uint8_t* b, int got) {
  if (got != REPLYSIZE || std::memcmp(b, "TVNR", 4) != 0 || std::memcmp(b + 4, n->app, 16) != 0) return;
  PLNETSESSIONINFO info{};
  std::memcpy(info.instance, b + 20, 16);
  info.port = Get16(b + 36);
  info.players = b[38];
  info.maxPlayers = b[39];
  CopyField(info.name, b + 40, PLNET_SESSIONNAMESIZE);
  // The host is where the answer came from, never an address written inside it.
  info.addr = ENET_NET_TO_HOST_32(from.host);
  if (info.port == 0) return;
  auto it = std::find_if(n->found.begin(), n->found.end(),
                         [&](const Found& f) { return std::memcmp(f.info.instance, info.instance, 16) == 0; });
  if (it != n->found.end()) *it = Found{info, NowMs()};
  else if (n->found.size() < PLNET_MAXSESSIONS) n->found.push_back(Found{info, NowMs()});
}

void ServiceDiscovery(PLNET* n) {
  uint8_t b[256];
  ENetBuffer buf;
  ENetAddress from;
  for (ENetSocket s : {n->discSock, n->probeSock}) {
    if (s == ENET_SOCKET_NULL) continue;
    for (int i = 0; i < 64; i++) {
      buf.data = b;
      buf.dataLength = sizeof b;
      int got = enet_socket_receive(s, &from, &buf, 1);
      if (got <= 0) break;
      if (s == n->discSock) HandleProbe(n, from, b, got);
      else HandleAnswer(n, from, b, got);
    }
  }
}

}  // namespace plnetimpl
