// The race messages: chat, car states, race start and finish time, and the system notices, each
// checked for its size, type and sender before anything of it is used.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvhook.h"
#include "engine/qvio/xlt.h"
#include "game/multplay/netint.h"
#include "platform/sys/plsys.h"

namespace {

// The race side fills every entry before a network game begins, so each built-in one notes that
// it was reached.
constexpr char kTable[] = "NETRACEHOOKS";
const NETRACEHOOKS kNoRace = {
    .findNetCar = [](DPID) -> CAR* { qvHookNotFilled(kTable, "findNetCar"); return nullptr; },
    .carFields = [](CAR*) -> NETCARFIELDS* { qvHookNotFilled(kTable, "carFields"); return nullptr; },
    .applyCarState = [](CAR*) { qvHookNotFilled(kTable, "applyCarState"); },
    .freeCar = [](CAR*) { qvHookNotFilled(kTable, "freeCar"); },
    .numCarDescs = [] { qvHookNotFilled(kTable, "numCarDescs"); return 0; },
    .carDescText = [](int) { qvHookNotFilled(kTable, "carDescText"); return ""; },
    .gamePaused = [] { qvHookNotFilled(kTable, "gamePaused"); return 0; },
    .frameStep = [] { qvHookNotFilled(kTable, "frameStep"); return 0.0f; },
};
NETRACEHOOKS g_hooks = kNoRace;

// Every line is traced as it comes (netConsoleLine); without a printer the trace is all.
void TracePrint(STCONSOLE*, const char*) {}
NETCONSOLEPRINT g_print = TracePrint;

constexpr float kPi = 3.14159265358979f;

// The bytes go out lowest first by shifting, so the wire layout does not depend on the machine's
// own byte order. Get32 is the exact inverse.
void Put32(uint8_t* p, uint32_t v)
{
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p)
{
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// The float travels as its bit pattern, so a NaN or infinity arrives as one; netCarStateFinite has
// to test the decoded values.
void PutF(uint8_t* p, float f)
{
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(p, v);
}
float GetF(const uint8_t* p)
{
  uint32_t v = Get32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// The low byte of the input times 127, rounded to nearest, as a signed byte.
int8_t InputByte(float x)
{
  // An input within -1..1 lands within -127..127: 0.5 gives 63.5 and is sent as 64, while -1 gives
  // -127, the byte 0x81. netApplyCarState divides by 127 again.
  long v = std::lround(static_cast<double>(x) * 127.0);
  return static_cast<int8_t>(static_cast<uint8_t>(static_cast<unsigned long>(v) & 0xFF));
}

}  // namespace

const NETRACEHOOKS* netHooks() { return &g_hooks; }

void netSetRaceHooks(const NETRACEHOOKS* h)
{
  g_hooks = kNoRace;
  if (!h) return;
  if (h->findNetCar) g_hooks.findNetCar = h->findNetCar;
  if (h->carFields) g_hooks.carFields = h->carFields;
  if (h->applyCarState) g_hooks.applyCarState = h->applyCarState;
  if (h->freeCar) g_hooks.freeCar = h->freeCar;
  if (h->numCarDescs) g_hooks.numCarDescs = h->numCarDescs;
  if (h->carDescText) g_hooks.carDescText = h->carDescText;
  if (h->gamePaused) g_hooks.gamePaused = h->gamePaused;
  if (h->frameStep) g_hooks.frameStep = h->frameStep;
}

void netSetConsolePrinter(NETCONSOLEPRINT print) { g_print = print ? print : TracePrint; }
void netSetConsole(STCONSOLE* console) { g_net->console = console; }

void netConsoleLine(const char* line)
{
  // Traced as well, so that a log tells what the players saw.
  QV_TRACE(1, "net notice: %s", line);
  // The stored copy is cut to 63 characters. The count rises even when the text is the same as
  // before, so a reader of netGetLastNotice can tell a repeated notice from an old one.
  std::snprintf(g_net->notice, sizeof g_net->notice, "%s", line);
  g_net->noticeCount++;
  if (g_net->console) g_print(g_net->console, line);
}

const char* netGetLastNotice(uint32_t* count)
{
  if (count) *count = g_net->noticeCount;
  return g_net->notice;
}

uint32_t netGetTicks() { return plsysMilliseconds(); }

NETMSGSTATS netGetMessageStats()
{
  NETMSGSTATS st = g_net->msgStats;
  // What the host's check stopped before this layer saw it is dropped here all the same.
  if (g_net->net) st.nonFinite += plnetGetStats(g_net->net).rejected;
  return st;
}
const char* netGetLastChatLine() { return g_net->chatLine; }

// ---- Encoding ------------------------------------------------------------------------------

void netEncodeCarState(const NETCARSTATE* s, uint8_t out[NETCARSTATE_SIZE])
{
  // The offsets are the wire format and must match netDecodeCarState: four words up to byte 15,
  // then position at 16, velocity at 28, angles at 40, spin at 52, wheels at 64, the two input
  // bytes at 80 and 81, revs at 82 and flags at 84.
  Put32(out, s->type);
  Put32(out + 4, s->tick);
  Put32(out + 8, s->carType);
  Put32(out + 12, s->carIndex);
  for (int i = 0; i < 3; i++) {
    PutF(out + 16 + 4 * i, s->position[i]);
    PutF(out + 28 + 4 * i, s->velocity[i]);
    PutF(out + 40 + 4 * i, s->angles[i]);
    PutF(out + 52 + 4 * i, s->spin[i]);
  }
  for (int i = 0; i < 4; i++) PutF(out + 64 + 4 * i, s->wheels[i]);
  out[80] = static_cast<uint8_t>(s->drive);
  out[81] = static_cast<uint8_t>(s->steer);
  out[82] = static_cast<uint8_t>(static_cast<uint16_t>(s->revs));
  out[83] = static_cast<uint8_t>(static_cast<uint16_t>(s->revs) >> 8);
  Put32(out + 84, s->flags);
}

int netDecodeCarState(const uint8_t* b, int size, NETCARSTATE* s)
{
  std::memset(s, 0, sizeof *s);
  // A refused message leaves the state zeroed. Success says nothing about the floats, so callers
  // test them with netCarStateFinite.
  if (!b || size != NETCARSTATE_SIZE || Get32(b) != NETMSG_CARSTATE) return 0;
  s->type = Get32(b);
  s->tick = Get32(b + 4);
  s->carType = Get32(b + 8);
  s->carIndex = Get32(b + 12);
  for (int i = 0; i < 3; i++) {
    s->position[i] = GetF(b + 16 + 4 * i);
    s->velocity[i] = GetF(b + 28 + 4 * i);
    s->angles[i] = GetF(b + 40 + 4 * i);
    s->spin[i] = GetF(b + 52 + 4 * i);
  }
  for (int i = 0; i < 4; i++) s->wheels[i] = GetF(b + 64 + 4 * i);
  s->drive = static_cast<int8_t>(b[80]);
  s->steer = static_cast<int8_t>(b[81]);
  // The two bytes are joined unsigned before the sign is restored: 0xFE and 0xFF make 0xFFFE,
  // which reads as -2.
  s->revs = static_cast<int16_t>(static_cast<uint16_t>(b[82] | b[83] << 8));
  s->flags = Get32(b + 84);
  return 1;
}

int netCheckGameMessage(const uint8_t* b, int size)
{
  if (!b || size < 4 || size > NETMSG_BUFFERSIZE) return -1;
  switch (Get32(b)) {
    case NETMSG_CHAT:
      // The text must end inside the received bytes, because HandleGame prints it as a C string.
      // Five bytes is the least: the type word and the terminator of an empty text.
      return size >= 5 && std::memchr(b + 4, 0, static_cast<size_t>(size - 4)) ? NETMSG_CHAT : -1;
    case NETMSG_CARSTATE: {
      if (size != NETCARSTATE_SIZE) return -1;
      NETCARSTATE s;
      netDecodeCarState(b, size, &s);
      return netCarStateFinite(&s) ? NETMSG_CARSTATE : -1;
    }
    case NETMSG_RACESTART:
      return size == 4 ? NETMSG_RACESTART : -1;
    case NETMSG_FINISHTIME:
      return size == 8 ? NETMSG_FINISHTIME : -1;
    default:
      return -1;
  }
}

int netRelayCheck(const uint8_t* b, int size)
{
  NETCARSTATE s;
  // The result is 0 only for a well-formed car state with a non-finite float. Anything that does
  // not decode as a car state passes with 1.
  return !netDecodeCarState(b, size, &s) || netCarStateFinite(&s);
}

// ---- Car states ----------------------------------------------------------------------------

void netFillCarState(const NETCARFIELDS* car, uint32_t tick, int paused, NETCARSTATE* s)
{
  std::memset(s, 0, sizeof *s);
  s->type = NETMSG_CARSTATE;
  s->tick = tick;
  s->carType = car->carType;
  s->carIndex = car->carIndex;
  for (int i = 0; i < 3; i++) {
    s->position[i] = car->position[i];
    s->velocity[i] = car->velocity[i];
    s->angles[i] = car->angles[i];
    s->spin[i] = car->spin[i];
  }
  for (int i = 0; i < 4; i++) s->wheels[i] = car->wheels[i];
  s->drive = InputByte(car->drive);
  s->steer = InputByte(car->steer);
  s->revs = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(car->revs) & 0xFFFF));
  // Bit 0 is braking and bit 1 is the sender's pause; netApplyCarState reads the same two bits.
  s->flags = (car->braking ? 1u : 0u) | (paused ? 2u : 0u);
}

