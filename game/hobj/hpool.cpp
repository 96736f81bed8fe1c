// The hierarchy pools: hierarchies, nodes and camera nodes taken from fixed arrays, the per-step
// update and drawing passes over the nodes, and the name lookups.
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobjint.h"

namespace {
// The arrays own each record and the lists only thread pointers through them, so the vectors must
// not be resized while the pools are in use. A hierarchy or node sits in one list at a time: free,
// used, or a template list kept outside this struct.
struct Pools {
  std::vector<HOBJ> hobjs;
  std::vector<HOBJECT> nodes;
  std::vector<HCAM> cams;
  // User records, 8-byte words so that records holding pointers are aligned.
  std::vector<uint64_t> hobjUser, nodeUser;
  size_t hobjUserStride = 0, nodeUserStride = 0;
  int hobjUserSize = 0, nodeUserSize = 0;
  HOBJ* freeH = nullptr;
  HOBJ* usedH = nullptr;
  HOBJECT* freeN = nullptr;
  HOBJECT* usedN = nullptr;
  HCAM* freeC = nullptr;
  int nodesInUse = 0;
  uint32_t serial = 0;
  HOBJECTHOOK releaseHook = nullptr;
  float range = 50000.0f;
};
Pools g_pools;
CRD* g_root = nullptr;

// Rounds bytes up to whole 8-byte words: 12 bytes give (12 + 7) / 8 = 2 words, and 0 bytes give 0.
size_t strideOf(int size) { return (static_cast<size_t>(size) + 7) / 8; }

// Frees the oldest discardable hierarchy; 1 when one was freed.
int discardOldest() {
  HOBJ* oldest = nullptr;
  // AllocHOBJ pushes at the head, so the last discardable entry met on the walk is the one longest
  // in the list. Templates are in another list and cannot be picked.
  for (HOBJ* h = g_pools.usedH; h; h = h->next)
    if (h->discardable) oldest = h;
  if (!oldest) return 0;
  FreeHOBJ(oldest);
  return 1;
}

void clearUser(void* user, int size) {
  if (user) memset(user, 0, static_cast<size_t>(size));
}

// The view-space depth of the node's origin in the current viewport (0 without one).
float viewDepth(const MAT34* w) {
  VIEWPORT* vp = qvvpGetCurrent();
  if (!vp) return 0.0f;
  const MAT34* v = qvvpGetViewMatrix(vp);
  return w->t.x * v->x.z + w->t.y * v->y.z + w->t.z * v->z.z + v->t.z;
}

void drawWith(HOBJECT* node, const MAT34* m) {
  rndrSetModelMatrix(m);
  dmfRenderAtDepth(node->model, viewDepth(m));
}
}  // namespace

HOBJ** hobjUsedList() { return &g_pools.usedH; }
HOBJECT** hobjectUsedList() { return &g_pools.usedN; }
int hobjNodeUserSize() { return g_pools.nodeUserSize; }

void hobjCopyName(char* dst, int size, const char* src) {
  snprintf(dst, static_cast<size_t>(size), "%s", src ? src : "");
}

// Must be set before the first AllocHOBJECT, which is fatal without it. The pointer lives outside
// the pools, so InitHOBJs and FreeHOBJs leave it as it is.
void SetHOBJRootFrame(CRD* root) { g_root = root; }
CRD* GetHOBJRootFrame() { return g_root; }

