// Network play between machines in one process on 127.0.0.1: the dialogs, the active group, the
// race messages and car states, players leaving, the host role moving, and malformed messages.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/qvio/qvfs.h"
#include "engine/qvio/xlt.h"
#include "game/multplay/net.h"
#include "game/multplay/netdlg.h"
#include "platform/net/plnet.h"
#include "tests/multplay/net_wait.h"

// The race's car as far as these tests need one.
struct CAR {
  NETCARFIELDS f;
  int freed;
  int applied;
};

using nettest::kLoopback;
using nettest::WaitFor;

namespace {

struct Machine {
  NETLAYER* layer = nullptr;
  std::vector<std::unique_ptr<CAR>> cars;
  std::vector<std::string> console;
  DPID id = 0;
};

Machine* g_current = nullptr;

void Use(Machine& m)
{
  netUseLayerForTest(m.layer);
  g_current = &m;
}

CAR* FindCar(DPID id)
{
  for (auto& c : g_current->cars)
    if (!c->freed && c->f.netPlayerId == id) return c.get();
  return nullptr;
}

const NETRACEHOOKS kHooks = {
    FindCar,
    [](CAR* c) { return &c->f; },
    [](CAR* c) { c->applied++; },
    [](CAR* c) { c->freed = 1; },
    [] { return 3; },
    [](int i) {
      static const char* const names[] = {"BCAR", "TRUCK", "BUGGY"};
      return names[i];
    },
    [] { return 0; },
    [] { return 0.02f; },
};

void Print(STCONSOLE*, const char* line) { g_current->console.emplace_back(line); }

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
  for (auto& l : lines)
    if (l == line) return true;
  return false;
}

// A race of several machines: the first hosts, the others join through the dialog models.
class GamenetRace : public testing::Test {
protected:
  std::vector<std::unique_ptr<Machine>> m;
  PLNETCONFIG cfg;
  STCONSOLE* console = reinterpret_cast<STCONSOLE*>(&cfg);  // any non-null pointer

  std::string base;

