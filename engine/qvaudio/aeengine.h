// The audio engine's records: the engine, its creation record, its sort nodes and the
// environment override record. Emitters are the element pool's records (aelist.h).
#pragma once
#include <cstdint>

#include "engine/qvaudio/aelist.h"
#include "engine/qvaudio/aeplayer.h"
#include "engine/qvio/avl.h"
#include "engine/qvmath/qvmath.h"

// Emitter flags.
enum : uint32_t {
  aeEF_FIXED_VOLUME = 1,  // attenuation = volume² alone
  aeEF_WORLD = 2,         // at the world position
  aeEF_AUTOFREE = 8,      // freed when its one-shot sound has ended
  aeEF_FRAME = 16,        // attached to a frame
  aeEF_NO_DOPPLER = 32,
};

// The most emitters one update hands channels to.
constexpr int32_t aeMAX_FRAME_EMITTERS = 32;
// An attenuation (squared) at or above this is 60 dB down: not heard.
constexpr double aeCULL_ATTENUATION = 36000000.0;
// The EAX environment the engine starts in and goes back to (FOREST).
constexpr int32_t aeENV_DEFAULT = 15;

// Optional values for aeCreateEngine.
struct aeEngineCreate {
  float distanceFactor;  // D: the listener's distance factor; D² divides squared distances
  float rolloff;
  int32_t capacity;
  double cullDistance;  // R: emitters beyond it are not heard
  float speedOfSound;
  int32_t listenerRelative;
  AELOADPROGRESS progress;
  void* progressUser;
};

// An environment override: a 32-bit field, then the environment's name.
struct aeEnvOverride {
  uint32_t tag;
  char name[28];
};

// One sort node per emitter: the tree links, the key and the emitter.
struct aeSortNode {
  avlNode node;
  double key;
  emitter* e;
};

struct aeEngine {
  int32_t baseEnvironment;
  int32_t overrideEnvironment;
  emitter* frameList[aeMAX_FRAME_EMITTERS + 1];
  int32_t frameCount;
  aePlayer* player;
  int32_t capacity;
  aeEmitterLists lists;
  int32_t active;
  int32_t soundOn;
  VEC3 listener;
  const MAT34* orientation;
  DVEC3 listenerPrecise;
  uint32_t clock[4];  // current update, previous update, start and end of the current update
  double frameSeconds;
  uint32_t frameMs;
  double doppler;
  int32_t debugPage;
  int32_t distanceDelay;
  int32_t paused;
  float minDistanceScale;
  float maxDistance;
  int32_t panDistanceSq;
  int32_t listenerRelative;
  float speedOfSound;
  float delayFactor;
  aeDs3dListener listenerBlock;
  float squaredDistanceFactor;
  double cullDistanceSq;
  int32_t emitterCount;
  avlTree sortTree;
  int32_t sortNodeCount;
  int32_t updates;  // updates run; the first only takes the time
  double fps;
};