int netCarStateFinite(const NETCARSTATE* s)
{
  for (int i = 0; i < 3; i++)
    if (!std::isfinite(s->position[i]) || !std::isfinite(s->velocity[i]) || !std::isfinite(s->angles[i]) ||
        !std::isfinite(s->spin[i]))
      return 0;
  for (int i = 0; i < 4; i++)
    if (!std::isfinite(s->wheels[i])) return 0;
  return 1;
}

int netApplyCarState(NETCARFIELDS* car, const NETCARSTATE* s)
{
  // The result is -1 for non-finite floats, 0 for a state older than the last one taken and 1 when
  // applied; the first two leave the car untouched. The signed tick difference survives the wrap:
  // from 0xFFFFFFF0 to 0x10 it is 32, so the state counts as newer. An equal tick is also taken.
  if (!netCarStateFinite(s)) return -1;
  // Ticks wrap after 49 days: older means behind by less than half the range. A car's first
  // state is always taken, whatever the sender's clock reads.
  if (car->haveTick && static_cast<int32_t>(s->tick - car->lastTick) < 0) return 0;
  car->paused = (s->flags & 2) ? 1 : 0;
  // A paused sender's car is put exactly where the state says, without blending.
  if (car->paused) {
    for (int i = 0; i < 3; i++) {
      car->position[i] = s->position[i];
      car->angles[i] = s->angles[i];
    }
  } else {
    // The timer, capped at 1, is the share of the received position. With a timer of 0.25, a car
    // at 10 and a state at 14 give 0.25 * 14 + 0.75 * 10 = 11. The timer is zeroed below, so a
    // second state arriving before it has advanced moves neither position nor angles, though
    // velocity and spin are still replaced.
    float w = car->timer < 1.0f ? car->timer : 1.0f;
    for (int i = 0; i < 3; i++) {
      car->position[i] = w * s->position[i] + (1.0f - w) * car->position[i];
      // Angles turn the short way round.
      float d = s->angles[i] - car->angles[i];
      // From 3.0 to -3.0 the plain difference is -6, which becomes about 0.283, a small turn
      // onwards. The sum is not wrapped back, so with full weight the angle ends near 3.283.
      if (std::fabs(d) > kPi) d = d < 0 ? d + 2 * kPi : d - 2 * kPi;
      car->angles[i] = car->angles[i] + w * d;
    }
  }
  for (int i = 0; i < 3; i++) {
    car->velocity[i] = s->velocity[i];
    car->spin[i] = s->spin[i];
  }
  for (int i = 0; i < 4; i++) car->wheels[i] = s->wheels[i];
  car->drive = s->drive * 0.007874016f;
  car->steer = s->steer * 0.007874016f;
  car->braking = (s->flags & 1) ? 1 : 0;
  car->revs = s->revs;
  car->timer = 0.0f;
  car->lastTick = s->tick;
  car->haveTick = 1;
  return 1;
}

