// The network session layer: sessions found on the LAN, up to eight players with names and a data
// record each, groups, guaranteed and unguaranteed messages and system notices, over ENet and UDP.
// One host holds the session; the others connect to it and it relays what they send, so every
// sender id a receiver sees was stamped by the host and never taken from the sender's own bytes.
#pragma once
#include <cstdint>

// One endpoint: a machine's view of the network (opaque; made by plnetCreate).
struct PLNET;

constexpr int PLNET_MAXPLAYERS = 8;    // players in one session
constexpr int PLNET_MAXGROUPS = 8;     // groups in one session
constexpr int PLNET_NAMESIZE = 16;     // player and group names: 15 characters and the terminator
constexpr int PLNET_SESSIONNAMESIZE = 64;  // session names: 63 characters and the terminator
constexpr int PLNET_MAXDATA = 64;      // bytes of one player's data record
constexpr int PLNET_MAXMESSAGE = 2048; // bytes of one game message
constexpr int PLNET_MAXSESSIONS = 32;  // sessions kept from discovery
constexpr uint32_t PLNET_ALLPLAYERS = 0;  // the target id that means every player
constexpr uint32_t PLNET_SYSTEM = 0;      // the sender id of system notices

// Results: 0 success, negative a failure.
enum {
  PLNET_OK = 0,
  PLNET_E_GENERIC = -1,
  PLNET_E_INVALIDPARAMS = -2,
  PLNET_E_INVALIDPLAYER = -3,
  PLNET_E_INVALIDGROUP = -4,
  PLNET_E_NOSESSIONS = -5,      // no session with that instance answers
  PLNET_E_TIMEOUT = -6,
  PLNET_E_SESSIONLOST = -7,
  PLNET_E_CANTADDPLAYER = -8,   // the host refused the player: its session is full
  PLNET_E_NOMESSAGES = -9,
  PLNET_E_BUFFERTOOSMALL = -10,
  PLNET_E_SENDTOOBIG = -11,
  PLNET_E_CANNOTCREATESERVER = -12,
  PLNET_E_ACCESSDENIED = -13,   // only the host may do that
  PLNET_E_UNINITIALIZED = -14,  // not in a session
  PLNET_E_ALREADYINITIALIZED = -15,
  PLNET_E_CANTCREATEGROUP = -16,
};

// System notices, queued with sender PLNET_SYSTEM in the same queue as game messages. Each begins
// with its u32 type; all fields are little-endian.
enum : uint32_t {
  PLNET_SYS_CREATEPLAYERORGROUP = 3,  // u32 type, u32 kind, u32 id, char name[16]: 28 bytes
  PLNET_SYS_DESTROYPLAYERORGROUP = 5, // u32 type, u32 kind, u32 id, char name[16]: 28 bytes
  PLNET_SYS_ADDPLAYERTOGROUP = 7,     // u32 type, u32 group, u32 player: 12 bytes
  PLNET_SYS_SESSIONLOST = 0x31,       // u32 type: 4 bytes
  PLNET_SYS_HOST = 0x101,             // u32 type: 4 bytes; this machine is now the host
};
constexpr uint32_t PLNET_KIND_PLAYER = 1;
constexpr uint32_t PLNET_KIND_GROUP = 2;
constexpr int PLNET_SYSPLAYERSIZE = 28;
constexpr int PLNET_SYSGROUPADDSIZE = 12;

// Where an endpoint listens and asks. Addresses are IPv4 in host byte order.
struct PLNETCONFIG {
  uint32_t discoveryAddr = 0xFFFFFFFFu; // where session probes go: the LAN broadcast by default
  uint16_t discoveryPort = 29610;       // where hosts answer probes
  uint32_t bindAddr = 0;                // the local address of every socket (0 any)
  uint16_t gamePort = 0;                // the host's session port (0: the system picks one)
  uint32_t joinTimeoutMs = 5000;        // how long a join or a reconnection may take
  uint32_t joinGraceMs = 3000;          // how long a host keeps a connection that has not joined
};

// One session found on the network.
struct PLNETSESSIONINFO {
  uint8_t instance[16];
  char name[PLNET_SESSIONNAMESIZE];
  uint32_t addr;      // the host's address and session port
  uint16_t port;
  int players;
  int maxPlayers;
};

// Counts of what the endpoint dropped, for tests and reports.
struct PLNETSTATS {
  uint32_t badFrames;     // frames of the wire protocol with a wrong size, kind or field
  uint32_t badSenders;    // frames from a peer that may not send them
  uint32_t tooBig;        // messages larger than the receiver's buffer, dropped
  uint32_t queueDrops;    // messages dropped because the receive queue was full
  uint32_t relayed;       // messages the host passed on to other machines
  uint32_t idleDropped;   // connections a host closed because they never joined in time
  uint32_t rejected;      // players' messages the host's message check refused
};

// The host's check of every message a player sends, before it is queued here or passed on: 0
// drops it (counted as rejected). It runs on the endpoint's service thread and may only read the
// bytes it is given.
typedef int (*PLNETMESSAGECHECK)(const uint8_t* data, int size);

// Fills a configuration from the defaults and the environment: TORVANE_NET_DISCOVERY
// ("address" or "address:port", where probes go and hosts listen) and TORVANE_NET_PORT (the
// host's session port). Unreadable values are ignored with a trace on standard error.
void plnetConfigFromEnv(PLNETCONFIG* cfg);

// Makes an endpoint for an application id; starts its service thread. Null when no socket can be had.
PLNET* plnetCreate(const uint8_t appId[16], const PLNETCONFIG* cfg);
// Leaves the session (telling the others) and frees the endpoint.
void plnetDestroy(PLNET* net);