// Starts by releasing the previous pools, so it can be called again with other sizes. That also
// puts the render range back to its default and drops the release hook, so both must be set after
// this call.
void InitHOBJs(int hierarchies, int hierarchyUserSize, int nodes, int nodeUserSize, int cameras) {
  FreeHOBJs();
  Pools& p = g_pools;
  // Counts and sizes are checked while still signed: cast to size_t, -1 would become a huge
  // request.
  if (hierarchies < 0) QV_FATAL("InitHOBJs() - unable to allocate space for %d HOBJS", hierarchies);
  if (hierarchyUserSize < 0)
    QV_FATAL("InitHOBJs() - unable to allocate %d space for HOBJ user data", hierarchyUserSize);
  if (nodes < 0) QV_FATAL("InitHOBJs() - unable to allocate space for %d HOBJECTS", nodes);
  if (nodeUserSize < 0) QV_FATAL("InitHOBJs() - unable to allocate %d space for HOBJECTS user data", nodeUserSize);
  if (cameras < 0) QV_FATAL("InitHOBJs() - unable to allocate space for %d HCAMS", cameras);
  QV_ALLOC_EXPR(p.hobjs.assign(static_cast<size_t>(hierarchies), HOBJ{}),
                "InitHOBJs() - unable to allocate space for %d HOBJS", hierarchies);
  QV_ALLOC_EXPR(p.nodes.assign(static_cast<size_t>(nodes), HOBJECT{}),
                "InitHOBJs() - unable to allocate space for %d HOBJECTS", nodes);
  QV_ALLOC_EXPR(p.cams.assign(static_cast<size_t>(cameras), HCAM{}), "InitHOBJs() - unable to allocate space for %d HCAMS",
                cameras);
  p.hobjUserSize = hierarchyUserSize;
  p.nodeUserSize = nodeUserSize;
  p.hobjUserStride = strideOf(hierarchyUserSize);
  p.nodeUserStride = strideOf(nodeUserSize);
  QV_ALLOC_EXPR(p.hobjUser.assign(p.hobjUserStride * static_cast<size_t>(hierarchies), 0),
                "InitHOBJs() - unable to allocate %d space for HOBJ user data", hierarchyUserSize);
  QV_ALLOC_EXPR(p.nodeUser.assign(p.nodeUserStride * static_cast<size_t>(nodes), 0),
                "InitHOBJs() - unable to allocate %d space for HOBJECTS user data", nodeUserSize);
  p.freeH = p.usedH = nullptr;
  p.freeN = p.usedN = nullptr;
  p.freeC = nullptr;
  // Pushed from the last down, so the first allocation takes record 0. The index and user pointer
  // set here stay with the record, and the allocators carry them across each reset.
  for (int i = hierarchies - 1; i >= 0; --i) {
    HOBJ* h = &p.hobjs[static_cast<size_t>(i)];
    h->poolIndex = i;
    h->user = hierarchyUserSize ? &p.hobjUser[p.hobjUserStride * static_cast<size_t>(i)] : nullptr;
    hobjPushHead(&p.freeH, h);
  }
  for (int i = nodes - 1; i >= 0; --i) {
    HOBJECT* n = &p.nodes[static_cast<size_t>(i)];
    n->poolIndex = i;
    n->user = nodeUserSize ? &p.nodeUser[p.nodeUserStride * static_cast<size_t>(i)] : nullptr;
    hobjPushHead(&p.freeN, n);
  }
  for (int i = cameras - 1; i >= 0; --i) {
    HCAM* c = &p.cams[static_cast<size_t>(i)];
    c->next = p.freeC;
    p.freeC = c;
  }
  p.nodesInUse = 0;
  p.serial = 0;
  p.releaseHook = nullptr;
  ClearHOBJTemplates();
  FreeHAnims();
}

// Hierarchies go first, while the arrays, the release hook and the node frames still exist; the
// reset at the end then drops the arrays and every setting held in the pools.
void FreeHOBJs() {
  Pools& p = g_pools;
  while (p.usedH) FreeHOBJ(p.usedH);
  FreeHAnims();
  // Templates left unreleased live in the arrays freed here: nothing may point at them after.
  ClearHOBJTemplates();
  p = Pools{};
}

HOBJECTHOOK SetHOBJECTReleaseHook(HOBJECTHOOK hook) {
  HOBJECTHOOK old = g_pools.releaseHook;
  g_pools.releaseHook = hook;
  return old;
}

