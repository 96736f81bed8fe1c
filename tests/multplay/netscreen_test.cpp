// The network dialogs' screens on the recording device with the sample window scripts: the
// lists show the models' rows, the buttons their enable states, and mouse clicks through the GUI
// reach the models, between two machines on 127.0.0.1 in one process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/multplay/net.h"
#include "game/multplay/netdlg.h"
#include "game/multplay/netscreen.h"
#include "platform/net/plnet.h"
#include "tests/qvgui/controls_fixture.h"

// The race's car as far as these tests need one.
struct CAR {
  NETCARFIELDS f;
};

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

const NETRACEHOOKS kHooks = {
    [](DPID) -> CAR* { return nullptr; },
    [](CAR* c) { return &c->f; },
    [](CAR*) {},
    [](CAR*) {},
    [] { return 3; },
    [](int i) {
      static const char* const names[] = {"BCAR", "TRUCK", "BUGGY"};
      return names[i];
    },
    [] { return 0; },
    [] { return 0.02f; },
};

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

std::vector<std::string> Rows(gadget* list) {
  std::vector<std::string> out;
  for (GLISTITEM* i = guiCast<GBITLIST>(list)->first; i; i = i->next) out.push_back(i->caption);
  return out;
}

class NetScreens : public guitest::ControlTest {
 protected:
  PLNETCONFIG cfg;
  std::vector<NETLAYER*> layers;
  NETSCREEN s;
  bool open = false;

