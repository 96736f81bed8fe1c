// Vertex buffers described by vertex-format codes that survive the loss and re-creation of the device.
#pragma once
#include <cstdint>

struct VERTEXBUFFER;

// Refills a static buffer after the device made it anew: qvvbInsert, write every vertex, qvvbCommit.
using QVVBREFILL = void (*)(VERTEXBUFFER* vb, uintptr_t argument);

// Flag bits.
enum { QVVB_STATIC = 1, QVVB_SYSTEMMEMORY = 2 };

// A buffer on the process-wide list. Callers only pass the handle around.
struct VERTEXBUFFER {
  uint32_t fvf;
  uint16_t vertexCount;
  uint16_t flags;
  uint16_t vertexSize;
  uint32_t optimised;
  uint32_t queued;  // a queued semi-opaque draw refers to the buffer
  uint32_t spare;
  uint32_t iface;   // the graphics layer's buffer
  VERTEXBUFFER *next, *prev;
  QVVBREFILL refill;
  uintptr_t refillArgument;
  uint32_t spare2[2];
};

// Bytes per vertex of a vertex format: 4 for a diffuse colour, 12 for a normal, 4 for a specular
// colour, 12 for a position (bit 0x002) or else 16 for a transformed one (0x004), and 8 for each
// texture-coordinate set; no other bit adds to it.
int qvvbVertexSize(uint32_t fvf);
// Makes a buffer of vertexCount vertices; 1 on success, else 0 with *out null.
int qvvbCreate(uint32_t fvf, uint32_t vertexCount, uint32_t flags, VERTEXBUFFER** out, QVVBREFILL refill,
               uintptr_t argument);
// Makes a buffer and fills it with vertexCount vertices; 0 when creating or locking fails.
int qvvbCreateFromMemory(uint32_t fvf, uint32_t vertexCount, uint32_t flags, const void* vertices, VERTEXBUFFER** out,
                         QVVBREFILL refill, uintptr_t argument);
// Locks the whole buffer for writing; 1 when *data was obtained (appending 0 vertices locks nothing).
// *data is the buffer's first vertex; the commit sends only vertexCount vertices from firstVertex
// to the device (all from firstVertex when the count is 0).
int qvvbInsert(VERTEXBUFFER* vb, void** data, int append, uint32_t firstVertex, uint32_t vertexCount);
// Unlocks; a static buffer is optimised on its first commit. Returns 1.
int qvvbCommit(VERTEXBUFFER* vb);
// The graphics layer's buffer; 0 when an argument is null.
int qvvbGetInterface(const VERTEXBUFFER* vb, uint32_t* out);
// Sets or clears the queued flag; 0 for a null buffer.
int qvvbSetQueued(VERTEXBUFFER* vb);
int qvvbClearQueued(VERTEXBUFFER* vb);
// Releases the buffer and clears the handle; 0 when the handle is null.
int qvvbRelease(VERTEXBUFFER** handle);
// The vertex format.
uint32_t qvvbGetFVF(const VERTEXBUFFER* vb);
// After a device creation: makes every buffer anew; static ones refill through their callbacks.
int d3dvbRecreateAll();
// After a lost device: the same for every optimised buffer (only those lose their contents).
int d3dvbRestoreAll();
// At process exit: forgets every record without touching the device's buffers.
void qvvbFreeAll();
// Buffers on the list (tests).
int qvvbCount();
