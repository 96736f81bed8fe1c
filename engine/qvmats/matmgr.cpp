// The device material manager: material records by handle and by name (without regard to case),
// references, groups and the active-group list, classes, priorities, and the hooks and apply table
// through which the device layer below draws them.
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvmats/matint.h"
#include "engine/qvtexture/qvtex.h"

namespace {

// Holds the material records and finds them in three ways: a table indexed by handle, a tree of
// names, and a linked list of the records in the active groups. Records are shared by counted
// references and leave all three when the last one is released. A change of group only marks bits
// in a shared mask; the list catches up when a frame begins or the active mask is set. Drawing
// goes through function slots that start as do-nothing functions, so they can be called before a
// device layer fills them.
void noApply(MATREC*) {}
void noClassify(MATREC*) {}
void noDeviceCreated() {}
int acceptCreate(const MATDESC*) { return 1; }
void noFvf(MATREC*, uint32_t* out) { *out = 0; }
void noTextureReleased(TexSource*) {}
void noFogInt(int) {}
void noFogU32(uint32_t) {}
void noFogFloat(float) {}

// The one shared state. table and pool are made and dropped together, and a null table is what the
// functions read as not initialised. changed gathers the group bits touched since the last
// matmgrBeginFrame.
struct Manager {
  MATREC** table = nullptr;
  uint32_t capacity = 0;
  D3DPOOL* pool = nullptr;
  avlTree tree{};
  MATREC* activeHead = nullptr;
  uint32_t detail = 0;
  uint32_t active = 0, deflt = 0, changed = 0;
  int activeChanged = 0;
  uint32_t overrideValue = 0;
  int overrideOn = 0;
  MATMGRHOOKS hooks{&noClassify, &noDeviceCreated, &acceptCreate, &noFvf, &noTextureReleased};
  MATAPPLYFN apply[9][3];
  MATFOGSLOTS fog{&noFogInt, &noFogU32, &noFogFloat, &noFogFloat, &noFogFloat, &noFogU32, &noFogU32};
  int fogRequest = 0;
  uint32_t fogMode = 3;
  TexCache* cache = nullptr;
};
Manager g;

// Case-blind (ASCII letters) comparison of a name with a record's name.
int lowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
// The tree hands over bare nodes, and the cast to MATREC holds only while the node is the record's
// first member. The walk ends at the first difference or the shared terminator: "Rock" against
// "rocks" gives 0 - 115, so the shorter name sorts first.
int compareName(const void* key, const avlNode* node) {
  const auto* a = static_cast<const unsigned char*>(key);
  const auto* b = reinterpret_cast<const unsigned char*>(reinterpret_cast<const MATREC*>(node)->name);
  for (;; ++a, ++b) {
    int d = lowerAscii(*a) - lowerAscii(*b);
    if (d || !*a) return d;
  }
}

uint32_t bitCount(uint32_t v) { return static_cast<uint32_t>(__builtin_popcount(v)); }

// The order of the tests decides: devType bit 0x40 beats 0x80, and both beat the textures. After
// that stage 0 alone counts, so alphaKind 2 there gives class 2. The hook runs last and sees the
// chosen class.
void classify(MATREC* m) {
  if (m->devType & 0x40) {
    m->cls = 3;
  } else if (m->devType & 0x80) {
    m->cls = 4;
  } else if (m->stageCount == 0 || !m->stages[0].texture) {
    m->cls = 0;
  } else {
    switch (m->stages[0].alphaKind) {
      case 0: case 3: m->cls = 1; break;
      case 2: m->cls = 2; break;
      case 1: m->cls = 3; break;
      default: break;  // an unknown kind keeps the class it had
    }
  }
  g.hooks.classify(m);
}

// Walks the table downwards and pushes each match at the head, so the list ends up in rising
// handle order: of handles 2, 5 and 7, 7 goes in first and 2 becomes the head.
void rebuildActiveList() {
  g.activeHead = nullptr;
  if (!g.table) return;
  for (uint32_t i = g.capacity; i-- > 0;) {
    MATREC* m = g.table[i];
    if (m && (m->group & g.active)) {
      m->nextActive = g.activeHead;
      g.activeHead = m;
    }
  }
}

// Gives up a stage's reference to its texture.
void releaseTexture(MATSTAGE& s) {
  if (!s.texture) return;
  g.hooks.textureReleased(s.texture);
  s.texture->Release();
  s.texture = nullptr;
}

// Frees a record that has no references left and no place in the manager's tables.
void freeRecord(MATREC* m) {
  qvmatForget(m);
  for (int i = static_cast<int>(m->stageCount) - 1; i >= 0; --i) releaseTexture(m->stages[i]);
  if (m->blockArea) FreeMem(m->blockArea);
  FreeMem(m);
}

int checkStage(const MATREC* m, uint32_t stage) { return matmgrStagePosition(m, stage); }
}  // namespace

