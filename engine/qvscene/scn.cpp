// Scenes: the record, its root frame and the frame pool that grows in chunks of 128.
#include <initializer_list>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvscene/scnlocal.h"

#if defined(__SANITIZE_ADDRESS__)
#define QVSCN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVSCN_ASAN 1
#endif
#endif
#ifdef QVSCN_ASAN
#include <sanitizer/asan_interface.h>
#endif

// Does nothing without AddressSanitizer. The flags stay readable because qvscnFreeCrd tests in_use
// on a slot that may already be free, and next because qvscnAllocCrd reads it before unpoisoning.
void crdPoisonFree([[maybe_unused]] CRD* crd) {
#ifdef QVSCN_ASAN
  // Left readable: next (the free list) and moved/in_use (one shadow granule).
  char* base = reinterpret_cast<char*>(crd);
  ASAN_POISON_MEMORY_REGION(base + offsetof(CRD, parent), sizeof(CRD*));
  // Covers child, scene, both reference counts and the two dirty flags, stopping just short of
  // moved.
  ASAN_POISON_MEMORY_REGION(base + offsetof(CRD, prev), offsetof(CRD, moved) - offsetof(CRD, prev));
  ASAN_POISON_MEMORY_REGION(base + offsetof(CRD, local), sizeof(CRD) - offsetof(CRD, local));
#endif
}

void crdUnpoison([[maybe_unused]] CRD* crd) {
#ifdef QVSCN_ASAN
  ASAN_UNPOISON_MEMORY_REGION(crd, sizeof(CRD));
#endif
}

// AddressSanitizer tracks memory in granules of 8 bytes, so a region edge inside a granule could
// not be marked exactly. A field added to CRD must keep these offsets aligned.
static_assert(offsetof(CRD, prev) % 8 == 0 && offsetof(CRD, moved) % 8 == 0 && offsetof(CRD, local) % 8 == 0 &&
              sizeof(CRD) % 8 == 0);

SCENE* qvscnCreate() {
  SCENE* scene = static_cast<SCENE*>(QV_GETMEM(sizeof(SCENE), "qvscnCreate(): GetMem() failed!"));
  // Zeroed pools have null free lists and counts of 0, so the first allocation of each kind grows
  // its pool.
  memset(scene, 0, sizeof *scene);
  CRD* root = qvscnAllocCrd(scene);
  root->parent = root->next = root->prev = root->child = nullptr;
  root->scene = scene;
  root->int_refs = root->ext_refs = 0;
  // The root has no parent, so its identity world and inverse already agree with its local matrix
  // and start out clean.
  root->world_dirty = root->inverse_dirty = root->moved = 0;
  qvMtxIdentity(&root->local);
  qvMtxIdentity(&root->world);
  qvMtxIdentity(&root->inverse);
  scene->root = root;
  return scene;
}

// Shadows and lights go before the frame chunks, because destroying a light still lowers int_refs
// in its frame.
void qvscnDestroy(SCENE* scene) {
  if (!scene) return;
  d3dLightsForget(scene);
  while (scene->shadows) qvshdwDestroy(scene->shadows);
  if (scene->shdw_chunk_count > 0) {
    for (int i = 0; i < scene->shdw_chunk_count; ++i) FreeMem(scene->shdw_chunks[i]);
    FreeMem(scene->shdw_chunks);
  }
  // Goes through the addresses of the list heads, since each destroyed light moves its head on to
  // the next one until the list is empty.
  for (LIGHTSOURCE** head : {&scene->dir_lights, &scene->omni_lights, &scene->spot_lights})
    while (*head) qvlightDestroy(*head);
  if (scene->light_chunk_count > 0) {
    for (int i = 0; i < scene->light_chunk_count; ++i) FreeMem(scene->light_chunks[i]);
    FreeMem(scene->light_chunks);
  }
  if (scene->crd_chunk_count > 0) {
    for (int i = 0; i < scene->crd_chunk_count; ++i) FreeMem(scene->crd_chunks[i]);
    FreeMem(scene->crd_chunks);
  }
  FreeMem(scene);
}

