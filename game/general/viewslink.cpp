// What the views read of the rest of the race, behind one table of hooks: the cars, the ground,
// the look-behind control, the racing line and the menus. The built-in hooks read what the
// modules offer today; a module that grows more installs its own through SetViewHooks.
#include <cmath>

#include "engine/qvcore/qvhook.h"
#include "engine/qvctrl/dii.h"
#include "engine/qvscene/qvscene.h"
#include "game/ai/ai.h"
#include "game/ai/aidriver.h"
#include "game/car/car.h"
#include "game/general/cardraw.h"
#include "game/general/controls.h"
#include "game/general/gamemain.h"
#include "game/general/gamesound.h"
#include "game/general/replay.h"
#include "game/general/views.h"
#include "game/hud/hud.h"
#include "game/terrain/terrain.h"

namespace {
// Display flags of each pool record, until the car record carries its own.
uint32_t g_display[MAXCARS][3];

CAR* defaultWatched(HOBJECT*) {
  CAR* car = Game.playerCar >= 0 ? GetCARByIndex(Game.playerCar) : nullptr;
  return car ? car : NextCAR(nullptr);
}

int defaultReadCar(CAR* car, VIEWCAR* out) {
  if (!car) return 0;
  *out = VIEWCAR{};
  out->car = car;
  out->position = DVEC3{car->position.x, car->position.y, car->position.z};
  for (int i = 0; i < 3; ++i) out->angles[i] = car->angles[i];
  int slot = car->poolIndex >= 0 && car->poolIndex < MAXCARS ? car->poolIndex : 0;
  out->display = g_display[slot];
  out->isPlayer = car->controller == 0 || (Game.playerCar >= 0 && car->poolIndex == Game.playerCar);
  return 1;
}

// The ground below the segment's far end: a hit where that end is under the ground height.
int groundBelow(const VEC3*, const VEC3* b, VEC3* hit, VEC3* normal) {
  float at[3] = {b->x, b->y, b->z};
  float ground = GetGroundHeight(at);
  if (b->y >= ground) return 0;
  *hit = VEC3{b->x, ground, b->z};
  *normal = VEC3{0, 1, 0};
  return 1;
}

// The race fills every entry, so each built-in one notes that it was reached.
constexpr char kTable[] = "VIEWHOOKS";
const VIEWHOOKS kDefaults{
    .watchedCar = [](HOBJECT* target) { qvHookNotFilled(kTable, "watchedCar"); return defaultWatched(target); },
    .readCar = [](CAR* car, VIEWCAR* out) { qvHookNotFilled(kTable, "readCar"); return defaultReadCar(car, out); },
    .pointInAnyCar = [](const VEC3*) { qvHookNotFilled(kTable, "pointInAnyCar"); return 0; },
    .groundHit =
        [](const VEC3* a, const VEC3* b, VEC3* hit, VEC3* normal) {
          qvHookNotFilled(kTable, "groundHit");
          return groundBelow(a, b, hit, normal);
        },
    .soundMix =
        [](CAR*, int inCar) {
          qvHookNotFilled(kTable, "soundMix");
          SetListenerInCar(inCar, nullptr, nullptr, nullptr);
        },
    .rearCamHeld = [] { qvHookNotFilled(kTable, "rearCamHeld"); return 0; },
    .linePoints = [] { qvHookNotFilled(kTable, "linePoints"); return 0; },
    .linePoint = [](int, float, DVEC3*, DVEC3*) { qvHookNotFilled(kTable, "linePoint"); return 0; },
    .lineSegmentLength = [](int) { qvHookNotFilled(kTable, "lineSegmentLength"); return 0.0f; },
    .menuIsOpen = [] { qvHookNotFilled(kTable, "menuIsOpen"); return 0; },
    .showPreRaceMenu = [] { qvHookNotFilled(kTable, "showPreRaceMenu"); },
    .slowMotionLocked = [] { qvHookNotFilled(kTable, "slowMotionLocked"); return 0; },
};
VIEWHOOKS g_hooks = kDefaults;

template <typename T>
void take(T& slot, T value) {
  if (value) slot = value;
}
}  // namespace

void SetViewHooks(const VIEWHOOKS* h) {
  g_hooks = kDefaults;
  if (!h) return;
  take(g_hooks.watchedCar, h->watchedCar);
  take(g_hooks.readCar, h->readCar);
  take(g_hooks.pointInAnyCar, h->pointInAnyCar);
  take(g_hooks.groundHit, h->groundHit);
  take(g_hooks.soundMix, h->soundMix);
  take(g_hooks.rearCamHeld, h->rearCamHeld);
  take(g_hooks.linePoints, h->linePoints);
  take(g_hooks.linePoint, h->linePoint);
  take(g_hooks.lineSegmentLength, h->lineSegmentLength);
  take(g_hooks.menuIsOpen, h->menuIsOpen);
  take(g_hooks.showPreRaceMenu, h->showPreRaceMenu);
  take(g_hooks.slowMotionLocked, h->slowMotionLocked);
}