// Carries only the texture cache across. Records, table and pool are not freed here, so
// matmgrDeleteAll has to come first. The constructor leaves the apply table unset, hence the
// refill.
void matmgrReset() {
  TexCache* cache = g.cache;
  g.~Manager();
  new (&g) Manager();
  g.cache = cache;
  for (auto& row : g.apply) {
    for (auto& f : row) f = &noApply;
  }
}

int matmgrInit(uint32_t n) {
  if (g.table) return 14;
  if (g.apply[0][0] == nullptr) {
    for (auto& row : g.apply) {
      for (auto& f : row) f = &noApply;
    }
  }
  int err = d3dPoolCreate(n, &g.pool);
  if (err) return err;
  // Zero entries still get memory for one, because a non-null table is the sign of an initialised
  // manager.
  g.table = static_cast<MATREC**>(qvTryGetMem(static_cast<uint32_t>(sizeof(MATREC*) * (n ? n : 1))));
  if (!g.table) {
    d3dPoolFree(g.pool);
    g.pool = nullptr;
    return 15;
  }
  memset(g.table, 0, sizeof(MATREC*) * (n ? n : 1));
  g.capacity = n;
  avlInit(&g.tree, &compareName, AVL_UNIQUE);
  g.activeHead = nullptr;
  return 0;
}

// The pool grows first, so a refusal there leaves the table as it was. Only the new tail is
// cleared: going from 64 to 96 zeroes 32 entries. The table may move in memory.
int matmgrGrow(uint32_t n) {
  if (!g.table) return 35;
  if (n <= g.capacity) return 0;
  if (n > 0x7FFFFFF) return 34;
  int err = d3dPoolGrow(n, g.pool);
  if (err) return err;
  g.table = static_cast<MATREC**>(ReallocMem(g.table, static_cast<uint32_t>(sizeof(MATREC*) * n)));
  memset(g.table + g.capacity, 0, sizeof(MATREC*) * (n - g.capacity));
  g.capacity = n;
  return 0;
}

uint32_t matmgrGetCapacity() { return d3dPoolCapacity(g.pool); }
int matmgrIsInitialised() { return g.table != nullptr; }

// The refusals come before any memory is taken: 83 from the hook, 27 without a table, 73 for a
// name in use, 18 when no handle is free. The caller owns the first reference.
int matmgrCreate(const MATDESC* desc, MATREC** out) {
  *out = nullptr;
  uint32_t priority = g.overrideOn ? g.overrideValue : desc->priority;
  if (!g.hooks.createCheck(desc)) return 83;
  if (!g.table) return 27;
  // Names are bounded by the record: longer ones are cut to 31 characters, and the cut name is
  // the one that must be unique.
  char name[QVMAT_NAMELEN];
  snprintf(name, sizeof name, "%s", desc->name);
  if (avlFind(&g.tree, name)) return 73;
  if (desc->blockCount > MAT_MAX_BLOCKS)
    QV_FATAL("matmgrCreate: material '%s' asks for %u blocks, at most %u", name, desc->blockCount, MAT_MAX_BLOCKS);
  uint32_t handle = 0;
  if (!d3dPoolAlloc(g.pool, &handle)) return 18;
  auto* m = static_cast<MATREC*>(GetMem(sizeof(MATREC)));
  memset(m, 0, sizeof *m);
  memcpy(m->name, name, sizeof m->name);
  m->devType = desc->devType;
  m->handle = handle;
  m->stageMask = desc->stageMask;
  m->priority = priority;
  m->stageCount = bitCount(desc->stageMask);
  m->refs = 1;
  m->group = desc->group ? desc->group : g.deflt;
  m->blockCount = desc->blockCount;
  m->blockBytes = desc->blockBytes;
  if (m->blockBytes) {
    m->blockArea = static_cast<uint8_t*>(GetMem(m->blockBytes));
    memset(m->blockArea, 0, m->blockBytes);
  }
  for (int i = 0; i < MAT_MAX_STAGES; ++i) m->stageInfo[i].owner = m;
  *out = m;
  g.changed |= m->group;
  classify(m);
  g.table[handle] = m;
  avlInsert(&g.tree, &m->node, m->name, nullptr);
  return 0;
}

