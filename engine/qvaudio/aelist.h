// The audio engine's element pool: emitter records in one growable block, on six linked lists.
#pragma once
#include <cstdint>

#include "engine/qvaudio/aedrv.h"
#include "engine/qvmath/qvmath.h"

struct emitter;
// The coordinate frame an emitter rides on: its parent (a frame without one is the world itself)
// and its world matrix, whose translation row is the frame's origin in the world.
struct aeFrame {
  const aeFrame* parent;
  MAT34 world;
};
using AEEMITTEREND = void (*)(emitter* e, void* user);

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
  // The engine's fields.
  const aeFrame* frame;
  aeDs3dBuffer params;
  int32_t applyMode;
  float offset[4];
  float direction[4];
  VEC3 worldDirection;
  VEC3 position;
  DVEC3 worldPosition;
  double facing;
  double sortKey;
  uint32_t sound;  // SSHandle
  int32_t trigger;  // 0 once, 1 loop
  AEEMITTEREND endCallback;
  void* callbackUser;
  int32_t pan;
  int32_t volume;
  float rolloff;
  float attenuation;
  int32_t frequency;
  int32_t baseFrequency;
  int32_t directivity;
  int32_t hasDirection;
  int32_t prevSquaredDistance;
  int32_t squaredDistance;  // on aeWAITING: 1 = delay computed
  uint32_t flags;
  int32_t duration;  // ms
  int32_t elapsed;   // ms; on aeWAITING the delay still to run
  uint32_t startTime;
  uint32_t playPosition;
  uint32_t size;
  uint32_t bytesPerSec;
  float keptParam5;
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
