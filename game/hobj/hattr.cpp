// Object attributes: the game's user-data block of a model description read into a pooled record
// that the model carries, and the copies that hierarchy nodes hold.
#include <strings.h>

#include <cstring>
#include <vector>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/qvdmf.h"
#include "engine/qvscene/qvscene.h"
#include "game/hobj/hobjint.h"
#include "gamelibs/gseffects/fxmodules.h"

void* hobjLoadMaterial(const char* name);
void hobjReleaseMaterial(void* material);
void* hobjCreateReflector(void* material, uint32_t parameter, uint32_t colour0, uint32_t colour1,
                          const VEC3* corners, SCENE* scene);
int hobjReflectorHasViewport(const void* reflector);

namespace {
// Models hold pointers into this vector, so it may change size only in InitObjAttrs and
// FreeObjAttrs, when none of those pointers is used any more.
std::vector<OBJATTR> g_pool;
size_t g_taken = 0;
// The record being filled, set only while ReadObjAttr runs.
OBJATTR* g_cur = nullptr;
int g_end = 0;
void* g_envMap = nullptr;

void setFlag(uint32_t f) {
  if (g_cur) g_cur->flags |= f;
}

void xClass(PARSER*) {}
void xClimb(PARSER*) { setFlag(OA_CLIMB); }
void xPush(PARSER*) { setFlag(OA_PUSH); }
void xShatter(PARSER*) { setFlag(OA_SHATTER); }
void xDestroy(PARSER*) { setFlag(OA_DESTROY); }
void xDamage(PARSER*) { setFlag(OA_DAMAGE); }
void xObstruct(PARSER*) { setFlag(OA_OBSTRUCT); }
void xWater(PARSER*) { setFlag(OA_WATER); }
void xNoReflect(PARSER*) { setFlag(OA_NOREFLECT); }

// NOTREALLY adds its flag beside OA_PERTURB rather than replacing it.
void xPerturb(PARSER* p) {
  parNextToken(p);
  setFlag(OA_PERTURB);
  if (strcasecmp(p->token, "NOTREALLY") == 0) setFlag(OA_NOTREALLY);
}

void xCloth(PARSER* p) {
  // Where this is false the line is ignored, and the record gets neither a medium nor the flag.
  if (!qvKatmaiEnabled()) return;
  const float scale = parReadFloat(p);
  FXMEDIUM* medium = clothCreateMedium(scale);
  if (!medium) {
    QV_TRACE(2, "xCloth() : Failed to create cloth medium");
    return;
  }
  fxMediumSetTemplate(medium, 1);
  const int n = parReadInt(p);
  for (int i = 0; i < n; ++i) {
    parNextToken(p);
    if (!p->token[0]) break;  // fewer names than the count: the line ends the list
    clothMediumAddLODByName(medium, p->token);
  }
  // A second CLOTH line replaces the first medium, which the record owns.
  if (g_cur->cloth) fxMediumFree(g_cur->cloth);
  g_cur->cloth = medium;
  setFlag(OA_CLOTH);
}

// The first argument lands in the highest byte, and each is cut to eight bits: 0x32, 200, 255, 0
// gives 0x32C8FF00.
uint32_t packBytes(int a, int b, int c, int d) {
  return (static_cast<uint32_t>(a & 0xFF) << 24) | (static_cast<uint32_t>(b & 0xFF) << 16) |
         (static_cast<uint32_t>(c & 0xFF) << 8) | static_cast<uint32_t>(d & 0xFF);
}

// Two layouts share this command. A nonzero fourth value starts three numbers on the same line,
// each inverted as 255 minus itself; a zero means two more lines of four bytes follow, the one for
// second before the one for first. Both end with four corner lines.
void xReflect(PARSER* p) {
  parNextToken(p);
  char material[64];
  hobjCopyName(material, sizeof material, p->token);
  const float size = parReadFloat(p);
  // The value is not used, but it must be read to reach the one after it.
  parReadFloat(p);
  const int i1 = parReadInt(p);
  uint32_t first, second;
  if (i1 != 0) {
    const int i2 = parReadInt(p), i3 = parReadInt(p);
    first = packBytes(0x32, 255 - i1, 255 - i2, 255 - i3);
    second = 0xFFFFFFFFu;
  } else {
    int c[4];
    parReadLine(p);
    for (int& v : c) v = parReadInt(p);
    second = packBytes(c[0], c[1], c[2], c[3]);
    parReadLine(p);
    for (int& v : c) v = parReadInt(p);
    first = packBytes(c[0], c[1], c[2], c[3]);
  }
  VEC3 corners[4];
  for (VEC3& v : corners) {
    parReadLine(p);
    v.x = parReadFloat(p);
    v.y = parReadFloat(p);
    v.z = parReadFloat(p);
  }
  // Loaded only after all lines are read, so a failure leaves the parser past the block and not in
  // the middle of it.
  void* mat = hobjLoadMaterial(material);
  if (!mat) {
    QV_TRACE(3, "xReflect() : Failed to load material '%s'", material);
    return;
  }
  uint32_t sizeBits;
  // Copies the bit pattern without converting the number: 1.0f is passed as 0x3F800000.
  memcpy(&sizeBits, &size, sizeof sizeBits);
  CRD* root = GetHOBJRootFrame();
  void* r = hobjCreateReflector(mat, sizeBits, second, first, corners, root ? root->scene : nullptr);
  if (!r) {
    hobjReleaseMaterial(mat);
    QV_TRACE(3, "xReflect() : Failed to create environment map");
    return;
  }
  g_envMap = r;
  if (hobjReflectorHasViewport(r)) setFlag(OA_REFLECT);
  else QV_TRACE(3, "xReflect() : Failed to get environment map viewport");
}

void xXplode(PARSER* p) {
  parNextToken(p);
  // The record only refers to this definition; releaseRecords does not free it.
  g_cur->xplode = FindXplodeDef(p->token);
}

void xPertEmitter(PARSER* p) {
  parNextToken(p);
  // The record has room for one handle, so a repeated line must destroy the earlier emitter before
  // its handle is overwritten.
  if (g_cur->pertEmitter) DestroyPertEmitter(g_cur->pertEmitter);
  g_cur->pertEmitter = CreatePertEmitter(p->token);
}

void xWindEmitter(PARSER* p) {
  parNextToken(p);
  if (g_cur->windEmitter) DestroyWindEmitter(g_cur->windEmitter);
  g_cur->windEmitter = CreateWindEmitter(p->token);
}

void xEnd(PARSER*) { g_end = 1; }

const COMTABLE kAttrCom[] = {
    {"CLASS", xClass},     {"CLIMB", xClimb},       {"PUSH", xPush},
    {"SHATTER", xShatter}, {"DESTROY", xDestroy},   {"DAMAGE", xDamage},
    {"OBSTRUCT", xObstruct}, {"WATER", xWater},     {"NOREFLECT", xNoReflect},
    {"PERTURB", xPerturb}, {"CLOTH", xCloth},       {"REFLECT", xReflect},
    {"XPLODE", xXplode},   {"PERTEMITTER", xPertEmitter}, {"WINDEMITTER", xWindEmitter},
    {"[ENDUSERDATA]", xEnd}, {nullptr, nullptr}};

// One node for each table entry, the closing null pair included.
COMTREENODE g_treeNodes[sizeof kAttrCom / sizeof kAttrCom[0]];
COMTREE g_tree;
bool g_treeBuilt = false;

// Destroying a model must not free its user data, which is a record inside the pool.
void noDestroy(DMF*) {}

// Frees what the taken records own: each medium and emitter once.
void releaseRecords() {
  for (size_t i = 0; i < g_taken; ++i) {
    OBJATTR& a = g_pool[i];
    if (a.cloth) fxMediumFree(a.cloth);
    if (a.pertEmitter) DestroyPertEmitter(a.pertEmitter);
    if (a.windEmitter) DestroyWindEmitter(a.windEmitter);
    a.cloth = nullptr;
    a.pertEmitter = a.windEmitter = 0;
  }
}
}  // namespace

