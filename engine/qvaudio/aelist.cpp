// The element pool: taking, moving and freeing emitter records, and doubling the block.
#include "engine/qvaudio/aelist.h"

#include <cstring>
#include <type_traits>

#include "engine/qvaudio/ae.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"

// Threads every emitter record onto exactly one of the six lists through links inside the record
// itself. Init puts the whole block on aeFREE; a take moves the head of aeFREE to aeACTIVE, and
// later moves go through unlink and linkAt, which keep head, tail and the record's list field in
// step. A take that finds aeFREE empty doubles the block, so any take can change record addresses:
// links, owner variables and channel owners are rewritten then, while a pointer kept elsewhere
// goes stale.
static_assert(std::is_trivially_copyable_v<emitter>, "pool growth copies records byte for byte");

namespace {
// The bytes of n records, or fatal when they cannot be asked of the allocator.
uint32_t bytesFor(int64_t n, uint32_t each) {
  // The 64-bit product lets a count too big for a 32-bit size be caught instead of wrapping; zero
  // and negative counts end in the same fatal error.
  int64_t bytes = n * static_cast<int64_t>(each);
  if (n < 1 || bytes > static_cast<int64_t>(UINT32_MAX)) QV_FATAL("Out of memory");
  return static_cast<uint32_t>(bytes);
}

// Chains records first .. last - 1 of the block with their ids, as the whole aeFREE list.
void chainFree(aeEmitterLists* pool, int32_t first, int32_t last) {
  emitter* b = pool->block;
  for (int32_t i = first; i < last; ++i) {
    b[i].id = i;
    b[i].list = aeFREE;
    b[i].prev = i > first ? &b[i - 1] : nullptr;
    b[i].next = i + 1 < last ? &b[i + 1] : nullptr;
  }
  // Head and tail are overwritten, so aeFREE must hold nothing before. Growing from 4 to 8 passes
  // 4 and 8: record 4 becomes the head, record 7 the tail.
  pool->lists[aeFREE].head = &b[first];
  pool->lists[aeFREE].tail = &b[last - 1];
}

// A missing neighbour means e stood at that end, so the list's head or tail takes over the other
// link; removing the only record leaves both null.
void unlink(aeEmitterLists* pool, emitter* e) {
  auto& l = pool->lists[e->list];
  if (e->prev) e->prev->next = e->next; else l.head = e->next;
  if (e->next) e->next->prev = e->prev; else l.tail = e->prev;
  e->prev = e->next = nullptr;
}

void linkAt(aeEmitterLists* pool, int32_t list, emitter* e, bool atTail) {
  auto& l = pool->lists[list];
  e->list = list;
  if (atTail) {
    e->prev = l.tail;
    e->next = nullptr;
    if (l.tail) l.tail->next = e; else l.head = e;
    l.tail = e;
  } else {
    e->prev = nullptr;
    e->next = l.head;
    if (l.head) l.head->prev = e; else l.tail = e;
    l.head = e;
  }
}

// Doubles the block; only called when aeFREE is empty, so every record is in use.
void grow(aeEmitterLists* pool) {
  int32_t n = pool->capacity;
  int64_t n2 = static_cast<int64_t>(n) * 2;
  if (n2 > INT32_MAX) QV_FATAL("Out of memory");
  emitter* old = pool->block;
  auto* b = static_cast<emitter*>(QV_GETMEM(bytesFor(n2, sizeof(emitter)), "Out of memory"));
  memset(static_cast<void*>(b), 0, static_cast<size_t>(n2) * sizeof(emitter));
  memcpy(static_cast<void*>(b), old, static_cast<size_t>(n) * sizeof(emitter));
  // Maps a pointer into the old block to the same index in the new one; null stays null, which
  // keeps list ends intact.
  auto moved = [old, b](emitter* p) { return p ? b + (p - old) : nullptr; };
  for (int32_t i = 0; i < n; ++i) {
    emitter* e = &b[i];
    e->prev = moved(e->prev);
    e->next = moved(e->next);
    if (e->list != aeFREE && e->owner) *e->owner = e;
    if (e->channel && pool->setChannelOwner) pool->setChannelOwner(pool->player, e->channel, e);
  }
  for (auto& l : pool->lists) {
    l.head = moved(l.head);
    l.tail = moved(l.tail);
  }
  pool->block = b;
  pool->capacity = static_cast<int32_t>(n2);
  chainFree(pool, n, static_cast<int32_t>(n2));
  // The old block can go only now, after every link, owner variable and list end has been moved
  // off it.
  FreeMem(old);
  if (pool->sortNodeSize) {
    if (pool->sortNodes) FreeMem(pool->sortNodes);
    pool->sortNodes = QV_GETMEM(bytesFor(n2, pool->sortNodeSize), "Out of memory");
  }
}
}  // namespace

void aeListInit(aeEmitterLists* pool, int32_t capacity) {
  if (!pool) QV_FATAL("aeListInit: no pool");
  uint32_t bytes = bytesFor(capacity, sizeof(emitter));
  pool->block = static_cast<emitter*>(QV_GETMEM(bytes, "Out of memory"));
  memset(static_cast<void*>(pool->block), 0, bytes);
  pool->capacity = capacity;
  for (auto& l : pool->lists) l.head = l.tail = nullptr;
  chainFree(pool, 0, capacity);
}

emitter* aeListTake(aeEmitterLists* pool) {
  if (!pool || !pool->block) QV_FATAL("No free elements");
  if (!pool->lists[aeFREE].head) grow(pool);
  emitter* e = pool->lists[aeFREE].head;
  if (!e) QV_FATAL("No free elements");
  unlink(pool, e);
  linkAt(pool, aeACTIVE, e, false);
  return e;
}

void aeListMove(aeEmitterLists* pool, int32_t from, int32_t to, emitter* e, int atTail) {
  // The caller names the list it believes e is on; a mismatch is fatal before any link is touched.
  if (!pool || !e || from < 0 || from >= aeLIST_COUNT || e->list != from) QV_FATAL("Not on list");
  if (to < 0 || to >= aeLIST_COUNT) QV_FATAL("No such list %d", to);
  unlink(pool, e);
  linkAt(pool, to, e, atTail != 0);
}

void aeListFree(aeEmitterLists* pool) {
  if (!pool) return;
  if (pool->block) FreeMem(pool->block);
  pool->block = nullptr;
  pool->capacity = 0;
  for (auto& l : pool->lists) l.head = l.tail = nullptr;
}
