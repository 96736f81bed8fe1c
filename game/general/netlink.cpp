// The race's side of network play. The network layer sees a car only through its NETCARFIELDS:
// each car of the pool has one record here, filled from the car before the layer reads or blends
// it and written back into the car (and its frame and physics model) after a state was applied.
#include "game/general/netlink.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvscene/qvscene.h"
#include "game/car/car.h"
#include "game/car/cardesc.h"
#include "game/general/gamemain.h"
#include "game/multplay/net.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "platform/net/plnet.h"

namespace {

struct Slot {
  NETCARFIELDS fields;
  const CAR* owner;  // the car the record was filled for: another car in the record starts afresh
  uint32_t playerId;
};
Slot g_slots[MAXCARS];

constexpr int kMaxLogs = 8;  // a session holds at most 8 players
NETLINKCARLOG g_logs[kMaxLogs];
int g_logCount = 0;

Slot* slotOf(const CAR* car) {
  if (!car || car->poolIndex < 0 || car->poolIndex >= MAXCARS) return nullptr;
  Slot& s = g_slots[car->poolIndex];
  if (s.owner != car || s.playerId != car->netPlayerId) {
    s = Slot{};
    s.owner = car;
    s.playerId = car->netPlayerId;
  }
  return &s;
}

void logApplied(const CAR* car) {
  NETLINKCARLOG* log = nullptr;
  for (int i = 0; i < g_logCount && !log; ++i)
    if (g_logs[i].playerId == car->netPlayerId) log = &g_logs[i];
  if (!log) {
    if (g_logCount >= kMaxLogs) return;
    log = &g_logs[g_logCount++];
    *log = NETLINKCARLOG{};
    log->playerId = car->netPlayerId;
    log->first[0] = car->position.x;
    log->first[1] = car->position.y;
    log->first[2] = car->position.z;
  }
  ++log->applied;
  log->last[0] = car->position.x;
  log->last[1] = car->position.y;
  log->last[2] = car->position.z;
}

// TORVANE_NET_QUIT_MOVED: the distance after which a scripted run's race ends (0: never).
float g_quitMoved = 0.0f;
bool g_haveStart = false;
bool g_covered = false;  // this machine has seen every car go the distance
VEC3 g_start{};

float movedOf(const NETLINKCARLOG& l) {
  const float dx = l.last[0] - l.first[0], dy = l.last[1] - l.first[1], dz = l.last[2] - l.first[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void readQuitMoved() {
  g_quitMoved = 0.0f;
  g_haveStart = false;
  g_covered = false;
  const char* v = std::getenv("TORVANE_NET_QUIT_MOVED");
  if (!v || !*v) return;
  char* end = nullptr;
  const double d = std::strtod(v, &end);
  if (end && !*end && d > 0.0 && d < 1e6) g_quitMoved = static_cast<float>(d);
  else QV_TRACE(0, "TORVANE_NET_QUIT_MOVED='%.32s' ignored: it takes a distance above 0", v);
}

int numDescs() { return GetNumCarDescs(); }
int gamePaused() { return Game.paused; }
float frameStep() { return Game.dt; }

}  // namespace

CAR* NetLinkFindCar(uint32_t playerId) {
  // Only a car that follows the network takes states: never the machine's own or a driver's.
  CAR* car = FindNetCAR(playerId);
  return car && car->controller == 2 ? car : nullptr;
}

NETCARFIELDS* NetLinkCarFields(CAR* car) {
  Slot* s = slotOf(car);
  if (!s) return nullptr;
  NETCARFIELDS& f = s->fields;
  f.position[0] = car->position.x;
  f.position[1] = car->position.y;
  f.position[2] = car->position.z;
  // The velocity the car hands to its model, in the body's axes.
  f.velocity[0] = car->localVelocity.x;
  f.velocity[1] = car->localVelocity.y;
  f.velocity[2] = car->localVelocity.z;
  f.spin[0] = car->spin.x;
  f.spin[1] = car->spin.y;
  f.spin[2] = car->spin.z;
  for (int i = 0; i < 3; ++i) f.angles[i] = car->angles[i];
  for (int k = 0; k < 4; ++k) f.wheels[k] = car->wheels[k].rate;
  f.drive = car->drive;
  f.steer = car->steer;
  f.revs = car->revs;
  f.braking = car->braking;
  f.paused = car->paused ? 1 : 0;
  f.carType = static_cast<uint32_t>(car->descIndex);
  f.carIndex = static_cast<uint32_t>(car->poolIndex);
  f.netPlayerId = car->netPlayerId;
  // A network car's timer is its blend time, which the race grows every frame; a local car's is
  // the send countdown, which only the layer changes.
  if (car->controller == 2) f.timer = car->blendTime;
  return &f;
}

void NetLinkApplyCarState(CAR* car) {
  Slot* s = slotOf(car);
  if (!s) return;
  const NETCARFIELDS& f = s->fields;
  car->position = VEC3{f.position[0], f.position[1], f.position[2]};
  car->localVelocity = VEC3{f.velocity[0], f.velocity[1], f.velocity[2]};
  car->spin = VEC3{f.spin[0], f.spin[1], f.spin[2]};
  for (int i = 0; i < 3; ++i) car->angles[i] = f.angles[i];
  for (int k = 0; k < 4; ++k) car->wheels[k].rate = f.wheels[k];
  car->drive = f.drive;
  car->steer = f.steer;
  car->revs = f.revs;
  car->braking = f.braking;
  car->paused = f.paused ? 1u : 0u;
  car->blendTime = f.timer;
  ApplyCARState(car);
  logApplied(car);
}

void NetLinkFreeCar(CAR* car) {
  if (!car) return;
  QV_TRACE(0, "netlink: player %u left the race; its car is freed", car->netPlayerId);
  if (car->poolIndex >= 0 && car->poolIndex < MAXCARS) g_slots[car->poolIndex] = Slot{};
  FreeCAR(car);
}

void ApplyCARState(CAR* car) {
  if (!car) return;
  // The frame takes the position and the angles in 16-bit units.
  SyncCARFrame(car);
  // The world velocity follows from the body's: the views and the sounds read it before the
  // car's next step does.
  if (car->frame) {
    const MAT34* m = qvcrdGetWorldMatrix(car->frame);
    const VEC3& v = car->localVelocity;
    car->velocity = VEC3{v.x * m->x.x + v.y * m->y.x + v.z * m->z.x, v.x * m->x.y + v.y * m->y.y + v.z * m->z.y,
                         v.x * m->x.z + v.y * m->y.z + v.z * m->z.z};
  }
  GSMODEL* model = car->model;
  if (!model) return;
  const VEC3 a{car->angles[0], car->angles[1], car->angles[2]};
  gsSetPosition(model, &car->position);
  gsSetAngles(model, &a);
  gsSetLocalVelocity(model, &car->localVelocity);
  gsSetAngularVelocity(model, &car->spin);
  gsSetRevs(model, car->revs);
  for (int k = 0; k < 4; ++k) gsSetWheelSpin(model, GetCARWheelSlot(car, k), car->wheels[k].rate);
}

int NetLinkRaceCovered() {
  if (!(g_quitMoved > 0.0f) || !netIsRaceStarted()) return 0;
  const CAR* own = GetPlayerCAR();
  if (!own) return 0;
  if (!g_haveStart) {
    g_start = own->position;
    g_haveStart = true;
    return 0;
  }
  if (!g_covered) {
    const float dx = own->position.x - g_start.x, dy = own->position.y - g_start.y, dz = own->position.z - g_start.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < g_quitMoved || g_logCount == 0) return 0;
    // A car whose player has left brings nothing more: what it covered here stays as it is.
    for (int i = 0; i < g_logCount; ++i)
      if (NetLinkFindCar(g_logs[i].playerId) && movedOf(g_logs[i]) < g_quitMoved) return 0;
    // The others learn it from this player's state, and go on seeing this car drive until they
    // have seen as much of it: a machine that left at once would leave its car short of the
    // distance on a machine that draws fewer frames.
    g_covered = true;
    netSetLocalPlayerState(NETSTATE_FINISHED);
    QV_TRACE(0, "netlink: this car and every other covered %.0f", static_cast<double>(g_quitMoved));
  }
  if (!netAllPlayersInState(NETSTATE_FINISHED)) return 0;
  QV_TRACE(0, "netlink: every player covered %.0f; the race ends here", static_cast<double>(g_quitMoved));
  return 1;
}

const NETLINKCARLOG* NetLinkCarLog(uint32_t playerId) {
  for (int i = 0; i < g_logCount; ++i)
    if (g_logs[i].playerId == playerId) return &g_logs[i];
  return nullptr;
}

void NetLinkInstall() {
  for (Slot& s : g_slots) s = Slot{};
  g_logCount = 0;
  readQuitMoved();
  NETRACEHOOKS hooks{};
  hooks.findNetCar = NetLinkFindCar;
  hooks.carFields = NetLinkCarFields;
  hooks.applyCarState = NetLinkApplyCarState;
  hooks.freeCar = NetLinkFreeCar;
  hooks.numCarDescs = numDescs;
  hooks.carDescText = GETCARDESC;
  hooks.gamePaused = gamePaused;
  hooks.frameStep = frameStep;
  netSetRaceHooks(&hooks);
}

void NetLinkFinish() {
  const NETMSGSTATS st = netGetMessageStats();
  QV_TRACE(0, "netlink: car states sent %u, applied %u; dropped stale %u, malformed %u, unknown %u, bad sender %u, "
              "not from host %u, too big %u, no car %u, non-finite %u",
           st.sentStates, st.appliedStates, st.stale, st.malformed, st.unknownType, st.badSender, st.notFromHost,
           st.tooBig, st.noCar, st.nonFinite);
  const PLNETSTATS ss = netGetSessionStats();
  QV_TRACE(0, "netlink: session frames dropped: malformed %u, from a wrong sender %u, too big %u, queue full %u; "
              "refused by the host's check %u, relayed %u, idle connections closed %u",
           ss.badFrames, ss.badSenders, ss.tooBig, ss.queueDrops, ss.rejected, ss.relayed, ss.idleDropped);
  for (int i = 0; i < g_logCount; ++i) {
    const NETLINKCARLOG& l = g_logs[i];
    QV_TRACE(0, "netlink: car of player %u: %u states, from (%.1f, %.1f, %.1f) to (%.1f, %.1f, %.1f), moved %.1f",
             l.playerId, l.applied, l.first[0], l.first[1], l.first[2], l.last[0], l.last[1], l.last[2], movedOf(l));
  }
  netSetRaceHooks(nullptr);
  netSetNetworkGame(0);
}