// Call before models are read, with a count that covers each user-data block and each other
// AllocObjAttr call. Records of an earlier pool become invalid.
void InitObjAttrs(int count) {
  if (count < 0) QV_FATAL("unable to allocate space for %d OBJATTR", count);
  // Must come before the assign, which overwrites the records and with them the only handles to
  // what they own.
  releaseRecords();
  QV_ALLOC_EXPR(g_pool.assign(static_cast<size_t>(count), OBJATTR{}), "unable to allocate space for %d OBJATTR", count);
  g_taken = 0;
  g_cur = nullptr;
  g_envMap = nullptr;
  dmfSetUserDataHook(&ReadObjAttr);
  dmfSetDestroyHook(&noDestroy);
  if (!g_treeBuilt) {
    parBuildComTree(&g_tree, g_treeNodes, kAttrCom);
    g_treeBuilt = true;
  }
}

// Records are handed out in order and not given back singly; null means the pool is used up.
OBJATTR* AllocObjAttr() {
  if (g_taken >= g_pool.size()) return nullptr;
  OBJATTR* a = &g_pool[g_taken++];
  *a = OBJATTR{};
  return a;
}

int GetObjAttrCount() { return static_cast<int>(g_taken); }

void ReadObjAttr(PARSER* p, DMF* model) {
  g_end = 0;
  g_cur = AllocObjAttr();
  if (!g_cur) QV_FATAL("number of HOBJECTUD exceeds total number set with MAXOBJ");
  // Pushed and later popped, so the model reader gets its own commands back after the block.
  parPushCom(p, kAttrCom);
  parSetComTree(p, &g_tree);
  for (parReadLine(p); p->line[0] && !g_end;) {
    parNextCom(p);
    // Once [ENDUSERDATA] is seen no further line is read, which leaves the following text to the
    // model reader.
    if (!g_end) parReadLine(p);
  }
  parPopCom(p);
  if (model) model->user_data = g_cur;
  g_cur = nullptr;
}

