// Network play: the session layer the game sees (connections, sessions, players and their data,
// the active group), the race messages and car states, and the three network dialogs.
#pragma once
#include <cstdint>

struct CAR;
// The text console the network game prints its notices into.
struct stc;
using STCONSOLE = stc;

using DPID = uint32_t;

// ---- Results and error names ---------------------------------------------------------------

// Results of the layer's calls: 0 success, the negative codes below a failure. Each has the name
// the reports print ("DPERR_..."), taken from the table in netlayer.cpp.
enum : int32_t {
  NETERR_OK = 0,
  NETERR_GENERIC = -1,
  NETERR_INVALIDPARAMS = -2,
  NETERR_INVALIDPLAYER = -3,
  NETERR_INVALIDGROUP = -4,
  NETERR_NOSESSIONS = -5,
  NETERR_TIMEOUT = -6,
  NETERR_SESSIONLOST = -7,
  NETERR_CANTADDPLAYER = -8,
  NETERR_NOMESSAGES = -9,
  NETERR_BUFFERTOOSMALL = -10,
  NETERR_SENDTOOBIG = -11,
  NETERR_CANNOTCREATESERVER = -12,
  NETERR_ACCESSDENIED = -13,
  NETERR_UNINITIALIZED = -14,
  NETERR_ALREADYINITIALIZED = -15,
  NETERR_CANTCREATEGROUP = -16,
  NETERR_USERCANCEL = -17,
  NETERR_NOCONNECTION = -18,
};
// A dialog's result when the dialog box itself failed (the user-cancel code).
constexpr int32_t NET_DIALOG_CANCEL = NETERR_USERCANCEL;

// The name of a result for the reports: "DP_OK" for 0, "DPERR_UNKNOWN" for a code not in the table.
const char* netErrorName(int32_t code);
// The same for a name: its code, or 1 when the table has no such name (tests).
int32_t netErrorCode(const char* name);

// ---- Player data ---------------------------------------------------------------------------

// Player states, in the order of the state field.
enum { NETSTATE_SETUP, NETSTATE_WAITING, NETSTATE_LOADING, NETSTATE_READY, NETSTATE_RACING, NETSTATE_FINISHED };
// The state's name as the waiting room shows it; null outside 0-5.
const char* netStateName(int state);

constexpr int NETPLAYERDATA_SIZE = 28;
constexpr uint32_t NETFLAG_HOST = 0x100;

// Every player's data record, replicated to every machine (28 bytes on the wire, little-endian:
// car u32, time f32, name 16 bytes, flags u32 with slot in bits 0-3, state in 4-7, host in 8).
struct NETPLAYERDATA {
  uint32_t car;
  float time;
  char name[16];
  uint32_t flags;
};
// Writes a record's 28 bytes.
void netEncodePlayerData(const NETPLAYERDATA* data, uint8_t out[NETPLAYERDATA_SIZE]);
// Reads a record from bytes; 1, or 0 (record zeroed) when size is not 28. The name is always
// terminated at byte 15.
int netDecodePlayerData(const uint8_t* bytes, int size, NETPLAYERDATA* data);
// The flag fields: slot and state as signed 4-bit numbers, and the host bit.
int netFlagsSlot(uint32_t flags);
int netFlagsState(uint32_t flags);
int netFlagsHost(uint32_t flags);
uint32_t netMakeFlags(int slot, int state, int host);

// ---- Layer life, connections and sessions --------------------------------------------------

// Connection state: 0 no object, 1 created, 2 connection initialised, 3 in a session.
int netGetConnectionState();

