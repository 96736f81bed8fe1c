// Moving parts and strut extensions of the cars, each from a fixed pool, and the settling of a
// car's physics model before the start.
#include "game/car/carparts.h"

#include <cfloat>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvscene/qvscene.h"
#include "game/car/car.h"
#include "game/car/cardesc.h"
#include "game/gamefx/gamefx.h"
#include "game/hobj/hobj.h"
#include "gamelibs/gsfmodel/gsfmodel.h"

namespace {
struct PartsState {
  MOVPART movParts[MAXMOVPARTS];
  MOVPART* freeMov = nullptr;
  STRUTEXT exts[MAXSTRUTEXTS];
  STRUTEXT* freeExt = nullptr;
};
PartsState g;

void (*const kMoveRoutines[])(MOVPART*) = {SteerMovPart};
}  // namespace

void InitMovParts() {
  g.freeMov = nullptr;
  for (int i = MAXMOVPARTS - 1; i >= 0; --i) {
    g.movParts[i] = MOVPART{};
    g.movParts[i].next = g.freeMov;
    g.freeMov = &g.movParts[i];
  }
}

MOVPART* AllocMovPart(int n) {
  MOVPART* head = nullptr;
  MOVPART** tail = &head;
  for (int i = 0; i < n; ++i) {
    MOVPART* m = g.freeMov;
    if (!m) QV_FATAL("AllocMovPart() - Insufficient Moving Parts");
    g.freeMov = m->next;
    *m = MOVPART{};
    m->inUse = 1;
    *tail = m;
    tail = &m->next;
  }
  return head;
}

void FreeMovParts(MOVPART* chain) {
  if (!chain) return;
  MOVPART* last = chain;
  for (MOVPART* m = chain; m; m = m->next) {
    m->inUse = 0;
    last = m;
  }
  last->next = g.freeMov;
  g.freeMov = chain;
}

void UpdateMovParts() {
  for (MOVPART& m : g.movParts)
    if (m.inUse && m.update) m.update(&m);
}

int GetMovPartsInUse() {
  int n = 0;
  for (const MOVPART& m : g.movParts) n += m.inUse != 0;
  return n;
}

void SteerMovPart(MOVPART* part) {
  if (!part || !part->node || !part->car || !part->node->frame) return;
  const int32_t turn = hobjRoundSat(part->car->steer * -14000.0f);
  part->node->angles[2] = static_cast<uint16_t>(turn);
  qvcrdRotate(part->node->frame, part->node->frame->parent, part->node->angles[1], part->node->angles[0], turn);
}

void CreateMovParts(CAR* car) {
  CARDESC* d = FindCarDesc(car->descIndex);
  if (!d) return;
  int n = 0;
  for (MOVPARTDESC* e = d->movParts; e; e = e->next) ++n;
  if (n == 0) return;
  car->movParts = AllocMovPart(n);
  MOVPART* m = car->movParts;
  for (MOVPARTDESC* e = d->movParts; e && m; e = e->next, m = m->next) {
    if (!e->component[0]) {
      m->inUse = 0;
      continue;
    }
    HOBJ* shape = e->external == 1 ? car->body : car->interior;
    if (!shape) QV_FATAL("Create MOVPART - INTERNAL movpart declared with an internal vehicle shape");
    m->node = FindHOBJECT(shape, e->component);
    // The part names a node of the hierarchy file: say which node and which file lacks it.
    if (!m->node)
      QV_FATAL("Subcomponent not found HMF for moving part %s (in hmf\\%s.hmf)", e->component,
               e->external == 1 ? d->shape : d->internalShape);
    m->update = e->moveFunction >= 0 && e->moveFunction < 1 ? kMoveRoutines[e->moveFunction] : nullptr;
    m->car = car;
  }
}

void InitExts() {
  g.freeExt = nullptr;
  for (int i = MAXSTRUTEXTS - 1; i >= 0; --i) {
    g.exts[i] = STRUTEXT{};
    g.exts[i].next = g.freeExt;
    g.freeExt = &g.exts[i];
  }
}

