// The session layer on 127.0.0.1: discovery, joining, player data, groups, messages, malformed
// frames and the host role moving when the host leaves.
#include "platform/net/plnet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

const uint8_t kApp[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr uint32_t kLoopback = 0x7F000001u;

bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

struct Received {
  uint32_t from;
  std::vector<uint8_t> bytes;
};

// Everything waiting in an endpoint's queue.
std::vector<Received> Drain(PLNET* n)
{
  std::vector<Received> out;
  uint8_t buf[PLNET_MAXMESSAGE];
  for (;;) {
    uint32_t from = 99;
    int size = sizeof buf;
    int r = plnetReceive(n, &from, buf, &size);
    if (r == PLNET_E_NOMESSAGES) break;
    if (r == PLNET_OK) out.push_back(Received{from, std::vector<uint8_t>(buf, buf + size)});
  }
  return out;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

bool HasNotice(const std::vector<Received>& msgs, uint32_t type, uint32_t a = 0, uint32_t b = 0)
{
  for (auto& m : msgs) {
    if (m.from != PLNET_SYSTEM || m.bytes.size() < 4 || U32(m.bytes, 0) != type) continue;
    if (type == PLNET_SYS_ADDPLAYERTOGROUP && (U32(m.bytes, 4) != a || U32(m.bytes, 8) != b)) continue;
    if (type == PLNET_SYS_DESTROYPLAYERORGROUP && U32(m.bytes, 8) != a) continue;
    return true;
  }
  return false;
}

// A host and any number of joined players on the loopback, each with its own ports.
struct Session {
  std::vector<PLNET*> nets;
  std::vector<uint32_t> ids;
  PLNETCONFIG cfg;

  explicit Session(int players, int maxPlayers = PLNET_MAXPLAYERS)
  {
    cfg.discoveryAddr = kLoopback;
    cfg.discoveryPort = 0;
    cfg.bindAddr = kLoopback;
    cfg.joinTimeoutMs = 3000;
    PLNET* host = plnetCreate(kApp, &cfg);
    EXPECT_NE(host, nullptr);
    uint32_t id = 0;
    EXPECT_EQ(plnetHost(host, "HOSTBOX", maxPlayers, "ALICE", &id), PLNET_OK);
    nets.push_back(host);
    ids.push_back(id);
    cfg.discoveryPort = plnetDiscoveryPort(host);
    for (int i = 1; i < players; i++) EXPECT_EQ(Join(("P" + std::to_string(i)).c_str()), PLNET_OK);
  }
  ~Session()
  {
    for (auto* n : nets) plnetDestroy(n);
  }
  // Makes an endpoint that finds the session and joins it; the result of the join.
  int Join(const char* name)
  {
    PLNET* n = plnetCreate(kApp, &cfg);
    nets.push_back(n);
    PLNETSESSIONINFO info[4];
    int count = 0;
    WaitFor([&] {
      plnetEnumSessions(n);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      count = plnetGetSessions(n, info, 4);
      return count > 0;
    });
    if (count != 1) return -100;
    uint32_t id = 0;
    int r = plnetJoin(n, info[0].instance, name, &id);
    ids.push_back(id);
    return r;
  }
};

TEST(PlnetSession, DiscoveryListsTheHostAndJoinSharesPlayersAndData)
{
  Session s(1);
  PLNET* client = plnetCreate(kApp, &s.cfg);
  PLNETSESSIONINFO info[4];
  ASSERT_TRUE(WaitFor([&] {
    plnetEnumSessions(client);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return plnetGetSessions(client, info, 4) == 1;
  }));
  EXPECT_STREQ(info[0].name, "HOSTBOX");
  EXPECT_EQ(info[0].addr, kLoopback);
  EXPECT_EQ(info[0].players, 1);
  // Another application's probe gets no answer.
  const uint8_t other[16] = {9};
  PLNET* stranger = plnetCreate(other, &s.cfg);
  plnetEnumSessions(stranger);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(plnetGetSessions(stranger, info + 1, 3), 0);
  plnetDestroy(stranger);

  uint32_t id = 0;
  ASSERT_EQ(plnetJoin(client, info[0].instance, "BOB_WITH_A_VERY_LONG_NAME", &id), PLNET_OK);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, s.ids[0]);
  EXPECT_FALSE(plnetIsHost(client));
  EXPECT_TRUE(plnetIsHost(s.nets[0]));

  uint32_t ids[8];
  ASSERT_EQ(plnetEnumPlayers(client, 0, ids, 8), 2);
  EXPECT_EQ(ids[0], s.ids[0]);
  EXPECT_EQ(ids[1], id);
  char name[PLNET_NAMESIZE];
  ASSERT_EQ(plnetGetPlayerName(s.nets[0], id, name, sizeof name), PLNET_OK);
  EXPECT_STREQ(name, "BOB_WITH_A_VERY");  // 15 characters
  ASSERT_EQ(plnetGetPlayerName(client, s.ids[0], name, 4), PLNET_OK);
  EXPECT_STREQ(name, "ALI");

  // Data set on either side reaches the other; the setter sees its own at once.
  const uint8_t d1[28] = {7, 0, 0, 0, 42};
  ASSERT_EQ(plnetSetPlayerData(client, d1, sizeof d1), PLNET_OK);
  uint8_t got[PLNET_MAXDATA];
  int size = sizeof got;
  ASSERT_EQ(plnetGetPlayerData(client, id, got, &size), PLNET_OK);
  EXPECT_EQ(size, 28);
  ASSERT_TRUE(WaitFor([&] {
    int sz = sizeof got;
    return plnetGetPlayerData(s.nets[0], id, got, &sz) == PLNET_OK && sz == 28 && got[4] == 42;
  }));
  const uint8_t d2[28] = {1, 0, 0, 0, 5};
  ASSERT_EQ(plnetSetPlayerData(s.nets[0], d2, sizeof d2), PLNET_OK);
  ASSERT_TRUE(WaitFor([&] {
    int sz = sizeof got;
    return plnetGetPlayerData(client, s.ids[0], got, &sz) == PLNET_OK && sz == 28 && got[4] == 5;
  }));
  size = 4;
  EXPECT_EQ(plnetGetPlayerData(client, s.ids[0], got, &size), PLNET_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, 28);
  EXPECT_EQ(plnetGetPlayerData(client, 12345, got, &size), PLNET_E_INVALIDPLAYER);
  plnetDestroy(client);
}

// Players who give the same name are told apart by the host's suffix, which every machine sees,
// the joiner itself too; a name of 15 characters is cut to leave the suffix room.
TEST(PlnetSession, TheHostMakesEveryNameOfItsSessionUnique)
{
  Session s(1);
  for (const char* name : {"ALICE", "ALICE", "ALICE", "FIFTEEN_LETTERS", "FIFTEEN_LETTERS"}) ASSERT_EQ(s.Join(name), PLNET_OK);
  const char* expected[] = {"ALICE", "ALICE2", "ALICE3", "ALICE4", "FIFTEEN_LETTERS", "FIFTEEN_LETTER2"};
  for (size_t seen = 0; seen < s.nets.size(); seen++) {
    SCOPED_TRACE(seen);
    ASSERT_TRUE(WaitFor([&] {
      uint32_t ids[8];
      return plnetEnumPlayers(s.nets[seen], 0, ids, 8) == 6;
    }));
    for (size_t i = 0; i < s.ids.size(); i++) {
      char name[PLNET_NAMESIZE] = {};
      ASSERT_EQ(plnetGetPlayerName(s.nets[seen], s.ids[i], name, sizeof name), PLNET_OK);
      EXPECT_STREQ(name, expected[i]);
    }
  }
}

// A peer's name arrives without its control bytes (an escape sequence, a line break, DEL): in the
// roster of every machine and in the notices, from a joiner's frame and from a host's.
TEST(PlnetSession, APeersNameLosesItsControlBytes)
{
  Session s(2);
  for (auto* n : s.nets) Drain(n);
  ASSERT_EQ(s.Join("\x1b[2JEVE\n\x7f!"), PLNET_OK);
  const uint32_t eve = s.ids.back();
  for (size_t seen = 0; seen < s.nets.size(); seen++) {
    SCOPED_TRACE(seen);
    char name[PLNET_NAMESIZE] = {};
    ASSERT_TRUE(WaitFor([&] { return plnetGetPlayerName(s.nets[seen], eve, name, sizeof name) == PLNET_OK; }));
    EXPECT_STREQ(name, "[2JEVE!");
  }
  std::vector<Received> notices;
  ASSERT_TRUE(WaitFor([&] {
    auto m = Drain(s.nets[1]);
    notices.insert(notices.end(), m.begin(), m.end());
    return HasNotice(notices, PLNET_SYS_CREATEPLAYERORGROUP);
  }));
  for (const Received& r : notices) {
    if (r.from == PLNET_SYSTEM && r.bytes.size() == PLNET_SYSPLAYERSIZE && U32(r.bytes, 8) == eve) {
      EXPECT_STREQ(reinterpret_cast<const char*>(r.bytes.data() + 12), "[2JEVE!");
    }
  }
  // A host's roster frame naming a player so is read the same way.
  std::vector<uint8_t> player = {5, 0x77, 0x07, 0, 0};
  for (char c : std::string("BOB\x07\x1b", 5)) player.push_back(static_cast<uint8_t>(c));
  player.resize(27, 0);
  plnetInjectFrameForTest(s.nets[1], s.ids[0], player.data(), static_cast<int>(player.size()));
  char name[PLNET_NAMESIZE] = {};
  ASSERT_EQ(plnetGetPlayerName(s.nets[1], 0x777, name, sizeof name), PLNET_OK);
  EXPECT_STREQ(name, "BOB");
}

TEST(PlnetSession, HostSeesItsOwnGroupNoticeBeforeTheAddReturns)
{
  Session s(2);
  uint32_t group = 0;
  ASSERT_EQ(plnetCreateGroup(s.nets[0], "ACTIVEGROUP", &group), PLNET_OK);
  EXPECT_EQ(plnetCreateGroup(s.nets[1], "MINE", &group), PLNET_E_ACCESSDENIED);
  ASSERT_TRUE(WaitFor([&] { return plnetEnumGroups(s.nets[1], nullptr, nullptr, 8) == 1; }));
  uint32_t gid;
  char gname[1][PLNET_NAMESIZE];
  ASSERT_EQ(plnetEnumGroups(s.nets[1], &gid, gname, 1), 1);
  EXPECT_STREQ(gname[0], "ACTIVEGROUP");
  ASSERT_EQ(gid, group);
  Drain(s.nets[0]);
  Drain(s.nets[1]);

  ASSERT_EQ(plnetAddPlayerToGroup(s.nets[0], group, s.ids[0]), PLNET_OK);
  // No wait: the notice is already in the host's queue.
  EXPECT_TRUE(HasNotice(Drain(s.nets[0]), PLNET_SYS_ADDPLAYERTOGROUP, group, s.ids[0]));
  ASSERT_EQ(plnetAddPlayerToGroup(s.nets[0], group, s.ids[1]), PLNET_OK);
  std::vector<Received> seen;
  ASSERT_TRUE(WaitFor([&] {
    auto m = Drain(s.nets[1]);
    seen.insert(seen.end(), m.begin(), m.end());
    return HasNotice(seen, PLNET_SYS_ADDPLAYERTOGROUP, group, s.ids[1]);
  }));
  EXPECT_TRUE(HasNotice(seen, PLNET_SYS_ADDPLAYERTOGROUP, group, s.ids[0]));
  uint32_t ids[8];
  EXPECT_EQ(plnetEnumPlayers(s.nets[1], group, ids, 8), 2);
  EXPECT_EQ(plnetEnumPlayers(s.nets[1], 777, ids, 8), PLNET_E_INVALIDGROUP);
  EXPECT_EQ(plnetAddPlayerToGroup(s.nets[0], group, 999), PLNET_E_INVALIDPLAYER);
}

// Only the host puts players into groups: a player's frame that asks for it, for itself or for
// another (the host, or a third), is dropped and counted, and its own call is refused.
TEST(PlnetSession, OnlyTheHostChangesGroupMembership)
{
  Session s(3);
  uint32_t group = 0;
  ASSERT_EQ(plnetCreateGroup(s.nets[0], "ACTIVEGROUP", &group), PLNET_OK);
  ASSERT_TRUE(WaitFor([&] { return plnetEnumGroups(s.nets[1], nullptr, nullptr, 8) == 1; }));
  for (auto* n : s.nets) Drain(n);
  auto member = [&](uint32_t player) {
    std::vector<uint8_t> f = {9};
    for (uint32_t v : {group, player})
      for (int i = 0; i < 4; i++) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return f;
  };
  uint32_t ids[8];
  for (uint32_t who : {s.ids[1], s.ids[0], s.ids[2]}) {
    SCOPED_TRACE(who);
    PLNETSTATS before = plnetGetStats(s.nets[0]);
    auto forged = member(who);
    plnetInjectFrameForTest(s.nets[0], s.ids[1], forged.data(), static_cast<int>(forged.size()));
    EXPECT_EQ(plnetGetStats(s.nets[0]).badSenders, before.badSenders + 1);
    EXPECT_EQ(plnetEnumPlayers(s.nets[0], group, ids, 8), 0);
    EXPECT_FALSE(HasNotice(Drain(s.nets[0]), PLNET_SYS_ADDPLAYERTOGROUP, group, who));
  }
  EXPECT_EQ(plnetAddPlayerToGroup(s.nets[1], group, s.ids[0]), PLNET_E_ACCESSDENIED);
  EXPECT_EQ(plnetAddPlayerToGroup(s.nets[1], group, s.ids[1]), PLNET_E_ACCESSDENIED);
  ASSERT_EQ(plnetAddPlayerToGroup(s.nets[0], group, s.ids[1]), PLNET_OK);
  ASSERT_TRUE(WaitFor([&] { return plnetEnumPlayers(s.nets[2], group, ids, 8) == 1; }));
  EXPECT_EQ(ids[0], s.ids[1]);
}

TEST(PlnetSession, MessagesReachAllAGroupOrOnePlayerWithTheTrueSender)
{
  Session s(3);
  uint32_t group = 0;
  ASSERT_EQ(plnetCreateGroup(s.nets[0], "G", &group), PLNET_OK);
  ASSERT_EQ(plnetAddPlayerToGroup(s.nets[0], group, s.ids[2]), PLNET_OK);
  ASSERT_TRUE(WaitFor([&] {
    uint32_t ids[8];
    return plnetEnumPlayers(s.nets[1], group, ids, 8) == 1;
  }));
  for (auto* n : s.nets) Drain(n);

  struct Case {
    int sender;
    uint32_t to;  // index into ids, or ~0 for all, or ~1 for the group
    int guaranteed;
    std::vector<int> receivers;
  };
  const Case cases[] = {
      {1, ~0u, 1, {0, 2}}, {1, ~0u, 0, {0, 2}}, {0, ~0u, 1, {1, 2}},
      {1, ~1u, 1, {2}},    {0, ~1u, 0, {2}},    {2, 1, 1, {1}},
      {1, 0, 1, {0}},      {0, 2, 0, {2}},
  };
  uint8_t tag = 0;
  for (const Case& c : cases) {
    tag++;
    uint32_t to = c.to == ~0u ? PLNET_ALLPLAYERS : c.to == ~1u ? group : s.ids[c.to];
    const uint8_t msg[5] = {tag, 1, 2, 3, 4};
    ASSERT_EQ(plnetSend(s.nets[c.sender], to, msg, sizeof msg, c.guaranteed), PLNET_OK);
    for (int r = 0; r < 3; r++) {
      bool wanted = std::find(c.receivers.begin(), c.receivers.end(), r) != c.receivers.end();
      std::vector<Received> got;
      WaitFor([&] {
        // Notices of the set-up may still be arriving; only messages count here.
        for (auto& x : Drain(s.nets[r]))
          if (x.from != PLNET_SYSTEM) got.push_back(x);
        return !got.empty();
      }, wanted ? 3000 : 60);
      SCOPED_TRACE("message " + std::to_string(tag) + " at endpoint " + std::to_string(r));
      if (!wanted) {
        EXPECT_TRUE(got.empty());
        continue;
      }
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].from, s.ids[c.sender]);
      EXPECT_EQ(got[0].bytes, std::vector<uint8_t>(msg, msg + 5));
    }
  }
  EXPECT_EQ(plnetSend(s.nets[1], 4242, "x", 1, 1), PLNET_E_INVALIDPLAYER);
  EXPECT_EQ(plnetSend(s.nets[1], 0, "x", PLNET_MAXMESSAGE + 1, 1), PLNET_E_SENDTOOBIG);
  // A message larger than the receiver's buffer is dropped and counted.
  uint8_t big[200] = {};
  ASSERT_EQ(plnetSend(s.nets[1], s.ids[0], big, sizeof big, 1), PLNET_OK);
  uint32_t from = 0;
  uint8_t small[16];
  int size = sizeof small;
  ASSERT_TRUE(WaitFor([&] {
    size = sizeof small;
    return plnetReceive(s.nets[0], &from, small, &size) != PLNET_E_NOMESSAGES;
  }));
  EXPECT_EQ(size, 200);
  EXPECT_EQ(plnetGetStats(s.nets[0]).tooBig, 1u);
  size = sizeof small;
  EXPECT_EQ(plnetReceive(s.nets[0], &from, small, &size), PLNET_E_NOMESSAGES);
}

