// The pool of ten cars: free and used lists and the look-ups. The simulation hangs its set-up and
// release on the pool through CARSYSTEM, so that the mission reader and its tools run on bare
// records without the display or the physics.
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "game/car/car.h"
#include "game/car/cardesc.h"

namespace {
// The whole state of the pool. A record is on one list at a time: used is linked both ways so that
// a car can leave from the middle, free only through next. The focus, player and update pointers
// own nothing and are cleared when their car goes back.
struct PoolState {
  CAR pool[MAXCARS];
  CAR* free = nullptr;
  CAR* used = nullptr;
  int count = 0;
  CAR* focus = nullptr;
  CAR* player = nullptr;
  CAR* update = nullptr;
  int updateSet = 0;
  int contact = 1;  // 1 outside the car update
  const CARSYSTEM* system = nullptr;
};
PoolState g;

// The car must be on the used list. A free record has no prev either, so it would be taken for the
// head and used would be pointed into the free list.
void unlinkUsed(CAR* car) {
  if (car->prev) car->prev->next = car->next;
  else g.used = car->next;
  if (car->next) car->next->prev = car->prev;
  car->next = car->prev = nullptr;
}
}  // namespace

void SetCarSystem(const CARSYSTEM* system) { g.system = system; }

void InitCARs() {
  // The installed system is kept across the reset, since assigning a fresh PoolState would drop
  // it.
  const CARSYSTEM* system = g.system;
  memset(g.pool, 0, sizeof g.pool);
  g = PoolState{};
  g.system = system;
  for (int i = MAXCARS - 1; i >= 0; --i) {
    g.pool[i].poolIndex = i;
    g.pool[i].next = g.free;
    g.free = &g.pool[i];
  }
}

CAR* AllocCAR(CARDESC* desc) {
  if (!g.free) QV_FATAL("MAXCARS %d reached", MAXCARS);
  CAR* car = g.free;
  g.free = car->next;
  // The index belongs to the slot and not to the car, so it must survive the clearing of the
  // record.
  const int index = car->poolIndex;
  memset(car, 0, sizeof *car);
  car->poolIndex = index;
  car->next = g.used;
  if (g.used) g.used->prev = car;
  g.used = car;
  ++g.count;
  car->display[0] = 1;
  car->controller = 1;
  // Zero is a valid index, so the cleared record needs -1 here and in attach to mean that nothing
  // is chosen yet.
  for (CARWHEEL& w : car->wheels) w.soundIndex = -1;
  for (int& a : car->attach) a = -1;
  if (desc) {
    car->descIndex = desc->index;
    snprintf(car->descName, sizeof car->descName, "%s", desc->name);
  }
  return car;
}

CAR* MakeCAR(const char* descName) {
  CARDESC* desc = FindCarDescByName(descName);
  if (!desc) QV_FATAL("MakeCAR() - Unknown CAR type %s", descName ? descName : "");
  CAR* car = AllocCAR(desc);
  // Runs once the record is linked and named, so the hook can already find the car through the
  // look-ups. With no system the car stays a bare record.
  if (g.system && g.system->build) g.system->build(car, desc);
  return car;
}

namespace {
// Unlinks the record from the used list and pushes it onto the free list.
void returnRecord(CAR* car) {
  if (g.focus == car) g.focus = nullptr;
  if (g.player == car) g.player = nullptr;
  if (g.update == car) g.update = nullptr;
  unlinkUsed(car);
  car->next = g.free;
  g.free = car;
  --g.count;
}
}  // namespace

void ReleaseCAR(CAR* car) {
  if (!car) return;
  // The hook must come before returnRecord, while the car is still listed and its part pointers
  // are its own; a freed record may be handed out and cleared by the next AllocCAR.
  if (g.system && g.system->release) g.system->release(car);
  returnRecord(car);
}

void FreeCAR(CAR* car) {
  if (!car) return;
  // The camera leaves the car before its hierarchies go.
  if (g.focus == car) g.focus = nullptr;
  if (g.system && g.system->release) g.system->release(car);
  if (g.system && g.system->freeHierarchies) g.system->freeHierarchies(car);
  returnRecord(car);
}

// Takes the head afresh each time, because freeing a car moves its next pointer onto the free
// list.
void FreeAllCARs() {
  while (g.used) FreeCAR(g.used);
}

void ReleaseAllCARs() {
  while (g.used) ReleaseCAR(g.used);
  // Cars come back in the order of release; the reset restores the order 0 to 9.
  InitCARs();
}

int GetNumCARs() { return g.count; }
CAR* GetCARByIndex(int index) {
  for (CAR* c = g.used; c; c = c->next)
    if (c->poolIndex == index) return c;
  return nullptr;
}
// A loop that frees cars must fetch the next one first.
CAR* NextCAR(CAR* car) { return car ? car->next : g.used; }
// Cars without a network id hold 0, so searching for 0 finds the newest of them.
CAR* FindNetCAR(uint32_t playerId) {
  for (CAR* c = g.used; c; c = c->next)
    if (c->netPlayerId == playerId) return c;
  return nullptr;
}
CAR* FindCARByAI(uint8_t id) {
  for (CAR* c = g.used; c; c = c->next)
    if (c->aiId == id) return c;
  return nullptr;
}
void SetFocusCAR(CAR* car) { g.focus = car; }
CAR* GetFocusCAR() { return g.focus; }
void SetPlayerCAR(CAR* car) { g.player = car; }
CAR* GetPlayerCAR() { return g.player; }

void PlaceCAR(CAR* car, float x, float y, float z) {
  if (!car) return;
  car->position = VEC3{x, y, z};
  car->prevPosition = car->position;
  car->spin = VEC3{0, 0, 0};
  // The factor is 2 pi / 65536, so 16384 gives about 1.5708 radians.
  for (int i = 0; i < 3; ++i) car->angles[i] = static_cast<float>(car->angles16[i]) * 9.58738e-05f;
  // Comes last, so the hook sees the new position and angles.
  if (g.system && g.system->place) g.system->place(car);
}

void ResetCarMotion(CAR* car) {
  if (car && g.system && g.system->settle) g.system->settle(car);
}

void SetCAREdgePush(CAR*) {}

CAR* GetUpdateCAR() { return g.update; }
int IsUpdateCARSet() { return g.updateSet; }
int GetUpdateCARContact() { return g.contact; }
// The contact flag is stored even with a null car; SettleCARModel passes the current value back to
// leave it unchanged.
void SetUpdateCAR(CAR* car, int contact) {
  g.update = car;
  g.updateSet = car != nullptr;
  g.contact = contact;
}