// Takes a free record or, when none is left, frees the oldest discardable hierarchy and takes its
// record. Returns null when nothing can be discarded. A pointer to a discardable hierarchy may
// therefore stop being valid at a later allocation.
HOBJ* AllocHOBJ() {
  Pools& p = g_pools;
  if (!p.freeH && !discardOldest()) return nullptr;
  if (!p.freeH) return nullptr;
  HOBJ* h = p.freeH;
  hobjUnlink(&p.freeH, h);
  const int32_t index = h->poolIndex;
  void* user = h->user;
  *h = HOBJ{};
  h->poolIndex = index;
  h->identifier = index;
  h->user = user;
  h->scale = 1.0f;
  clearUser(user, p.hobjUserSize);
  hobjPushHead(&p.usedH, h);
  return h;
}

void FreeHOBJ(HOBJ* h) {
  if (!h) return;
  Pools& p = g_pools;
  // A template is unlinked by the template moves; here it only leaves whichever list holds it.
  if (!h->inTemplates) hobjUnlink(&p.usedH, h);
  h->inTemplates = 0;
  hobjPushHead(&p.freeH, h);
  HOBJECT* n = h->nodes;
  h->nodes = nullptr;
  h->root = nullptr;
  while (n) {
    HOBJECT* next = n->nextSibling;
    FreeHOBJECT(n);
    n = next;
  }
  HCAM* c = h->cameras;
  h->cameras = nullptr;
  while (c) {
    // FreeHCAM reuses the next link for the free list, so the successor is read first.
    HCAM* next = c->next;
    FreeHCAM(c);
    c = next;
  }
}

// A discarded hierarchy may own no nodes, so the free list is tested again after it. The new node
// gets a frame under the root frame, the plain model renderer and a serial that grows with each
// allocation since InitHOBJs.
HOBJECT* AllocHOBJECT() {
  Pools& p = g_pools;
  if (!p.freeN && !discardOldest()) return nullptr;
  if (!p.freeN) return nullptr;
  if (!g_root) QV_FATAL("AllocHOBJECT() - Unable To crdCreate");
  HOBJECT* n = p.freeN;
  hobjUnlink(&p.freeN, n);
  const int32_t index = n->poolIndex;
  void* user = n->user;
  *n = HOBJECT{};
  n->poolIndex = index;
  n->user = user;
  n->frame = crdCreate(g_root);
  n->render = &RenderHOBJECTModel;
  clearUser(user, p.nodeUserSize);
  n->serial = p.serial++;
  hobjCopyName(n->name, HOBJ_NAME_SIZE, "**unknown**");
  hobjPushHead(&p.usedN, n);
  ++p.nodesInUse;
  return n;
}

// Does not touch the sibling links or the owner's node list, so a node still linked in a hierarchy
// should go through FreeHOBJ, which detaches the whole list first.
void FreeHOBJECT(HOBJECT* n) {
  if (!n) return;
  Pools& p = g_pools;
  --p.nodesInUse;
  n->render = nullptr;
  n->update = nullptr;
  if (!n->inTemplates) hobjUnlink(&p.usedN, n);
  n->inTemplates = 0;
  hobjPushHead(&p.freeN, n);
  // The hook runs before the frame is destroyed, so it can still read the node's frame and user
  // record.
  if (p.releaseHook) p.releaseHook(n);
  if (n->frame) {
    qvcrdDestroy(n->frame);
    n->frame = nullptr;
  }
}

HCAM* AllocHCAM() {
  Pools& p = g_pools;
  HCAM* c = p.freeC;
  if (!c) return nullptr;
  p.freeC = c->next;
  *c = HCAM{};
  c->inUse = 1;
  return c;
}

void FreeHCAM(HCAM* c) {
  if (!c) return;
  c->inUse = 0;
  c->next = g_pools.freeC;
  g_pools.freeC = c;
}

// Null starts the walk at the head of the used list, and the last node gives null. Template nodes
// are not visited, though GetHOBJECTCount includes them.
HOBJECT* NextHOBJECT(HOBJECT* n) { return n ? n->next : g_pools.usedN; }
int GetHOBJECTCount() { return g_pools.nodesInUse; }

