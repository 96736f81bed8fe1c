// Indexed drawing of vertex buffers and the queue of semi-opaque draws replayed at the viewport's end.
#pragma once
#include <cstdint>

struct VERTEXBUFFER;

// Draws when the current material is opaque or queuing is off; else queues the draw with a snapshot
// of the device states it depends on. 1 on success; 0 when the draw failed or the queue is full.
int d3dDrawIndexedVB(VERTEXBUFFER* vb, uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                     uint32_t indexCount, const float* sphere);
// Queuing of semi-opaque draws on (1, the start value) or off.
void d3dEnableAlphaSort(int on);
// Draws take the material system's current material and its vertex info's semi-transparent mark;
// a replay selects the entry's material again. For harnesses without materials, a fixed material
// and mark (until d3dSemiOpaqueResetForTest) and the replay's selection (null selects nothing).
void d3dSetDrawMaterial(void* material, int semiOpaque);
void d3dSetMaterialSelect(void (*select)(void* material));
// Replays and empties the queue in submission order; 0 on the first device failure.
int d3dFlushSemiOpaque();
// Drops every queued draw of a buffer about to be released.
void d3dSemiOpaqueForget(const VERTEXBUFFER* vb);
// Queued draws now (tests) and the queue's capacity.
int d3dSemiOpaqueCount();
enum { D3D_SEMIOPAQUE_MAX = 500 };
// Empties the queue and restores the start values (tests).
void d3dSemiOpaqueResetForTest();
