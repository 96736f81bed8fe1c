// The semi-opaque queue: draws with their device-state snapshots, replayed at the viewport's end.
#include "engine/qvgrph/d3dsemi.h"

#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "platform/gfx/plgfx.h"

namespace {

// The render states a queued draw depends on, in the order they are read and replayed.
const uint32_t kStates[] = {
    PLGFX_RS_FOGCOLOR, PLGFX_RS_FOGTABLEMODE, PLGFX_RS_FOGSTART, PLGFX_RS_FOGEND, PLGFX_RS_FOGDENSITY,
    PLGFX_RS_FOGENABLE, PLGFX_RS_AMBIENT, PLGFX_RS_LIGHTING, PLGFX_RS_AMBIENTMATERIALSOURCE,
    PLGFX_RS_EMISSIVEMATERIALSOURCE, PLGFX_RS_DIFFUSEMATERIALSOURCE, PLGFX_RS_SPECULARMATERIALSOURCE,
    PLGFX_RS_COLORVERTEX, PLGFX_RS_FILLMODE, PLGFX_RS_CLIPPLANEENABLE,
};
// The count follows from the table, so a state added to kStates is snapshotted and replayed
// without further edits.
constexpr int kStateCount = sizeof kStates / sizeof kStates[0];
// PLGFX_RS_CLIPPLANEENABLE must stay the last entry of kStates, because its saved value is read
// through this slot as the mask of planes to save and restore.
constexpr int kClipStateSlot = kStateCount - 1;

// A null material leaves the current selection as it is, which is what a draw queued without a
// material gets on replay.
void selectMaterial(void* material) {
  if (material) qvmatSelect(static_cast<MATERIAL>(material), nullptr);
}

// The snapshot is held by value, so later changes to the device or its matrices don't reach a
// queued draw. The vertex buffer is only pointed to, which is why a release has to go through
// d3dSemiOpaqueForget.
struct Entry {
  VERTEXBUFFER* vb;  // null once the buffer was released: the entry is skipped
  uint16_t firstVertex, vertexCount;
  uint32_t indexOffset;  // into the queue's own copy of the indices
  uint16_t indexCount;
  uint32_t states[kStateCount];
  PLGFXLIGHT light0;
  PLGFXVIEWPORT viewport;
  float world[16], projection[16], view[16];
  float planes[PLGFX_MAX_CLIPPLANES][4];
  PLGFXMATERIAL deviceMaterial;
  void* material;
};

struct Queue {
  Entry entries[D3D_SEMIOPAQUE_MAX];
  int count = 0;
  // The indices of the queued draws are copied here, so a caller's list may go away before the flush.
  uint16_t* indices = nullptr;
  // Both are counted in indices, not bytes.
  uint32_t indexUsed = 0, indexCapacity = 0;
  int sorting = 1;
  int fixedMaterial = 0;  // a harness set the material and mark below
  void* material = nullptr;
  int semiOpaque = 0;
  void (*select)(void*) = &selectMaterial;
};
Queue g_queue;

Queue& q() { return g_queue; }

// Room for n more indices; the block grows by doubling and is kept.
uint16_t* reserveIndices(Queue& qu, uint32_t n) {
  // Growing may move the block, so entries hold offsets into it and not pointers. With nothing
  // allocated and n = 5000, the capacity goes from 4096 to 8192 indices, which is 16384 bytes.
  if (qu.indexUsed + n > qu.indexCapacity) {
    uint32_t cap = qu.indexCapacity ? qu.indexCapacity : 4096;
    while (cap < qu.indexUsed + n) cap *= 2;
    qu.indices = static_cast<uint16_t*>(qu.indices ? ReallocMem(qu.indices, cap * 2u) : GetMem(cap * 2u));
    qu.indexCapacity = cap;
  }
  return qu.indices + qu.indexUsed;
}

int append(VERTEXBUFFER* vb, uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) {
  Queue& qu = q();
  // A full queue refuses the draw before anything is written or marked, so the entries already
  // queued stay intact.
  if (qu.count >= D3D_SEMIOPAQUE_MAX) return 0;
  Entry& e = qu.entries[qu.count];
  e.vb = vb;
  e.firstVertex = static_cast<uint16_t>(firstVertex);
  e.vertexCount = static_cast<uint16_t>(vertexCount);
  e.indexCount = static_cast<uint16_t>(indexCount);
  std::memcpy(reserveIndices(qu, e.indexCount), indices, e.indexCount * sizeof(uint16_t));
  // The offset is the value of indexUsed before it advances, the same place the copy above went
  // to. With 300 indices in use and 6 added, the entry starts at 300 and indexUsed becomes 306.
  e.indexOffset = qu.indexUsed;
  qu.indexUsed += e.indexCount;
  for (int i = 0; i < kStateCount; ++i) plgfxGetRenderState(kStates[i], &e.states[i]);
  // Cleared first so that type 0 can stand for "no light read"; the replay then leaves light 0
  // alone.
  std::memset(&e.light0, 0, sizeof e.light0);
  plgfxGetLight(0, &e.light0);
  plgfxGetViewport(&e.viewport);
  plgfxGetTransform(PLGFX_TS_WORLD, e.world);
  plgfxGetTransform(PLGFX_TS_PROJECTION, e.projection);
  plgfxGetTransform(PLGFX_TS_VIEW, e.view);
  // Only planes enabled in the mask are read, and the replay tests the same mask, so the other
  // rows of planes are never used.
  const uint32_t mask = e.states[kClipStateSlot];
  for (uint32_t i = 0; i < PLGFX_MAX_CLIPPLANES; ++i) {
    if (mask & (1u << i)) plgfxGetClipPlane(i, e.planes[i]);
  }
  plgfxGetMaterial(&e.deviceMaterial);
  e.material = qu.material;
  ++qu.count;
  qvvbSetQueued(vb);
  return 1;
}

bool drawNow(VERTEXBUFFER* vb, uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) {
  uint32_t iface = 0;
  if (!qvvbGetInterface(vb, &iface)) return false;
  return plgfxDrawIndexedPrimitiveVB(PLGFX_TRIANGLELIST, iface, firstVertex, vertexCount, indices, indexCount) ==
         PLGFX_OK;
}

}  // namespace