TEST(PlnetSession, FullSessionRefusesAndAJoinOfAnUnknownSessionFails)
{
  Session s(2, 2);
  EXPECT_EQ(s.Join("LATE"), PLNET_E_CANTADDPLAYER);
  EXPECT_EQ(plnetInSession(s.nets[2]), 0);
  const uint8_t nowhere[16] = {0xEE};
  EXPECT_EQ(plnetJoin(s.nets[2], nowhere, "X", nullptr), PLNET_E_NOSESSIONS);
}

// A peer that fills every connection slot of the host and never joins locks nobody out: a real
// player joins at once, and the idle connections are closed after their grace.
TEST(PlnetSession, ConnectionsThatNeverJoinAreClosedAndARealJoinGetsIn)
{
  Session s(1);
  PLNET* idle = plnetCreate(kApp, &s.cfg);
  s.nets.push_back(idle);
  PLNETSESSIONINFO info[4];
  ASSERT_TRUE(WaitFor([&] {
    plnetEnumSessions(idle);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return plnetGetSessions(idle, info, 4) == 1;
  }));
  // As many as the host has slots: before, the tenth took the last one.
  EXPECT_GE(plnetOpenIdleConnectionsForTest(idle, info[0].instance, PLNET_MAXPLAYERS + 2), PLNET_MAXPLAYERS + 1);
  EXPECT_EQ(s.Join("REAL"), PLNET_OK);
  EXPECT_EQ(plnetInSession(s.nets.back()), 1);
  uint32_t ids[8];
  EXPECT_EQ(plnetEnumPlayers(s.nets[0], 0, ids, 8), 2);
  ASSERT_TRUE(WaitFor([&] { return plnetIdleConnectionsForTest(idle) == 0; }, 4 * static_cast<int>(s.cfg.joinGraceMs)));
  EXPECT_EQ(plnetGetStats(s.nets[0]).idleDropped, static_cast<uint32_t>(PLNET_MAXPLAYERS + 2));
  // The joined player stays.
  EXPECT_EQ(plnetEnumPlayers(s.nets[0], 0, ids, 8), 2);
  EXPECT_EQ(plnetInSession(s.nets.back()), 1);
}