const VIEWHOOKS* GetViewHooks() { return &g_hooks; }

// ---- The race's own hooks: the views see the cars' records, the terrain and the bindings.
namespace {
CAR* raceWatched(HOBJECT* target) {
  if (target)
    for (CAR* car = NextCAR(nullptr); car; car = car->next)
      if (car->bodyNode == target) return car;
  return defaultWatched(nullptr);
}

int raceReadCar(CAR* car, VIEWCAR* out) {
  if (!car) return 0;
  *out = VIEWCAR{};
  out->car = car;
  out->body = car->body;
  out->interior = car->interior;
  out->position = DVEC3{car->position.x, car->position.y, car->position.z};
  for (int i = 0; i < 3; ++i) out->angles[i] = car->angles[i];
  out->velocity = car->velocity;
  out->display = car->display;
  out->isPlayer = car == GetPlayerCAR() || (Game.playerCar >= 0 && car->poolIndex == Game.playerCar);
  return 1;
}

int terrainHit(const VEC3* a, const VEC3* b, VEC3* hit, VEC3* normal) {
  if (TerrainSegmentHit(a, b, hit) != 1) return 0;
  float n[4] = {0, 1, 0, 0};
  if (!GetLastHitNormal(n)) n[0] = 0, n[1] = 1, n[2] = 0;
  *normal = VEC3{n[0], n[1], n[2]};
  return 1;
}

int rearCamBound() {
  const ALG* c = FindControlType("REAR_CAM");
  return c && c->bits ? 1 : 0;
}

// The listener's balance is the player car's, inside or outside it, whichever car is watched.
void playerSoundMix(CAR*, int inCar) {
  CAR* player = GetPlayerCAR();
  if (!player) {
    SetListenerInCar(inCar, nullptr, nullptr, nullptr);
    return;
  }
  SetListenerInCar(inCar, player->engineFx[CAR_EXT_FX], player->engineFx[CAR_INT_FX], player->engineFx[CAR_WHINE_FX]);
}

// The track preview flies along line 0 of the loaded racing lines, the ground's height under it.
int raceLinePoints() { return aiGetRaceLines()->pointCount[0]; }

int raceLinePoint(int index, float fraction, DVEC3* point, DVEC3* direction) {
  const int count = raceLinePoints();
  if (count <= 0 || index < 0 || index >= count) return 0;
  float p[3], d[3];
  aiSplinePoint(index, 0, fraction, p, d, 1);
  *point = DVEC3{p[0], p[1], p[2]};
  *direction = DVEC3{d[0], d[1], d[2]};
  return 1;
}

float raceLineSegment(int index) {
  const RACELINEDATA* lines = aiGetRaceLines();
  if (index < 0 || index >= lines->pointCount[0]) return 0.0f;
  return lines->points[index][0].length;
}
}  // namespace

void InstallRaceViewHooks() {
  VIEWHOOKS h{};
  h.watchedCar = &raceWatched;
  h.readCar = &raceReadCar;
  h.pointInAnyCar = &IsPointInAnyCAR;
  h.groundHit = &terrainHit;
  h.soundMix = &playerSoundMix;
  h.rearCamHeld = &rearCamBound;
  h.linePoints = &raceLinePoints;
  h.linePoint = &raceLinePoint;
  h.lineSegmentLength = &raceLineSegment;
  h.menuIsOpen = &hudMenuIsOpen;
  h.showPreRaceMenu = &ShowPreRaceMenu;
  h.slowMotionLocked = &GetReplaySlowMotion;
  SetViewHooks(&h);
}

namespace {
// The line view's Enter key: the player car, moved to the camera, is reset where it stands.
void resetInPlace(uint8_t id) {
  for (CAR* car = NextCAR(nullptr); car; car = car->next)
    if (car->aiId == id && car->controller != 2) ResetCAR(car, 0);
}
}  // namespace

void InstallLineCameraHooks() {
  float half = 0.0f;
  if (const WORLDDESC* w = GetWorldDesc()) {
    const float x = static_cast<float>(w->tilesX) * static_cast<float>(w->tileW) * 0.5f;
    const float z = static_cast<float>(w->tilesZ) * static_cast<float>(w->tileD) * 0.5f;
    half = x < z ? x : z;
  }
  aiSetLineCameraHooks(half, &resetInPlace);
}
