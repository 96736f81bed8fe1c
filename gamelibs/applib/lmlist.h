// The list manager: a fixed pool of equal elements whose used list is kept sorted on one key.
#pragma once
#include <cstdint>

struct LMLIST;

// The header in front of every element of a pool.
struct LMNODE {
  LMNODE* next;
  LMNODE* prev;
  LMLIST* list;   // owning pool
  int32_t index;  // 0 .. capacity - 1
  int32_t free;   // 1 while on the free list
};

// Key types of lmSetSortCriteria.
enum { LM_KEY_BYTE = 0, LM_KEY_SHORT = 1, LM_KEY_LONG = 2, LM_KEY_FLOAT = 3 };

// 1 when element a may stand before element b on the list's key.
using LMCMP = int (*)(const void* a, const void* b, const LMLIST* list);

// A pool: this header, then the nodes, in one block.
struct LMLIST {
  LMNODE* free_head;
  LMNODE* used_head;
  LMNODE* used_tail;
  uint32_t stride;        // bytes from one node to the next
  int32_t capacity;
  int32_t free_count;
  int32_t key;            // index of the key in units of the key type
  LMCMP compare;          // null until a sort criterion is chosen
  int32_t descending;
  int32_t key_type;
  uint32_t element_size;  // as asked for; the slot may be larger
};

// lmSortElement's answer when the element was already in order.
inline void* const LM_IN_ORDER = reinterpret_cast<void*>(static_cast<uintptr_t>(1));

// A cleared pool of n elements of elementSize bytes, all free; null when it cannot be made.
// The pool is one memory block: FreeMem (or SafeFreeMem) gives it back whole.
LMLIST* lmCreate(int elementSize, int n);
// Takes the first free element and puts it at the head of the used list; none left is fatal.
void* lmAlloc(LMLIST* list);
// The used element after element (null: the first), or null at the end.
void* lmNext(LMLIST* list, void* element);
// The element with that pool index when it is in use, else null.
void* lmGetByIndex(LMLIST* list, int index);
// Chooses the key (in units of its type), its type 0 .. 3 and the order; fatal otherwise.
void lmSetSortCriteria(LMLIST* list, int key, int type, int descending);
// Moves one element back into order: LM_IN_ORDER when it stays, else the element it now follows (null: head).
void* lmSortElement(void* element);
// The used node that an unlinked node goes before (null: the tail).
LMNODE* lmFindInsertPos(LMLIST* list, LMNODE* node);
// 1 when a used node may follow its predecessor and precede its successor.
int lmIsInOrder(LMLIST* list, LMNODE* node);
// Key comparisons of two elements: ascending a <= b, descending a >= b. A NaN float key comes
// after every number in both orders and ties with another NaN.
int lmCmpByte(const void* a, const void* b, const LMLIST* list);
int lmCmpShort(const void* a, const void* b, const LMLIST* list);
int lmCmpLong(const void* a, const void* b, const LMLIST* list);
int lmCmpFloat(const void* a, const void* b, const LMLIST* list);
