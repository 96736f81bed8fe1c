// Mission files and the grid: laps, cars and positions read, the cars made on them, and broken
// files refused by name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ai/ai.h"
#include "game/car/car.h"
#include "game/general/gamemain.h"
#include "game/general/loader.h"
#include "game/general/options.h"
#include "game/multplay/net.h"
#include "platform/net/plnet.h"
#include "tests/general/game_fixture.h"

namespace {

// The i-th line differs from the others in x and z, so a test can tell which position a car took:
// i = 3 gives "GRIDPOS 30.5 2 -300 90".
std::string gridLines(int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += "GRIDPOS " + std::to_string(i * 10) + ".5 2 -" + std::to_string(i * 100) + " 90\n";
  return t;
}

// The network road as the loader finds it: this machine hosts a session on 127.0.0.1 and its
// player is in the active group.
class LoopbackSession {
 public:
  // The test layer and the transport settings go in before InitNetwork, so that the connections
  // are built on them. The session is hosted before the local player's id is asked for and made
  // active.
  LoopbackSession() {
    cfg_.discoveryAddr = 0x7F000001u;
    cfg_.discoveryPort = 0;
    cfg_.bindAddr = 0x7F000001u;
    layer_ = netCreateLayerForTest();
    netUseLayerForTest(layer_);
    netSetTransportConfigForTest(&cfg_);
    InitNetwork();
    BuildDirectPlayCOnnections();
    netSelectConnection(0);
    InitCurrentConnection();
    EXPECT_EQ(HostSession("t1", "HERO"), 0);
    netActivatePlayer(netGetLocalPlayerId());
  }
  // The connection is shut down while its layer is still in use. The layer is then unhooked before
  // it is freed, and the pointer to cfg_ is cleared before that member goes.
  ~LoopbackSession() {
    ShutdownConnection();
    netUseLayerForTest(nullptr);
    netFreeLayerForTest(layer_);
    netSetTransportConfigForTest(nullptr);
  }

 private:
  PLNETCONFIG cfg_;
  NETLAYER* layer_ = nullptr;
};

// Each test gets fresh folders, game state and car pool. A test writes its mission through load()
// and then looks at the cars made from it.
class Mission : public testing::Test {
 protected:
  void SetUp() override {
    gameTestResetFolders();
    // Game is global: without this reset the network flag or game mode set by one test would reach
    // the next.
    Game = GAMESTATE{};
    Game.gameMode = GM_RACE;
    snprintf(Game.carName, sizeof Game.carName, "BCAR");
    SetPlayerName("HERO");
    // The cars are made by description name: the four the grid asks for.
    gameTestWrite(gameTestFolders().data + "/scripts/vehicles.txt",
                  "CAR BCAR1\nENDCAR\nCAR BCAR2\nENDCAR\nCAR BCAR3\nENDCAR\nCAR BCAR4\nENDCAR\n");
    LoadVehicleDesc("vehicles");
    InitCARs();
  }
  // The path is given as a mission names it, with backslashes and no extension, while the file is
  // written with slashes and ".mis". Returns the loader's result, 0 for a file it accepts.
  int load(const std::string& text) {
    gameTestWrite(gameTestFolders().data + "/tracks/t1/t1.mis", text);
    return LoadGridPositions("tracks\\t1\\t1");
  }
  // The cars in pool order (the used list keeps the newest first).
  std::vector<CAR*> cars() {
    std::vector<CAR*> out;
    for (int i = 0; i < MAXCARS; ++i)
      if (CAR* c = GetCARByIndex(i)) out.push_back(c);
    return out;
  }
};

TEST_F(Mission, FourCarsByDefaultOnTheirPositions) {
  // No NUMCARS line here, so the four cars come from the loader's default.
  EXPECT_EQ(load("NUMLAPS 3\n" + gridLines(4)), 0);
  EXPECT_EQ(aiGetNumLaps(), 3);
  EXPECT_EQ(GetMissionNumCars(), 4);
  ASSERT_EQ(GetNumCARs(), 4);
  std::vector<CAR*> c = cars();
  ASSERT_EQ(c.size(), 4u);
  const char* drivers[4] = {"HERO", "KORVAL", "MIRANA", "TOBIN"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c[i]->descName, "BCAR" + std::to_string(i + 1));
    EXPECT_STREQ(c[i]->driverName, drivers[i]);
    EXPECT_EQ(c[i]->position.x, i * 10 + 0.5f);
    // For the first car the file holds "-0", which compares equal to 0.
    EXPECT_EQ(c[i]->position.z, -i * 100.0f);
    // A 16-bit turn has 65536 / 360 = 182.04 units a degree. The whole number 182 is used, so 90
    // degrees is 16380, not 16384.
    EXPECT_EQ(c[i]->angles16[1], 90 * 182);
  }
  std::string out = gameTestRead(gameTestFolders().state + "/torvane/out.txt");
  EXPECT_EQ(out, "Num cars in race = 4\n");
}

// The lower-case keyword is read too: the log shows its 6, though one car is made.
TEST_F(Mission, TimeTrialMakesOneCarAndLogsTheFilesNumber) {
  Game.gameMode = GM_TIMETRIAL;
  EXPECT_EQ(load("numcars 6\n" + gridLines(6)), 0);
  EXPECT_EQ(GetNumCARs(), 1);
  EXPECT_EQ(gameTestRead(gameTestFolders().state + "/torvane/out.txt"), "Num cars in race = 6\n");
}

