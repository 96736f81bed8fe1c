// Stand-in for the computer drivers' pool until the drivers are built: records are taken and
// given back in the pool's order, set up as a new driver starts, and never steer.
#include <cfloat>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "game/ai/ai.h"
#include "game/ai/aivehicle.h"

namespace {
// A record's index here is its id, so records stay in place while the used list links them by
// pointer.
AIVEHICLE g_pool[AI_MAX_VEHICLES];
bool g_inUse[AI_MAX_VEHICLES];
AIVEHICLE* g_used = nullptr;
uint8_t g_player = AI_NO_PLAYER;
}  // namespace

// Forgets every taken record at once; pointers handed out earlier then refer to cleared slots.
void aiInitVehicleSystem() {
  memset(g_pool, 0, sizeof g_pool);
  memset(g_inUse, 0, sizeof g_inUse);
  for (int i = 0; i < AI_MAX_VEHICLES; ++i) g_pool[i].id = static_cast<uint8_t>(i);
  g_used = nullptr;
  g_player = AI_NO_PLAYER;
}

uint8_t aiAllocVehicle(CRD* frame, VEC3* position, VEC3* localVelocity, VEC3* velocity, VEC3* spin,
                       uint32_t vehicleType) {
  // The lowest free slot wins, so the first car after a reset gets id 0.
  for (int i = 0; i < AI_MAX_VEHICLES; ++i) {
    if (g_inUse[i]) continue;
    g_inUse[i] = true;
    AIVEHICLE& v = g_pool[i];
    // Clearing wipes the id and both links too, hence the id is set again; the null prev marks the
    // list's head.
    memset(&v, 0, sizeof v);
    v.id = static_cast<uint8_t>(i);
    v.frame = frame;
    v.position = position;
    v.localVelocity = localVelocity;
    v.velocity = velocity;
    v.spin = spin;
    v.vehicleType = static_cast<uint8_t>(vehicleType);
    v.lap = -1;
    v.bestLapTime = FLT_MAX;
    v.cutState = 1;
    v.cutTimer = 10.0f;
    // New records go in front: after ids 0, 1 and 2 the list runs 2, 1, 0.
    v.next = g_used;
    if (g_used) g_used->prev = &v;
    g_used = &v;
    return v.id;
  }
  QV_FATAL("splai.c - MAX_AI_VEHCILES reached");
  return 0;
}

void aiSetPlayerVehicle(uint8_t id) { g_player = id; }
uint8_t aiGetPlayerVehicle() { return g_player; }
// AI_NO_PLAYER (255) fails the range test, so looking up an unset player gives null.
AIVEHICLE* aiGetVehicle(uint8_t id) { return id < AI_MAX_VEHICLES && g_inUse[id] ? &g_pool[id] : nullptr; }
AIVEHICLE* aiGetUsedVehicles() { return g_used; }
int aiGetVehicleCount() {
  int n = 0;
  for (AIVEHICLE* v = g_used; v; v = v->next) ++n;
  return n;
}
// Writes through neither pointer, so the caller's vectors keep their values.
void aiPlaceOnLine(VEC3*, VEC3*, uint8_t) {}
void aiLineCamera(CAMERA*) {}