  void SetUp() override
  {
    // A data folder with the network track's mission file and nothing else.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    base = testing::TempDir() + "net_" + info->name() + "_" + std::to_string(getpid());
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base + "/tracks/trk3");
    std::ofstream(base + "/tracks/trk3/trk3.mis") << "mission\n";
    setenv("QENAPPDATA", base.c_str(), 1);
    qvfsShutdown();
    qvfsInit("");
    netSetRaceHooks(&kHooks);
    netSetConsolePrinter(Print);
    cfg.discoveryAddr = kLoopback;
    cfg.discoveryPort = 0;
    cfg.bindAddr = kLoopback;
    cfg.joinTimeoutMs = 3000;
  }
  void TearDown() override
  {
    for (auto& x : m) netFreeLayerForTest(x->layer);
    netUseLayerForTest(nullptr);
    netSetTransportConfigForTest(nullptr);
    netSetRaceHooks(nullptr);
    netSetConsolePrinter(nullptr);
    qvfsShutdown();
    std::filesystem::remove_all(base);
  }

  Machine& Add()
  {
    m.push_back(std::make_unique<Machine>());
    m.back()->layer = netCreateLayerForTest();
    Use(*m.back());
    netSetTransportConfigForTest(&cfg);
    InitNetwork();
    BuildDirectPlayCOnnections();
    netSetConsole(console);
    return *m.back();
  }
  Machine& Host()
  {
    Machine& h = Add();
    NETCONNDLG d;
    netconnOpen(&d);
    EXPECT_EQ(d.connections.size(), 1u);
    EXPECT_EQ(d.hostEnabled, 0);
    netconnSelectConnection(&d, 0);
    EXPECT_EQ(d.hostEnabled, 1);
    netconnPressHost(&d);
    EXPECT_EQ(d.ended, 1);
    EXPECT_EQ(netGetConnectionState(), 3);
    cfg.discoveryPort = plnetDiscoveryPort(netGetTransportForTest());
    h.id = netGetLocalPlayerIdRaw();
    return h;
  }
  Machine& Join()
  {
    Machine& c = Add();
    NETCONNDLG d;
    netconnOpen(&d);
    netconnSelectConnection(&d, 0);
    EXPECT_TRUE(WaitFor([&] {
      netconnTick(&d);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return !d.sessions.empty();
    }));
    EXPECT_EQ(d.joinEnabled, 0);  // no session chosen yet
    netconnPressJoin(&d);
    EXPECT_EQ(d.ended, 0);
    netconnSelectRow(&d, 0);
    EXPECT_EQ(d.joinEnabled, 1);
    netconnPressJoin(&d);
    EXPECT_EQ(d.ended, 1);
    c.id = netGetLocalPlayerIdRaw();
    return c;
  }
  static DPID netGetLocalPlayerIdRaw()
  {
    netSetNetworkGame(1);
    DPID id = netGetLocalPlayerId();
    netSetNetworkGame(0);
    return id;
  }
  // Every machine picks a car, as the car dialog does, and moves to WAITING.
  void ChooseCar(Machine& x, int row)
  {
    Use(x);
    netSetNetworkGame(1);
    netSetLocalPlayerState(NETSTATE_SETUP);
    NETCARDLG d;
    netcarOpen(&d);
    EXPECT_EQ(d.cars.size(), 3u);
    netcarPressOk(&d);
    EXPECT_EQ(d.ended, 0);  // OK is disabled before a car is chosen
    netcarSelect(&d, row);
    netcarPressOk(&d);
    EXPECT_EQ(d.ended, 1);
    if (netIsHost()) netSetLocalPlayerName("trk3");
    netSetLocalPlayerState(NETSTATE_WAITING);
  }
  void Pump()
  {
    for (auto& x : m) {
      Use(*x);
      netProcessMessages(1);
    }
  }
  // Waits until every machine sees the given state for a player.
  bool AllSee(DPID player, int state)
  {
    return WaitFor([&] {
      bool all = true;
      for (auto& x : m) {
        Use(*x);
        netProcessMessages(1);
        if (netGetPlayerState(player) != state) all = false;
      }
      return all;
    });
  }
  // The host and that many joiners in the waiting room, each with the car of that row chosen:
  // true once every machine sees the last to join WAITING. The machines are m, the host first.
  bool WaitingRoom(int joiners, int row)
  {
    std::vector<Machine*> all{&Host()};
    for (int i = 0; i < joiners; i++) all.push_back(&Join());
    for (Machine* x : all) ChooseCar(*x, row);
    return AllSee(all.back()->id, NETSTATE_WAITING);
  }
  // On the machines given, a car for each of the players, as loading the race makes them.
  static void GiveCars(std::initializer_list<Machine*> on, std::initializer_list<DPID> players)
  {
    for (Machine* x : on) {
      Use(*x);
      for (DPID id : players) {
        auto c = std::make_unique<CAR>();
        c->f = {};
        c->f.netPlayerId = id;
        c->freed = c->applied = 0;
        x->cars.push_back(std::move(c));
      }
    }
  }
  // Waits until the condition holds, handling the current machine's messages meanwhile.
  static bool Handled(const std::function<bool()>& done)
  {
    return WaitFor([&] {
      netProcessMessages(1);
      return done();
    });
  }
  // The host leaves; true once `heir` holds the session, its waiting room `room` ticked after.
  static bool HostLeavesTo(Machine& host, Machine& heir, NETWAITDLG* room)
  {
    Use(host);
    ShutdownConnection();
    Use(heir);
    const bool took = WaitFor([&] {
      netwaitMessage(room);
      return netIsHost() == 1;
    }, 10000);
    if (took) netwaitTick(room);
    return took;
  }
  // The host presses START in its waiting room.
  static void PressStart(Machine& host)
  {
    Use(host);
    NETWAITDLG w;
    netwaitOpen(&w);
    netwaitPressStart(&w);
  }
};

