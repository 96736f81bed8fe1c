// The layer's states and lists on one machine: the connection and session lists, the fatal calls
// out of order, the flags, and reads of players that are not (or no longer) in the session.
#include <gtest/gtest.h>

#include <cstring>

#include "game/multplay/net.h"
#include "platform/net/plnet.h"
#include "tests/multplay/net_wait.h"

using nettest::kLoopback;
using nettest::WaitFor;

namespace {

class GamenetLayer : public testing::Test {
protected:
  NETLAYER* layer = nullptr;
  void SetUp() override
  {
    layer = netCreateLayerForTest();
    netUseLayerForTest(layer);
    PLNETCONFIG cfg;
    cfg.discoveryAddr = kLoopback;
    cfg.discoveryPort = 0;
    cfg.bindAddr = kLoopback;
    netSetTransportConfigForTest(&cfg);
  }
  void TearDown() override
  {
    netFreeLayerForTest(layer);
    netSetTransportConfigForTest(nullptr);
  }
};

TEST_F(GamenetLayer, ConnectionStatesListsAndFlags)
{
  EXPECT_EQ(netGetConnectionState(), 0);
  EXPECT_EQ(InitNetwork(), 0);
  EXPECT_EQ(netGetConnectionState(), 1);
  EXPECT_EQ(netIsRaceStarted(), 0);
  BuildDirectPlayCOnnections();
  ASSERT_EQ(netGetConnectionCount(), 1);
  EXPECT_STREQ(netGetConnectionName(0), "UDP/IP");
  EXPECT_EQ(netGetConnectionName(-1), nullptr);
  EXPECT_EQ(netGetConnectionName(1), nullptr);
  netSelectConnection(0);
  EXPECT_EQ(InitCurrentConnection(), 1);
  EXPECT_EQ(netGetConnectionState(), 2);
  // A second choice changes the selection only.
  netSelectConnection(3);
  EXPECT_EQ(InitCurrentConnection(), 1);
  EXPECT_EQ(netGetConnectionState(), 2);
  BuildSessionsList();
  EXPECT_EQ(netGetSessionCount(), 0);
  EXPECT_EQ(netGetSelectedSession(), -1);
  EXPECT_EQ(netGetSessionName(0), nullptr);

  ASSERT_EQ(HostSession("BOX", "ME"), 0);
  EXPECT_EQ(netGetConnectionState(), 3);
  EXPECT_EQ(netIsHost(), 1);
  EXPECT_EQ(netIsActivated(), 0);
  // The local id shows only in a network game.
  EXPECT_EQ(netGetLocalPlayerId(), 0u);
  netSetNetworkGame(1);
  DPID me = netGetLocalPlayerId();
  EXPECT_NE(me, 0u);
  // An empty active group: everyone is in any state, and there is no host.
  EXPECT_EQ(netAllPlayersInState(NETSTATE_RACING), 1);
  EXPECT_EQ(netGetHostState(), 0);
  char name[16] = "left alone";
  netGetHostName(name);
  EXPECT_STREQ(name, "left alone");
  // The setters change one field each.
  netSetLocalPlayerCar(2);
  netSetLocalPlayerTime(12.5f);
  netSetLocalPlayerState(NETSTATE_LOADING);
  netSetLocalPlayerName("a-track-name-longer-than-15");
  NETPLAYERDATA d;
  ASSERT_EQ(GetNetPlayerData(me, &d), 1);
  EXPECT_EQ(d.car, 2u);
  EXPECT_EQ(d.time, 12.5f);
  EXPECT_EQ(netFlagsState(d.flags), NETSTATE_LOADING);
  EXPECT_EQ(netFlagsHost(d.flags), 1);
  EXPECT_STREQ(d.name, "a-track-name-lo");
  // Without car descriptions every index reads as car 0.
  EXPECT_EQ(netGetPlayerCar(me), 0);
  // A player who is not in the session reads as a zero record, not a fault.
  EXPECT_EQ(GetNetPlayerData(0x7777, &d), 0);
  EXPECT_EQ(netGetPlayerState(0x7777), 0);
  EXPECT_EQ(netGetPlayerName(0x7777, name, sizeof name), 0);
  netActivatePlayer(0x7777);
  netActivatePlayer(me);
  netProcessMessages(0);
  EXPECT_EQ(netIsActivated(), 1);
  DPID ids[8];
  ASSERT_EQ(netGetActivePlayerIds(ids), 1);
  EXPECT_EQ(netGetHostState(), NETSTATE_LOADING);
  netSetRaceStarted();
  EXPECT_EQ(netIsRaceStarted(), 1);
  ShutdownConnection();
  EXPECT_EQ(netGetConnectionState(), 0);
  InitNetwork();
  EXPECT_EQ(netIsRaceStarted(), 0);
}

TEST_F(GamenetLayer, AfterTheSessionIsLostNothingIsSentAndNothingIsFatal)
{
  InitNetwork();
  BuildDirectPlayCOnnections();
  InitCurrentConnection();
  ASSERT_EQ(HostSession("BOX", "ME"), 0);
  netSetNetworkGame(1);
  plnetAbandonForTest(netGetTransportForTest());
  EXPECT_EQ(netIsSessionLost(), 0);
  netSendRaceStart();
  EXPECT_EQ(netIsSessionLost(), 1);
  netSetLocalPlayerState(NETSTATE_FINISHED);
  netActivatePlayer(netGetLocalPlayerId());
  netSendFinishTime(netGetLocalPlayerId(), 1.0f);
  netProcessMessages(1);
  EXPECT_EQ(netIsActivated(), 0);
}

using GamenetLayerDeathTest = GamenetLayer;

TEST_F(GamenetLayerDeathTest, CallsOutOfOrderAreFatalWithTheirMessages)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(BuildDirectPlayCOnnections(), "not initialised!- can't build connection list!");
  EXPECT_DEATH(
      {
        InitNetwork();
        BuildSessionsList();
      },
      "not connected!- can't build session list!");
  EXPECT_DEATH(
      {
        uint8_t instance[16];
        netGetSelectedSessionInstance(instance);
      },
      "session not been set!");
  EXPECT_DEATH(
      {
        InitNetwork();
        uint8_t nowhere[16] = {1};
        JoinSession(nowhere, "ME");
      },
      "JoinSession - Error: DPERR_NOSESSIONS");
}

}  // namespace
