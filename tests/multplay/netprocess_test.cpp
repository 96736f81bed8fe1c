// Two processes on 127.0.0.1 go through the network start as the game runs it: the connection,
// car and waiting-room dialogs chosen by the harness switches, the host's track, LOADING.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/qvio/qvfs.h"
#include "game/multplay/net.h"
#include "platform/sys/plsys.h"
#include "tests/support/free_port.h"
#include "tests/support/spawn_program.h"

namespace {

// The child's side: runs only when the parent started this program for it.
TEST(GamenetProcess, Child)
{
  // The parent test sets this variable for its children. In an ordinary run of the whole program
  // it is absent, so the child's body is skipped instead of opening a session with no partner.
  if (!std::getenv("TORVANE_NET_TEST_CHILD")) GTEST_SKIP() << "run by GamenetProcess.TwoMachinesReachLoading";
  qvfsInit("");
  InitNetwork();
  BuildDirectPlayCOnnections();
  char track[16];
  ASSERT_EQ(netRunStartDialogs(track), 1);
  EXPECT_STREQ(track, "trk3");
  EXPECT_EQ(netIsActivated(), 1);
  DPID ids[8];
  // Counted before the wait below, so a racer who leaves later cannot lower the number that the
  // parent looks for.
  int racers = netGetActivePlayerIds(ids);
  // Stay until every racer is loading, so that no one leaves while another still reads the host.
  uint32_t start = plsysMilliseconds();
  // Messages must be handled in each round, or the other racer's change of state would not be seen
  // here. After 10 s the wait gives up without failing the test.
  while (!netAllPlayersInState(NETSTATE_LOADING) && plsysMilliseconds() - start < 10000) {
    netProcessMessages(0);
    plsysSleep(10);
  }
  std::printf("CHILD host=%d track=%s racers=%d\n", netIsHost(), track, racers);
  ShutdownConnection();
}

// A joiner of that host: the start refuses the track and leaves the session.
TEST(GamenetProcess, RefusingJoinerChild)
{
  if (!std::getenv("TORVANE_NET_TEST_CHILD"))
    GTEST_SKIP() << "run by GamenetProcess.AJoinerOfferedABadTrackLeavesWithANotice";
  qvfsInit("");
  InitNetwork();
  BuildDirectPlayCOnnections();
  // Filled beforehand so that the parent can tell a cleared buffer from an untouched one: it
  // expects track=[] in the line printed below.
  char track[16] = "unchanged";
  EXPECT_EQ(netRunStartDialogs(track), 0);
  // Nothing here shuts the connection down, so the state=0 and network=0 that the parent expects
  // must already hold when the start dialogs return.
  std::printf("JOINER left state=%d network=%d track=[%s]\n", netGetConnectionState(), netGetNetworkGame(), track);
}

// A host whose record names a track that climbs out of the data folder.
TEST(GamenetProcess, ClimbingTrackHostChild)
{
  if (!std::getenv("TORVANE_NET_TEST_CHILD"))
    GTEST_SKIP() << "run by GamenetProcess.AJoinerOfferedABadTrackLeavesWithANotice";
  qvfsInit("");
  InitNetwork();
  BuildDirectPlayCOnnections();
  // The start is walked through step by step here, not by netRunStartDialogs, so that the track
  // name can be replaced between the car dialog and the waiting room.
  netSelectConnectionDialog(nullptr);
  ASSERT_EQ(netIsHost(), 1);
  netSetNetworkGame(1);
  netSetLocalPlayerState(NETSTATE_SETUP);
  netSelectCarDialog(nullptr);
  netSetLocalPlayerName("../x");
  netSetLocalPlayerState(NETSTATE_WAITING);
  netWaitingRoomDialog(nullptr);
  int players = 0;
  uint32_t start = plsysMilliseconds();
  // The count includes this host, so 1 means the joiner has gone. It restarts at zero in each
  // round because the callback only adds. If the joiner stayed past 10 s, 2 would be printed and
  // the parent's check would fail.
  do {
    netProcessMessages(0);
    plsysSleep(10);
    players = 0;
    EnumPlayers([](DPID, void* c) { ++*static_cast<int*>(c); }, &players);
  } while (players > 1 && plsysMilliseconds() - start < 10000);
  std::printf("HOST players=%d\n", players);
  ShutdownConnection();
}

pid_t Spawn(const std::string& self, const std::vector<std::string>& env, const std::string& out,
            const char* child = "Child")
{
  // The filter names one test, so the child's exit status is the result of that test alone.
  return testproc::spawn(self, {std::string("--gtest_filter=GamenetProcess.") + child}, env, out, out);
}

std::string Slurp(const std::string& path)
{
  // A file that cannot be opened gives an empty string, so the parent's searches fail with a
  // message and nothing throws.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GamenetProcess, TwoMachinesReachLoading)
{
  // The reverse of the children's guard: a child never starts children of its own.
  if (std::getenv("TORVANE_NET_TEST_CHILD")) GTEST_SKIP();
  std::string base = testing::TempDir() + "netproc_" + std::to_string(getpid());
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base + "/tracks/trk3");
  std::ofstream(base + "/tracks/trk3/trk3.mis") << "mission\n";
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // One free port is picked for both children, so they find each other.
  std::string disc = "TORVANE_NET_DISCOVERY=127.0.0.1:" + std::to_string(testnet::freeUdpPort());
  std::vector<std::string> common = {"TORVANE_NET_TEST_CHILD=1", "QENAPPDATA=" + base, disc, "TORVANE_NET_PLAYERS=2"};
  auto with = [&](const char* extra) {
    auto v = common;
    v.emplace_back(extra);
    return v;
  };
  pid_t host = Spawn(self, with("TORVANE_NET_AUTO=host"), base + "/host.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pid_t join = Spawn(self, with("TORVANE_NET_AUTO=join"), base + "/join.txt");
  // Checked before waitpid, for which -1 would mean any child and not the one that failed to
  // start.
  ASSERT_GT(host, 0);
  ASSERT_GT(join, 0);
  // If waitpid fails the status stays -1, whose low seven bits are not zero, so WIFEXITED is false
  // and the check below fails.
  int hs = -1, js = -1;
  // The order does not matter: a joiner that ends first keeps its status until it is collected.
  waitpid(host, &hs, 0);
  waitpid(join, &js, 0);
  std::string ho = Slurp(base + "/host.txt"), jo = Slurp(base + "/join.txt");
  EXPECT_TRUE(WIFEXITED(hs) && WEXITSTATUS(hs) == 0) << ho;
  EXPECT_TRUE(WIFEXITED(js) && WEXITSTATUS(js) == 0) << jo;
  EXPECT_NE(ho.find("CHILD host=1 track=trk3 racers=2"), std::string::npos) << ho;
  EXPECT_NE(jo.find("CHILD host=0 track=trk3 racers=2"), std::string::npos) << jo;
  std::filesystem::remove_all(base);
}

}  // namespace

namespace {

TEST(GamenetProcess, AJoinerOfferedABadTrackLeavesWithANotice)
{
  if (std::getenv("TORVANE_NET_TEST_CHILD")) GTEST_SKIP();
  std::string base = testing::TempDir() + "netbad_" + std::to_string(getpid());
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base + "/tracks/x");
  std::ofstream(base + "/tracks/x/x.mis") << "mission\n";  // "../x" must not reach it though it is there
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env = {"TORVANE_NET_TEST_CHILD=1", "QENAPPDATA=" + base,
                                  "TORVANE_NET_DISCOVERY=127.0.0.1:" + std::to_string(testnet::freeUdpPort()),
                                  "TORVANE_NET_PLAYERS=2"};
  auto with = [&](const char* extra) {
    auto v = env;
    v.emplace_back(extra);
    return v;
  };
  // Both children get the same port and data folder; only the role and the test to run differ.
  pid_t host = Spawn(self, with("TORVANE_NET_AUTO=host"), base + "/host.txt", "ClimbingTrackHostChild");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pid_t join = Spawn(self, with("TORVANE_NET_AUTO=join"), base + "/join.txt", "RefusingJoinerChild");
  ASSERT_GT(host, 0);
  ASSERT_GT(join, 0);
  int hs = -1, js = -1;
  waitpid(host, &hs, 0);
  waitpid(join, &js, 0);
  std::string ho = Slurp(base + "/host.txt"), jo = Slurp(base + "/join.txt");
  EXPECT_TRUE(WIFEXITED(hs) && WEXITSTATUS(hs) == 0) << ho;
  EXPECT_TRUE(WIFEXITED(js) && WEXITSTATUS(js) == 0) << jo;
  EXPECT_NE(jo.find("offers no track that this machine has: no race"), std::string::npos) << jo;
  EXPECT_NE(jo.find("JOINER left state=0 network=0 track=[]"), std::string::npos) << jo;
  // The host sees the joiner go.
  EXPECT_NE(ho.find("HOST players=1"), std::string::npos) << ho;
  std::filesystem::remove_all(base);
}

}  // namespace
