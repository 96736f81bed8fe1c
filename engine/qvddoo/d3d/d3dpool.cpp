// The pool of numbered nodes the device material manager hands out, with used and free lists.
#include <cstring>

#include "engine/qvcore/qvmem.h"
#include "engine/qvddoo/d3d/d3d.h"

namespace {
// Manages an array of nodes threaded onto two doubly linked lists, free and used, with -1 for no
// neighbour. Allocation moves the free head to the used tail and release moves a node back to the
// free tail, so an index just released is reused after those already waiting. Links are indexes,
// not pointers, so they stay valid when growing moves the array. The used flag and both counts
// must change together with the list a node is on.
void unlink(D3DPOOL* p, int32_t i, int32_t* head, int32_t* tail) {
  D3DPOOLNODE& n = p->nodes[i];
  if (n.prev >= 0) p->nodes[n.prev].next = n.next;
  else *head = n.next;
  if (n.next >= 0) p->nodes[n.next].prev = n.prev;
  else *tail = n.prev;
  n.prev = n.next = -1;
}

void append(D3DPOOL* p, int32_t i, int32_t* head, int32_t* tail) {
  D3DPOOLNODE& n = p->nodes[i];
  n.prev = *tail;
  n.next = -1;
  if (*tail >= 0) p->nodes[*tail].next = i;
  else *head = i;
  *tail = i;
}
}  // namespace

int d3dPoolCreate(uint32_t capacity, D3DPOOL** out) {
  // The limit keeps every index within int32_t, whose negative values mark list ends.
  if (!out || capacity > 0x7FFFFFF) return 15;
  auto* p = static_cast<D3DPOOL*>(d3dAlloc(sizeof(D3DPOOL)));
  p->usedHead = p->usedTail = p->freeHead = p->freeTail = -1;
  p->nodes = capacity ? static_cast<D3DPOOLNODE*>(d3dAlloc(sizeof(D3DPOOLNODE) * capacity)) : nullptr;
  p->capacity = capacity;
  for (uint32_t i = 0; i < capacity; ++i) {
    p->nodes[i].index = i;
    append(p, static_cast<int32_t>(i), &p->freeHead, &p->freeTail);
  }
  p->freeCount = capacity;
  *out = p;
  return 0;
}

int d3dPoolGrow(uint32_t capacity, D3DPOOL* pool) {
  if (!pool) return 35;
  // The pool never shrinks; a smaller or equal request succeeds without change.
  if (capacity <= pool->capacity) return 0;
  if (capacity > 0x7FFFFFF) return 34;
  pool->nodes = static_cast<D3DPOOLNODE*>(d3dRealloc(pool->nodes, sizeof(D3DPOOLNODE) * capacity));
  if (!pool->nodes) return 34;
  // Growing from 4 to 8 adds nodes 4 to 7 behind the nodes already free.
  for (uint32_t i = pool->capacity; i < capacity; ++i) {
    pool->nodes[i] = {i, -1, -1, 0};
    append(pool, static_cast<int32_t>(i), &pool->freeHead, &pool->freeTail);
  }
  // Needs the old capacity, so it comes before the update below.
  pool->freeCount += capacity - pool->capacity;
  pool->capacity = capacity;
  return 0;
}

void d3dPoolFree(D3DPOOL* pool) {
  if (!pool) return;
  if (pool->nodes) FreeMem(pool->nodes);
  FreeMem(pool);
}

int d3dPoolAlloc(D3DPOOL* pool, uint32_t* out) {
  if (!pool || pool->freeHead < 0) return 0;
  int32_t i = pool->freeHead;
  unlink(pool, i, &pool->freeHead, &pool->freeTail);
  append(pool, i, &pool->usedHead, &pool->usedTail);
  pool->nodes[i].used = 1;
  --pool->freeCount;
  ++pool->usedCount;
  *out = pool->nodes[i].index;
  return 1;
}

int d3dPoolRelease(D3DPOOL* pool, uint32_t index) {
  // The used test makes a second release of the same index return 0 instead of unlinking a node
  // that is already on the free list.
  if (!pool || index >= pool->capacity || !pool->nodes[index].used) return 0;
  int32_t i = static_cast<int32_t>(index);
  unlink(pool, i, &pool->usedHead, &pool->usedTail);
  append(pool, i, &pool->freeHead, &pool->freeTail);
  pool->nodes[i].used = 0;
  --pool->usedCount;
  ++pool->freeCount;
  return 1;
}

uint32_t d3dPoolCapacity(const D3DPOOL* pool) { return pool ? pool->capacity : 0; }
