// Fuzz target: what a player's endpoint receives from its host, from the first frame of its join
// on, and the host's going. The input is a list of records {op, length, bytes}: a frame from the
// endpoint's host of the moment (the host it joined, the one the host role moved to, or itself
// once the role came here), the host's connection lost, the player's own data record or message,
// or a look at what it has. After each record the endpoint's roster must hold together (at most
// eight players, each once, each group's members among them) and every notice it queued must be
// well-formed. Addresses in the frames are put on the loopback, so that the connections a host
// migration opens stay on this machine.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/net/plnet.h"

namespace {

const uint8_t kApp[16] = {0xC5, 0xA5, 0xD4, 0xDA, 0x95, 0xD9, 0xD3, 0x11,
                          0x8C, 0x3A, 0x00, 0xA0, 0xC9, 0xB6, 0x36, 0x26};
const uint8_t kInstance[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr uint32_t kLoopback = 0x7F000001u;
constexpr uint8_t kPlayerFrame = 5;
constexpr int kPlayerFrameSize = 27;

PLNETCONFIG g_cfg;

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool Listed(const uint32_t* ids, int count, uint32_t id)
{
  for (int i = 0; i < count; i++)
    if (ids[i] == id) return true;
  return false;
}

void CheckRoster(PLNET* net)
{
  if (!plnetInSession(net)) return;
  uint32_t ids[PLNET_MAXPLAYERS + 1];
  const int count = plnetEnumPlayers(net, 0, ids, PLNET_MAXPLAYERS + 1);
  if (count < 0) return;  // lost meanwhile
  if (count > PLNET_MAXPLAYERS) abort();
  for (int i = 0; i < count; i++) {
    if (ids[i] == 0 || Listed(ids, i, ids[i])) abort();
    char name[PLNET_NAMESIZE];
    if (plnetGetPlayerName(net, ids[i], name, sizeof name) != PLNET_OK || !std::memchr(name, 0, sizeof name)) abort();
  }
  uint32_t groups[PLNET_MAXGROUPS + 1];
  char names[PLNET_MAXGROUPS + 1][PLNET_NAMESIZE];
  const int groupCount = plnetEnumGroups(net, groups, names, PLNET_MAXGROUPS + 1);
  if (groupCount > PLNET_MAXGROUPS) abort();
  for (int g = 0; g < groupCount; g++) {
    if (!std::memchr(names[g], 0, PLNET_NAMESIZE)) abort();
    uint32_t members[PLNET_MAXPLAYERS + 1];
    const int m = plnetEnumPlayers(net, groups[g], members, PLNET_MAXPLAYERS + 1);
    for (int i = 0; i < m; i++)
      if (!Listed(ids, count, members[i]) || Listed(members, i, members[i])) abort();
  }
}

void CheckQueue(PLNET* net)
{
  uint8_t b[PLNET_MAXMESSAGE];
  for (;;) {
    uint32_t from = 0;
    int size = sizeof b;
    const int r = plnetReceive(net, &from, b, &size);
    if (r == PLNET_E_NOMESSAGES) return;
    if (r != PLNET_OK) abort();
    if (from != PLNET_SYSTEM) continue;
    if (size < 4) abort();
    switch (U32(b)) {
      case PLNET_SYS_CREATEPLAYERORGROUP:
      case PLNET_SYS_DESTROYPLAYERORGROUP:
        if (size != PLNET_SYSPLAYERSIZE || !std::memchr(b + 12, 0, PLNET_NAMESIZE)) abort();
        if (U32(b + 4) != PLNET_KIND_PLAYER && U32(b + 4) != PLNET_KIND_GROUP) abort();
        break;
      case PLNET_SYS_ADDPLAYERTOGROUP:
        if (size != PLNET_SYSGROUPADDSIZE) abort();
        break;
      case PLNET_SYS_SESSIONLOST:
      case PLNET_SYS_HOST:
        if (size != 4) abort();
        break;
      default:
        abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  g_cfg.discoveryAddr = kLoopback;
  g_cfg.discoveryPort = 0;
  g_cfg.bindAddr = kLoopback;
  g_cfg.joinTimeoutMs = 60000;  // no time-out of the service thread's within one input
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 4096) return 0;
  PLNET* net = plnetCreate(kApp, &g_cfg);
  if (!net || plnetBeginJoinForTest(net, kInstance, "FUZZ") != PLNET_OK) abort();
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t op = data[at];
    const size_t length = data[at + 1];
    at += 2;
    if (at + length > size) break;
    std::vector<uint8_t> bytes(data + at, data + at + length);
    at += length;
    switch (op % 8) {
      case 4:
        plnetLoseHostForTest(net);
        break;
      case 5:
        plnetSetPlayerData(net, bytes.data(), static_cast<int>(bytes.size()));
        break;
      case 6:
        plnetSend(net, PLNET_ALLPLAYERS, bytes.data(), static_cast<int>(bytes.size()), op & 8);
        break;
      case 7:
        CheckQueue(net);
        break;
      default:
        if (bytes.size() == kPlayerFrameSize && bytes[0] == kPlayerFrame)
          for (int i = 0; i < 4; i++) bytes[21 + i] = static_cast<uint8_t>(kLoopback >> (8 * i));
        plnetInjectHostFrameForTest(net, bytes.data(), static_cast<int>(bytes.size()));
        break;
    }
    CheckRoster(net);
  }
  CheckQueue(net);
  plnetAbandonForTest(net);
  plnetDestroy(net);
  return 0;
}