// Makes the session endpoint (state 1) and clears the race-started flag; returns 0.
int32_t InitNetwork();
// Leaves the session and frees the endpoint (state 0). A host that has loaded its race first waits
// (at most 5 s, handling messages) until every other racer is READY or later, or gone.
void ShutdownConnection();
// Lists the connections (one: "UDP/IP"); state 1 only.
void BuildDirectPlayCOnnections();
void netSelectConnection(int index);
int netGetConnectionCount();
// The entry's name, or null for an index outside the list.
const char* netGetConnectionName(int index);
// Initialises the selected connection once (state 2); returns 1.
int InitCurrentConnection();
// Refreshes the session list from what discovery found so far (16 at most); state 2 only.
void BuildSessionsList();
void netSelectSession(int index);
int netGetSelectedSession();
int netGetSessionCount();
// The session's name, or null for an index outside the list.
const char* netGetSessionName(int index);
// Copies the selected session's instance id; fatal when none is selected.
void netGetSelectedSessionInstance(uint8_t out[16]);

// The names for hosting and joining: the computer's and the user's names, upper case, with
// "SESSION" and "UNKNOWN" when a name cannot be read or does not fit 15 characters.
void netMakeSessionName(char out[16]);
// The player's name is the driver's name set here (the options' player name), upper case; without
// one, the user name as above. The host makes every name of its session unique by a suffix.
void netMakePlayerName(char out[16]);
void netSetDriverName(const char* name);

// Opens a session with this machine as host, its player and "ACTIVEGROUP"; returns 0.
int32_t HostSession(const char* sessionName, const char* playerName);
// Joins the session with that instance id and finds "ACTIVEGROUP"; returns 0.
int32_t JoinSession(const uint8_t instance[16], const char* playerName);

// ---- Players and the active group ----------------------------------------------------------

// Reads a player's record; 1, or 0 (record zeroed) when the player has left the session.
int GetNetPlayerData(DPID player, NETPLAYERDATA* data);
// Writes the local player's record to every machine, guaranteed (nothing after a lost session).
void SetPlayerData(const NETPLAYERDATA* data);
void netSetLocalPlayerState(int state);
void netSetLocalPlayerTime(float seconds);
void netSetLocalPlayerCar(uint32_t index);
// Stores at most 15 characters of text in the local player's name field.
void netSetLocalPlayerName(const char* text);
// The track this machine's game races when it holds the session: the host stores it in its name
// field at once; any other machine keeps it for a hand-over before it has read the session's track.
void netChooseTrack(const char* name);
// Marks this machine as the host (the host bit of its record); an empty name field takes the track
// the previous host named (the one chosen here, where this machine never read one).
void netBecomeHost();
// The player's car index; an index outside the car descriptions reads as 0.
int netGetPlayerCar(DPID player);
int netGetPlayerState(DPID player);
float netGetPlayerTime(DPID player);
// Copies the player's short name into buffer (at most n - 1 characters, terminated); 0 on failure.
int netGetPlayerName(DPID player, char* buffer, int n);

using NETENUMCALLBACK = void (*)(DPID player, void* context);
// Calls back for every player of the session, in join order.
void EnumPlayers(NETENUMCALLBACK callback, void* context);
// Calls back for every player in "ACTIVEGROUP", in the order they were added.
void EnumActiveGroupPlayers(NETENUMCALLBACK callback, void* context);
// Adds a player to "ACTIVEGROUP": its signal to race.
void netActivatePlayer(DPID player);
// Fills ids with the active group's players (at most 8); returns their count.
int netGetActivePlayerIds(DPID* ids);
// The state of the active group's host player; 0 when there is none. The host is the player
// that holds the session; a host bit in any other player's record is ignored (and counted).
int netGetHostState();
// Copies the host player's 16-byte name field (the track name) into buffer. When the active group
// has no host (it left), the name its record had when it was activated here; left alone when
// there was none.
void netGetHostName(char* buffer);
// Copies the host's track name into out when it is a name of 1-15 letters, digits, "_" or "-" and
// "tracks\<name>\<name>.mis" exists; 1, else 0 (out empty).
int netGetHostTrack(char out[16]);
// 1 when every player of the active group is in that state (also when it is empty).
int netAllPlayersInState(int state);
// How many players of the session (in the active group or not) are in that state.
int netCountPlayersInState(int state);