TEST_F(GamenetRace, StartActivatesWaitingPlayersOnlyAndTheRaceRuns)
{
  Machine& h = Host();
  Machine& a = Join();
  Machine& b = Join();
  ChooseCar(h, 1);
  ChooseCar(a, 2);
  Use(b);
  netSetNetworkGame(1);  // b is still choosing its car: SETUP
  ASSERT_TRUE(AllSee(a.id, NETSTATE_WAITING));
  ASSERT_TRUE(AllSee(h.id, NETSTATE_WAITING));

  Use(a);
  NETWAITDLG wa;
  netwaitOpen(&wa);
  EXPECT_EQ(wa.startEnabled, 0);
  ASSERT_EQ(wa.lines.size(), 3u);
  // Each machine numbers its own slot by where its listing met it.
  EXPECT_EQ(wa.lines[1].substr(0, 3), " 1 ");
  EXPECT_NE(wa.lines[0].find("TRUCK"), std::string::npos);
  EXPECT_NE(wa.lines[1].find("BUGGY"), std::string::npos);
  EXPECT_NE(wa.lines[1].find("WAITING"), std::string::npos);
  netwaitPressStart(&wa);  // not the host: nothing
  EXPECT_EQ(wa.ended, 0);

  Use(h);
  NETWAITDLG wh;
  netwaitOpen(&wh);
  EXPECT_EQ(wh.startEnabled, 1);
  netwaitPressStart(&wh);
  EXPECT_EQ(wh.ended, 1);
  // The host's own notice is in before the dialog ends.
  EXPECT_EQ(netIsActivated(), 1);
  DPID ids[8];
  ASSERT_EQ(netGetActivePlayerIds(ids), 2);
  EXPECT_EQ(ids[0], h.id);
  EXPECT_EQ(ids[1], a.id);

  Use(a);
  ASSERT_TRUE(WaitFor([&] {
    netwaitTick(&wa);
    return wa.ended;
  }));
  EXPECT_EQ(netIsActivated(), 1);

  // The late player is not activated; it may watch once the host is loading.
  Use(b);
  NETWAITDLG wb;
  netwaitOpen(&wb);
  // Spectator is usable before the first tick; pressed before the host loads, it waits.
  EXPECT_EQ(wb.spectatorEnabled, 1);
  netwaitPressSpectator(&wb);
  EXPECT_EQ(wb.ended, 0);
  EXPECT_EQ(wb.spectatorWanted, 1);
  netwaitTick(&wb);
  EXPECT_EQ(wb.ended, 0);
  EXPECT_EQ(wb.spectatorEnabled, 0);
  ASSERT_TRUE(WaitFor([&] {
    DPID ids[8];
    return netGetActivePlayerIds(ids) == 2;
  }));
  char track[16];
  EXPECT_EQ(netGetHostTrack(track), 1);
  EXPECT_STREQ(track, "trk3");
  char name[16] = {};
  netGetHostName(name);
  EXPECT_STREQ(name, "trk3");
  Use(h);
  netSetLocalPlayerState(NETSTATE_LOADING);
  Use(a);
  netSetLocalPlayerState(NETSTATE_LOADING);
  Use(b);
  ASSERT_TRUE(WaitFor([&] {
    netwaitTick(&wb);
    return wb.ended == 1;
  }));
  EXPECT_EQ(wb.spectator, 1);
  EXPECT_EQ(netIsActivated(), 0);

  // Loading: a car per active player; the others' cars follow their states.
  GiveCars({&h, &a, &b}, {h.id, a.id});
  for (auto* x : {&h, &a, &b}) {
    Use(*x);
    if (netIsActivated()) netSetLocalPlayerState(NETSTATE_READY);
  }
  Use(h);
  ASSERT_TRUE(WaitFor([&] { return netAllPlayersInState(NETSTATE_READY) == 1; }));
  netSendRaceStart();
  netSetRaceStarted();
  netSetLocalPlayerState(NETSTATE_RACING);
  ASSERT_TRUE(AllSee(a.id, NETSTATE_RACING));
  Use(a);
  EXPECT_EQ(netIsRaceStarted(), 1);

  // a's car sends at 20 Hz over 1/50 s frames; h and b follow it.
  Use(a);
  CAR* mine = FindCar(a.id);
  mine->f.position[0] = 10.0f;
  int sent = 0;
  for (int frame = 0; frame < 50; frame++) {
    float before = mine->f.timer;
    netSendCarState(mine);
    if (mine->f.timer > before) sent++;
  }
  EXPECT_GE(sent, 16);
  EXPECT_LE(sent, 17);
  for (auto* x : {&h, &b}) {
    Use(*x);
    ASSERT_TRUE(Handled([&] { return FindCar(a.id)->applied >= 10; }));
    EXPECT_GT(FindCar(a.id)->f.lastTick, 0u);
    EXPECT_EQ(FindCar(h.id)->applied, 0);  // never another player's car
  }

  // The host reports a's finishing time; a writes it with FINISHED.
  Use(h);
  netSendFinishTime(a.id, 83.25f);
  Use(a);
  ASSERT_TRUE(Handled([&] { return netGetPlayerState(a.id) == NETSTATE_FINISHED; }));
  EXPECT_EQ(netGetPlayerTime(a.id), 83.25f);

  // a leaves: the others free its car and say so.
  Use(a);
  ShutdownConnection();
  for (auto* x : {&h, &b}) {
    Use(*x);
    ASSERT_TRUE(Handled([&] { return !x->cars.empty() && x->cars[1]->freed; }));
    bool said = false;
    for (auto& l : x->console)
      if (l.find(" LEAVES THE GAME") != std::string::npos) said = true;
    EXPECT_TRUE(said);
  }
}