// Sets the message check (null: every message is taken).
void plnetSetMessageCheck(PLNET* net, PLNETMESSAGECHECK check);

// Sends a probe for sessions of the application; answers arrive in the background.
int plnetEnumSessions(PLNET* net);
// Copies up to max of the sessions that answered within the last three seconds; returns the count.
int plnetGetSessions(PLNET* net, PLNETSESSIONINFO* out, int max);

// Opens a new session with this machine as host and its first player; *localId gets its id.
int plnetHost(PLNET* net, const char* sessionName, int maxPlayers, const char* playerName, uint32_t* localId);
// Joins the session with that instance (found by plnetEnumSessions); waits until the host has sent
// the players, their data and the groups, or the join time-out ends.
int plnetJoin(PLNET* net, const uint8_t instance[16], const char* playerName, uint32_t* localId);
// 1 while this endpoint is in a session.
int plnetInSession(PLNET* net);
// 1 while this endpoint holds the session (hosting, or after the host role moved to it).
int plnetIsHost(PLNET* net);
// The id of this endpoint's player (0 outside a session).
uint32_t plnetLocalId(PLNET* net);
// The id of the player that holds the session (0 outside a session).
uint32_t plnetHostId(PLNET* net);

// Fills ids with the players of the session (group 0) or of a group, at most max, in join order;
// returns the count, or a negative result for an unknown group or no session.
int plnetEnumPlayers(PLNET* net, uint32_t group, uint32_t* ids, int max);
// Copies a player's name into out (n bytes, at most n - 1 characters, terminated).
int plnetGetPlayerName(PLNET* net, uint32_t player, char* out, int n);
// Copies a player's data record into out (capacity *size); *size gets its length.
int plnetGetPlayerData(PLNET* net, uint32_t player, void* out, int* size);
// Sets the local player's data record on every machine, guaranteed.
int plnetSetPlayerData(PLNET* net, const void* data, int size);

// Makes a group (host only); *id gets its id.
int plnetCreateGroup(PLNET* net, const char* name, uint32_t* id);
// Fills ids and names (each PLNET_NAMESIZE bytes, may be null) with the session's groups; the count.
int plnetEnumGroups(PLNET* net, uint32_t* ids, char (*names)[PLNET_NAMESIZE], int max);
// Adds a player to a group (host only: PLNET_E_ACCESSDENIED elsewhere, and the host drops and
// counts a player's frame that asks for it); every machine is told. On the host the "added to
// group" notice is in the local queue before this returns.
int plnetAddPlayerToGroup(PLNET* net, uint32_t group, uint32_t player);

// Sends a message from the local player to every other player (PLNET_ALLPLAYERS), a group's
// members or one player; guaranteed (in order, repeated until it arrives) or not.
int plnetSend(PLNET* net, uint32_t to, const void* data, int size, int guaranteed);
// Takes the next message or notice: *from gets the sender (PLNET_SYSTEM for a notice), *size the
// length (capacity on entry). PLNET_E_NOMESSAGES when none waits; PLNET_E_BUFFERTOOSMALL when the
// next one is larger than the buffer: it is dropped, counted, and *size gets its length.
int plnetReceive(PLNET* net, uint32_t* from, void* buffer, int* size);

// The endpoint's drop counts.
PLNETSTATS plnetGetStats(PLNET* net);
// The session port this endpoint's ENet host is bound to (0 before hosting or joining).
uint16_t plnetBoundPort(PLNET* net);
// The address and port of this endpoint's discovery listener (hosts only; 0 when none).
uint16_t plnetDiscoveryPort(PLNET* net);

// Copies the instance id of the session this endpoint is in; 0, or a negative result outside one.
int plnetSessionInstance(PLNET* net, uint8_t out[16]);
// Builds the join frame a new player named name sends for that session (53 bytes); its size.
int plnetMakeJoinFrameForTest(const uint8_t appId[16], const uint8_t instance[16], const char* name, uint8_t* out,
                              int capacity);

// Raw frame injection for the hardening tests and the fuzz target: handles bytes as if the peer
// with that player id (or, with player 0, a peer that has not joined) had sent them to this
// endpoint on the guaranteed channel.
void plnetInjectFrameForTest(PLNET* net, uint32_t fromPlayer, const void* data, int size);
// Opens count connections to the host of the session with that instance (found by
// plnetEnumSessions) that never send a join, as a hostile peer would; waits until each has
// connected or failed. The number still connected; plnetIdleConnectionsForTest counts them later.
int plnetOpenIdleConnectionsForTest(PLNET* net, const uint8_t instance[16], int count);
int plnetIdleConnectionsForTest(PLNET* net);
// Drops the host's connections without telling anyone, as a crash would (tests of host loss).
void plnetAbandonForTest(PLNET* net);
// Handles a datagram as if it had come from that address and port (host byte order) to the
// discovery listener (toListener: a probe, which a host in its session answers there) or to the
// probe socket (an answer naming a session); for the fuzz target.
void plnetInjectDatagramForTest(PLNET* net, int toListener, uint32_t fromAddr, uint16_t fromPort, const void* data,
                                int size);
// Puts an endpoint outside a session into the joining phase of that session, as plnetJoin does,
// with a stand-in for the host's connection that reaches nobody; plnetInjectHostFrameForTest
// handles bytes as if the endpoint's host of the moment had sent them (the one it joins, the one
// the host role moved to; a stranger once the role came here), and plnetLoseHostForTest drops the
// connection to it, as the host's going would (a failed join, or the host role moving on).
int plnetBeginJoinForTest(PLNET* net, const uint8_t instance[16], const char* playerName);
void plnetInjectHostFrameForTest(PLNET* net, const void* data, int size);
void plnetLoseHostForTest(PLNET* net);