void netSetNetworkGame(int value);
int netGetNetworkGame();
// The local player's id while this is a network game, else 0.
DPID netGetLocalPlayerId();
int netIsHost();
int netIsActivated();
void netSetRaceStarted();
int netIsRaceStarted();
// 1 once the session was lost: the machine then sends nothing and finishes its race alone.
int netIsSessionLost();

// ---- Sending and receiving -----------------------------------------------------------------

// Sends to every player, or to "ACTIVEGROUP" when toActiveGroup is non-zero.
void netSendMessage(const void* data, int size, int toActiveGroup, int guaranteed);
// Sends to one player.
void netSendMessage(DPID player, const void* data, int size, int guaranteed);
// Takes the next message or notice: 1 with the sender (0 for a notice) and *size its length, or
// 0 when none waits. A message larger than *size is dropped and counted, and the next one taken.
int ReceiveMessage(DPID* sender, void* buffer, int* size);

// ---- Race messages and car states ----------------------------------------------------------

enum { NETMSG_CHAT = 0, NETMSG_CARSTATE = 1, NETMSG_RACESTART = 2, NETMSG_FINISHTIME = 3 };
constexpr int NETMSG_BUFFERSIZE = 1096;
constexpr int NETCARSTATE_SIZE = 88;

// One car's state as it goes on the wire (88 bytes, little-endian).
struct NETCARSTATE {
  uint32_t type;
  uint32_t tick;
  uint32_t carType;
  uint32_t carIndex;
  float position[3];
  float velocity[3];
  float angles[3];
  float spin[3];
  float wheels[4];
  int8_t drive;
  int8_t steer;
  int16_t revs;
  uint32_t flags;  // bit 0 braking, bit 1 the sender is paused
};
void netEncodeCarState(const NETCARSTATE* s, uint8_t out[NETCARSTATE_SIZE]);
// 1 with the state, or 0 when size is not 88 or the type is not a car state.
int netDecodeCarState(const uint8_t* bytes, int size, NETCARSTATE* s);
// The type of a well-formed game message (exact size per type; chat 5-1096 bytes with its text
// ended inside; every float of a car state finite), or -1 for a short, long or unknown one.
int netCheckGameMessage(const uint8_t* bytes, int size);
// 1 when every float of the state (position, velocity, angles, spin, wheels) is finite.
int netCarStateFinite(const NETCARSTATE* s);

// The fields of a race car that network play reads and writes.
struct NETCARFIELDS {
  float position[3];
  float velocity[3];
  float angles[3];
  float spin[3];
  float wheels[4];
  float drive;
  float steer;
  int32_t revs;
  int braking;
  int paused;
  uint32_t carType;
  uint32_t carIndex;
  DPID netPlayerId;
  float timer;        // send countdown of a local car; seconds since the last state of a network car
  uint32_t lastTick;  // the tick of the last state applied
  int haveTick;       // a state was applied since the car was made
};

// What network play needs of the race: the cars, their descriptions and the game's flags. The
// race side installs these; until then there are no cars and no descriptions, and a default that
// is reached reports so once (engine/qvcore/qvhook.h).
struct NETRACEHOOKS {
  CAR* (*findNetCar)(DPID player);        // the car of a network player, or null
  NETCARFIELDS* (*carFields)(CAR* car);   // the car's network fields
  void (*applyCarState)(CAR* car);        // pushes the fields into the car's frame and physics
  void (*freeCar)(CAR* car);
  int (*numCarDescs)();
  const char* (*carDescText)(int index);  // the description's display text
  int (*gamePaused)();
  float (*frameStep)();                   // the frame step in seconds
};
void netSetRaceHooks(const NETRACEHOOKS* hooks);