int matmgrGetName(const MATREC* m, const char** out) {
  *out = m->name;
  return 0;
}
int matmgrGetStageCount(const MATREC* m, uint32_t* out) {
  *out = m->stageCount;
  return 0;
}
int matmgrGetStageTypes(const MATREC* m, uint32_t* out) {
  *out = m->stageMask;
  return 0;
}
int matmgrGetGroup(const MATREC* m, uint32_t* out) {
  *out = m->group;
  return 0;
}
int matmgrGetPriority(const MATREC* m, uint32_t* out) {
  *out = m->priority;
  return 0;
}

// An offset equal to blockBytes is accepted as the end of the area. A material made with no bytes
// gets a null block.
int matmgrSetBlock(MATREC* m, uint32_t index, uint32_t offset) {
  if (index >= m->blockCount || offset > m->blockBytes)
    QV_FATAL("matmgrSetBlock: block %u at %u lies outside material '%s' (%u blocks, %u bytes)", index, offset, m->name,
             m->blockCount, m->blockBytes);
  m->blocks[index] = m->blockArea ? m->blockArea + offset : nullptr;
  return 0;
}

int matmgrGetBlock(const MATREC* m, uint32_t index, void** out) {
  if (index >= m->blockCount)
    QV_FATAL("matmgrGetBlock: material '%s' has no block %u (%u blocks)", m->name, index, m->blockCount);
  *out = m->blocks[index];
  return 0;
}

// The name is cut as in matmgrCreate, or a long one could not match its stored form. A hit adds a
// reference that the caller must release.
int matmgrFind(const char* name, MATREC** out) {
  *out = nullptr;
  if (!g.table) return 88;
  char cut[QVMAT_NAMELEN];
  snprintf(cut, sizeof cut, "%s", name);
  avlNode* n = avlFind(&g.tree, cut);
  if (!n) return 88;
  *out = reinterpret_cast<MATREC*>(n);
  ++(*out)->refs;
  return 0;
}

int matmgrAddRef(MATREC* m) {
  ++m->refs;
  return 0;
}

// Only the last reference does the work, and freed tells the caller that the pointer is dead. The
// cache gives up each texture before the stage's reference goes, and the record is unlinked while
// its memory is still valid.
int matmgrRelease(MATREC* m, int* freed) {
  *freed = 0;
  if (--m->refs > 0) return 0;
  *freed = 1;
  // A material that outlived the manager's tables is only freed: its handle and texture entries
  // belong to tables that no longer exist.
  if (m->orphan) {
    freeRecord(m);
    return 0;
  }
  g.changed |= m->group;
  for (int i = static_cast<int>(m->stageCount) - 1; i >= 0; --i) {
    MATSTAGE& s = m->stages[i];
    if (!s.texture) continue;
    if (g.cache && g.cache->RemoveTexture(s.texture) != QVTEX_OK) return 40;
    releaseTexture(s);
    s.hasSetup = 0;
  }
  m->hasDevBlock = 0;
  avlDelete(&g.tree, &m->node);
  // The active-group list must not keep a freed record.
  for (MATREC** p = &g.activeHead; *p; p = &(*p)->nextActive) {
    if (*p == m) {
      *p = m->nextActive;
      break;
    }
  }
  // Kept in a local because the record is gone when the pool takes the handle back.
  uint32_t handle = m->handle;
  if (handle < g.capacity) g.table[handle] = nullptr;
  freeRecord(m);
  if (!d3dPoolRelease(g.pool, handle)) return 40;
  return 0;
}