void netSendCarState(CAR* car)
{
  if (g_net->networkGame <= 0 || !car) return;
  NETCARFIELDS* f = g_hooks.carFields(car);
  if (!f) return;
  // Here the timer counts down to the next send, whereas netApplyCarState uses the same field as a
  // blend weight, so one car cannot serve both uses. It restarts at 0.05 without carrying the
  // overshoot: with steps of 0.02 a state goes out on every third call.
  f->timer -= g_hooks.frameStep();
  if (!(f->timer < 0.0f)) return;
  f->timer = 0.05f;
  NETCARSTATE s;
  netFillCarState(f, netGetTicks(), g_hooks.gamePaused(), &s);
  uint8_t b[NETCARSTATE_SIZE];
  netEncodeCarState(&s, b);
  // Car states go to all players without guarantee, as the next one replaces a lost one. The send
  // itself may discover that the session is lost, hence the test before counting.
  netSendMessage(b, sizeof b, 0, 0);
  if (!g_net->sessionLost) g_net->msgStats.sentStates++;
}

void netSendRaceStart()
{
  uint8_t b[4];
  Put32(b, NETMSG_RACESTART);
  // The start is sent once, so it goes guaranteed, and only to the active group. Receivers drop it
  // unless it comes from the session's host.
  netSendMessage(b, sizeof b, 1, 1);
}