// The console's printer; the console library installs it. Without one, lines go to the trace.
using NETCONSOLEPRINT = void (*)(STCONSOLE* console, const char* line);
void netSetConsolePrinter(NETCONSOLEPRINT print);
void netSetConsole(STCONSOLE* console);

// Handles every waiting message; car states are applied only when applyCarStates is non-zero.
void netProcessMessages(int applyCarStates);
// The sending step of a local car: about every 0.05 seconds its state goes to every player.
void netSendCarState(CAR* car);
void netSendRaceStart();
void netSendFinishTime(DPID player, float seconds);

// Applies a received state to a network car (blended, or set at once when the sender is paused);
// 1, or 0 when the state is older than the last applied one, or -1 (the car untouched) when a
// float of it is not finite: one NaN would spread through the race and stall its position sort.
int netApplyCarState(NETCARFIELDS* car, const NETCARSTATE* s);
// Fills a state from a local car with the given tick.
void netFillCarState(const NETCARFIELDS* car, uint32_t tick, int paused, NETCARSTATE* s);

// A u32 millisecond clock (monotonic), the tick sent with every car state.
uint32_t netGetTicks();

// What incoming handling dropped, by reason.
struct NETMSGSTATS {
  uint32_t stale;        // car states older than the last applied
  uint32_t malformed;    // wrong size for the type, or chat text not ended
  uint32_t unknownType;
  uint32_t badSender;    // a sender that is not a player of the session
  uint32_t notFromHost;  // race start or finish time from a player who is not the host
  uint32_t tooBig;       // larger than the receive buffer
  uint32_t noCar;        // car states for a player without a car
  uint32_t nonFinite;    // car states with a position, speed, angle or wheel that is not a number
                         // (on the host also those it stopped before passing them on)
  uint32_t forgedHost;   // players whose record claimed the host bit while another held the session
  uint32_t sentStates;     // car states this machine sent
  uint32_t appliedStates;  // car states applied to this machine's network cars
};
NETMSGSTATS netGetMessageStats();
// The session layer's drop counts: the endpoint's, or as they stood when it was shut down.
struct PLNETSTATS;
PLNETSTATS netGetSessionStats();
// The latest notice line ("... LEAVES THE GAME", "... IS NOW THE HOST"), shown on the race's console
// and in the waiting room; *count gets how many there were this session (0: none, and "").
const char* netGetLastNotice(uint32_t* count);
// The last chat line formed ("NAME>\ttext"), for tests; empty before the first.
const char* netGetLastChatLine();

// ---- The network dialogs -------------------------------------------------------------------

// Runs "Select Connection" until this machine hosts or joins a session.
int32_t netSelectConnectionDialog(void* instance);
// Runs "Select Car" until a car is chosen.
int32_t netSelectCarDialog(void* instance);
// Runs "Waiting Room" until the local player is activated, the host starts, or the player
// chooses to watch.
int32_t netWaitingRoomDialog(void* instance);
// The network start of the game, after InitNetwork and the connection list: the three dialogs and
// the states between them. Copies the host's track into track (16 bytes) and returns 1, or
// returns 0 with a notice when the session offers no usable track.
int netRunStartDialogs(char track[16]);

// ---- Tests ---------------------------------------------------------------------------------

// The game's 16-byte application id, which selects its sessions on the network.
const uint8_t* netApplicationId();
// The layer's state, so that one process can hold several machines.
struct NETLAYER;
NETLAYER* netCreateLayerForTest();
// Makes a layer the current one (null: the program's own); returns the previous one.
NETLAYER* netUseLayerForTest(NETLAYER* layer);
void netFreeLayerForTest(NETLAYER* layer);
// Sets the ports and addresses the next InitNetwork uses, in place of the environment's.
struct PLNETCONFIG;
void netSetTransportConfigForTest(const PLNETCONFIG* cfg);
// The current layer's endpoint (tests reach the session layer's counts through it).
struct PLNET;
PLNET* netGetTransportForTest();