TEST_F(GamenetRace, HostLeavingMakesTheLowestIdHostAndItsNameIsFound)
{
  ASSERT_TRUE(WaitingRoom(2, 0));
  Machine &h = *m[0], &a = *m[1], &b = *m[2];
  PressStart(h);
  ASSERT_TRUE(WaitFor([&] {
    Use(b);
    DPID ids[8];
    return netGetActivePlayerIds(ids) == 3;
  }));
  Use(a);
  netSetLocalPlayerName("trk3");  // a will carry the track when it becomes host
  // The host leaves while a's record may still be on its way through it.
  Use(h);
  ShutdownConnection();
  Use(a);
  ASSERT_TRUE(Handled([&] { return netIsHost() == 1; }));
  EXPECT_TRUE(Has(a.console, "YOU ARE NOW THE HOST"));
  EXPECT_FALSE(Has(b.console, "YOU ARE NOW THE HOST"));
  Use(b);
  ASSERT_TRUE(Handled([&] {
    char name[16] = {};
    netGetHostName(name);
    return std::strcmp(name, "trk3") == 0;
  }));
  EXPECT_EQ(netIsHost(), 0);
  // The player left behind reads on its console who took over.
  char newHost[16] = {};
  ASSERT_TRUE(netGetPlayerName(a.id, newHost, sizeof newHost));
  EXPECT_TRUE(Handled([&] { return Has(b.console, std::string(newHost) + " IS NOW THE HOST"); })) << newHost;
  EXPECT_FALSE(Has(a.console, std::string(newHost) + " IS NOW THE HOST"));
  // The race start now comes from the new host and is taken.
  Use(a);
  netSendRaceStart();
  Use(b);
  ASSERT_TRUE(Handled([&] { return netIsRaceStarted() == 1; }));
}

TEST_F(GamenetRace, AHostThatLeavesRightAfterStartLeavesTheTrackToTheNewHost)
{
  ASSERT_TRUE(WaitingRoom(1, 0));
  Machine &h = *m[0], &a = *m[1];
  PressStart(h);
  Use(a);
  NETWAITDLG wa;
  netwaitOpen(&wa);
  ASSERT_TRUE(WaitFor([&] {
    netwaitMessage(&wa);
    return netIsActivated() == 1;
  }));
  // The host's race is over (and it is gone) before this machine's waiting room ticks again.
  ASSERT_TRUE(HostLeavesTo(h, a, &wa));
  EXPECT_EQ(wa.ended, 1);
  char track[16];
  ASSERT_EQ(netGetHostTrack(track), 1);
  EXPECT_STREQ(track, "trk3");
}

// The host leaves the waiting room before anyone started: the player with the lowest id takes
// the session and the track the host had named, the rooms say who, and its START races there.
TEST_F(GamenetRace, AHostThatLeavesTheWaitingRoomLeavesItsTrackToTheNewHost)
{
  ASSERT_TRUE(WaitingRoom(2, 0));
  Machine &h = *m[0], &a = *m[1], &b = *m[2];
  NETWAITDLG wa, wb;
  Use(a);
  netwaitOpen(&wa);
  Use(b);
  netwaitOpen(&wb);
  ASSERT_TRUE(HostLeavesTo(h, a, &wa));
  EXPECT_EQ(wa.startEnabled, 1);
  EXPECT_EQ(wa.notice, "YOU ARE NOW THE HOST");
  char newHost[16] = {};
  ASSERT_TRUE(netGetPlayerName(a.id, newHost, sizeof newHost));
  Use(b);
  ASSERT_TRUE(WaitFor([&] {
    netwaitMessage(&wb);
    return wb.notice == std::string(newHost) + " IS NOW THE HOST";
  }, 10000)) << wb.notice;

  Use(a);
  netwaitPressStart(&wa);
  EXPECT_EQ(wa.ended, 1);
  for (Machine* x : {&a, &b}) {
    Use(*x);
    SCOPED_TRACE(x == &a ? "new host" : "player");
    DPID ids[8];
    ASSERT_TRUE(Handled([&] { return netIsActivated() && netGetActivePlayerIds(ids) == 2; }));
    char track[16];
    ASSERT_EQ(netGetHostTrack(track), 1);
    EXPECT_STREQ(track, "trk3");
  }
}

using GamenetRaceDeathTest = GamenetRace;

