// The race's cars as the network layer sees them: what a car sends, how a received state reaches
// the car, which cars take states, and a car freed when its player leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/qvio/qvfs.h"
#include "game/car/car.h"
#include "game/general/gamemain.h"
#include "game/general/netlink.h"
#include "game/multplay/net.h"
#include "game/multplay/netdlg.h"
#include "platform/net/plnet.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

CAR* NewCar(uint32_t player, int controller)
{
  CAR* car = AllocCAR(nullptr);
  car->netPlayerId = player;
  car->controller = controller;
  return car;
}

NETCARSTATE StateAt(uint32_t tick, float x, uint32_t flags = 0)
{
  NETCARSTATE s{};
  s.type = NETMSG_CARSTATE;
  s.tick = tick;
  s.position[0] = x;
  s.flags = flags;
  return s;
}

class NetLink : public testing::Test {
protected:
  void SetUp() override
  {
    InitCARs();
    NetLinkInstall();
    Game.dt = 0.02f;
    Game.paused = 0;
  }
  void TearDown() override
  {
    netSetRaceHooks(nullptr);
    InitCARs();
  }
};

TEST_F(NetLink, OnlyCarsThatFollowTheNetworkTakeStates)
{
  CAR* own = NewCar(5, 0);
  CAR* driver = NewCar(6, 1);
  CAR* remote = NewCar(7, 2);
  EXPECT_EQ(NetLinkFindCar(5), nullptr) << "this machine's own car";
  EXPECT_EQ(NetLinkFindCar(6), nullptr) << "a computer driver's car";
  EXPECT_EQ(NetLinkFindCar(7), remote);
  EXPECT_EQ(NetLinkFindCar(8), nullptr);
  (void)own;
  (void)driver;
}

TEST_F(NetLink, ReceivedStateBlendsIntoTheCarByItsBlendTime)
{
  CAR* car = NewCar(7, 2);
  car->position = VEC3{10, 20, 30};
  car->angles[1] = 3.0f;
  car->blendTime = 0.25f;
  NETCARFIELDS* f = NetLinkCarFields(car);
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(f->timer, 0.25f) << "a network car's weight is its blend time";
  NETCARSTATE s = StateAt(100, 50.0f, 1);
  s.position[1] = 20;
  s.position[2] = 30;
  s.angles[1] = -3.0f;
  s.velocity[2] = 12.0f;
  s.wheels[3] = 4.5f;
  s.revs = -2;
  s.drive = -127;
  ASSERT_EQ(netApplyCarState(f, &s), 1);
  NetLinkApplyCarState(car);
  EXPECT_FLOAT_EQ(car->position.x, 0.25f * 50 + 0.75f * 10);
  EXPECT_NEAR(car->angles[1], 3.0f + 0.25f * (2 * 3.14159265f - 6.0f), 1e-5) << "the short way round";
  EXPECT_EQ(car->angles16[1], std::lround(car->angles[1] * 10430.378f)) << "the frame's angles follow";
  EXPECT_FLOAT_EQ(car->localVelocity.z, 12.0f) << "the velocity the car hands its model";
  EXPECT_FLOAT_EQ(car->wheels[3].rate, 4.5f);
  EXPECT_EQ(car->revs, -2);
  EXPECT_FLOAT_EQ(car->drive, -1.0f);
  EXPECT_EQ(car->braking, 1);
  EXPECT_EQ(car->paused, 0u);
  EXPECT_FLOAT_EQ(car->blendTime, 0.0f) << "the blend starts again";
  const NETLINKCARLOG* log = NetLinkCarLog(7);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->applied, 1u);
  EXPECT_FLOAT_EQ(log->last[0], car->position.x);
}

TEST_F(NetLink, CarMadeAgainInAFreedRecordTakesItsFirstStateWhateverTheTick)
{
  CAR* car = NewCar(7, 2);
  NETCARSTATE late = StateAt(0x90000000u, 1.0f);
  ASSERT_EQ(netApplyCarState(NetLinkCarFields(car), &late), 1);
  NetLinkApplyCarState(car);
  NetLinkFreeCar(car);
  EXPECT_EQ(GetNumCARs(), 0);
  CAR* again = NewCar(7, 2);
  ASSERT_EQ(again, car) << "the pool hands out the same record";
  NETCARSTATE early = StateAt(5, 2.0f);
  EXPECT_EQ(netApplyCarState(NetLinkCarFields(again), &early), 1);
}

