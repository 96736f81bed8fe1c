// The scene record, sibling unlinking and frame-slot poisoning shared by the scene module's sources.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/qvscene/qvscene.h"

// A scene: its frame pool under one root (lights and shadows join this record).
struct SCENE {
  CRD** crd_chunks;     // frame chunks, grown one entry at a time
  CRD* crd_free;        // free frames, linked through next
  CRD* root;            // the root frame
  int32_t crd_chunk_count;
  int32_t crd_count;    // frames in use, the root included
};

// Frames per chunk of the frame pool.
constexpr int kCrdChunk = 128;

// Takes a frame out of its parent's child list; its parent link is kept.
void crdUnlink(CRD* crd);

// Under AddressSanitizer a free frame slot is poisoned except for its free-list link and its
// flags, so that any read of a destroyed frame through a stale pointer is reported.
void crdPoisonFree(CRD* crd);
void crdUnpoison(CRD* crd);