// A ninth player: the session's host refuses it, and the game ends saying so in words.
TEST_F(GamenetRaceDeathTest, ANinthPlayerIsToldTheSessionIsFull)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Machine& h = Host();
  for (int i = 0; i < 7; i++) Join();
  Use(h);
  uint32_t ids[8];
  ASSERT_EQ(plnetEnumPlayers(netGetTransportForTest(), 0, ids, 8), 8);
  EXPECT_DEATH(Join(), "JoinSession - Error: DPERR_CANTADDPLAYER \\(the session is full: 8 players\\)");
}

// A player that claims the host's part: the host bit and a track of its own in its record, and a
// forged frame that puts it into the active group before the host has started. It races on the
// host's track and starts when the host does, and each machine counts the claim.
TEST_F(GamenetRace, APlayerThatClaimsTheHostBitNeitherChoosesTheTrackNorStartsItself)
{
  std::filesystem::create_directories(base + "/tracks/trk1");
  std::ofstream(base + "/tracks/trk1/trk1.mis") << "mission\n";
  ASSERT_TRUE(WaitingRoom(2, 0));
  Machine &h = *m[0], &a = *m[1], &b = *m[2];
  Use(a);
  NETPLAYERDATA d;
  ASSERT_EQ(GetNetPlayerData(a.id, &d), 1);
  d.flags |= NETFLAG_HOST;
  std::strcpy(d.name, "trk1");
  SetPlayerData(&d);
  uint32_t group = 0;
  char groupName[1][PLNET_NAMESIZE];
  ASSERT_EQ(plnetEnumGroups(netGetTransportForTest(), &group, groupName, 1), 1);
  ASSERT_STREQ(groupName[0], "ACTIVEGROUP");
  for (Machine* x : {&h, &b}) {
    Use(*x);
    ASSERT_TRUE(Handled([&] {
      NETPLAYERDATA seen;
      return GetNetPlayerData(a.id, &seen) && netFlagsHost(seen.flags);
    }));
  }
  std::vector<uint8_t> member = {9};
  for (uint32_t v : {group, a.id})
    for (int i = 0; i < 4; i++) member.push_back(static_cast<uint8_t>(v >> (8 * i)));
  Use(h);
  plnetInjectFrameForTest(netGetTransportForTest(), a.id, member.data(), static_cast<int>(member.size()));
  DPID ids[8];
  EXPECT_EQ(netGetActivePlayerIds(ids), 0) << "in the group before the host started";
  Use(a);
  NETWAITDLG wa;
  netwaitOpen(&wa);
  netwaitTick(&wa);
  EXPECT_EQ(wa.ended, 0);
  EXPECT_EQ(netIsActivated(), 0);

  PressStart(h);
  Use(h);
  netSetLocalPlayerState(NETSTATE_LOADING);
  for (Machine* x : {&h, &a, &b}) {
    Use(*x);
    SCOPED_TRACE(x == &h ? "host" : x == &a ? "claimant" : "player");
    ASSERT_TRUE(Handled([&] { return netGetActivePlayerIds(ids) == 3 && netGetHostState() == NETSTATE_LOADING; }));
    EXPECT_EQ(ids[0], h.id);
    char track[16];
    ASSERT_EQ(netGetHostTrack(track), 1);
    EXPECT_STREQ(track, "trk3");
    EXPECT_EQ(netGetMessageStats().forgedHost, 1u);
  }
}

