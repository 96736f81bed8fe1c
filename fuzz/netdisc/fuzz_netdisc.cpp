// Fuzz target: datagrams of session discovery from anywhere on the loopback. The first byte picks
// where the rest goes: a probe to a hosting endpoint's listener, which answers only a well-formed
// probe and stays in its session, or an answer to a player's probe socket, whose session list
// must then hold only well-formed entries at the address the answer came from, and the session a
// well-formed answer names.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/net/plnet.h"

namespace {

const uint8_t kApp[16] = {0xC5, 0xA5, 0xD4, 0xDA, 0x95, 0xD9, 0xD3, 0x11,
                          0x8C, 0x3A, 0x00, 0xA0, 0xC9, 0xB6, 0x36, 0x26};
constexpr uint32_t kLoopback = 0x7F000001u;

PLNETCONFIG g_cfg;
PLNET* g_host = nullptr;

void CheckSessions(PLNET* player, uint32_t from, const uint8_t* answer, int size)
{
  PLNETSESSIONINFO found[PLNET_MAXSESSIONS + 1];
  const int count = plnetGetSessions(player, found, PLNET_MAXSESSIONS + 1);
  if (count < 0 || count > PLNET_MAXSESSIONS) abort();
  bool named = false;
  for (int i = 0; i < count; i++) {
    const PLNETSESSIONINFO& s = found[i];
    if (!std::memchr(s.name, 0, sizeof s.name) || s.port == 0 || s.addr != from) abort();
    if (s.players < 0 || s.players > 255 || s.maxPlayers < 0 || s.maxPlayers > 255) abort();
    if (size >= 36 && std::memcmp(s.instance, answer + 20, 16) == 0) named = true;
  }
  const bool wellFormed = size == 104 && std::memcmp(answer, "TVNR", 4) == 0 &&
                          std::memcmp(answer + 4, kApp, 16) == 0 && (answer[36] | answer[37]) != 0;
  if (wellFormed != named) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  g_cfg.discoveryAddr = kLoopback;
  g_cfg.discoveryPort = 0;
  g_cfg.bindAddr = kLoopback;
  g_host = plnetCreate(kApp, &g_cfg);
  uint32_t id = 0;
  if (!g_host || plnetHost(g_host, "FUZZ", PLNET_MAXPLAYERS, "HOST", &id) != PLNET_OK) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 3 || size > 300) return 0;
  const uint16_t port = static_cast<uint16_t>(data[1] | data[2] << 8);
  const uint8_t* body = data + 3;
  const int n = static_cast<int>(size - 3);
  if (data[0] & 1) {
    // An answer reaches a player that has probed for sessions: a fresh one each time, so that
    // what it lists is what this answer gave it.
    PLNET* player = plnetCreate(kApp, &g_cfg);
    if (!player) abort();
    plnetEnumSessions(player);
    const uint32_t from = kLoopback + (data[0] >> 1);
    plnetInjectDatagramForTest(player, 0, from, port, body, n);
    CheckSessions(player, from, body, n);
    plnetDestroy(player);
    return 0;
  }
  // A probe reaches the host from anywhere on the loopback; it answers there (nothing listens on
  // most ports) and holds its session as before.
  plnetInjectDatagramForTest(g_host, 1, kLoopback, port, body, n);
  if (!plnetInSession(g_host) || !plnetIsHost(g_host)) abort();
  uint32_t ids[PLNET_MAXPLAYERS];
  if (plnetEnumPlayers(g_host, 0, ids, PLNET_MAXPLAYERS) != 1) abort();
  return 0;
}