CRD* qvscnGetRootCrd(SCENE* scene) { return scene->root; }

int qvscnGetNumCrds(const SCENE* scene) { return scene->crd_count; }

// Only next and in_use are set here. A reused slot keeps its old matrices, flags and reference
// counts, so the caller must fill in the rest, as qvscnCreate does for the root.
CRD* qvscnAllocCrd(SCENE* scene) {
  if (!scene->crd_free) {
    CRD* chunk = static_cast<CRD*>(QV_GETMEM(kCrdChunk * sizeof(CRD), "qvscnAllocCrd(): GetMem() failed!"));
    memset(static_cast<void*>(chunk), 0, kCrdChunk * sizeof(CRD));
    const uint32_t arrayBytes = static_cast<uint32_t>((scene->crd_chunk_count + 1) * sizeof(CRD*));
    // Only the array of chunk pointers may move when it grows; the chunks stay put, so CRD
    // pointers held elsewhere remain valid.
    scene->crd_chunks = static_cast<CRD**>(QV_REALLOCMEM(scene->crd_chunks, arrayBytes, "qvscnAllocCrd(): ReallocMem() failed!"));
    scene->crd_chunks[scene->crd_chunk_count++] = chunk;
    // Slots in address order, the chunk at the head of the free list.
    for (int i = 0; i < kCrdChunk; ++i) {
      chunk[i].next = (i + 1 < kCrdChunk) ? &chunk[i + 1] : scene->crd_free;
      crdPoisonFree(&chunk[i]);
    }
    scene->crd_free = chunk;
  }
  CRD* crd = scene->crd_free;
  scene->crd_free = crd->next;
  crdUnpoison(crd);
  crd->next = nullptr;
  crd->in_use = 1;
  ++scene->crd_count;
  return crd;
}

void qvscnFreeCrd(SCENE* scene, CRD* crd) {
  // A slot freed twice would sit on the free list twice and be handed out to two owners.
  if (!crd->in_use) QV_FATAL("qvscnFreeCrd() - frame is not in use!");
  // Must run while parent, next and prev are still intact, since next is about to become the
  // free-list link. Children are not visited, so the caller has to deal with the subtree first.
  crdUnlink(crd);
  crd->parent = crd->child = nullptr;
  crd->in_use = 0;
  crd->next = scene->crd_free;
  scene->crd_free = crd;
  --scene->crd_count;
  // Comes last, as the writes to parent and child above would otherwise be reported.
  crdPoisonFree(crd);
}

// ---- The light pool. ----

LIGHTSOURCE** scnLightList(SCENE* scene, uint32_t kind) {
  switch (kind) {
    case QVLIGHT_OMNI: return &scene->omni_lights;
    case QVLIGHT_SPOT: return &scene->spot_lights;
    case QVLIGHT_DIR: return &scene->dir_lights;
    default: return nullptr;
  }
}

// The light is returned in no list and with type 0. The caller sets its type and links it under
// the matching head, which qvscnDeallocLight relies on.
LIGHTSOURCE* qvscnAllocLight(SCENE* scene) {
  if (!scene->light_free) {
    auto* chunk = static_cast<LIGHTSOURCE*>(QV_GETMEM(kLightChunk * sizeof(LIGHTSOURCE), "qvscnAllocLight(): GetMem() failed!"));
    memset(static_cast<void*>(chunk), 0, kLightChunk * sizeof(LIGHTSOURCE));
    const uint32_t arrayBytes = static_cast<uint32_t>((scene->light_chunk_count + 1) * sizeof(LIGHTSOURCE*));
    scene->light_chunks =
        static_cast<LIGHTSOURCE**>(QV_REALLOCMEM(scene->light_chunks, arrayBytes, "qvscnAllocLight(): ReallocMem() failed!"));
    scene->light_chunks[scene->light_chunk_count++] = chunk;
    for (int i = 0; i < kLightChunk; ++i) chunk[i].next = (i + 1 < kLightChunk) ? &chunk[i + 1] : scene->light_free;
    scene->light_free = chunk;
  }
  LIGHTSOURCE* light = scene->light_free;
  scene->light_free = light->next;
  light->next = light->prev = nullptr;
  ++scene->light_count;
  return light;
}