void netSendFinishTime(DPID player, float seconds)
{
  uint8_t b[8];
  Put32(b, NETMSG_FINISHTIME);
  PutF(b + 4, seconds);
  netSendMessage(player, b, sizeof b, 1);
}

// ---- Incoming ------------------------------------------------------------------------------

namespace {

// A notice in the current language's words.
void ShowNotice(const char* english)
{
  char line[64];
  netConsoleLine(parTranslateText(english, line, sizeof line));
}

void HandleSystem(const uint8_t* b, int size)
{
  if (size < 4) return;
  switch (Get32(b)) {
    case PLNET_SYS_DESTROYPLAYERORGROUP: {
      // The same notice reports destroyed groups, which have no car and no leaving line.
      if (size < PLNET_SYSPLAYERSIZE || Get32(b + 4) != PLNET_KIND_PLAYER) return;
      DPID id = Get32(b + 8);
      char name[PLNET_NAMESIZE];
      std::memcpy(name, b + 12, sizeof name);
      name[sizeof name - 1] = 0;
      if (name[0]) {
        char line[64];
        char words[48];
        std::snprintf(line, sizeof line, "%.15s %s", name, parTranslateText("LEAVES THE GAME", words, sizeof words));
        netConsoleLine(line);
      }
      // The car is freed even when the player had no name to announce; a player without a car is
      // passed over.
      if (CAR* car = g_hooks.findNetCar(id)) g_hooks.freeCar(car);
      return;
    }
    case PLNET_SYS_ADDPLAYERTOGROUP:
      if (size < PLNET_SYSGROUPADDSIZE) return;
      if (Get32(b + 4) == g_net->groupId) netNoteActivation(Get32(b + 8));
      // netGetLocalPlayerId gives 0 outside a network game, so the second test keeps a notice
      // naming player 0 from activating this machine.
      if (Get32(b + 8) == netGetLocalPlayerId() && Get32(b + 8) != 0) g_net->activated = 1;
      return;
    case PLNET_SYS_SESSIONLOST:
      ShowNotice("SESSION LOST: YOU HAVE BEEN DISCONNECTED");
      // From here on the machine sends nothing and finishes its race alone.
      g_net->sessionLost = 1;
      return;
    case PLNET_SYS_HOST:
      ShowNotice("YOU ARE NOW THE HOST");
      netBecomeHost();
      return;
    default:
      return;
  }
}

// The checks run from sender to type to content to the sender's role, and a message that fails one
// is counted and dropped there. With apply at 0, valid car states are taken off the queue without
// being used or counted.
void HandleGame(DPID from, const uint8_t* b, int size, int apply)
{
  NETMSGSTATS& st = g_net->msgStats;
  char name[16];
  if (!netGetPlayerName(from, name, sizeof name)) {
    st.badSender++;
    return;
  }
  // This bound treats NETMSG_FINISHTIME as the highest type, so a new type above it is dropped
  // here until the bound is raised.
  if (size >= 4 && Get32(b) > NETMSG_FINISHTIME) {
    st.unknownType++;
    return;
  }
  int type = netCheckGameMessage(b, size);
  if (type < 0) {
    NETCARSTATE s;
    // The message is decoded again only to tell a car state with bad floats from one that is
    // malformed, since netCheckGameMessage answers -1 for both.
    if (netDecodeCarState(b, size, &s) && !netCarStateFinite(&s)) st.nonFinite++;
    else st.malformed++;
    return;
  }
  // The host is the player the session layer names, not one whose record merely carries the host
  // bit.
  DPID host = plnetHostId(g_net->net);
  switch (type) {
    case NETMSG_CHAT:
      // Kept for a chat display; nothing in the game sends chat yet.
      std::snprintf(g_net->chatLine, sizeof g_net->chatLine, "%.15s>\t%s", name,
                    reinterpret_cast<const char*>(b + 4));
      return;
    case NETMSG_CARSTATE: {
      if (!apply) return;
      NETCARSTATE s;
      netDecodeCarState(b, size, &s);
      // Only the sender's own car follows its states, whatever car index the message names.
      CAR* car = g_hooks.findNetCar(from);
      NETCARFIELDS* f = car ? g_hooks.carFields(car) : nullptr;
      if (!f) {
        st.noCar++;
        return;
      }
      int applied = netApplyCarState(f, &s);
      if (applied < 0) {
        st.nonFinite++;
        return;
      }
      if (applied == 0) {
        st.stale++;
        return;
      }
      st.appliedStates++;
      // The hook runs only after the fields have been updated, and not for stale states.
      g_hooks.applyCarState(car);
      return;
    }
    case NETMSG_RACESTART:
      if (from != host) {
        st.notFromHost++;
        return;
      }
      netSetRaceStarted();
      netSetLocalPlayerState(NETSTATE_RACING);
      return;
    case NETMSG_FINISHTIME: {
      if (from != host) {
        st.notFromHost++;
        return;
      }
      NETPLAYERDATA d;
      GetNetPlayerData(g_net->localId, &d);
      d.time = GetF(b + 4);
      // Only the four state bits change, so slot and host bit survive. Time and state are written
      // in one record, so no reader sees FINISHED with the old time.
      d.flags = (d.flags & ~0xF0u) | static_cast<uint32_t>(NETSTATE_FINISHED) << 4;
      SetPlayerData(&d);
      return;
    }
    default:
      return;
  }
}

}  // namespace

