// Fuzz target: bytes from the network. The first byte picks where they go: the game-message
// check and the car-state and player-record decoders; a game message from a joined peer through
// the host's relay and the game's whole incoming handling; or a raw frame of the wire protocol
// handed to the host as if a peer had sent it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "game/multplay/net.h"
#include "platform/net/plnet.h"
#include "platform/sys/plsys.h"

// The race's car, as far as the target needs one.
struct CAR {};

namespace {

uint32_t g_peer = 0;  // the joined stranger's player id

NETCARFIELDS g_car;
CAR g_carHandle;

void Setup()
{
  PLNETCONFIG cfg;
  cfg.discoveryAddr = 0x7F000001u;
  cfg.discoveryPort = 0;
  cfg.bindAddr = 0x7F000001u;
  netSetTransportConfigForTest(&cfg);
  NETRACEHOOKS hooks = {};
  hooks.findNetCar = [](DPID id) -> CAR* { return id == g_peer ? &g_carHandle : nullptr; };
  hooks.carFields = [](CAR*) { return &g_car; };
  hooks.numCarDescs = [] { return 2; };
  hooks.carDescText = [](int) { return "CAR"; };
  netSetRaceHooks(&hooks);
  InitNetwork();
  BuildDirectPlayCOnnections();
  netSelectConnection(0);
  InitCurrentConnection();
  HostSession("FUZZ", "FUZZ");
  netSetNetworkGame(1);
  uint8_t instance[16];
  PLNET* net = netGetTransportForTest();
  if (plnetSessionInstance(net, instance) != PLNET_OK) abort();
  uint8_t join[64];
  int n = plnetMakeJoinFrameForTest(netApplicationId(), instance, "PEER", join, sizeof join);
  plnetInjectFrameForTest(net, 0, join, n);
  uint32_t ids[8];
  if (plnetEnumPlayers(net, 0, ids, 8) != 2) abort();
  g_peer = ids[1];
  netProcessMessages(1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  qvSetTraceLevel(-1);
  plsysSetDebugOutputQuiet(1);
  Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > 4096) return 0;
  const uint8_t* body = data + 1;
  int n = static_cast<int>(size - 1);
  switch (data[0] % 4) {
    case 0: {
      int type = netCheckGameMessage(body, n);
      NETCARSTATE s;
      const int decoded = netDecodeCarState(body, n, &s);
      // A well-formed car state is one that decodes with every float finite.
      if (decoded != (type == NETMSG_CARSTATE) && !(decoded && !netCarStateFinite(&s))) abort();
      if (decoded) {
        NETCARFIELDS car = g_car;
        const int applied = netApplyCarState(&car, &s);
        if ((applied < 0) != (type != NETMSG_CARSTATE)) abort();
      }
      NETPLAYERDATA d;
      if (netDecodePlayerData(body, n, &d) && d.name[15] != 0) abort();
      return 0;
    }
    case 1: {
      // A game message from the peer, relayed to the host's own queue.
      uint8_t frame[4096 + 9];
      frame[0] = 10;  // a message frame
      for (int i = 0; i < 4; i++) frame[1 + i] = static_cast<uint8_t>(g_peer >> (8 * i));
      std::memset(frame + 5, 0, 4);  // to every player
      std::memcpy(frame + 9, body, static_cast<size_t>(n));
      plnetInjectFrameForTest(netGetTransportForTest(), g_peer, frame, n + 9);
      netProcessMessages(1);
      return 0;
    }
    case 2:
      plnetInjectFrameForTest(netGetTransportForTest(), g_peer, body, n);
      netProcessMessages(1);
      return 0;
    default:
      plnetInjectFrameForTest(netGetTransportForTest(), 0, body, n);
      netProcessMessages(1);
      return 0;
  }
}
