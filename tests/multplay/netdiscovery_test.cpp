// Session discovery as the connection dialog sees it, against a stand-in host on 127.0.0.1 that
// answers probes with as many sessions as a test asks for, some of them malformed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "game/multplay/net.h"
#include "game/multplay/netdlg.h"
#include "platform/net/plnet.h"
#include "tests/multplay/net_wait.h"

using nettest::kLoopback;
using nettest::WaitFor;

namespace {

// Answers every probe with `sessions` replies (instances 1..n) and a few that must be ignored.
struct FakeHosts {
  int sock = -1;
  uint16_t port = 0;
  std::atomic<int> sessions{0};
  std::atomic<bool> stop{false};
  std::thread thread;

  FakeHosts()
  {
    sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    thread = std::thread([this] { Run(); });
  }
  ~FakeHosts()
  {
    stop = true;
    thread.join();
    close(sock);
  }
  void Run()
  {
    while (!stop) {
      pollfd p{sock, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      uint8_t probe[64];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t got = recvfrom(sock, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (got != 20 || std::memcmp(probe, "TVNQ", 4) != 0) continue;
      auto reply = [&](int i, size_t size, bool otherApp, uint16_t gamePort) {
        uint8_t r[128] = {};
        std::memcpy(r, "TVNR", 4);
        std::memcpy(r + 4, probe + 4, 16);
        if (otherApp) r[4] ^= 0xFF;
        r[20] = static_cast<uint8_t>(i);
        r[21] = 0xAB;
        r[36] = static_cast<uint8_t>(gamePort);
        r[37] = static_cast<uint8_t>(gamePort >> 8);
        r[38] = 1;
        r[39] = 8;
        if (i == 1) std::memset(r + 40, 'N', 64);  // a name that fills its field with no end
        else std::snprintf(reinterpret_cast<char*>(r + 40), 64, "SESSION%d", i);
        sendto(sock, r, size, 0, reinterpret_cast<sockaddr*>(&from), len);
      };
      for (int i = 1; i <= sessions; i++) reply(i, 104, false, static_cast<uint16_t>(4000 + i));
      reply(100, 103, false, 4000);  // cut short
      reply(101, 104, true, 4000);   // another program's session
      reply(102, 104, false, 0);     // no session port
    }
  }
};

TEST(GamenetDiscovery, ListStopsAtSixteenAndASessionThatGoesLosesItsRow)
{
  FakeHosts hosts;
  hosts.sessions = 20;
  NETLAYER* layer = netCreateLayerForTest();
  netUseLayerForTest(layer);
  PLNETCONFIG cfg;
  cfg.discoveryAddr = 0x7F000001u;
  cfg.discoveryPort = hosts.port;
  cfg.bindAddr = 0x7F000001u;
  netSetTransportConfigForTest(&cfg);
  InitNetwork();
  BuildDirectPlayCOnnections();
  NETCONNDLG d;
  netconnOpen(&d);
  netconnTick(&d);  // no timer before a connection is chosen: nothing
  EXPECT_TRUE(d.sessions.empty());
  netconnSelectConnection(&d, 0);
  ASSERT_TRUE(WaitFor([&] {
    netconnTick(&d);
    return d.sessions.size() == 16;
  }, 3000));
  EXPECT_EQ(d.joinEnabled, 0) << "no session chosen yet";
  EXPECT_EQ(d.sessions[0], std::string(63, 'N'));
  EXPECT_EQ(d.sessions[1], "SESSION2");
  for (auto& s : d.sessions)  // never the malformed, foreign or portless answers
    for (const char* bad : {"SESSION100", "SESSION101", "SESSION102"}) EXPECT_NE(s, bad);
  // The last row goes away when its session stops answering; Join is grey again until another
  // is chosen.
  netconnSelectRow(&d, 15);
  EXPECT_EQ(d.joinEnabled, 1);
  netconnTick(&d);
  EXPECT_EQ(d.sessionRow, 15);
  EXPECT_EQ(netGetSelectedSession(), 15);
  hosts.sessions = 3;
  ASSERT_TRUE(WaitFor([&] {
    netconnTick(&d);
    return d.sessions.size() == 3;
  }, 6000));
  EXPECT_EQ(d.sessionRow, -1);
  EXPECT_EQ(netGetSelectedSession(), -1);
  EXPECT_EQ(d.joinEnabled, 0);
  netconnPressJoin(&d);  // no row: nothing
  EXPECT_EQ(d.ended, 0);
  netFreeLayerForTest(layer);
  netUseLayerForTest(nullptr);
  netSetTransportConfigForTest(nullptr);
}

}  // namespace
