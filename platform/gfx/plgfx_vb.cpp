// The graphics layer's vertex buffers: handles with a processor copy that locks hand out, uploaded
// to the back end on unlock and dropped once the buffer is optimised, and drawn by index with the
// same checks as draws from memory.
#include <unordered_map>
#include <vector>

#include "platform/gfx/plgfx.h"
#include "platform/gfx/plgfx_backend.h"

namespace {

struct Buffer {
  uint32_t fvf = 0, count = 0, caps = 0, lockFlags = 0;
  uint32_t lockFirst = 0, lockCount = 0;  // the vertices the lock said it writes
  int stride = 0;
  int locked = 0, optimised = 0;
  std::vector<uint8_t> data;
};

struct Buffers {
  std::unordered_map<uint32_t, Buffer> map;
  uint32_t next = 1;
  int failCreates = 0;
};
Buffers& bufs() {
  static Buffers b;
  return b;
}

Buffer* find(uint32_t vb) {
  auto it = bufs().map.find(vb);
  return it == bufs().map.end() ? nullptr : &it->second;
}

}  // namespace

int32_t plgfxCreateVertexBuffer(uint32_t fvf, uint32_t vertexCount, uint32_t caps, uint32_t* out) {
  *out = 0;
  if (!plgfxIsOpen()) return PLGFX_ERR_NOTCREATED;
  uint32_t pos = fvf & PLGFX_FVF_POSITION_MASK;
  if ((pos != PLGFX_FVF_XYZ && pos != PLGFX_FVF_XYZRHW) || vertexCount == 0 || vertexCount > 0xFFFF)
    return PLGFX_ERR_INVALIDPARAMS;
  Buffers& b = bufs();
  if (b.failCreates > 0) {
    --b.failCreates;
    return PLGFX_ERR_OUTOFVIDEOMEMORY;
  }
  uint32_t id = b.next++;
  Buffer buf;
  buf.fvf = fvf;
  buf.count = vertexCount;
  buf.caps = caps;
  buf.stride = plgfxFvfSize(fvf);
  buf.data.assign(static_cast<size_t>(buf.stride) * vertexCount, 0);
  int32_t r = plgfxBackend()->createVertexBuffer(id, fvf, vertexCount, caps, buf.data.size());
  if (r != PLGFX_OK) return r;
  b.map.emplace(id, std::move(buf));
  *out = id;
  return PLGFX_OK;
}

void plgfxReleaseVertexBuffer(uint32_t vb) {
  if (!find(vb)) return;
  plgfxBackend()->releaseVertexBuffer(vb);
  bufs().map.erase(vb);
}

int32_t plgfxLockVertexBuffer(uint32_t vb, uint32_t flags, void** data, uint32_t* bytes) {
  return plgfxLockVertexBufferRange(vb, flags, 0, 0, data, bytes);
}

int32_t plgfxLockVertexBufferRange(uint32_t vb, uint32_t flags, uint32_t firstVertex, uint32_t vertexCount,
                                   void** data, uint32_t* bytes) {
  *data = nullptr;
  Buffer* b = find(vb);
  if (!b) return PLGFX_ERR_INVALIDPARAMS;
  if (b->locked || b->optimised) return PLGFX_ERR_GENERIC;
  plgfxBackend()->lockVertexBuffer(vb, flags);
  b->locked = 1;
  b->lockFlags = flags;
  // The range is the caller's promise; it is clamped to the buffer so that the upload never
  // leaves the copy.
  if (firstVertex >= b->count) firstVertex = vertexCount = 0;
  b->lockFirst = firstVertex;
  uint32_t room = b->count - firstVertex;
  b->lockCount = vertexCount == 0 || vertexCount > room ? room : vertexCount;
  *data = b->data.data();
  if (bytes) *bytes = static_cast<uint32_t>(b->data.size());
  return PLGFX_OK;
}

int32_t plgfxUnlockVertexBuffer(uint32_t vb) {
  Buffer* b = find(vb);
  if (!b) return PLGFX_ERR_INVALIDPARAMS;
  if (!b->locked) return PLGFX_ERR_GENERIC;
  b->locked = 0;
  size_t stride = static_cast<size_t>(b->stride);
  return plgfxBackend()->unlockVertexBuffer(vb, b->data.data(), b->data.size(), stride * b->lockFirst,
                                            stride * b->lockCount, b->lockFlags);
}

int32_t plgfxOptimizeVertexBuffer(uint32_t vb) {
  Buffer* b = find(vb);
  if (!b) return PLGFX_ERR_INVALIDPARAMS;
  if (b->locked) return PLGFX_ERR_GENERIC;
  b->optimised = 1;
  plgfxBackend()->optimizeVertexBuffer(vb);
  // An optimised buffer is never locked again and the device draws it from its own copy; after a
  // loss its owner refills a new buffer. The processor copy has no reader left.
  std::vector<uint8_t>().swap(b->data);
  return PLGFX_OK;
}

int32_t plgfxDrawIndexedPrimitiveVB(int primitive, uint32_t vb, uint32_t firstVertex, uint32_t vertexCount,
                                    const uint16_t* indices, uint32_t indexCount) {
  if (!plgfxHasDevice()) return PLGFX_ERR_NOTCREATED;
  if (!plgfxInScene()) return PLGFX_ERR_GENERIC;
  Buffer* b = find(vb);
  if (!b || b->locked) return PLGFX_ERR_INVALIDPARAMS;
  if (primitive < PLGFX_POINTLIST || primitive > PLGFX_TRIANGLEFAN) return PLGFX_ERR_INVALIDPARAMS;
  if (static_cast<uint64_t>(firstVertex) + vertexCount > b->count || indexCount > 0xFFFFF || (indexCount && !indices))
    return PLGFX_ERR_INVALIDPARAMS;
  // Every index must name a vertex of the range: the device never reads past the buffer.
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (indices[i] >= vertexCount) return PLGFX_ERR_INVALIDPARAMS;
  }
  plgfxCountDraw();
  if (plgfxGetRenderTarget() == PLGFX_TARGET_NONE || indexCount == 0) return PLGFX_OK;
  return plgfxBackend()->drawBuffer(primitive, b->fvf, vb, b->data.data(), firstVertex, vertexCount, indices, indexCount);
}

void plgfxFailVertexBufferCreates(int n) { bufs().failCreates = n > 0 ? n : 0; }

int plgfxVertexBufferCount() { return static_cast<int>(bufs().map.size()); }

void plgfxForgetVertexBuffers() {
  for (auto& kv : bufs().map) plgfxBackend()->releaseVertexBuffer(kv.first);
  bufs().map.clear();
}