void FreeObjAttrs() {
  releaseRecords();
  g_pool.clear();
  g_pool.shrink_to_fit();
  g_taken = 0;
  g_cur = nullptr;
  g_envMap = nullptr;
  // Without the hooks, models read later no longer reach into the emptied pool.
  dmfSetUserDataHook(nullptr);
  dmfSetDestroyHook(nullptr);
}

// Makes a node's copy with its own clone of the cloth medium, while the emitter handles stay
// shared with the source. What dst held before is overwritten, not freed.
void CopyObjAttr(OBJATTR* dst, const OBJATTR* src) {
  *dst = *src;
  // Cleared first, so the copy does not inherit ownership from src and is marked as owner only if
  // the clone succeeds.
  dst->ownsMedium = 0;
  if (src->cloth) {
    dst->cloth = fxMediumClone(src->cloth);
    dst->ownsMedium = dst->cloth ? 1 : 0;
  }
}

void FreeObjAttr(HOBJECT* node) {
  // A user block smaller than OBJATTR cannot hold this record, so it is left untouched.
  if (!node || !node->user || hobjNodeUserSize() < static_cast<int>(sizeof(OBJATTR))) return;
  auto* a = static_cast<OBJATTR*>(node->user);
  if (a->ownsMedium && a->cloth) fxMediumFree(a->cloth);
  a->cloth = nullptr;
  a->ownsMedium = 0;
  // The emitters belong to the model's record, which frees them once at the race's end.
  a->pertEmitter = a->windEmitter = 0;
}
