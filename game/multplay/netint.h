// The network layer's state, shared by the layer, the messages and the dialogs of this module.
#pragma once
#include "game/multplay/net.h"
#include "platform/net/plnet.h"

struct NETCONNECTION {
  char name[256];
};

struct NETSESSION {
  char name[256];
  uint8_t instance[16];
  int maxPlayers;  // as its host answered
};

struct NETLAYER {
  int state = 0;  // 0 none, 1 created, 2 connection initialised, 3 in a session
  PLNET* net = nullptr;
  DPID localId = 0;
  DPID groupId = 0;
  int isHost = 0;
  int activated = 0;
  int raceStarted = 0;
  int networkGame = 0;
  int sessionLost = 0;
  STCONSOLE* console = nullptr;
  NETCONNECTION connections[8] = {};
  int connectionCount = 0;
  int connectionSelected = -1;
  NETSESSION sessions[16] = {};
  int sessionCount = 0;
  int sessionSelected = -1;
  NETMSGSTATS msgStats = {};
  PLNETSTATS endpointStats = {};  // the endpoint's counts as they stood when it was shut down
  char chatLine[128] = {};
  // The name field of the host's record as it stood when the host was activated: the track of
  // the race, still known after the host has left.
  char hostName[16] = {};
  // The track named in the session host's record as this machine last read it, and the one this
  // machine's own game chose: what it names when the host role passes to it.
  char sessionTrack[16] = {};
  char ownTrack[16] = {};
  // The latest notice line, and how many there were.
  char notice[64] = {};
  uint32_t noticeCount = 0;
  // The session's host as this machine last saw it, so that the others hear of a hand-over too.
  DPID seenHost = 0;
  // The players already counted for a host bit in their records that the session did not give.
  DPID forgedHosts[PLNET_MAXPLAYERS] = {};
  int forgedHostCount = 0;
  uint8_t receiveBuffer[NETMSG_BUFFERSIZE] = {};
};

extern NETLAYER* g_net;
// The race hooks in force (never null: empty hooks until the race installs its own).
const NETRACEHOOKS* netHooks();
// Prints a notice line on the console that netSetConsole stored (nothing when none).
void netConsoleLine(const char* line);
// Reports a failed call of the layer: fatal "<label> - Error: <name>".
[[noreturn]] void netFail(const char* label, int32_t code);
// Called for every "added to group" notice of the active group: remembers the name field of the
// added player's record when it is the host's.
void netNoteActivation(DPID player);
// Remembers the track that the session host's record names (nothing while it names none).
void netNoteSessionTrack();
// The layer's result for a session-layer result.
int32_t netFromPlnet(int result);
// The host's check of a player's message before it is taken or passed on: a car state whose floats
// are not all finite goes no further (everything else is judged by each receiver).
int netRelayCheck(const uint8_t* bytes, int size);