// Two machines in this process, one car record standing for the joining player's car on both:
// its own (controller 0) while the joining machine sends, the host's copy (controller 2) while the
// host receives.
class NetLinkSession : public NetLink {
protected:
  NETLAYER* host = nullptr;
  NETLAYER* join = nullptr;
  PLNETCONFIG cfg;

  void SetUp() override
  {
    NetLink::SetUp();
    cfg.discoveryAddr = kLoopback;
    cfg.discoveryPort = 0;
    cfg.bindAddr = kLoopback;
    cfg.joinTimeoutMs = 3000;
    host = Machine();
    NETCONNDLG h;
    netconnOpen(&h);
    netconnSelectConnection(&h, 0);
    netconnPressHost(&h);
    cfg.discoveryPort = plnetDiscoveryPort(netGetTransportForTest());
    netSetNetworkGame(1);
    join = Machine();
    NETCONNDLG j;
    netconnOpen(&j);
    netconnSelectConnection(&j, 0);
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         j.sessions.empty() && std::chrono::steady_clock::now() < end;) {
      netconnTick(&j);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(j.sessions.empty());
    netconnSelectRow(&j, 0);
    netconnPressJoin(&j);
    ASSERT_EQ(j.ended, 1);
    netSetNetworkGame(1);
  }
  void TearDown() override
  {
    netFreeLayerForTest(join);
    netFreeLayerForTest(host);
    netUseLayerForTest(nullptr);
    netSetTransportConfigForTest(nullptr);
    NetLink::TearDown();
  }
  NETLAYER* Machine()
  {
    NETLAYER* layer = netCreateLayerForTest();
    netUseLayerForTest(layer);
    netSetTransportConfigForTest(&cfg);
    InitNetwork();
    BuildDirectPlayCOnnections();
    return layer;
  }
  // The host handles what arrives until the player's car was last placed at x.
  bool HostPlaces(uint32_t player, float x)
  {
    netUseLayerForTest(host);
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3); std::chrono::steady_clock::now() < end;) {
      netProcessMessages(1);
      const NETLINKCARLOG* log = NetLinkCarLog(player);
      if (log && log->last[0] == x) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST_F(NetLinkSession, LocalCarSendsOnItsCountdownAndTheOtherMachineFollowsIt)
{
  netUseLayerForTest(join);
  const DPID joinId = netGetLocalPlayerId();
  CAR* car = NewCar(joinId, 0);
  car->position = VEC3{100, 5, -40};
  car->localVelocity = VEC3{0, 0, 9};
  // One second of 0.02 s frames: the countdown of 0.05 s runs out on every third frame.
  for (int frame = 0; frame < 50; ++frame) netSendCarState(car);
  EXPECT_EQ(netGetMessageStats().sentStates, 17u);

  // On the host the same player's car stands still where it was last seen, a second ago.
  car->controller = 2;
  car->position = VEC3{0, 0, 0};
  car->localVelocity = VEC3{0, 0, 0};
  car->blendTime = 1.0f;
  ASSERT_TRUE(HostPlaces(joinId, 100.0f));
  EXPECT_FLOAT_EQ(car->position.x, 100.0f) << "after a second without states the car goes the whole way";
  EXPECT_FLOAT_EQ(car->position.z, -40.0f);
  EXPECT_FLOAT_EQ(car->localVelocity.z, 9.0f);
  EXPECT_EQ(car->paused, 0u);

  // Paused, the sender's next state places the car at once and marks it paused.
  netUseLayerForTest(join);
  car->controller = 0;
  car->position = VEC3{200, 5, -40};
  Game.paused = 1;
  for (int frame = 0; frame < 3; ++frame) netSendCarState(car);
  Game.paused = 0;
  car->controller = 2;
  car->position = VEC3{100, 5, -40};
  car->blendTime = 0.0f;
  ASSERT_TRUE(HostPlaces(joinId, 200.0f));
  EXPECT_FLOAT_EQ(car->position.x, 200.0f);
  EXPECT_EQ(car->paused, 1u);
}

}  // namespace