  void SetUp() override {
    ControlTest::SetUp();
    for (const char* m : {"listrow", "btnup", "btndown", "track", "knob"}) material(m, 0);
    for (const char* w : {"netconn", "netcar", "netwait"}) {
      std::ifstream in(std::string(TORVANE_SOURCE_DIR "/data/gui/") + w + ".wnd", std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      ASSERT_FALSE(text.str().empty()) << w;
      put(std::string("gui/") + w + ".wnd", text.str());
    }
    put("tracks/trk3/trk3.mis", "mission\n");
    netSetRaceHooks(&kHooks);
    cfg.discoveryAddr = kLoopback;
    cfg.discoveryPort = 0;
    cfg.bindAddr = kLoopback;
    cfg.joinTimeoutMs = 3000;
  }
  void TearDown() override {
    if (open) netscreenClose(&s);
    for (NETLAYER* l : layers) netFreeLayerForTest(l);
    netUseLayerForTest(nullptr);
    netSetTransportConfigForTest(nullptr);
    netSetRaceHooks(nullptr);
    ControlTest::TearDown();
  }

  NETLAYER* Machine() {
    layers.push_back(netCreateLayerForTest());
    netUseLayerForTest(layers.back());
    netSetTransportConfigForTest(&cfg);
    InitNetwork();
    BuildDirectPlayCOnnections();
    return layers.back();
  }
  // A machine hosting through the model, its discovery port given to the others.
  NETLAYER* Host() {
    NETLAYER* h = Machine();
    NETCONNDLG d;
    netconnOpen(&d);
    netconnSelectConnection(&d, 0);
    netconnPressHost(&d);
    EXPECT_EQ(netGetConnectionState(), 3);
    cfg.discoveryPort = plnetDiscoveryPort(netGetTransportForTest());
    return h;
  }
  // A machine joining the host's session through the model.
  NETLAYER* Join() {
    NETLAYER* j = Machine();
    NETCONNDLG d;
    netconnOpen(&d);
    netconnSelectConnection(&d, 0);
    EXPECT_TRUE(WaitFor([&] {
      netconnTick(&d);
      return !d.sessions.empty();
    }));
    netconnSelectRow(&d, 0);
    netconnPressJoin(&d);
    EXPECT_EQ(netGetConnectionState(), 3);
    return j;
  }
  // The car chosen through the model, and WAITING.
  void Waiting(NETLAYER* m, uint32_t car) {
    netUseLayerForTest(m);
    netSetNetworkGame(1);
    netSetLocalPlayerState(NETSTATE_SETUP);
    netSetLocalPlayerCar(car);
    if (netIsHost()) netSetLocalPlayerName("trk3");
    netSetLocalPlayerState(NETSTATE_WAITING);
  }

  // The players in WAITING as the machine m sees them, its messages handled first.
  static int WaitingSeenBy(NETLAYER* m) {
    netUseLayerForTest(m);
    netProcessMessages(0);
    return netCountPlayersInState(NETSTATE_WAITING);
  }
  void Open(int kind) {
    netscreenOpen(&s, kind, 0);
    open = true;
    netscreenFrame(&s, 1);
  }
  void Close() {
    netscreenClose(&s);
    open = false;
  }
  gadget* G(const char* name) {
    gadget* g = guiFindGadget(s.window, name);
    EXPECT_NE(g, nullptr) << name;
    return g;
  }
  bool Disabled(const char* button) { return (G(button)->flags & GF_DISABLED) != 0; }
  // A mouse click at a point of the 800 by 600 screen, one frame for the press, one for the release.
  void ClickAt(int x, int y) {
    scriptedinput::moveTo(x, y);
    scriptedinput::leftButton(true, x, y);
    scriptedinput::inputPass();
    netscreenFrame(&s, 1);
    scriptedinput::leftButton(false, x, y);
    scriptedinput::inputPass();
    netscreenFrame(&s, 1);
  }
  void Click(const char* button) {
    gadget* g = G(button);
    ClickAt(g->x + g->width / 2, g->y + g->height / 2);
  }
  // A row where the last frame drew it.
  void ClickRow(const char* list, int row) {
    GLISTITEM* item = guiBitListItemAt(guiCast<GBITLIST>(G(list)), row);
    ASSERT_NE(item, nullptr) << list << " " << row;
    ClickAt((item->rect[0] + item->rect[2]) / 2, (item->rect[1] + item->rect[3]) / 2);
  }
};

TEST_F(NetScreens, TheConnectionScreenListsSessionsAndJoinsByClicks) {
  Host();
  NETLAYER* j = Machine();
  Open(NETSCREEN_CONNECTION);
  ASSERT_EQ(Rows(G("connections")), s.conn.connections);
  ASSERT_EQ(s.conn.connections.size(), 1u);
  EXPECT_TRUE(Disabled("host"));
  EXPECT_TRUE(Disabled("join"));
  const int before = netGetConnectionState();
  Click("host");  // disabled: nothing
  EXPECT_EQ(netGetConnectionState(), before);

  ClickRow("connections", 0);
  EXPECT_EQ(s.connectionRow, 0);
  EXPECT_EQ(s.conn.hostEnabled, 1);
  EXPECT_FALSE(Disabled("host"));
  EXPECT_TRUE(Disabled("join"));

  // The refresh shows the model's sessions; Join stays grey until one of them is chosen.
  ASSERT_TRUE(WaitFor([&] {
    netscreenTick(&s);
    return !s.conn.sessions.empty();
  }));
  netscreenFrame(&s, 1);
  EXPECT_EQ(Rows(G("sessions")), s.conn.sessions);
  EXPECT_EQ(guiCast<GBITLIST>(G("sessions"))->selected, nullptr);
  EXPECT_TRUE(Disabled("join"));
  Click("join");
  EXPECT_EQ(s.conn.ended, 0);

  ClickRow("sessions", 0);
  EXPECT_FALSE(Disabled("join"));
  EXPECT_EQ(s.conn.sessionRow, 0);
  EXPECT_EQ(netGetSelectedSession(), 0);
  // The chosen row stays chosen over a refresh while the session is listed.
  netscreenTick(&s);
  EXPECT_EQ(guiBitListIndexOf(guiCast<GBITLIST>(G("sessions")), guiCast<GBITLIST>(G("sessions"))->selected), 0);
  Click("join");
  EXPECT_EQ(netscreenEnded(&s), 1);
  netUseLayerForTest(j);
  EXPECT_EQ(netGetConnectionState(), 3);
}

TEST_F(NetScreens, TheCarScreenStoresTheClickedCarAndOkEndsIt) {
  Host();
  NETLAYER* j = Join();
  netUseLayerForTest(j);
  netSetNetworkGame(1);
  netSetLocalPlayerState(NETSTATE_SETUP);
  Open(NETSCREEN_CAR);
  EXPECT_EQ(Rows(G("cars")), (std::vector<std::string>{"BCAR", "TRUCK", "BUGGY"}));
  EXPECT_TRUE(Disabled("ok"));
  Click("ok");
  EXPECT_EQ(netscreenEnded(&s), 0);
  ClickRow("cars", 2);
  NETPLAYERDATA data;
  ASSERT_EQ(GetNetPlayerData(netGetLocalPlayerId(), &data), 1);
  EXPECT_EQ(data.car, 2u);
  EXPECT_FALSE(Disabled("ok"));
  Click("ok");
  EXPECT_EQ(netscreenEnded(&s), 1);
}

TEST_F(NetScreens, TheWaitingRoomShowsThePlayersAndLeavesOneWhoAskedToWatchOutOfTheStart) {
  NETLAYER* h = Host();
  NETLAYER* j = Join();
  Waiting(h, 1);
  Waiting(j, 7);  // past the descriptions: shown as car 0
  ASSERT_TRUE(WaitFor([&] { return WaitingSeenBy(h) == 2 && WaitingSeenBy(j) == 2; }));

  netUseLayerForTest(j);
  Open(NETSCREEN_WAITING);
  EXPECT_EQ(Rows(G("players")), s.wait.lines);
  ASSERT_EQ(s.wait.lines.size(), 2u);
  EXPECT_NE(s.wait.lines[0].find("TRUCK"), std::string::npos);
  EXPECT_NE(s.wait.lines[1].find("BCAR"), std::string::npos);
  EXPECT_TRUE(Disabled("start"));
  EXPECT_FALSE(Disabled("spectator"));
  // Spectator before the host loads: the player steps out of the start, and the room waits.
  Click("spectator");
  EXPECT_EQ(s.wait.spectatorWanted, 1);
  EXPECT_EQ(netscreenEnded(&s), 0);
  const DPID watcher = netGetLocalPlayerId();

  // The host's room, as its model: START passes over the watcher.
  netUseLayerForTest(h);
  ASSERT_TRUE(WaitFor([&] {
    netProcessMessages(0);
    return netGetPlayerState(watcher) == NETSTATE_LOADING;
  }));
  NETWAITDLG host;
  netwaitOpen(&host);
  EXPECT_EQ(host.startEnabled, 1);
  netwaitPressStart(&host);
  EXPECT_EQ(host.ended, 1);
  EXPECT_EQ(netIsActivated(), 1);
  DPID ids[8];
  ASSERT_EQ(netGetActivePlayerIds(ids), 1) << "the watcher was started too";
  netSetLocalPlayerState(NETSTATE_LOADING);

  // The watcher's room ends by itself once the host loads, without a car of its own.
  netUseLayerForTest(j);
  uint32_t now = 0;
  ASSERT_TRUE(WaitFor([&] {
    now += 500;
    return netscreenPass(&s, now) == 1;
  }));
  EXPECT_EQ(netIsActivated(), 0);
  EXPECT_EQ(s.wait.spectator, 1);
}

// A room whose player was activated ends by itself; the latest notice shows in its notice line.
TEST_F(NetScreens, TheWaitingRoomEndsOnActivationAndShowsTheLatestNotice) {
  NETLAYER* h = Host();
  NETLAYER* j = Join();
  NETLAYER* k = Join();
  for (NETLAYER* x : {h, j, k}) Waiting(x, 0);
  ASSERT_TRUE(WaitFor([&] { return WaitingSeenBy(h) == 3; }));
  netUseLayerForTest(j);
  Open(NETSCREEN_WAITING);
  EXPECT_EQ(guiFindGadget(s.window, "notice")->caption, "");
  netUseLayerForTest(k);
  char leaving[16] = {};
  netGetPlayerName(netGetLocalPlayerId(), leaving, sizeof leaving);
  ShutdownConnection();
  netUseLayerForTest(j);
  uint32_t now = 0;
  ASSERT_TRUE(WaitFor([&] {
    netscreenPass(&s, now += 10);
    return !s.wait.notice.empty();
  }));
  EXPECT_EQ(guiFindGadget(s.window, "notice")->caption, std::string(leaving) + " LEAVES THE GAME");

  netUseLayerForTest(h);
  NETWAITDLG w;
  netwaitOpen(&w);
  netwaitPressStart(&w);
  netUseLayerForTest(j);
  ASSERT_TRUE(WaitFor([&] { return netscreenPass(&s, now += 500) == 1; }));
  EXPECT_EQ(netIsActivated(), 1);
  EXPECT_EQ(s.wait.spectator, 0);
}

// Opening a screen runs each on-create function of its window once.
TEST_F(NetScreens, AScreenRunsItsWindowsOnCreateFunctionsOnce) {
  static int created = 0;
  created = 0;
  qvgRegisterFunction("count_create", [](gadget*) { ++created; });
  std::ifstream in(std::string(TORVANE_SOURCE_DIR "/data/gui/netconn.wnd"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string script = text.str();
  const size_t window = script.find("WINDOW netconn\n");
  ASSERT_NE(window, std::string::npos);
  script.insert(window + std::strlen("WINDOW netconn\n"), " ONCREATE count_create\n");
  put("gui/netconn.wnd", script);
  Machine();
  Open(NETSCREEN_CONNECTION);
  EXPECT_EQ(created, 1);
}

// A screen is shown only where its window script is; a quit asked for while it is open ends it,
// so that closing the game's window never leaves a dialog waiting.
TEST_F(NetScreens, AScreenNeedsItsScriptAndEndsOnAQuit) {
  EXPECT_EQ(netscreenAvailable(NETSCREEN_WAITING), 1);
  std::filesystem::remove(data + "/gui/netwait.wnd");
  EXPECT_EQ(netscreenAvailable(NETSCREEN_WAITING), 0);
  EXPECT_EQ(netscreenAvailable(NETSCREEN_CONNECTION), 1);
  Machine();
  Open(NETSCREEN_CONNECTION);
  EXPECT_EQ(netscreenPass(&s, 10), 0);
  plwinPostQuitMessage(0);
  EXPECT_EQ(netscreenPass(&s, 20), 1);
  EXPECT_EQ(s.quit, 1);
  EXPECT_EQ(s.conn.ended, 0);
}

}  // namespace