// Messages that a broken or hostile peer could send, each dropped and counted.
TEST_F(GamenetRace, MalformedMessagesAreDroppedAndCounted)
{
  ASSERT_TRUE(WaitingRoom(2, 0));
  Machine &h = *m[0], &a = *m[1], &b = *m[2];
  GiveCars({&h, &a, &b}, {h.id, a.id, b.id});
  auto u32 = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  auto msg = [&](uint32_t type, size_t size) {
    auto b = u32(type);
    b.resize(size, 'x');
    return b;
  };
  std::vector<uint8_t> state(NETCARSTATE_SIZE);
  {
    NETCARSTATE s = {};
    s.type = NETMSG_CARSTATE;
    s.tick = 5;
    s.carIndex = 0;  // claims the host's car
    s.position[0] = 99.0f;
    netEncodeCarState(&s, state.data());
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t NETMSGSTATS::*counter;
  };
  const Case cases[] = {
      {"short", msg(1, 2), &NETMSGSTATS::malformed},
      {"car state too long", msg(1, 89), &NETMSGSTATS::malformed},
      {"over the buffer", msg(0, 1200), &NETMSGSTATS::tooBig},
      {"unknown type", msg(9, 8), &NETMSGSTATS::unknownType},
      {"chat without its terminator", msg(0, 40), &NETMSGSTATS::malformed},
      {"race start from a player", msg(2, 4), &NETMSGSTATS::notFromHost},
      {"finish time from a player", msg(3, 8), &NETMSGSTATS::notFromHost},
  };
  // a sends each to b, through the host's relay.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(b);
    NETMSGSTATS before = netGetMessageStats();
    Use(a);
    netSendMessage(b.id, c.bytes.data(), static_cast<int>(c.bytes.size()), 1);
    Use(b);
    ASSERT_TRUE(Handled([&] { return netGetMessageStats().*c.counter == before.*c.counter + 1; }));
    EXPECT_EQ(netIsRaceStarted(), 0);
    EXPECT_EQ(netGetPlayerState(b.id), NETSTATE_WAITING);
  }
  // A state "for another's car" moves only the sender's own car.
  Use(a);
  netSendMessage(b.id, state.data(), NETCARSTATE_SIZE, 1);
  Use(b);
  ASSERT_TRUE(Handled([&] { return FindCar(a.id)->applied == 1; }));
  EXPECT_EQ(FindCar(h.id)->applied, 0);
  EXPECT_EQ(FindCar(h.id)->f.position[0], 0.0f);
  // A chat line is formed with the sender's name, bounded.
  std::vector<uint8_t> chat = u32(0);
  for (const char* p = "hello"; *p; p++) chat.push_back(static_cast<uint8_t>(*p));
  chat.push_back(0);
  Use(a);
  netSendMessage(b.id, chat.data(), static_cast<int>(chat.size()), 1);
  Use(b);
  ASSERT_TRUE(Handled([&] { return std::string(netGetLastChatLine()).find(">\thello") != std::string::npos; }));

  // A car index past the descriptions reads as car 0; a track name that climbs is refused.
  Use(h);
  NETPLAYERDATA d;
  GetNetPlayerData(h.id, &d);
  d.car = 99;
  std::strcpy(d.name, "../x");
  SetPlayerData(&d);
  PressStart(h);
  Use(b);
  ASSERT_TRUE(WaitFor([&] {
    netProcessMessages(0);
    return netGetPlayerCar(h.id) == 0 && netGetHostState() == NETSTATE_WAITING && netIsActivated();
  }));
  char name[16] = {};
  netGetHostName(name);
  EXPECT_STREQ(name, "../x");
  char track[16] = "unchanged";
  EXPECT_EQ(netGetHostTrack(track), 0);
  EXPECT_STREQ(track, "");
}

// A car state with a float that is not a number: the host neither applies it nor passes it on,
// a receiver of one from the host drops it, and each car keeps its last good state.
TEST_F(GamenetRace, CarStatesThatAreNotFiniteAreDroppedAndNeverRelayed)
{
  ASSERT_TRUE(WaitingRoom(2, 0));
  Machine &h = *m[0], &a = *m[1], &b = *m[2];
  GiveCars({&h, &a, &b}, {h.id, a.id, b.id});
  auto encode = [](uint32_t tick, float x, float bad, int field) {
    NETCARSTATE s = {};
    s.type = NETMSG_CARSTATE;
    s.tick = tick;
    s.flags = 2;  // paused: placed at once, not blended
    s.position[0] = x;
    float* fields[] = {&s.position[1], &s.velocity[2], &s.angles[0], &s.spin[1], &s.wheels[3]};
    if (field >= 0) *fields[field] = bad;
    std::vector<uint8_t> out(NETCARSTATE_SIZE);
    netEncodeCarState(&s, out.data());
    return out;
  };
  // A good state first, from a to everyone through the host.
  auto good = encode(10, 50.0f, 0, -1);
  Use(a);
  netSendMessage(good.data(), NETCARSTATE_SIZE, 0, 1);
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    Use(h);
    bool atHost = FindCar(a.id)->applied == 1;
    Use(b);
    return atHost && FindCar(a.id)->applied == 1;
  }));
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  uint32_t tick = 20;
  for (float bad : {nan, inf, -inf})
    for (int field = 0; field < 5; field++) {
      SCOPED_TRACE(field);
      auto state = encode(tick++, 60.0f, bad, field);
      Use(h);
      const uint32_t rejected = plnetGetStats(netGetTransportForTest()).rejected;
      Use(a);
      netSendMessage(state.data(), NETCARSTATE_SIZE, 0, 1);
      Use(h);
      ASSERT_TRUE(WaitFor([&] { return plnetGetStats(netGetTransportForTest()).rejected == rejected + 1; }));
      // The host itself sends one to b: b drops and counts it.
      Use(b);
      const uint32_t before = netGetMessageStats().nonFinite;
      Use(h);
      netSendMessage(b.id, state.data(), NETCARSTATE_SIZE, 1);
      Use(b);
      ASSERT_TRUE(Handled([&] { return netGetMessageStats().nonFinite == before + 1; }));
    }
  // Guaranteed messages keep their order: what b handled so far includes anything a's states
  // could have brought through the host.
  Pump();
  for (auto* x : {&h, &b}) {
    Use(*x);
    EXPECT_EQ(FindCar(a.id)->applied, 1);
    EXPECT_EQ(FindCar(a.id)->f.position[0], 50.0f);
    EXPECT_EQ(FindCar(h.id)->applied, 0);
    EXPECT_EQ(netGetMessageStats().stale, 0u);
  }
  Use(h);
  EXPECT_EQ(netGetMessageStats().nonFinite, 15u);  // a's, stopped before they went on
  Use(b);
  EXPECT_EQ(netGetMessageStats().nonFinite, 15u);  // only the host's own
  EXPECT_EQ(netGetMessageStats().malformed, 0u);
  // The race goes on: a's next good state is taken everywhere.
  auto next = encode(tick, 70.0f, 0, -1);
  Use(a);
  netSendMessage(next.data(), NETCARSTATE_SIZE, 0, 1);
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    Use(h);
    bool atHost = FindCar(a.id)->applied == 2;
    Use(b);
    return atHost && FindCar(a.id)->applied == 2;
  }));
}

