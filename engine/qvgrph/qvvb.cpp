// Vertex buffers: the process-wide list, locking and committing, optimising, and re-creation.
#include "engine/qvgrph/qvvb.h"

#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvscene/qvscene.h"
#include "platform/gfx/plgfx.h"

namespace {

VERTEXBUFFER* g_head = nullptr;

// The device calls these after re-creation, after a loss and at exit.
void hookDevice() {
  QVDEVHOOKS* h = qvdevHooks();
  h->d3dvbRecreateAll = &d3dvbRecreateAll;
  h->d3dvbRestoreAll = &d3dvbRestoreAll;
  h->qvvbFreeAll = &qvvbFreeAll;
}

void unlink(VERTEXBUFFER* vb) {
  if (vb->prev) vb->prev->next = vb->next;
  else if (g_head == vb) g_head = vb->next;
  if (vb->next) vb->next->prev = vb->prev;
  vb->next = vb->prev = nullptr;
}

uint32_t caps(const VERTEXBUFFER* vb) {
  uint32_t c = PLGFX_VB_WRITEONLY;
  if (!d3dHasHardwareTnL() || (vb->flags & QVVB_SYSTEMMEMORY)) c |= PLGFX_VB_SYSTEMMEMORY;
  return c;
}

void optimise(VERTEXBUFFER* vb) {
  if (plgfxOptimizeVertexBuffer(vb->iface) != PLGFX_OK) QV_FATAL("qvvbOptimise() - Failed IDirect3DVertexBuffer7_Optimize()!");
  vb->optimised = 1;
}

// Makes the device buffer anew; static buffers are refilled and optimised.
void remake(VERTEXBUFFER* vb, const char* failure) {
  plgfxReleaseVertexBuffer(vb->iface);
  vb->iface = 0;
  if (plgfxCreateVertexBuffer(vb->fvf, vb->vertexCount, caps(vb), &vb->iface) != PLGFX_OK) QV_FATAL("%s", failure);
  vb->optimised = 0;
  if (vb->flags & QVVB_STATIC) {
    if (vb->refill) vb->refill(vb, vb->refillArgument);
    if (!vb->optimised) optimise(vb);
  }
}

// The scenes' fixed shadows take their buffers from here, from the program's start on.
struct InstallAtStart {
  InstallAtStart() {
    QVSHDWBUFFERHOOKS* h = qvshdwBufferHooks();
    h->create = [](uint32_t fvf, uint32_t vertexCount, VERTEXBUFFER** out) {
      return qvvbCreate(fvf, vertexCount, QVVB_SYSTEMMEMORY, out, nullptr, 0);
    };
    h->release = [](VERTEXBUFFER** handle) { qvvbRelease(handle); };
  }
};
InstallAtStart g_install;

}  // namespace

int qvvbVertexSize(uint32_t fvf) {
  // Two floats for every texture-coordinate set: the size bits of a set add nothing, and a
  // position with blend weights counts as the plain position its bits hold.
  int size = 0;
  if (fvf & PLGFX_FVF_DIFFUSE) size += 4;
  if (fvf & PLGFX_FVF_NORMAL) size += 12;
  if (fvf & PLGFX_FVF_SPECULAR) size += 4;
  if (fvf & PLGFX_FVF_XYZ) size += 12;
  else if (fvf & PLGFX_FVF_XYZRHW) size += 16;
  return size + 8 * static_cast<int>((fvf & PLGFX_FVF_TEXCOUNT_MASK) >> PLGFX_FVF_TEXCOUNT_SHIFT);
}

int qvvbCreate(uint32_t fvf, uint32_t vertexCount, uint32_t flags, VERTEXBUFFER** out, QVVBREFILL refill,
               uintptr_t argument) {
  hookDevice();
  auto* vb = static_cast<VERTEXBUFFER*>(GetMem(sizeof(VERTEXBUFFER)));
  std::memset(vb, 0, sizeof(VERTEXBUFFER));
  vb->next = g_head;
  if (g_head) g_head->prev = vb;
  g_head = vb;
  vb->fvf = fvf;
  vb->vertexCount = static_cast<uint16_t>(vertexCount);
  vb->flags = static_cast<uint16_t>(flags);
  vb->vertexSize = static_cast<uint16_t>(qvvbVertexSize(fvf));
  if (flags & QVVB_STATIC) {
    vb->refill = refill;
    vb->refillArgument = argument;
  }
  // Counts above 16 bits would be cut by the record; refuse them instead of making a short buffer.
  // So is a format whose vertices, as this record counts them, are longer than the device's
  // (a set of one coordinate): filling the buffer would write past the device's block.
  if (vertexCount > 0xFFFF || vb->vertexSize > plgfxFvfSize(fvf) ||
      plgfxCreateVertexBuffer(fvf, vertexCount, caps(vb), &vb->iface) != PLGFX_OK) {
    unlink(vb);
    FreeMem(vb);
    *out = nullptr;
    return 0;
  }
  *out = vb;
  return 1;
}

