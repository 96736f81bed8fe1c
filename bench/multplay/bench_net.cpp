// Network play speed: a car state encoded and decoded field by field beside a plain 88-byte copy
// (the baseline, in the same run), and a car state's round trip between two endpoints on
// 127.0.0.1, guaranteed and not.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "game/multplay/net.h"
#include "platform/net/plnet.h"

namespace {

// Starts from an all-zero structure, so fields not set here have a known value, and gives the axes
// different numbers: the position is 100, 101, 102.
NETCARSTATE SampleState()
{
  NETCARSTATE s = {};
  s.type = NETMSG_CARSTATE;
  s.tick = 12345;
  for (int i = 0; i < 3; i++) {
    s.position[i] = 100.0f + i;
    s.velocity[i] = 3.0f * i;
    s.angles[i] = 0.1f * i;
    s.spin[i] = -0.2f * i;
  }
  for (int i = 0; i < 4; i++) s.wheels[i] = 0.5f;
  s.drive = -100;
  s.steer = 20;
  s.revs = 4000;
  s.flags = 1;
  return s;
}

// Follows the path of a received state: encode, check the raw bytes, then decode. The tick changes
// each time round, so the input is never the same twice in a row.
void BM_CarStateEncodeDecode(benchmark::State& st)
{
  NETCARSTATE s = SampleState(), back;
  uint8_t b[NETCARSTATE_SIZE];
  for (auto _ : st) {
    netEncodeCarState(&s, b);
    benchmark::DoNotOptimize(netCheckGameMessage(b, sizeof b));
    benchmark::DoNotOptimize(netDecodeCarState(b, sizeof b, &back));
    s.tick++;
  }
  // The bytes count twice, once for encoding and once for decoding: 88 bytes make 176 per
  // iteration. The baseline counts the same way, so the two rates compare directly.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * NETCARSTATE_SIZE * 2);
}
BENCHMARK(BM_CarStateEncodeDecode);

// Baseline: the same bytes moved by memcpy both ways.
void BM_CarStateMemcpyBaseline(benchmark::State& st)
{
  // The copies go straight between structure and buffer, so the structure must be at least
  // NETCARSTATE_SIZE bytes long.
  NETCARSTATE s = SampleState(), back;
  uint8_t b[NETCARSTATE_SIZE];
  for (auto _ : st) {
    std::memcpy(b, &s, NETCARSTATE_SIZE);
    benchmark::ClobberMemory();
    std::memcpy(&back, b, NETCARSTATE_SIZE);
    benchmark::DoNotOptimize(back);
    s.tick++;
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * NETCARSTATE_SIZE * 2);
}
BENCHMARK(BM_CarStateMemcpyBaseline);

void BM_PlayerDataEncodeDecode(benchmark::State& st)
{
  NETPLAYERDATA d = {3, 61.5f, "trk3", netMakeFlags(1, NETSTATE_RACING, 1)}, back;
  uint8_t b[NETPLAYERDATA_SIZE];
  for (auto _ : st) {
    netEncodePlayerData(&d, b);
    benchmark::DoNotOptimize(netDecodePlayerData(b, sizeof b, &back));
    // Switches the car between 3 and 2, so successive encodings differ.
    d.car ^= 1;
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * NETPLAYERDATA_SIZE * 2);
}
BENCHMARK(BM_PlayerDataEncodeDecode);

// A car state from a player to the host and straight back, through both service threads.
void BM_LoopbackRoundTrip(benchmark::State& st)
{
  const int guaranteed = static_cast<int>(st.range(0));
  const uint8_t app[16] = {0x42};
  PLNETCONFIG cfg;
  cfg.discoveryAddr = 0x7F000001u;
  // Port 0 leaves the choice to the system, which avoids a clash with a port in use. The host's
  // actual port is read back below and given to the player.
  cfg.discoveryPort = 0;
  cfg.bindAddr = 0x7F000001u;
  PLNET* host = plnetCreate(app, &cfg);
  uint32_t hostId = 0, playerId = 0;
  plnetHost(host, "BENCH", 2, "HOST", &hostId);
  cfg.discoveryPort = plnetDiscoveryPort(host);
  PLNET* player = plnetCreate(app, &cfg);
  PLNETSESSIONINFO info;
  // Asks again every 10 ms, up to 500 times, so the host has about five seconds to be found.
  for (int i = 0; i < 500 && plnetGetSessions(player, &info, 1) == 0; i++) {
    plnetEnumSessions(player);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (plnetJoin(player, info.instance, "PLAYER", &playerId) != PLNET_OK) {
    st.SkipWithError("no session on the loopback");
    plnetDestroy(player);
    plnetDestroy(host);
    return;
  }
  uint8_t msg[NETCARSTATE_SIZE];
  NETCARSTATE s = SampleState();
  // Encoded once before the loop, so the timing covers the transport and not the encoding.
  netEncodeCarState(&s, msg);
  uint8_t buf[PLNET_MAXMESSAGE];
  int lost = 0;
  for (auto _ : st) {
    plnetSend(player, hostId, msg, sizeof msg, guaranteed);
    uint32_t from;
    // The size goes in as the room in the buffer and may come back changed, so it is reset before
    // each new attempt.
    int size = sizeof buf;
    auto give = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // Polls without sleeping, since a sleep would be added to the measured trip. The 200 ms limit
    // keeps a dropped message, possible when sending is not guaranteed, from stalling the run.
    while (plnetReceive(host, &from, buf, &size) != PLNET_OK) {
      size = sizeof buf;
      if (std::chrono::steady_clock::now() > give) break;
    }
    plnetSend(host, playerId, buf, NETCARSTATE_SIZE, guaranteed);
    size = sizeof buf;
    give = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (plnetReceive(player, &from, buf, &size) != PLNET_OK) {
      size = sizeof buf;
      if (std::chrono::steady_clock::now() > give) {
        // Counts the waits for the returning message that ran out of time.
        lost++;
        break;
      }
    }
  }
  st.counters["lost"] = lost;
  plnetDestroy(player);
  plnetDestroy(host);
}
// Real time is used because much of the trip passes in the service threads, which this thread's
// processor time would not show.
BENCHMARK(BM_LoopbackRoundTrip)->Arg(0)->Arg(1)->ArgName("guaranteed")->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
