// The effect medium pool: fixed records handed out from a free list, each giving a world object a
// chain of levels of detail whose current slot is chosen, stepped and drawn every frame.
#include <cmath>
#include <cstring>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxcloth.h"
#include "gamelibs/gseffects/fxparts.h"

namespace {

// Hands out mediums from a fixed array and runs the ones in use. A record sits on g_free or on
// g_used, and fxMediumAlloc and fxMediumFree move it between them. Each frame fxUpdateMedia picks
// a level for every medium that is not a template, calls that slot's update, and then draws
// through fxDrawMediaStill. What a medium does lies in its callbacks, so the pool knows nothing of
// its type. The walks read r->next after the callbacks, so a slot callback must not free the
// medium it is called for.
struct PoolRec {
  PoolRec* next;
  PoolRec* prev;
  int32_t live;
  FXMEDIUM medium;
};

PoolRec g_pool[FX_MEDIUM_POOL];
PoolRec* g_free = nullptr;
PoolRec* g_used = nullptr;
int g_built = 0;

// r must be on no list, since both its links are overwritten.
void pushHead(PoolRec** head, PoolRec* r) {
  r->prev = nullptr;
  r->next = *head;
  if (*head) (*head)->prev = r;
  *head = r;
}

// head must be the list r is on: when r has no prev, that head is what gets moved on.
void unlinkRec(PoolRec** head, PoolRec* r) {
  if (r->prev) {
    r->prev->next = r->next;
  } else {
    *head = r->next;
  }
  if (r->next) r->next->prev = r->prev;
  r->next = r->prev = nullptr;
}

void build() {
  // Runs once; freeing all mediums later returns records to g_free and does not rebuild the pool.
  if (g_built) return;
  g_free = g_used = nullptr;
  // Record 0 is never handed out.
  for (int i = FX_MEDIUM_POOL - 1; i >= 1; --i) {
    g_pool[i] = PoolRec{};
    g_pool[i].medium.poolIndex = i;
    pushHead(&g_free, &g_pool[i]);
  }
  g_built = 1;
}

PoolRec* recordOf(FXMEDIUM* m) {
  // Index 0 is refused, so a zeroed medium never matches a record.
  if (!m || m->poolIndex < 1 || m->poolIndex >= FX_MEDIUM_POOL) return nullptr;
  PoolRec* r = &g_pool[m->poolIndex];
  // The address test turns away a copy of a medium that carries a valid index, and live turns away
  // a record already freed.
  return (&r->medium == m && r->live) ? r : nullptr;
}

void placeFrame(FXMEDIUM* m) {
  // Until a position has been given, worldPos may be left from the record's former use and must
  // not reach the frame.
  if (m->notPlaced || !m->frame) return;
  VEC3 at;
  fxWorldToFloat(&at, &m->worldPos);
  qvcrdSetPosition(m->frame, nullptr, &at);
}

}  // namespace

FXMEDIUM* fxMediumAlloc() {
  build();
  PoolRec* r = g_free;
  if (!r) return nullptr;
  unlinkRec(&g_free, r);
  pushHead(&g_used, r);
  r->live = 1;
  FXMEDIUM* m = &r->medium;
  // The frame and the position are left as they were; the maker sets them.
  CRD* frame = m->frame;
  DVEC3 pos = m->worldPos;
  const int32_t index = m->poolIndex;
  *m = FXMEDIUM{};
  m->frame = frame;
  m->worldPos = pos;
  m->poolIndex = index;
  m->slotCount = FX_MEDIUM_SLOTS;
  m->lodScale = 1.0f;
  m->notPlaced = 1;
  return m;
}

void fxMediumFree(FXMEDIUM* m) {
  PoolRec* r = recordOf(m);
  if (!r) return;
  for (int i = 0; i < FX_MEDIUM_SLOTS; ++i) {
    // All slots are visited, whatever slotCount says, and before the medium's own destroy, which
    // therefore finds them empty.
    if (m->slotDestroy[i]) m->slotDestroy[i](m->slotObject[i], m->slotData[i], m->frame);
    m->slotDestroy[i] = nullptr;
    m->slotObject[i] = m->slotData[i] = nullptr;
  }
  if (m->destroy) m->destroy(m);
  unlinkRec(&g_used, r);
  r->live = 0;
  m->type = FXMEDIUM_NONE;
  pushHead(&g_free, r);
}

FXMEDIUM* fxMediumClone(FXMEDIUM* m) {
  if (!m || !m->clone) return nullptr;
  return m->clone(m);
}

// A null position leaves both worldPos and notPlaced alone. The result is that of bind, or 0
// without one.
int fxMediumPlace(FXMEDIUM* m, CRD* frame, const DVEC3* position) {
  if (!m) return 0;
  if (position) {
    m->worldPos = *position;
    m->notPlaced = 0;
  }
  return m->bind ? m->bind(m, frame) : 0;
}