int d3dDrawIndexedVB(VERTEXBUFFER* vb, uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                     uint32_t indexCount, const float*) {
  Queue& qu = q();
  // Without a fixed material, the current one is looked up on every draw. No material or no vertex
  // info counts as opaque, so such a draw goes straight to the device.
  if (!qu.fixedMaterial) {
    MATERIAL current = nullptr;
    qvmatGetCurrent(&current);
    MATVERTEXINFO* info = nullptr;
    if (current) qvmatGetVertexInfo(current, &info);
    qu.material = current;
    qu.semiOpaque = info && info->semiTransparent ? 1 : 0;
  }
  if (qu.semiOpaque && qu.sorting) return append(vb, firstVertex, vertexCount, indices, indexCount);
  // The masks cut the values to 16 bits just as the queue's fields do, so a draw covers the same
  // range whether it is queued or immediate.
  return drawNow(vb, firstVertex & 0xFFFFu, vertexCount & 0xFFFFu, indices, indexCount & 0xFFFFu) ? 1 : 0;
}

// Switching off affects later draws only; those already queued wait for d3dFlushSemiOpaque.
void d3dEnableAlphaSort(int on) { q().sorting = on; }

void d3dSetDrawMaterial(void* material, int semiOpaque) {
  q().fixedMaterial = 1;
  q().material = material;
  q().semiOpaque = semiOpaque;
}

void d3dSetMaterialSelect(void (*select)(void*)) { q().select = select; }

int d3dFlushSemiOpaque() {
  Queue& qu = q();
  for (int n = 0; n < qu.count; ++n) {
    Entry& e = qu.entries[n];
    if (!e.vb) continue;
    // Selection comes before the snapshot is applied, so the saved states have the last word over
    // any that selecting a material changes.
    if (qu.select) qu.select(e.material);
    bool ok = d3dmatSetDeviceMaterial(&e.deviceMaterial) == PLGFX_OK;
    // Once ok is false the && chain makes no further device calls, so the first failure ends the
    // setup of this entry.
    for (int i = 0; i < kStateCount; ++i) ok = ok && d3dmatSetRenderState(kStates[i], e.states[i]) == PLGFX_OK;
    ok = ok && plgfxSetViewport(&e.viewport) == PLGFX_OK;
    ok = ok && plgfxSetTransform(PLGFX_TS_WORLD, e.world) == PLGFX_OK;
    ok = ok && plgfxSetTransform(PLGFX_TS_PROJECTION, e.projection) == PLGFX_OK;
    ok = ok && plgfxSetTransform(PLGFX_TS_VIEW, e.view) == PLGFX_OK;
    const uint32_t mask = e.states[kClipStateSlot];
    for (uint32_t i = 0; i < PLGFX_MAX_CLIPPLANES && ok; ++i) {
      if (mask & (1u << i)) ok = plgfxSetClipPlane(i, e.planes[i]) == PLGFX_OK;
    }
    if (ok && e.light0.type != 0) ok = plgfxSetLight(0, &e.light0) == PLGFX_OK;
    if (!ok) {
      QV_TRACE(4, "Failed SetRenderStates!");
      return 0;
    }
    uint32_t iface = 0;
    if (!qvvbGetInterface(e.vb, &iface)) {
      QV_TRACE(4, "Failed d3dvbGet()!");
      return 0;
    }
    if (plgfxDrawIndexedPrimitiveVB(PLGFX_TRIANGLELIST, iface, e.firstVertex, e.vertexCount, qu.indices + e.indexOffset,
                                    e.indexCount) != PLGFX_OK) {
      QV_TRACE(4, "Failed DrawIndexedPrimitiveVB()!");
      return 0;
    }
    qvvbClearQueued(e.vb);
  }
  // Both counters are reset together since offsets start again at 0; the index block keeps its
  // capacity for the next round. The device is left with the states of the last entry drawn.
  qu.count = 0;
  qu.indexUsed = 0;
  return 1;
}

void d3dSemiOpaqueForget(const VERTEXBUFFER* vb) {
  Queue& qu = q();
  for (int n = 0; n < qu.count; ++n) {
    // The search goes on after a match because one buffer can have several queued draws. The entry
    // keeps its slot and its indices until the flush, so d3dSemiOpaqueCount doesn't drop.
    if (qu.entries[n].vb == vb) qu.entries[n].vb = nullptr;
  }
}

int d3dSemiOpaqueCount() { return q().count; }

void d3dSemiOpaqueResetForTest() {
  Queue& qu = q();
  qu.count = 0;
  qu.indexUsed = 0;
  qu.sorting = 1;
  qu.fixedMaterial = 0;
  qu.material = nullptr;
  qu.semiOpaque = 0;
  qu.select = &selectMaterial;
}