void qvscnDeallocLight(SCENE* scene, LIGHTSOURCE* light) {
  // A freed light has type 0, which has no list, so freeing it a second time ends in the fatal
  // report below.
  LIGHTSOURCE** head = scnLightList(scene, light->d3d.type);
  if (!head) QV_FATAL("qvscnDeallocLight(): Invalid light source!");
  // A light without prev is taken for the head of its list, so it must really be linked there.
  if (light->prev) light->prev->next = light->next;
  else *head = light->next;
  if (light->next) light->next->prev = light->prev;
  light->d3d.type = 0;
  light->prev = nullptr;
  light->next = scene->light_free;
  scene->light_free = light;
  --scene->light_count;
}

int qvscnGetNumLights(const SCENE* scene) { return scene->light_count; }

LIGHTSOURCE* qvscnGetFirstLight(SCENE* scene, int kind) {
  // A negative kind turns into a huge unsigned value, matches no case and is fatal like any other
  // unknown kind.
  LIGHTSOURCE** head = scnLightList(scene, static_cast<uint32_t>(kind));
  if (!head) QV_FATAL("qvscnGetFirstLight(): Invalid light source!");
  return *head;
}

uint32_t qvscnGetAmbient(const SCENE* scene) { return scene->ambient; }

// ---- The shadow pool. ----

SHDW* qvscnAllocShdw(SCENE* scene) {
  if (!scene->shdw_free) {
    auto* chunk = static_cast<SHDW*>(QV_GETMEM(kShdwChunk * sizeof(SHDW), "qvscnAllocShdw(): GetMem() failed!"));
    memset(static_cast<void*>(chunk), 0, kShdwChunk * sizeof(SHDW));
    const uint32_t arrayBytes = static_cast<uint32_t>((scene->shdw_chunk_count + 1) * sizeof(SHDW*));
    scene->shdw_chunks = static_cast<SHDW**>(QV_REALLOCMEM(scene->shdw_chunks, arrayBytes, "qvscnAllocShdw(): ReallocMem() failed!"));
    scene->shdw_chunks[scene->shdw_chunk_count++] = chunk;
    for (int i = 0; i < kShdwChunk; ++i) chunk[i].next = (i + 1 < kShdwChunk) ? &chunk[i + 1] : scene->shdw_free;
    scene->shdw_free = chunk;
  }
  SHDW* shdw = scene->shdw_free;
  // Must be read before next is reused for the scene's list below.
  scene->shdw_free = shdw->next;
  shdw->prev = nullptr;
  shdw->next = scene->shadows;
  if (scene->shadows) scene->shadows->prev = shdw;
  scene->shadows = shdw;
  ++scene->shdw_count;
  return shdw;
}

void qvscnFreeShdw(SCENE* scene, SHDW* shdw) {
  // With A, B, C in the list, freeing B sets A's next to C and C's prev to A; freeing A makes B
  // the head.
  if (shdw->prev) shdw->prev->next = shdw->next;
  else scene->shadows = shdw->next;
  if (shdw->next) shdw->next->prev = shdw->prev;
  shdw->prev = nullptr;
  shdw->next = scene->shdw_free;
  scene->shdw_free = shdw;
  --scene->shdw_count;
}

// A loop that destroys shadows must fetch next beforehand, because freeing turns it into the
// free-list link.
SHDW* qvscnGetFirstShdw(SCENE* scene) { return scene->shadows; }
int qvscnGetNumShdws(const SCENE* scene) { return scene->shdw_count; }