// Drops one reference per record. A record that had two stays alive as an orphan, and its holder's
// later matmgrRelease frees it without touching the tables, which are gone by then.
void matmgrDeleteAll() {
  if (!g.table) return;
  for (uint32_t i = g.capacity; i-- > 0;) {
    MATREC* m = g.table[i];
    if (!m) continue;
    int freed = 0;
    matmgrRelease(m, &freed);
    if (!freed) m->orphan = 1;
  }
  FreeMem(g.table);
  g.table = nullptr;
  g.capacity = 0;
  d3dPoolFree(g.pool);
  g.pool = nullptr;
  avlInit(&g.tree, &compareName, AVL_UNIQUE);
  g.activeHead = nullptr;
}

// Gives the index of a stage type in the record's stage array. Types 4 and 8 shift with the mask:
// they sit at 0 and 1 for mask 12, at 1 and 2 for 13, and at 2 and 3 for 15; with another mask
// they are fatal. Types 1, 2 and 16 are answered without consulting the mask, so the caller must
// know that the material has them.
int matmgrStagePosition(const MATREC* m, uint32_t stage) {
  switch (stage) {
    case 1: return 0;
    case 2: return 1;
    case 16: return 2;
    case 4:
    case 8: {
      int base = stage == 4 ? 0 : 1;
      if (m->stageMask == 12) return base;
      if (m->stageMask == 13) return base + 1;
      if (m->stageMask == 15) return base + 2;
      QV_FATAL("Invalid stage combination encountered.");
    }
    default: QV_FATAL("Invalid stage type.");
  }
}

int matmgrSetFlags(MATREC* m, uint32_t devType) {
  m->devType = devType;
  classify(m);
  return 0;
}

int matmgrSetStageFlags(MATREC* m, uint32_t stage, uint32_t devFlags) {
  m->stages[checkStage(m, stage)].devFlags = devFlags;
  classify(m);
  return 0;
}

int matmgrSetStageFactor(MATREC* m, uint32_t stage, uint32_t factor) {
  m->stages[checkStage(m, stage)].factorAlpha = factor;
  classify(m);
  return 0;
}

// The stage takes its own reference and the caller keeps the one it had.
int matmgrSetStageTexture(MATREC* m, uint32_t stage, TexSource* tex, uint32_t alphaKind) {
  MATSTAGE& s = m->stages[checkStage(m, stage)];
  if (s.texture == tex) return 0;
  releaseTexture(s);
  s.texture = tex;
  if (tex) tex->AddRef();
  s.alphaKind = alphaKind;
  classify(m);
  g.changed |= m->group;
  if (!tex || !g.cache) return 0;
  uint32_t p = 0;
  g.cache->GetTexturePriority(tex, &p);
  // Material and texture settle on the higher priority. A texture at 2 on a material at 3 is
  // raised to 3; one at 5 raises the material to 5, and the textures on its other stages with it.
  if (p < m->priority) {
    p = m->priority;
  } else if (p > m->priority) {
    m->priority = p;
    for (uint32_t i = 0; i < m->stageCount; ++i) {
      if (m->stages[i].texture) g.cache->SetTexturePriority(m->stages[i].texture, p);
    }
  }
  g.cache->SetTexturePriority(tex, p);
  return 0;
}

// The texture is handed out without a reference, so it is good only while something else holds it.
int matmgrGetStageTexture(MATREC* m, uint32_t stage, TexSource** tex, uint32_t* alphaKind) {
  const MATSTAGE& s = m->stages[checkStage(m, stage)];
  if (tex) *tex = s.texture;
  if (alphaKind) *alphaKind = s.alphaKind;
  return 0;
}

int matmgrStageHasBinder(MATREC* m, uint32_t stage, uint32_t* out) {
  *out = 0;
  const MATSTAGE& s = m->stages[checkStage(m, stage)];
  void* binder = nullptr;
  if (s.texture && g.cache && g.cache->GetTextureBinder(s.texture, &binder) == QVTEX_OK && binder) *out = 1;
  return 0;
}

// Marks just the bits that differ: going from mask 3 to 6 marks 5, since the bit of value 2 is in
// both.
int matmgrSetGroup(MATREC* m, uint32_t mask) {
  g.changed |= m->group ^ mask;
  m->group = mask;
  return 0;
}

int matmgrSetDefaultGroup(uint32_t mask) {
  g.deflt = mask;
  if (g.cache) g.cache->SetDefaultGroup(mask);
  return 0;
}