HCAM* FindHCAM(HOBJ* h, const char* name) {
  if (!h) return nullptr;
  for (HCAM* c = h->cameras; c; c = c->next)
    if (strcasecmp(c->name, name) == 0) return c;
  return nullptr;
}

HOBJECT* FindHOBJECT(HOBJ* h, const char* name) {
  if (!h || !name) return nullptr;
  for (HOBJECT* n = h->nodes; n; n = n->nextSibling)
    if (strcasecmp(n->name, name) == 0) return n;
  return nullptr;
}

// Compares the text with an all-upper and an all-lower copy of each name, so it must itself be in
// one case: "WHEEL" or "wheel" finds a node named "Wheel_L", but "Wheel" finds nothing. Empty text
// matches the first node.
HOBJECT* FindHOBJECTByNamePart(HOBJ* h, const char* text) {
  if (!h || !text) return nullptr;
  for (HOBJECT* n = h->nodes; n; n = n->nextSibling) {
    char upper[HOBJ_NAME_SIZE], lower[HOBJ_NAME_SIZE];
    for (int i = 0; i < HOBJ_NAME_SIZE; ++i) {
      upper[i] = static_cast<char>(toupper(static_cast<unsigned char>(n->name[i])));
      lower[i] = static_cast<char>(tolower(static_cast<unsigned char>(n->name[i])));
    }
    upper[HOBJ_NAME_SIZE - 1] = lower[HOBJ_NAME_SIZE - 1] = 0;
    if (strstr(upper, text) || strstr(lower, text)) return n;
  }
  return nullptr;
}

void HideHOBJ(HOBJ* h) {
  if (!h) return;
  for (HOBJECT* n = h->nodes; n; n = n->nextSibling) n->render = nullptr;
}

void UpdateHOBJECTs() {
  for (HOBJECT* n = g_pools.usedN; n;) {
    // Read before the callback: if that frees its own node, the link would then lead into the free
    // list.
    HOBJECT* next = n->next;
    if (n->update) n->update(n);
    n = next;
  }
}

void SetHOBJRenderRange(float range) { g_pools.range = range; }

void RenderHOBJECTs(const float* view, int fullDetail) {
  qvmatSetStageDetail(fullDetail ? 0 : 1);
  VIEWPORT* vp = qvvpGetCurrent();
  const float range = g_pools.range;
  for (HOBJECT* n = g_pools.usedN; n; n = n->next) {
    if (!n->render || !n->frame) continue;
    float at[4];
    qvcrdGetPosition(n->frame, nullptr, at);
    // A square window on x and z, with height ignored: at the default 50000 a node 60000 away in x
    // is skipped. Written as a negated test so that a NaN position is skipped too.
    if (!(qvFabsFast(at[0] - view[0]) < range && qvFabsFast(at[2] - view[2]) < range)) continue;
    if (n->lit && vp) {
      const int old = qvvpSetLightMode(vp, 1);
      n->render(n);
      qvvpSetLightMode(vp, old);
    } else {
      n->render(n);
    }
  }
  qvmatSetStageDetail(0);
  if (vp) qvvpSetLightMode(vp, 0);
}

void RenderHOBJECTModel(HOBJECT* n) {
  if (!n || !n->model || !n->frame) return;
  drawWith(n, qvcrdGetWorldMatrix(n->frame));
}

void RenderHOBJECTScaled(HOBJECT* n) {
  if (!n || !n->model || !n->frame) return;
  // A scaled copy of the matrix: scaling the frame and back would drift, and fail at 0.
  const float s = n->owner ? n->owner->scale : 1.0f;
  MAT34 m = *qvcrdGetWorldMatrix(n->frame);
  if (s > 0.0f && std::isfinite(s)) {
    // Only the axes are scaled, not m.t, so the model grows about its own origin and stays in
    // place.
    qvVecScale(&m.x, &m.x, s);
    qvVecScale(&m.y, &m.y, s);
    qvVecScale(&m.z, &m.z, s);
  } else {
    QV_TRACE(3, "RenderHOBJECTScaled() - scale %g drawn unscaled", static_cast<double>(s));
  }
  drawWith(n, &m);
}