FXMEDIUM* fxMediumFindFirst(int type) {
  for (PoolRec* r = g_used; r; r = r->next) {
    if (r->medium.type == type) return &r->medium;
  }
  return nullptr;
}

// Continues towards older mediums. m must still be live, so fetch the next one before freeing m.
FXMEDIUM* fxMediumFindNext(int type, FXMEDIUM* m) {
  PoolRec* r = recordOf(m);
  if (!r) return nullptr;
  for (r = r->next; r; r = r->next) {
    if (r->medium.type == type) return &r->medium;
  }
  return nullptr;
}

void fxMediumSetTemplate(FXMEDIUM* m, int on) {
  if (m) m->isTemplate = on ? 1 : 0;
}

int fxMediumChooseLOD(float distance, float farClip, float frameRate, int slotCount, float lodScale) {
  if (slotCount <= 0) return 0;
  const int coarsest = slotCount - 1;
  // The negated comparisons also catch NaN. The frame rate is only tested for zero and does not
  // weigh in the formula.
  if (frameRate == 0.0f || !(lodScale > 0.0f) || !(farClip > 0.0f)) return coarsest;
  // With 4 slots, scale 1 and a distance a quarter of the far clip, v is 0.5 * 4 - 0.5 = 1.5,
  // which rounds to slot 2; scale 2 gives 0.5 and slot 0, so a larger scale keeps finer levels
  // longer. At the far clip itself v is 3.5, cut to slot 3.
  const float v = std::sqrt(distance / farClip) * static_cast<float>(slotCount) / lodScale - 0.5f;
  if (!std::isfinite(v)) return coarsest;
  // The default rounding mode rounds ties to even.
  const float r = std::nearbyint(v);
  if (r <= 0.0f) return 0;
  if (r >= static_cast<float>(coarsest)) return coarsest;
  return static_cast<int>(r);
}

void fxMediumSelectLODs() {
  VIEWPORT* vp = qvvpGetCurrent();
  const float rate = qvGetFrameRate();
  for (PoolRec* r = g_used; r; r = r->next) {
    FXMEDIUM* m = &r->medium;
    if (m->isTemplate) continue;
    // Kept for the lodSwitch call in fxUpdateMedia, so it has to be saved before the new choice.
    m->previousLOD = m->currentLOD;
    if (!vp || !m->frame) {
      m->currentLOD = m->slotCount > 0 ? m->slotCount - 1 : 0;
      continue;
    }
    const MAT34* cam = qvvpGetInvViewMatrix(vp);
    float o[4];
    qvcrdGetPosition(m->frame, nullptr, o);
    const float dx = o[0] - cam->t.x, dy = o[1] - cam->t.y, dz = o[2] - cam->t.z;
    const float d = qvSqrtFast(dx * dx + dy * dy + dz * dz);
    m->currentLOD = fxMediumChooseLOD(d, qvvpGetFarClip(vp), rate, m->slotCount, m->lodScale);
  }
}

void fxUpdateMedia(float step) {
  // Levels come first, because the loop below steps only the chosen slot.
  fxMediumSelectLODs();
  pertUpdateSurface(step);
  xplodeStep(step);
  for (PoolRec* r = g_used; r; r = r->next) {
    FXMEDIUM* m = &r->medium;
    placeFrame(m);
    if (m->isTemplate || m->slotCount <= 0) continue;
    const int cur = m->currentLOD;
    if (cur < 0 || cur >= FX_MEDIUM_SLOTS) continue;
    if (m->slotUpdate[cur]) m->slotUpdate[cur](m->slotObject[cur], m->slotData[cur], m->frame);
    // lodSwitch is called only the first time a slot becomes current, with the objects of the
    // level just left; coming back to a slot later does not call it again.
    if (!m->slotEntered[cur]) {
      const int prev = m->previousLOD;
      if (m->lodSwitch && prev != cur && prev >= 0 && prev < FX_MEDIUM_SLOTS) {
        m->lodSwitch(m->slotObject[prev], m->slotData[prev], m->slotObject[cur], m->slotData[cur]);
      }
      m->slotEntered[cur] = 1;
    }
  }
  // Drawing waits for this call.
  pertUpdateJoin(step);
  fxDrawMediaStill();
}

// Draws with the levels last chosen and steps nothing, so it can repeat a frame on its own.
void fxDrawMediaStill() {
  for (PoolRec* r = g_used; r; r = r->next) {
    FXMEDIUM* m = &r->medium;
    placeFrame(m);
    if (m->isTemplate || m->slotCount <= 0) continue;
    const int cur = m->currentLOD;
    if (cur < 0 || cur >= FX_MEDIUM_SLOTS) continue;
    if (m->slotRender[cur]) m->slotRender[cur](m->slotObject[cur], m->slotData[cur], m->frame);
  }
}

void fxMediumFreeAll() {
  while (g_used) fxMediumFree(&g_used->medium);
}

int fxMediumLiveCount() {
  int n = 0;
  for (PoolRec* r = g_used; r; r = r->next) ++n;
  return n;
}
