// The scene record, sibling unlinking and frame-slot poisoning shared by the scene module's sources.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/qvscene/qvscene.h"

// A scene: its frame pool under one root, its lights by kind, its shadows and its ambient colour.
struct SCENE {
  CRD** crd_chunks;     // frame chunks, grown one entry at a time
  CRD* crd_free;        // free frames, linked through next
  CRD* root;            // the root frame
  int32_t crd_chunk_count;
  int32_t crd_count;    // frames in use, the root included
  LIGHTSOURCE** light_chunks;
  LIGHTSOURCE* light_free;
  LIGHTSOURCE* dir_lights;
  LIGHTSOURCE* omni_lights;
  LIGHTSOURCE* spot_lights;
  int32_t light_chunk_count;
  int32_t light_count;
  uint32_t ambient;     // blue in the low byte, then green, red, alpha
  SHDW** shdw_chunks;
  SHDW* shdw_free;
  SHDW* shadows;        // in use, newest first
  int32_t shdw_chunk_count;
  int32_t shdw_count;
};

// Lights and shadows per chunk of their pools.
constexpr int kLightChunk = 8;
constexpr int kShdwChunk = 8;

// The list head of a light kind, or null for another kind.
LIGHTSOURCE** scnLightList(SCENE* scene, uint32_t kind);

// Frames per chunk of the frame pool.
constexpr int kCrdChunk = 128;

// Takes a frame out of its parent's child list; its parent link is kept.
void crdUnlink(CRD* crd);

// Under AddressSanitizer a free frame slot is poisoned except for its free-list link and its
// flags, so that any read of a destroyed frame through a stale pointer is reported.
void crdPoisonFree(CRD* crd);
void crdUnpoison(CRD* crd);

// Forgets the scene when it was the one of the last d3dLightsBegin (it is being destroyed).
void d3dLightsForget(SCENE* scene);