STRUTEXT* AllocExt(int n) {
  STRUTEXT* head = nullptr;
  STRUTEXT** tail = &head;
  for (int i = 0; i < n; ++i) {
    STRUTEXT* s = g.freeExt;
    if (!s) QV_FATAL("AllocExt() - Insufficient Strut extensions");
    g.freeExt = s->next;
    *s = STRUTEXT{};
    s->limits[0] = s->limits[1] = s->limits[2] = FLT_MAX;
    *tail = s;
    tail = &s->next;
  }
  return head;
}

void FreeExts(STRUTEXT* chain) {
  if (!chain) return;
  STRUTEXT* last = chain;
  while (last->next) last = last->next;
  last->next = g.freeExt;
  g.freeExt = chain;
}

void CreateExts(CAR* car) {
  CARDESC* d = FindCarDesc(car->descIndex);
  if (!d) return;
  // The description lists the last read first; the chain runs in script order, so that its
  // positions follow the attachments (rear left to front right).
  STRUTDESC* order[MAXSTRUTDESCS];
  int n = 0;
  for (STRUTDESC* e = d->struts; e && n < MAXSTRUTDESCS; e = e->next) order[n++] = e;
  if (n == 0) return;
  car->struts = AllocExt(n);
  STRUTEXT* s = car->struts;
  for (int i = n - 1; i >= 0 && s; --i, s = s->next) {
    const STRUTDESC* e = order[i];
    if (!e->component[0] || !car->body) continue;
    HOBJECT* node = FindHOBJECT(car->body, e->component);
    if (!node) continue;
    s->node = node;
    node->update = SetHOBJECTPose;
    s->restHeight = static_cast<float>(node->translation[1]);
    s->spinRate = e->value * 6.2831855f;
    s->steers = e->steered;
    s->wheel = static_cast<int8_t>(e->wheel);
  }
}

void SetHOBJECTPose(HOBJECT* node) {
  if (!node || !node->frame) return;
  const VEC3 p{static_cast<float>(node->translation[0]), static_cast<float>(node->translation[1]),
               static_cast<float>(node->translation[2])};
  CRD* parent = node->frame->parent;
  qvcrdSetPosition(node->frame, parent, &p);
  qvcrdRotate(node->frame, parent, node->angles[1], node->angles[0], node->angles[2]);
}

void SettleCARModel(CAR* car) {
  if (!car || !car->model) QV_FATAL("CAR has no complex model defined *");
  GSMODEL* m = car->model;
  SetUpdateCAR(car, GetUpdateCARContact());
  car->force = car->torque = VEC3{0, 0, 0};
  const VEC3 a{car->angles[0], car->angles[1], car->angles[2]};
  // The turn goes first: the model keeps its centre of mass, placed through the rotation it holds,
  // so a model never turned yet (or last turned another way) would put the car's frame origin
  // off its place by the centre of mass's offset, and every settle would move it further.
  gsSetAngles(m, &a);
  gsSetPosition(m, &car->position);
  gsSetLocalVelocity(m, &car->localVelocity);
  gsSetAngularVelocity(m, &car->spin);
  gsSetExtraMass(m, 1.0f);
  gsSetGear(m, 1);
  gsSetBrake(m, 1.0f, 1);
  gsUpdateModel(m, 1.0f);  // twenty substeps
  VEC3 back{};
  gsGetAngles(m, &back);
  car->angles[0] = back.x;
  car->angles[1] = back.y;
  car->angles[2] = back.z;
  gsGetPosition(m, &car->position);
  car->prevPosition = car->position;
  SyncCARFrame(car);
  // The wheel effects start afresh from the settled pose: nothing laid or heard while falling.
  if (auto* fx = static_cast<FXCARSTATE*>(car->strutEffects)) ResetFXStruts(fx);
}