TEST_F(Mission, DescriptionDigitsWrapAfterFourAndDriversAfterSeven) {
  load("NUMCARS 9\n" + gridLines(9));
  std::vector<CAR*> c = cars();
  ASSERT_EQ(c.size(), 9u);
  // The digit is i % 4 + 1, so car 4 is BCAR1 again and car 8 as well. Driver names do not wrap:
  // the ninth car repeats the eighth's.
  const char* digits = "123412341";
  const char* drivers[9] = {"HERO", "KORVAL", "MIRANA", "TOBIN", "ZELDRA", "ARKUS", "VESNA", "DROMMEL", "DROMMEL"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(c[i]->descName, std::string("BCAR") + digits[i]) << i;
    EXPECT_STREQ(c[i]->driverName, drivers[i]) << i;
  }
}

TEST_F(Mission, NetworkRaceHasFourLaps) {
  LoopbackSession session;
  Game.network = 1;
  // The file's 10 laps are overruled. Two positions are enough here, although no NUMCARS line asks
  // for fewer than the default four cars.
  load("NUMLAPS 10\n" + gridLines(2));
  EXPECT_EQ(aiGetNumLaps(), 4);
}

TEST_F(Mission, EachRaceStartsFromAnEmptyGrid) {
  load("NUMCARS 1\n" + gridLines(5));
  EXPECT_EQ(GetNumGridPositions(), 5);
  InitCARs();
  load("NUMCARS 1\n" + gridLines(2));
  EXPECT_EQ(GetNumGridPositions(), 2);
  // Index 2 was filled by the first load, so a grid that was not emptied would still answer here.
  EXPECT_EQ(GetGridPosition(2), nullptr);
}

TEST_F(Mission, PeerCarIndexOutOfRangeTakesTheFirstAndNamesAreBounded) {
  LoopbackSession session;
  Game.network = 1;
  load(gridLines(3));
  // Empties the pool, so that the two cars counted below are the ones CreateNetRaceCARs makes.
  InitCARs();
  NETRACEPLAYER players[2] = {{7, 99, {}}, {9, -3, {}}};
  // Sixty letters are more than a driver name keeps: 30 arrive on the car.
  snprintf(players[0].name, sizeof players[0].name, "%s", std::string(60, 'n').c_str());
  snprintf(players[1].name, sizeof players[1].name, "local");
  testing::internal::CaptureStderr();
  EXPECT_EQ(CreateNetRaceCARs(players, 2, 9), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("player 7 chose car 99"), std::string::npos) << err;
  EXPECT_NE(err.find("player 9 chose car -3"), std::string::npos) << err;
  std::vector<CAR*> c = cars();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(std::string(c[0]->driverName), std::string(30, 'n'));
  EXPECT_EQ(c[0]->controller, 2);
  EXPECT_EQ(c[1]->netPlayerId, 9u);
}

using MissionDeathTest = Mission;

TEST_F(MissionDeathTest, BrokenFilesAreFatalNamingThem) {
  struct Case {
    std::string text;
    const char* report;
  } cases[] = {
      {gridLines(17), "XGRIDPOS - Max Grid Position Exceeded"},
      {"NUMCARS 5\n" + gridLines(4), "5 cars but tracks\\t1\\t1.mis has 4 grid positions"},
      {gridLines(0), "4 cars but tracks\\t1\\t1.mis has 0 grid positions"},
      {"NUMCARS 0\n" + gridLines(4), "tracks\\t1\\t1.mis asks for 0 cars"},
      {"NUMCARS -2\n" + gridLines(4), "tracks\\t1\\t1.mis asks for -2 cars"},
  };
  // EXPECT_EXIT runs each load in a child process, so a fatal exit ends only the child and no case
  // sees what another left.
  for (const Case& c : cases) EXPECT_EXIT(load(c.text), testing::ExitedWithCode(255), testing::HasSubstr(c.report)) << c.text;
  EXPECT_EXIT(LoadGridPositions("tracks\\none\\none"), testing::ExitedWithCode(255),
              testing::HasSubstr("LoadGridPositions - unable to read file tracks\\none\\none.mis"));
}

}  // namespace

namespace {

TEST(NetTrackName, OnlyAPlainWordOfAnInstalledTrackIsTaken) {
  gameTestResetFolders();
  // The last name has 15 characters, the longest taken. The table below also tries one of 16.
  for (const char* t : {"trk2", "a_b9", "abcdefghijklmno"}) {
    std::string name = t;
    gameTestWrite(gameTestFolders().data + "/tracks/" + name + "/" + name + ".mis", "NUMCARS 1\n");
  }
  // A folder that climbs out and one with a capital (names on disk are lower-case).
  gameTestWrite(gameTestFolders().root + "/evil/evil.mis", "NUMCARS 1\n");
  struct Case {
    const char* name;
    int valid;
  } cases[] = {
      {"trk2", 1}, {"a_b9", 1}, {"abcdefghijklmno", 1}, {"trk9", 0},       {"", 0},          {"TRK2", 0},
      {"trk 2", 0}, {"..", 0},  {"../../evil", 0},      {"trk2\\..", 0}, {"abcdefghijklmnop", 0}, {nullptr, 0},
  };
  // "trk9" is well formed but not installed, and "TRK2" differs from an installed track only in
  // case. Both are refused.
  for (const Case& c : cases) EXPECT_EQ(IsValidNetTrackName(c.name), c.valid) << (c.name ? c.name : "(null)");
}

}  // namespace