void netProcessMessages(int applyCarStates)
{
  for (;;) {
    DPID from = 0;
    // ReceiveMessage overwrites the size with the message's length, so the full capacity is set
    // again on each round.
    int size = NETMSG_BUFFERSIZE;
    if (!ReceiveMessage(&from, g_net->receiveBuffer, &size)) break;
    if (from == PLNET_SYSTEM) HandleSystem(g_net->receiveBuffer, size);
    else HandleGame(from, g_net->receiveBuffer, size, applyCarStates);
  }
  // The machine that takes over says so itself ("YOU ARE NOW THE HOST"); the others are told who.
  if (!g_net->net || g_net->sessionLost) return;
  const DPID host = plnetHostId(g_net->net);
  // The first host seen causes no notice, as seenHost is still 0. While the new host's name cannot
  // be read, seenHost keeps the old id, so this test holds again on the next call.
  if (host != 0 && g_net->seenHost != 0 && host != g_net->seenHost && host != g_net->localId) {
    // Told once the new host's name is known here: its record may come a moment after the
    // hand-over, and the notice waits for it rather than being lost.
    char name[16] = {};
    if (netGetPlayerName(host, name, sizeof name)) {
      char line[64];
      char words[48];
      std::snprintf(line, sizeof line, "%.15s %s", name, parTranslateText("IS NOW THE HOST", words, sizeof words));
      netConsoleLine(line);
      g_net->seenHost = host;
    }
  } else if (host != 0) {
    g_net->seenHost = host;
  }
  // A hand-over is handled in the loop above, so netBecomeHost there relies on the track
  // remembered by an earlier call.
  netNoteSessionTrack();
}
