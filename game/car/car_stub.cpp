// Stand-in for the cars until they are built: a pool of ten zeroed records that keep their
// description name, position and heading; everything else does nothing.
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "game/car/car.h"

namespace {
// Storage for both lists. A record is either on g_free, linked through next alone, or on g_used,
// newest first.
CAR g_pool[MAXCARS];
CAR* g_free = nullptr;
CAR* g_used = nullptr;
int g_count = 0;
}  // namespace

void InitCARs() {
  memset(g_pool, 0, sizeof g_pool);
  g_free = nullptr;
  g_used = nullptr;
  g_count = 0;
  // Counting down from 9 pushes record 0 last, so the first car made gets index 0, the second 1,
  // and so on.
  for (int i = MAXCARS - 1; i >= 0; --i) {
    g_pool[i].poolIndex = i;
    g_pool[i].next = g_free;
    g_free = &g_pool[i];
  }
}

CAR* MakeCAR(const char* descName) {
  if (!g_free) QV_FATAL("MAXCARS %d reached", MAXCARS);
  CAR* car = g_free;
  g_free = car->next;
  // The index is the record's identity for GetCARByIndex, so it is carried over the memset that
  // clears the previous contents.
  int index = car->poolIndex;
  memset(car, 0, sizeof *car);
  car->poolIndex = index;
  snprintf(car->descName, sizeof car->descName, "%s", descName ? descName : "");
  car->controller = 1;
  car->next = g_used;
  if (g_used) g_used->prev = car;
  g_used = car;
  ++g_count;
  return car;
}

void ReleaseAllCARs() { InitCARs(); }
int GetNumCARs() { return g_count; }
CAR* GetCARByIndex(int index) {
  for (CAR* c = g_used; c; c = c->next)
    if (c->poolIndex == index) return c;
  return nullptr;
}
CAR* NextCAR(CAR* car) { return car ? car->next : g_used; }

void PlaceCAR(CAR* car, float x, float y, float z) {
  if (!car) return;
  car->position = VEC3{x, y, z};
  car->prevPosition = car->position;
  // 65536 units make a full turn, so dividing by 65536 / 2 pi gives radians: 16384 becomes about
  // 1.5708, a quarter turn. Only the heading is converted here.
  car->angles[1] = static_cast<float>(car->angles16[1]) / 10430.378f;
}

void ResetCarMotion(CAR*) {}
void SetCAREdgePush(CAR*) {}
void UpdateCars() {}
void UpdateNetCars() {}
void SetAllCARsStarted(int) {}
void PrepareCarDrawing() {}
void DrawCars() {}
void DrawNameTags() {}
void RestartRace(int) {}
