// Indexed triangle lists drawn straight from memory (the 2-D primitives and some effects).
#include "engine/qvddoo/d3d/d3d.h"

bool d3dDrawIndexedTriList(uint32_t fvf, const void* vertices, uint32_t vertexCount, const uint16_t* indices,
                           uint32_t indexCount) {
  // Counts reach the device as 16-bit values.
  return plgfxDrawIndexedPrimitive(PLGFX_TRIANGLELIST, fvf, vertices, vertexCount & 0xFFFFu, indices,
                                   indexCount & 0xFFFFu) == PLGFX_OK;
}
