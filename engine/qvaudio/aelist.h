// The audio engine's element pool: emitter records in one growable block, on six linked lists.
#pragma once
#include <cstdint>

// The lists an element can be on.
enum : int32_t { aeFREE = 0, aeACTIVE = 1, aePLAY = 2, aePLAYING = 3, aeTIMER = 4, aeWAITING = 5, aeLIST_COUNT = 6 };

// An emitter record. The first four fields belong to the pool; of the engine's fields the pool
// reads the channel and the owner variable, which it rewrites when the block moves. Records are
// copied byte for byte when the pool grows, so the record must stay trivially copyable.
struct emitter {
  emitter* prev;
  emitter* next;
  int32_t list;
  int32_t id;        // index in the block
  uint16_t channel;  // channel handle of the engine's player, 0 = none
  emitter** owner;   // the caller's variable that points at this record
};

// Tells the player that the channel's owner record moved.
using AESETCHANNELOWNER = void (*)(void* player, uint16_t channel, emitter* owner);

// The pool as the engine holds it.
struct aeEmitterLists {
  struct {
    emitter* head;
    emitter* tail;
  } lists[aeLIST_COUNT];
  emitter* block;
  int32_t capacity;
  // One sort node per element, reallocated when the pool grows (sortNodeSize bytes each; none
  // when 0). Their contents last one update only, so they are not copied.
  void* sortNodes;
  uint32_t sortNodeSize;
  AESETCHANNELOWNER setChannelOwner;
  void* player;
};
