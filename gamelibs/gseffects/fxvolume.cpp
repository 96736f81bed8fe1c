// Volumes: voxel blocks a particle could carry, read from volumes.vol. Nothing builds the voxel
// texture, so no instance is ever made and particles are drawn without volumes.
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "gamelibs/gseffects/fxparts.h"

namespace {

// Turns VOLUME blocks into a list of definitions and keeps a second, doubly linked list of
// instances that point to them. Each block is read twice: the first pass only runs to ENDVOLUME,
// which creates a zeroed definition and rewinds, and the second lets the keywords fill it. Every
// finished block is left with a null texture, which makes volCreateForParticle return null.
// Instances are freed before the definition list is dropped, both at start and at shutdown.
VOLUMEDEF* g_defs = nullptr;
VOLUMEINST* g_insts = nullptr;
int g_katmai = 0;

// 0 outside a block, 1 counting pass, 2 filling pass.
struct Loader {
  int state;
  PARPOS after;
  VOLUMEDEF* def;
  char* name;
};
Loader g_ld;

char* arenaCopy(const char* text, const char* what, PARSER* p) {
  size_t len = strlen(text);
  auto* out = static_cast<char*>(fxArenaAlloc(static_cast<int>(len + 1)));
  if (!out) QV_FATAL("unable to create %s definition at %d", what, static_cast<int>(p->lineNumber));
  memcpy(out, text, len + 1);
  return out;
}

// The name is copied now because the definition that will hold it is not created until the first
// ENDVOLUME.
void kwVolume(PARSER* p) {
  if (g_ld.state != 0) fxBlockFatalInside(p, "VOLUME");
  parNextToken(p);
  g_ld.name = arenaCopy(p->token, "VOLUME", p);
  g_ld.state = 1;
  parGetPos(p, &g_ld.after);
}

// Gives null outside a block and in the first pass, when g_ld.def is not yet set, so the value
// keywords below then do nothing.
VOLUMEDEF* filling() { return g_ld.state == 2 ? g_ld.def : nullptr; }

void kwVoxels(PARSER* p) {
  if (VOLUMEDEF* d = filling()) {
    parNextToken(p);
    d->voxels = arenaCopy(p->token, "VOLUME", p);
  }
}
void kwTextureSize(PARSER* p) {
  if (VOLUMEDEF* d = filling()) {
    d->texWidth = parReadInt(p);
    d->texHeight = parReadInt(p);
  }
}
void kwColour(PARSER* p) {
  if (VOLUMEDEF* d = filling()) {
    for (int& c : d->colour) c = parReadInt(p);
  }
}
void kwWrap(PARSER* p) {
  if (VOLUMEDEF* d = filling()) {
    for (int& w : d->wrap) w = parReadInt(p);
  }
}
void kwTrilinear(PARSER* p) {
  if (VOLUMEDEF* d = filling()) d->trilinear = parReadInt(p);
}
void kwParallelRays(PARSER* p) {
  if (VOLUMEDEF* d = filling()) d->parallelRays = parReadInt(p);
}

void kwEndVolume(PARSER* p) {
  if (g_ld.state == 0) fxBlockFatalWithout(p, "ENDVOLUME", "VOLUME");
  if (g_ld.state == 1) {
    auto* d = static_cast<VOLUMEDEF*>(fxArenaAlloc(static_cast<int>(sizeof(VOLUMEDEF))));
    if (!d) QV_FATAL("unable to create VOLUME definition at %d", static_cast<int>(p->lineNumber));
    // Keywords left out of the block therefore read as 0, and a missing VOXELS as the null pointer
    // tested further down.
    memset(d, 0, sizeof *d);
    d->name = g_ld.name;
    // New definitions go to the head, so FindVolumeDef meets the latest one first when a name
    // occurs twice.
    d->next = g_defs;
    if (g_defs) g_defs->prev = d;
    g_defs = d;
    g_ld.def = d;
    g_ld.state = 2;
    parSetPos(p, &g_ld.after);
    return;
  }
  // The voxel file would fill a cubic texture; it is only sized, and no texture is made of it.
  VOLUMEDEF* d = g_ld.def;
  if (g_katmai && d->voxels) {
    char path[300];
    snprintf(path, sizeof path, "scripts\\%s", d->voxels);
    (void)qvfsFileSize(path);
  }
  d->texture = nullptr;
  g_ld = Loader{};
}

const COMTABLE kVolumeKeywords[] = {
    {"VOLUME", kwVolume},   {"VOXELS", kwVoxels},       {"TEXTURE_SIZE", kwTextureSize},
    {"COLOUR", kwColour},   {"WRAP", kwWrap},           {"TRILINEAR", kwTrilinear},
    {"PARALLEL_RAYS", kwParallelRays}, {"ENDVOLUME", kwEndVolume}, {nullptr, nullptr},
};

}  // namespace

void volInit() {
  while (g_insts) volFree(g_insts);
  g_defs = nullptr;
  // Has to be set before the load, since kwEndVolume reads it while the script is being parsed.
  g_katmai = qvKatmaiEnabled();
  LoadVolumeDesc("volumes");
}

void LoadVolumeDesc(const char* name) {
  g_ld = Loader{};
  fxLoadDefScript("LoadVolumeDesc", name, ".vol", kVolumeKeywords);
  g_ld = Loader{};
}

VOLUMEDEF* FindVolumeDef(const char* name) {
  for (VOLUMEDEF* d = g_defs; d; d = d->next) {
    if (strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

VOLUMEINST* volCreateForParticle(void* owner, VOLUMEDEF* def) {
  if (!def || !def->texture) return nullptr;
  VOLUMEINST* v = ALLOCVOLUME(def->name);
  v->owner = owner;
  v->texture = def->texture;
  return v;
}

// An unknown name is fatal here rather than a null result. The new instance becomes the list head
// and stays linked until volFree.
VOLUMEINST* ALLOCVOLUME(const char* name) {
  VOLUMEDEF* def = FindVolumeDef(name);
  if (!def) QV_FATAL("ALLOCVOLUME - Unknown Volume def %s", name);
  auto* v = static_cast<VOLUMEINST*>(GetMem(sizeof(VOLUMEINST)));
  memset(v, 0, sizeof *v);
  v->def = def;
  v->next = g_insts;
  if (g_insts) g_insts->prev = v;
  g_insts = v;
  return v;
}

void volUpdate(VOLUMEINST*, float) {}
void volRender(VOLUMEINST*) {}

// Searches the list by address before reading any field of v, so null or an instance that has
// already been freed is ignored.
void volFree(VOLUMEINST* v) {
  // A new race's start frees every instance before the particles let theirs go.
  VOLUMEINST* live = g_insts;
  while (live && live != v) live = live->next;
  if (!v || !live) return;
  // An instance without a predecessor is the head, so g_insts itself has to move on.
  if (v->prev) {
    v->prev->next = v->next;
  } else {
    g_insts = v->next;
  }
  if (v->next) v->next->prev = v->prev;
  FreeMem(v);
}

VOLUMEINST* volFirstInst() { return g_insts; }

void volShutdown() {
  while (g_insts) volFree(g_insts);
  g_defs = nullptr;
}