// A full session answers a joiner at once with its reason, even while idle connections hold every
// slot they can: the joiner does not wait out its time-out.
TEST(PlnetSession, AFullSessionRefusesAtOnceWhileIdleConnectionsHoldItsSlots)
{
  Session s(2, 2);
  s.cfg.joinTimeoutMs = 60000;  // a refusal that waited for it would fail the test's bound
  PLNET* idle = plnetCreate(kApp, &s.cfg);
  s.nets.push_back(idle);
  PLNETSESSIONINFO info[4];
  ASSERT_TRUE(WaitFor([&] {
    plnetEnumSessions(idle);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return plnetGetSessions(idle, info, 4) == 1;
  }));
  EXPECT_GE(plnetOpenIdleConnectionsForTest(idle, info[0].instance, PLNET_MAXPLAYERS + 2), 1);
  EXPECT_EQ(s.Join("LATE"), PLNET_E_CANTADDPLAYER);
}

// Frames of the wire protocol that a peer could send, each wrong in one way.
TEST(PlnetSession, MalformedFramesAreDroppedAndCounted)
{
  Session s(2);
  uint32_t group = 0;
  ASSERT_EQ(plnetCreateGroup(s.nets[0], "G", &group), PLNET_OK);
  ASSERT_TRUE(WaitFor([&] { return plnetEnumGroups(s.nets[1], nullptr, nullptr, 8) == 1; }));
  for (auto* n : s.nets) Drain(n);
  auto u32 = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* what;
    int at;          // 0 the host, 1 the player
    bool fromPeer;   // from the joined peer (else from a stranger)
    std::vector<uint8_t> frame;
  };
  const uint32_t h = s.ids[0], p = s.ids[1];
  const std::vector<Case> cases = {
      {"empty", 0, true, {}},
      {"unknown kind", 0, true, {200, 1, 2}},
      {"data longer than its length byte", 0, true, cat({{7}, u32(p), {2, 1, 2, 3}})},
      {"data over the record size", 1, true, cat({{7}, u32(h), {65}, std::vector<uint8_t>(65)})},
      {"short message", 0, true, {10, 1, 2}},
      {"message to nobody", 0, true, cat({{10}, u32(p), u32(0xDEAD), {1}})},
      {"member of an unknown group", 0, true, cat({{9}, u32(0xBEEF), u32(p)})},
      {"member frame too long", 1, true, cat({{9}, u32(group), u32(p), {0}})},
      {"message from a stranger", 0, false, cat({{10}, u32(p), u32(0), {1}})},
      {"frame from a peer that is not the host", 1, false, cat({{10}, u32(h), u32(0), {1}})},
      {"message claiming an unknown sender", 1, true, cat({{10}, u32(0x4444), u32(0), {1}})},
      {"welcome after the join", 1, true, cat({{2}, u32(p), u32(h)})},
      {"ready twice", 1, true, {3}},
      {"player frame cut short", 1, true, {5, 1, 2, 3}},
      {"join with a wrong size", 0, false, {1, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PLNETSTATS before = plnetGetStats(s.nets[c.at]);
    uint32_t sender = c.fromPeer ? s.ids[1 - c.at] : 0;
    plnetInjectFrameForTest(s.nets[c.at], sender, c.frame.data(), static_cast<int>(c.frame.size()));
    PLNETSTATS after = plnetGetStats(s.nets[c.at]);
    EXPECT_EQ(after.badFrames + after.badSenders, before.badFrames + before.badSenders + 1);
    EXPECT_TRUE(Drain(s.nets[c.at]).empty());
  }
  // A message that claims another sender arrives with the peer's true id.
  auto forged = cat({{10}, u32(0x5555), u32(0), {9}});
  plnetInjectFrameForTest(s.nets[0], p, forged.data(), static_cast<int>(forged.size()));
  auto got = Drain(s.nets[0]);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].from, p);
}