int qvvbCreateFromMemory(uint32_t fvf, uint32_t vertexCount, uint32_t flags, const void* vertices, VERTEXBUFFER** out,
                         QVVBREFILL refill, uintptr_t argument) {
  if (!qvvbCreate(fvf, vertexCount, flags, out, refill, argument)) return 0;
  void* data = nullptr;
  if (!qvvbInsert(*out, &data, 0, 0, vertexCount)) return 0;
  std::memcpy(data, vertices, static_cast<size_t>(vertexCount) * (*out)->vertexSize);
  return qvvbCommit(*out);
}

int qvvbInsert(VERTEXBUFFER* vb, void** data, int append, uint32_t firstVertex, uint32_t vertexCount) {
  if (vb->optimised) QV_FATAL("qvvbInsert() - Already optimised!");
  if (vertexCount == 0 && append) return 1;
  uint32_t flags = PLGFX_LOCK_WAIT | PLGFX_LOCK_WRITEONLY | PLGFX_LOCK_NOSYSLOCK;
  if (append) flags |= PLGFX_LOCK_NOOVERWRITE;
  if (!(vb->flags & QVVB_STATIC)) flags |= PLGFX_LOCK_DISCARD;
  void* p = nullptr;
  // The whole buffer is locked, but only the vertices the caller names are sent to the device.
  if (plgfxLockVertexBufferRange(vb->iface, flags, firstVertex, vertexCount, &p, nullptr) != PLGFX_OK) QV_FATAL("qvvbInsert() - Failed IDirect3DVertexBuffer7_Lock()!");
  *data = p;
  return p != nullptr;
}

int qvvbCommit(VERTEXBUFFER* vb) {
  if (plgfxUnlockVertexBuffer(vb->iface) != PLGFX_OK) QV_FATAL("qvvbCommit() - Failed IDirect3DVertexBuffer_Unlock()!");
  if ((vb->flags & QVVB_STATIC) && !vb->optimised) optimise(vb);
  return 1;
}

int qvvbGetInterface(const VERTEXBUFFER* vb, uint32_t* out) {
  if (!vb || !out) return 0;
  *out = vb->iface;
  return 1;
}

int qvvbSetQueued(VERTEXBUFFER* vb) {
  if (!vb) return 0;
  vb->queued = 1;
  return 1;
}

int qvvbClearQueued(VERTEXBUFFER* vb) {
  if (!vb) return 0;
  vb->queued = 0;
  return 1;
}

int qvvbRelease(VERTEXBUFFER** handle) {
  if (!handle || !*handle) return 0;
  VERTEXBUFFER* vb = *handle;
  // A queued draw must never read a released buffer: its entries are dropped from the queue.
  d3dSemiOpaqueForget(vb);
  plgfxReleaseVertexBuffer(vb->iface);
  unlink(vb);
  FreeMem(vb);
  *handle = nullptr;
  return 1;
}

uint32_t qvvbGetFVF(const VERTEXBUFFER* vb) { return vb->fvf; }

int d3dvbRecreateAll() {
  for (VERTEXBUFFER* vb = g_head; vb; vb = vb->next) remake(vb, "d3dvbRecreateAll() - Failed IDirect3D7_CreateVertexBuffer()!");
  return 1;
}

int d3dvbRestoreAll() {
  for (VERTEXBUFFER* vb = g_head; vb; vb = vb->next) {
    if (vb->optimised) remake(vb, "d3dvbRestoreAll() - Failed IDirect3D7_CreateVertexBuffer()!");
  }
  return 1;
}

void qvvbFreeAll() {
  while (g_head) {
    VERTEXBUFFER* vb = g_head;
    unlink(vb);
    FreeMem(vb);
  }
}

int qvvbCount() {
  int n = 0;
  for (VERTEXBUFFER* vb = g_head; vb; vb = vb->next) ++n;
  return n;
}