uint32_t matmgrGetDefaultGroup() { return g.deflt; }

// Rebuilds the list at once, so a walk can start right after this call without waiting for the
// next frame.
int matmgrSetActiveGroup(uint32_t mask) {
  if (mask != g.active) g.activeChanged = 1;
  g.active = mask;
  if (g.cache) g.cache->SetActiveGroup(mask);
  rebuildActiveList();
  return 0;
}

uint32_t matmgrGetActiveGroup() { return g.active; }

// Null asks for the head, and null comes back after the last record. Fetch the next record before
// releasing the current one, whose link may go with it.
int matmgrNextInGroup(MATREC** inOut) {
  *inOut = *inOut ? (*inOut)->nextActive : g.activeHead;
  return 0;
}

// Clearing changed here means that matmgrChangedGroups reports only what was touched since the
// last frame began.
int matmgrBeginFrame() {
  if ((g.changed & g.active) || g.activeChanged) {
    rebuildActiveList();
    g.activeChanged = 0;
  }
  g.changed = 0;
  return 1;
}

uint32_t matmgrChangedGroups() { return g.changed; }

void matmgrSetPriorityOverride(uint32_t value) {
  g.overrideValue = value;
  g.overrideOn = 1;
}
void matmgrClearPriorityOverride() { g.overrideOn = 0; }
void matmgrSetStageDetail(uint32_t level) { g.detail = level; }
uint32_t matmgrGetStageDetail() { return g.detail; }

// Detail level 0 loads up to two stages, level 1 one, and level 2 or more none, as the count then
// falls to zero or below.
int matmgrPreLoad(MATREC* m) {
  if (!m->setupValid) return 87;
  if (!(m->group & g.active)) return 89;
  int count = 2 - static_cast<int>(g.detail);
  for (int i = 0; i < count && i < static_cast<int>(m->stageCount); ++i) {
    if (m->stages[i].texture && g.cache) g.cache->PreLoadTexture(m->stages[i].texture);
  }
  return 0;
}

// Both indexes are clamped to the table: four stages at detail level 5 use apply[4][2].
int matmgrSelect(MATREC* m) {
  g.fog.typeFlags(m->devType);
  uint32_t row = m->stageCount < 9 ? m->stageCount : 8;
  uint32_t col = g.detail < 3 ? g.detail : 2;
  g.apply[row][col](m);
  return 0;
}

int matmgrGetFVF(MATREC* m, uint32_t* out) {
  g.hooks.fvf(m, out);
  return 0;
}

void matmgrSetD3DMaterial(MATREC* m, const float* values17) { memcpy(m->d3dMaterial, values17, sizeof m->d3dMaterial); }

int matmgrCanBlendInvSrcColour(int* out) {
  *out = 0;
  return d3dCanBlendInvSrcColour(out);
}

MATMGRHOOKS* matmgrHooks() { return &g.hooks; }
MATAPPLYFN (*matmgrApplyTable())[3] { return g.apply; }
MATFOGSLOTS* matmgrFogSlots() { return &g.fog; }

// The request is remembered as well as passed on, so it can be read back even while the slot does
// nothing.
void matmgrSetFogEnable(int on) {
  g.fogRequest = on;
  g.fog.enable(on);
}
void matmgrSetFogColour(uint32_t argb) { g.fog.colour(argb); }
void matmgrSetFogStart(float v) { g.fog.start(v); }
void matmgrSetFogEnd(float v) { g.fog.end(v); }
void matmgrSetFogDensity(float v) { g.fog.density(v); }
void matmgrSetFogVertexMode(uint32_t mode) {
  g.fogMode = mode;
  g.fog.vertexMode(mode);
}

void matmgrResetFogHooks() {
  g.fog = {&noFogInt, &noFogU32, &noFogFloat, &noFogFloat, &noFogFloat, &noFogU32, &noFogU32};
  g.fogRequest = 0;
  g.fogMode = 3;
}

int matmgrGetFogRequest() { return g.fogRequest; }
uint32_t matmgrGetFogMode() { return g.fogMode; }
TexCache* matmgrTexCache() { return g.cache; }
TexCache* qvmatGetTexCache() { return g.cache; }
void matmgrSetTexCache(TexCache* cache) { g.cache = cache; }