TEST(PlnetSession, HostLeavingMovesTheRoleToTheLowestIdWithGroupsAndData)
{
  Session s(3);
  uint32_t group = 0;
  ASSERT_EQ(plnetCreateGroup(s.nets[0], "ACTIVEGROUP", &group), PLNET_OK);
  ASSERT_EQ(plnetAddPlayerToGroup(s.nets[0], group, s.ids[1]), PLNET_OK);
  ASSERT_EQ(plnetAddPlayerToGroup(s.nets[0], group, s.ids[2]), PLNET_OK);
  const uint8_t d[28] = {3};
  ASSERT_EQ(plnetSetPlayerData(s.nets[2], d, sizeof d), PLNET_OK);
  ASSERT_TRUE(WaitFor([&] {
    uint32_t ids[8];
    uint8_t got[64];
    int sz = sizeof got;
    return plnetEnumPlayers(s.nets[1], group, ids, 8) == 2 && plnetGetPlayerData(s.nets[1], s.ids[2], got, &sz) == 0 &&
           sz == 28 && got[0] == 3;
  }));
  for (auto* n : s.nets) Drain(n);
  ASSERT_LT(s.ids[1], s.ids[2]);

  plnetDestroy(s.nets[0]);
  s.nets.erase(s.nets.begin());
  std::vector<Received> seen1, seen2;
  ASSERT_TRUE(WaitFor([&] {
    auto m = Drain(s.nets[0]);
    seen1.insert(seen1.end(), m.begin(), m.end());
    return plnetIsHost(s.nets[0]) && HasNotice(seen1, PLNET_SYS_HOST);
  }));
  EXPECT_TRUE(HasNotice(seen1, PLNET_SYS_DESTROYPLAYERORGROUP, s.ids[0]));
  EXPECT_FALSE(plnetIsHost(s.nets[1]));
  // The other player reconnects to the new host and can reach it.
  ASSERT_TRUE(WaitFor([&] {
    plnetSend(s.nets[1], s.ids[1], "hi", 3, 0);
    auto m = Drain(s.nets[0]);
    for (auto& r : m)
      if (r.from == s.ids[2]) return true;
    return false;
  }));
  seen2 = Drain(s.nets[1]);
  EXPECT_FALSE(HasNotice(seen2, PLNET_SYS_HOST));
  uint32_t ids[8];
  EXPECT_EQ(plnetEnumPlayers(s.nets[1], 0, ids, 8), 2);
  EXPECT_EQ(plnetEnumPlayers(s.nets[0], group, ids, 8), 2);
  uint8_t got[64];
  int sz = sizeof got;
  ASSERT_EQ(plnetGetPlayerData(s.nets[0], s.ids[2], got, &sz), PLNET_OK);
  EXPECT_EQ(got[0], 3);
  // A player who joins the new host gets an id no one in the session has had.
  s.cfg.discoveryPort = plnetDiscoveryPort(s.nets[0]);
  ASSERT_NE(s.cfg.discoveryPort, 0);
  ASSERT_EQ(s.Join("LATE"), PLNET_OK);
  for (int i = 0; i < 3; i++) EXPECT_NE(s.ids.back(), s.ids[i]);
  EXPECT_NE(s.ids.back(), group);
}

