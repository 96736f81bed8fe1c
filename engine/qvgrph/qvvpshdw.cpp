// Viewport shadow lists. Each list is one block: a count and capacity, then the entries; the
// viewport frees both blocks with itself. The capacity grows one entry at a time and is kept.
#include "engine/qvgrph/qvvpshdw.h"

#include <cmath>
#include <cstddef>

#include "engine/qvcore/qvmem.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvgrph/qvvplocal.h"
#include "engine/qvscene/qvscene.h"

namespace {

struct ShadowBlock {
  int32_t count;
  int32_t capacity;
  SHDW* entries[1];  // capacity entries
};

// Starts as no sphere, so until a drawer reports an object, selection takes the whole visible
// list.
int g_cull = QVVP_CULL_NOSPHERE;
SPHERE g_sphere{};

ShadowBlock* blockOf(void* p) { return static_cast<ShadowBlock*>(p); }

// Resizes the block in *slot, creating it when null. A new block's count is set to 0, while an
// existing block keeps its count and entries. With 8-byte pointers, capacity 3 takes 8 + 3 * 8 =
// 32 bytes.
ShadowBlock* grow(void** slot, int32_t capacity) {
  const size_t bytes = offsetof(ShadowBlock, entries) + static_cast<size_t>(capacity > 0 ? capacity : 1) * sizeof(SHDW*);
  const bool fresh = *slot == nullptr;
  auto* b = static_cast<ShadowBlock*>(ReallocMem(*slot, static_cast<uint32_t>(bytes)));
  if (fresh) b->count = 0;
  b->capacity = capacity;
  *slot = b;
  return b;
}

void clear(void* p) {
  if (p) blockOf(p)->count = 0;
}

uint32_t g_receiving = 0;

float planeDistance(const QVPLANE& p, const SPHERE& s) { return p.a * s.x + p.b * s.y + p.c * s.z + p.d; }
}  // namespace

// A null sphere leaves the previous one in place, which does no harm with QVVP_CULL_NOSPHERE
// because selection then ignores it.
void qvvpSetObjectCull(int result, const SPHERE* sphere) {
  g_cull = result;
  if (sphere) g_sphere = *sphere;
}

uint32_t qvvpSetShadowReceiving(uint32_t on) {
  const uint32_t old = g_receiving;
  g_receiving = on;
  return old;
}
uint32_t qvvpGetShadowReceiving() { return g_receiving; }

void qvvpAddVisibleShadow(VIEWPORT* vp, SHDW* shdw) {
  uint32_t all = ~0u;
  for (int i = 0; i < 8; ++i) {
    const VEC3 p{shdw->corners.c[i].x, shdw->corners.c[i].y, shdw->corners.c[i].z};
    const uint32_t code = qvvpOutcode(vp, &p);
    shdw->outcodes[i] = static_cast<uint8_t>(code);
    all &= code;
  }
  // A bit left in all means the eight corners lie outside one same plane: codes 1, 3 and 5 leave
  // 1. Corners outside different planes, such as 1 and 2, leave 0 and the shadow is kept.
  if (all) return;
  ShadowBlock* list = blockOf(vp->shadowList);
  if (!list || list->count == list->capacity) {
    const int32_t cap = (list ? list->capacity : 0) + 1;
    // Reallocation may move the block, so list is taken again. Both lists grow together, which
    // lets qvvpSelectObjectShadows append without a capacity check.
    list = grow(&vp->shadowList, cap);
    ShadowBlock* obj = grow(&vp->objShadowList, cap);
    (void)obj;
  }
  list->entries[list->count++] = shdw;
}

void qvvpClearShadows(VIEWPORT* vp) {
  clear(vp->shadowList);
  clear(vp->objShadowList);
}

void qvvpUpdateShadows(VIEWPORT* vp) {
  qvvpClearShadows(vp);
  if (!vp->scene) return;
  for (SHDW* s = qvscnGetFirstShdw(vp->scene); s; s = s->next) {
    if (!s->casters) continue;
    for (SHDWCASTER* c = s->casters; c; c = c->next)
      if (c->crd->moved) s->changed = 1;
    // Done for shadows out of view too, since the flags are cleared below and the move would be
    // lost by the next pass.
    if (s->changed || s->crd->moved) qvshdwProjectFixed(s);
    qvvpAddVisibleShadow(vp, s);
  }
  // A second walk, because two shadows may reach the same crd: clearing it in the first would hide
  // its move from the later shadow.
  for (SHDW* s = qvscnGetFirstShdw(vp->scene); s; s = s->next) {
    for (SHDWCASTER* c = s->casters; c; c = c->next) c->crd->moved = 0;
    s->crd->moved = 0;
    s->changed = 0;
  }
}

void qvvpSelectObjectShadows(VIEWPORT* vp) {
  clear(vp->objShadowList);
  ShadowBlock* list = blockOf(vp->shadowList);
  ShadowBlock* obj = blockOf(vp->objShadowList);
  if (!list || !obj || g_cull == QVVP_CULL_OUT) return;
  const float radius = std::sqrt(g_sphere.r2);
  for (int i = 0; i < list->count; ++i) {
    SHDW* s = list->entries[i];
    bool take = true;
    // The planes face outward, so a sphere a full radius or more outside one of them misses the
    // shadow. With r2 = 25, distance 4.9 keeps it and 5 drops it.
    if (g_cull != QVVP_CULL_NOSPHERE) {
      for (const QVPLANE& p : s->planes)
        if (!(planeDistance(p, g_sphere) < radius)) take = false;
    }
    if (take) obj->entries[obj->count++] = s;
  }
}

// A viewport that has had no visible shadow yet has no block and counts as 0, so qvvpGetShadow
// returns null for every index.
int qvvpGetNumShadows(const VIEWPORT* vp) { return vp->shadowList ? blockOf(vp->shadowList)->count : 0; }
SHDW* qvvpGetShadow(const VIEWPORT* vp, int i) {
  return (i >= 0 && i < qvvpGetNumShadows(vp)) ? blockOf(vp->shadowList)->entries[i] : nullptr;
}
int qvvpGetNumObjectShadows(const VIEWPORT* vp) { return vp->objShadowList ? blockOf(vp->objShadowList)->count : 0; }
SHDW* qvvpGetObjectShadow(const VIEWPORT* vp, int i) {
  return (i >= 0 && i < qvvpGetNumObjectShadows(vp)) ? blockOf(vp->objShadowList)->entries[i] : nullptr;
}
