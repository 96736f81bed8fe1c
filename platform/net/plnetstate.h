// The session layer's own records and the calls its files share: the wire frames, the roster,
// the endpoint record PLNET, and the steps of joining, relaying, discovery and host migration.
// Only the session layer includes this (and so ENet).
#pragma once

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

#include "platform/net/plnet.h"

namespace plnetimpl {

// Kinds of the wire frames between endpoints; the first byte of every ENet packet.
enum : uint8_t {
  F_JOIN = 1,     // u8, app[16], instance[16], name[16], u32 rejoin id: 53
  F_WELCOME = 2,  // u8, u32 your id, u32 host id: 9
  F_READY = 3,    // u8: 1
  F_REFUSE = 4,   // u8, i32 result: 5
  F_PLAYER = 5,   // u8, u32 id, name[16], u32 address, u16 port: 27
  F_GONE = 6,     // u8, u32 id: 5
  F_DATA = 7,     // u8, u32 id, u8 length, data: 6 + length
  F_GROUP = 8,    // u8, u32 id, name[16]: 21
  F_MEMBER = 9,   // u8, u32 group, u32 player: 9
  F_MSG = 10,     // u8, u32 from, u32 to, payload: 9 + length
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

inline uint32_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

inline void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Copies a name of at most size - 1 characters, always terminated; bytes after the end are zero.
inline void CopyName(char* dst, const char* src, int size) {
  std::memset(dst, 0, static_cast<size_t>(size));
  if (!src) return;
  for (int i = 0; i < size - 1 && src[i]; i++) dst[i] = src[i];
}
// The same from a fixed field of bytes that may lack a terminator.
inline void CopyField(char* dst, const uint8_t* src, int size) {
  std::memset(dst, 0, static_cast<size_t>(size));
  for (int i = 0; i < size - 1 && src[i]; i++) dst[i] = static_cast<char>(src[i]);
}
// A player's name from a peer's field: its control bytes (an escape sequence, a line break) are
// dropped, as a name typed here never holds them, so that no notice or list carries them on.
inline void CopyPlayerName(char* dst, const uint8_t* src, int size) {
  std::memset(dst, 0, static_cast<size_t>(size));
  int n = 0;
  for (int i = 0; i < size - 1 && src[i]; i++)
    if (src[i] >= 0x20 && src[i] != 0x7F) dst[n++] = static_cast<char>(src[i]);
}

}  // namespace plnetimpl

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
  plnetimpl::Phase phase = plnetimpl::P_NONE;
  bool isHost = false;
  uint32_t localId = 0, hostId = 0, nextId = plnetimpl::FIRSTID;
  uint8_t instance[16] = {};
  char sessionName[PLNET_SESSIONNAMESIZE] = {};
  int maxPlayers = PLNET_MAXPLAYERS;
  ENetPeer* hostPeer = nullptr;
  std::vector<plnetimpl::Player> players;
  std::vector<plnetimpl::Group> groups;
  std::vector<plnetimpl::Player> playersBefore;  // the roster as it stood before a migration's resync
  std::vector<plnetimpl::Group> groupsBefore;
  std::deque<plnetimpl::Msg> queue;
  std::vector<plnetimpl::Found> found;
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> pending;  // channel and frame, while migrating
  uint32_t phaseStartMs = 0;
  uint32_t lastJoinMs = 0;
  uint32_t hostSinceMs = 0;                  // when this endpoint began to hold the session
  std::vector<plnetimpl::SlotAge> slotAges;  // per ENet peer slot
  std::vector<ENetPeer*> idlePeers;          // the test's connections that never join
  bool syncing = false;                      // between WELCOME and READY: the roster arrives without notices
  int joinResult = 0;
  bool joinDone = false;
  PLNETMESSAGECHECK check = nullptr;
  PLNETSTATS stats{};
};

namespace plnetimpl {

Player* FindPlayer(PLNET* n, uint32_t id);
Group* FindGroup(PLNET* n, uint32_t id);
Player* PlayerOfPeer(PLNET* n, ENetPeer* peer);
void Enqueue(PLNET* n, uint32_t from, const uint8_t* data, size_t size);
void NoticePlayer(PLNET* n, uint32_t type, uint32_t kind, uint32_t id, const char* name);
void NoticeGroupAdd(PLNET* n, uint32_t group, uint32_t player);
void NoticeType(PLNET* n, uint32_t type);
void SendFrame(ENetPeer* peer, int channel, const uint8_t* data, size_t size);
void HostBroadcast(PLNET* n, int channel, const uint8_t* data, size_t size, uint32_t except);
void ToHost(PLNET* n, int channel, const uint8_t* data, size_t size);
std::vector<uint8_t> PlayerFrame(const Player& p);
std::vector<uint8_t> DataFrame(const Player& p);
std::vector<uint8_t> MemberFrame(uint32_t group, uint32_t player);
std::vector<uint8_t> GoneFrame(uint32_t id);
void SendRoster(PLNET* n, ENetPeer* peer, uint32_t id);
void RemoveMember(PLNET* n, uint32_t id);
void DropPlayer(PLNET* n, uint32_t id);
void UniqueName(PLNET* n, char name[PLNET_NAMESIZE]);
void HostDropPlayer(PLNET* n, uint32_t id);
int ApplyMember(PLNET* n, uint32_t group, uint32_t player);
void Deliver(PLNET* n, uint32_t from, uint32_t to, const uint8_t* payload, size_t size, int channel);

void Lose(PLNET* n);
void Migrate(PLNET* n);
void HandleHostLoss(PLNET* n);

void HostFrame(PLNET* n, ENetPeer* peer, int channel, const uint8_t* b, size_t size);
void NoticeRosterChanges(PLNET* n);
void ClientFrame(PLNET* n, const uint8_t* b, size_t size);
void HandleFrame(PLNET* n, ENetPeer* peer, int channel, const uint8_t* b, size_t size);
void SendJoin(PLNET* n, ENetPeer* peer, uint32_t rejoin);
void HostConnectionLost(PLNET* n);
void HandleEvent(PLNET* n, ENetEvent& ev);

void OpenDiscovery(PLNET* n);
void HandleProbe(PLNET* n, const ENetAddress& from, const uint8_t* b, int got);
void HandleAnswer(PLNET* n, const ENetAddress& from, const uint8_t* b, int got);
void ServiceDiscovery(PLNET* n);

void ReapConnections(PLNET* n, uint32_t now);
void ServiceTimers(PLNET* n);
void ServiceLocked(PLNET* n);
void ServiceThread(PLNET* n);
ENetHost* MakeHost(PLNET* n, uint16_t port);
void RandomInstance(uint8_t out[16]);
bool ParseAddr(const char* text, uint32_t* addr, uint16_t* port);

}  // namespace plnetimpl