// The new host's first words (the race start) go out before the others are back with it: a
// guaranteed message waits for its player's return.
TEST(PlnetSession, GuaranteedMessagesOfTheNewHostReachThePlayersStillComingBack)
{
  Session s(3);
  for (auto* n : s.nets) Drain(n);
  plnetDestroy(s.nets[0]);
  s.nets.erase(s.nets.begin());
  ASSERT_TRUE(WaitFor([&] { return plnetIsHost(s.nets[0]) != 0; }));
  ASSERT_EQ(plnetSend(s.nets[0], s.ids[2], "go", 3, 1), PLNET_OK);
  ASSERT_EQ(plnetSend(s.nets[0], s.ids[2], "go2", 4, 1), PLNET_OK);
  std::vector<std::string> got;
  ASSERT_TRUE(WaitFor([&] {
    for (auto& r : Drain(s.nets[1]))
      if (r.from == s.ids[1]) got.emplace_back(reinterpret_cast<const char*>(r.bytes.data()));
    return got.size() >= 2;
  }));
  EXPECT_EQ(got, (std::vector<std::string>{"go", "go2"}));
}

TEST(PlnetSession, APlayerWhoseHostCrashedAloneBecomesHostAndALostSessionRefusesSends)
{
  Session s(2);
  plnetAbandonForTest(s.nets[0]);
  std::vector<Received> seen;
  ASSERT_TRUE(WaitFor([&] {
    auto m = Drain(s.nets[1]);
    seen.insert(seen.end(), m.begin(), m.end());
    return HasNotice(seen, PLNET_SYS_HOST);
  }, 10000));
  EXPECT_TRUE(plnetIsHost(s.nets[1]));
  EXPECT_EQ(plnetSend(s.nets[0], 0, "x", 1, 1), PLNET_E_SESSIONLOST);
}