TEST_F(GamenetRace, SoakOfThreeMachinesKeepsStatesCurrent)
{
  Machine& h = Host();
  Machine& a = Join();
  Machine& b = Join();
  Machine* all[] = {&h, &a, &b};
  for (auto* x : all) {
    Use(*x);
    netSetNetworkGame(1);
  }
  GiveCars({&h, &a, &b}, {h.id, a.id, b.id});
  auto start = std::chrono::steady_clock::now();
  int rounds = 0;
  for (; rounds < 2000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20); rounds++) {
    for (auto* x : all) {
      Use(*x);
      CAR* mine = FindCar(x->id);
      mine->f.timer = -1.0f;  // send this round
      mine->f.position[0] = static_cast<float>(rounds);
      netSendCarState(mine);
      netProcessMessages(1);
    }
    if (rounds % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(rounds, 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (auto* x : all) {
    Use(*x);
    netProcessMessages(1);
    NETMSGSTATS st = netGetMessageStats();
    EXPECT_EQ(st.malformed + st.unknownType + st.badSender + st.tooBig, 0u);
    // Nothing piles up: the queue is empty once handled and never overflowed.
    EXPECT_EQ(plnetGetStats(netGetTransportForTest()).queueDrops, 0u);
    DPID from = 0;
    uint8_t rest[NETMSG_BUFFERSIZE];
    int size = sizeof rest;
    EXPECT_EQ(ReceiveMessage(&from, rest, &size), 0);
    // States from one sender come in order; only a rare reordering may make one stale.
    EXPECT_LE(st.stale, static_cast<uint32_t>(rounds / 100));
    for (auto* y : all) {
      if (y == x) continue;
      CAR* c = FindCar(y->id);
      // Unguaranteed states may be thinned on a busy machine (a thread-checked build on a loaded
      // one applied fewer than one in ten), never stopped.
      EXPECT_GE(c->applied, rounds / 40);
    }
  }
}

}  // namespace

TEST_F(GamenetRace, APlayerGoneBetweenTheListingAndTheReadIsSkipped)
{
  ASSERT_TRUE(WaitingRoom(2, 1));
  Machine &h = *m[0], &a = *m[1], &b = *m[2];
  struct Seen {
    GamenetRace* t;
    Machine *h, *b;
    std::vector<DPID> listed, read;
    std::vector<int> states, cars;
  } seen{this, &h, &b, {}, {}, {}, {}};
  Use(h);
  EnumPlayers(
      [](DPID player, void* c) {
        Seen* s = static_cast<Seen*>(c);
        if (s->listed.empty()) {
          // b leaves after the host has listed it, and the host takes in its going.
          Use(*s->b);
          ShutdownConnection();
          Use(*s->h);
          EXPECT_TRUE(Handled([&] {
            char name[16];
            return netGetPlayerName(s->b->id, name, sizeof name) == 0;
          }));
        }
        s->listed.push_back(player);
        NETPLAYERDATA d;
        d.car = 7;
        if (GetNetPlayerData(player, &d)) s->read.push_back(player);
        else EXPECT_EQ(d.car, 0u);  // nothing of a gone player is left in the record
        s->states.push_back(netGetPlayerState(player));
        s->cars.push_back(netGetPlayerCar(player));
      },
      &seen);
  ASSERT_EQ(seen.listed.size(), 3u);
  EXPECT_EQ(seen.read, (std::vector<DPID>{h.id, a.id}));
  EXPECT_EQ(seen.states, (std::vector<int>{NETSTATE_WAITING, NETSTATE_WAITING, 0}));
  EXPECT_EQ(seen.cars, (std::vector<int>{1, 1, 0}));
  // The room and START go on with the two left.
  NETWAITDLG wh;
  netwaitOpen(&wh);
  EXPECT_EQ(wh.lines.size(), 2u);
  netwaitPressStart(&wh);
  Use(a);
  ASSERT_TRUE(Handled([&] { return netIsActivated() == 1; }));
  DPID ids[8];
  EXPECT_EQ(netGetActivePlayerIds(ids), 2);
}

TEST_F(GamenetRace, LongPeerNamesAndCarTextsAreCutInTheWaitingRoom)
{
  NETRACEHOOKS hooks = kHooks;
  hooks.carDescText = [](int i) { return i == 1 ? "A CAR WITH A VERY LONG DESCRIPTION" : "BCAR"; };
  netSetRaceHooks(&hooks);
  Machine& h = Host();
  Machine& a = Add();
  {
    NETCONNDLG d;
    netconnOpen(&d);
    netconnSelectConnection(&d, 0);
    ASSERT_TRUE(WaitFor([&] {
      netconnTick(&d);
      return !d.sessions.empty();
    }));
    netconnSelectRow(&d, 0);
    uint8_t instance[16];
    netGetSelectedSessionInstance(instance);
    JoinSession(instance, "PLAYER_NAME_FAR_PAST_FIFTEEN_CHARACTERS");
    a.id = netGetLocalPlayerIdRaw();
  }
  ChooseCar(h, 0);
  ChooseCar(a, 1);
  ASSERT_TRUE(AllSee(a.id, NETSTATE_WAITING));
  for (auto* x : {&h, &a}) {
    Use(*x);
    NETWAITDLG w;
    netwaitOpen(&w);
    ASSERT_EQ(w.lines.size(), 2u);
    // Every field keeps its 15 columns: " n" and three of them.
    for (const std::string& line : w.lines) EXPECT_EQ(line.size(), 50u) << line;
    int peers = 0;
    for (const std::string& line : w.lines)
      if (line.find("PLAYER_NAME_FAR A CAR WITH A VE") != std::string::npos) peers++;
    EXPECT_EQ(peers, 1);
  }
}

// With German the language, the car list and the waiting room show the German words of the cars
// and the states; a car text the table lacks stays as it is.
TEST_F(GamenetRace, TheCarListAndTheWaitingRoomSpeakTheLanguage)
{
  std::filesystem::create_directories(base + "/foreign");
  std::ofstream(base + "/foreign/german.xlt") << "eng \"TRUCK\" german \"LASTWAGEN\"\n"
                                                 "eng \"WAITING\" german \"WARTET\"\n"
                                                 "eng \"SETUP\" german \"EINRICHTEN\"\n";
  parInitTranslations();
  ASSERT_NE(parLoadTranslations("german", "german"), nullptr);
  ASSERT_NE(parSetLanguage("german"), nullptr);
  Machine& h = Host();
  Machine& a = Join();
  Use(a);
  NETCARDLG cars;
  netcarOpen(&cars);
  EXPECT_EQ(cars.cars, (std::vector<std::string>{"BCAR", "LASTWAGEN", "BUGGY"}));
  ChooseCar(h, 1);
  Use(a);
  netSetNetworkGame(1);
  netSetLocalPlayerState(NETSTATE_SETUP);  // a is still choosing its car
  ASSERT_TRUE(AllSee(h.id, NETSTATE_WAITING));
  ASSERT_TRUE(AllSee(a.id, NETSTATE_SETUP));
  NETWAITDLG w;
  netwaitOpen(&w);
  ASSERT_EQ(w.lines.size(), 2u);
  const std::string both = w.lines[0] + "|" + w.lines[1];
  EXPECT_NE(both.find(" LASTWAGEN          WARTET|"), std::string::npos) << both;
  EXPECT_NE(both.find("EINRICHTEN"), std::string::npos) << both;
  EXPECT_EQ(both.find("WAITING"), std::string::npos) << both;
  parFreeTranslations();
}
