// The list manager: one block per pool, O(1) allocation, one-element re-sorting of the used list.
#include "gamelibs/applib/lmlist.h"

#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"

namespace {
// Header and node sizes are rounded so that every element is 16-byte aligned like the block.
constexpr uint32_t roundUp16(uint64_t n) { return static_cast<uint32_t>((n + 15) & ~uint64_t{15}); }
constexpr uint32_t kListBytes = roundUp16(sizeof(LMLIST));
constexpr uint32_t kNodeBytes = roundUp16(sizeof(LMNODE));

char* base(LMLIST* list) { return reinterpret_cast<char*>(list) + kListBytes; }
LMNODE* nodeAt(LMLIST* list, int i) {
  return reinterpret_cast<LMNODE*>(base(list) + static_cast<size_t>(i) * list->stride);
}
void* dataOf(LMNODE* node) { return reinterpret_cast<char*>(node) + kNodeBytes; }
LMNODE* nodeOf(void* element) { return reinterpret_cast<LMNODE*>(static_cast<char*>(element) - kNodeBytes); }

template <typename T>
T keyOf(const void* element, const LMLIST* list) {
  T v;
  memcpy(&v, static_cast<const char*>(element) + static_cast<size_t>(list->key) * sizeof(T), sizeof v);
  return v;
}

template <typename T>
int compareKeys(const void* a, const void* b, const LMLIST* list) {
  const T ka = keyOf<T>(a, list), kb = keyOf<T>(b, list);
  return list->descending ? ka >= kb : ka <= kb;
}

// Floats order totally: a NaN key follows every number in either order and ties with another NaN,
// so that a list holding one is in order somewhere and its sort settles.
int compareFloatKeys(const void* a, const void* b, const LMLIST* list) {
  const float ka = keyOf<float>(a, list), kb = keyOf<float>(b, list);
  const bool naA = ka != ka, naB = kb != kb;
  if (naA || naB) return naB;
  return list->descending ? ka >= kb : ka <= kb;
}

void unlinkUsed(LMLIST* list, LMNODE* node) {
  if (node->prev) node->prev->next = node->next; else list->used_head = node->next;
  if (node->next) node->next->prev = node->prev; else list->used_tail = node->prev;
  node->next = node->prev = nullptr;
}
}  // namespace

LMLIST* lmCreate(int elementSize, int n) {
  if (elementSize <= 0 || n < 0) return nullptr;
  // Sized for our own records: a 64-bit node header and an aligned element per slot.
  const uint64_t stride = kNodeBytes + uint64_t{roundUp16(static_cast<uint64_t>(elementSize))};
  const uint64_t total = kListBytes + stride * static_cast<uint64_t>(n);
  if (total > 0x7FFFFFFFu) return nullptr;
  LMLIST* list = static_cast<LMLIST*>(GetMem(static_cast<uint32_t>(total)));
  memset(static_cast<void*>(list), 0, static_cast<size_t>(total));
  list->stride = static_cast<uint32_t>(stride);
  list->capacity = n;
  list->free_count = n;
  list->element_size = static_cast<uint32_t>(elementSize);
  for (int i = 0; i < n; ++i) {
    LMNODE* node = nodeAt(list, i);
    node->list = list;
    node->index = i;
    node->free = 1;
    node->next = (i + 1 < n) ? nodeAt(list, i + 1) : nullptr;
  }
  list->free_head = n > 0 ? nodeAt(list, 0) : nullptr;
  return list;
}

void* lmAlloc(LMLIST* list) {
  LMNODE* node = list->free_head;
  if (!node) QV_FATAL("out of elements");
  list->free_head = node->next;
  --list->free_count;
  node->free = 0;
  node->prev = nullptr;
  node->next = list->used_head;
  if (list->used_head) list->used_head->prev = node; else list->used_tail = node;
  list->used_head = node;
  return dataOf(node);
}

void* lmNext(LMLIST* list, void* element) {
  LMNODE* next = element ? nodeOf(element)->next : list->used_head;
  return next ? dataOf(next) : nullptr;
}

void* lmGetByIndex(LMLIST* list, int index) {
  if (index < 0 || index >= list->capacity) return nullptr;
  LMNODE* node = nodeAt(list, index);
  return node->free ? nullptr : dataOf(node);
}

void lmSetSortCriteria(LMLIST* list, int key, int type, int descending) {
  static constexpr LMCMP kCompare[4] = {lmCmpByte, lmCmpShort, lmCmpLong, lmCmpFloat};
  static constexpr uint32_t kUnit[4] = {1, 2, 4, 4};
  if (type < 0 || type > 3) QV_FATAL("Unknown sort criteria!");
  // The key is read from inside the element, never from the node that follows it.
  const uint64_t end = (static_cast<uint64_t>(key) + 1) * kUnit[type];
  if (key < 0 || end > list->element_size) QV_FATAL("lmSetSortCriteria() - sort key outside the element!");
  list->key = key;
  list->key_type = type;
  list->compare = kCompare[type];
  list->descending = descending;
}

int lmIsInOrder(LMLIST* list, LMNODE* node) {
  const void* e = dataOf(node);
  if (node->prev && !list->compare(dataOf(node->prev), e, list)) return 0;
  if (node->next && !list->compare(e, dataOf(node->next), list)) return 0;
  return 1;
}

LMNODE* lmFindInsertPos(LMLIST* list, LMNODE* node) {
  const void* e = dataOf(node);
  LMNODE* at = list->used_head;
  while (at && !list->compare(e, dataOf(at), list)) at = at->next;
  return at;
}

void* lmSortElement(void* element) {
  if (!element) QV_FATAL("Sort what?");
  LMNODE* node = nodeOf(element);
  // A free element is on the free list: moving it would tie the two lists together.
  if (node->free) QV_FATAL("Sort what?");
  LMLIST* list = node->list;
  if (!list->compare) QV_FATAL("lmSortElement() - no sort criteria set!");
  if (lmIsInOrder(list, node)) return LM_IN_ORDER;
  unlinkUsed(list, node);
  LMNODE* before = lmFindInsertPos(list, node);
  LMNODE* after = before ? before->prev : list->used_tail;
  node->prev = after;
  node->next = before;
  if (after) after->next = node; else list->used_head = node;
  if (before) before->prev = node; else list->used_tail = node;
  return after ? dataOf(after) : nullptr;
}

int lmCmpByte(const void* a, const void* b, const LMLIST* list) { return compareKeys<int8_t>(a, b, list); }
int lmCmpShort(const void* a, const void* b, const LMLIST* list) { return compareKeys<int16_t>(a, b, list); }
int lmCmpLong(const void* a, const void* b, const LMLIST* list) { return compareKeys<int32_t>(a, b, list); }
int lmCmpFloat(const void* a, const void* b, const LMLIST* list) { return compareFloatKeys(a, b, list); }