TEST(PlnetSession, ARecordSentToAHostThatCrashedReachesTheNewHost)
{
  Session s(3);
  const uint8_t first[28] = {1};
  ASSERT_EQ(plnetSetPlayerData(s.nets[2], first, sizeof first), PLNET_OK);
  auto dataAt = [&](PLNET* n, uint32_t id) {
    uint8_t got[64] = {};
    int sz = sizeof got;
    return plnetGetPlayerData(n, id, got, &sz) == PLNET_OK && sz == 28 ? got[0] : -1;
  };
  ASSERT_TRUE(WaitFor([&] { return dataAt(s.nets[1], s.ids[2]) == 1; }));
  // The host goes silently; the next record is sent to it before anyone has noticed, and is lost.
  plnetAbandonForTest(s.nets[0]);
  const uint8_t second[28] = {2};
  ASSERT_EQ(plnetSetPlayerData(s.nets[2], second, sizeof second), PLNET_OK);
  ASSERT_TRUE(WaitFor([&] { return plnetIsHost(s.nets[1]) && plnetInSession(s.nets[2]) && plnetHostId(s.nets[2]) == s.ids[1]; },
                      15000));
  // Once the player is back with the new host, its record is the one it set last.
  EXPECT_TRUE(WaitFor([&] { return dataAt(s.nets[1], s.ids[2]) == 2; }));
  EXPECT_EQ(dataAt(s.nets[2], s.ids[2]), 2);
}

TEST(PlnetConfig, EnvironmentSetsDiscoveryAndPortAndIgnoresBadValues)
{
  struct Case {
    const char* discovery;
    const char* port;
    uint32_t addr;
    uint16_t dport;
    uint16_t gport;
  };
  const Case cases[] = {
      {"127.0.0.1", nullptr, kLoopback, 29610, 0},
      {"127.0.0.1:4000", "5000", kLoopback, 4000, 5000},
      {"127.0.0.1:0", "70000", 0xFFFFFFFFu, 29610, 0},
      {"300.1.1.1", "x", 0xFFFFFFFFu, 29610, 0},
      {"localhost:99", "", 0xFFFFFFFFu, 29610, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.discovery);
    setenv("TORVANE_NET_DISCOVERY", c.discovery, 1);
    if (c.port) setenv("TORVANE_NET_PORT", c.port, 1);
    else unsetenv("TORVANE_NET_PORT");
    PLNETCONFIG cfg;
    plnetConfigFromEnv(&cfg);
    EXPECT_EQ(cfg.discoveryAddr, c.addr);
    EXPECT_EQ(cfg.discoveryPort, c.dport);
    EXPECT_EQ(cfg.gamePort, c.gport);
  }
  unsetenv("TORVANE_NET_DISCOVERY");
  unsetenv("TORVANE_NET_PORT");
}

}  // namespace
