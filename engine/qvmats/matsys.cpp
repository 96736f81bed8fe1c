// The material library's interface: start and end, the error state, the flag tables, the record
// accessors, groups, selection, and the two built-in materials.
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvmats/exten.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/matlib.h"
#include "engine/qvtexture/qvtex.h"

namespace {

// Holds the outcome of the latest recorded call, so a success replaces an earlier failure's code.
// Functions here that call other entry points therefore record their own result last.
struct ErrorState {
  int code = 0;
  char location[256] = "";
};
ErrorState g_error;

// The pointers here don't own materials on the selection side: current takes no reference, and
// currentVertexInfo points inside the current record, so both must be cleared before that record
// goes away.
struct Library {
  int started = 0;
  EXTENSET* set = nullptr;
  MATREC* builtinDefault = nullptr;
  MATREC* builtinLine = nullptr;
  MATREC* current = nullptr;
  const MATVERTEXINFO* currentVertexInfo = nullptr;
};
Library g;

// {device bit, engine bit} rows, ended by zeros.
const uint32_t kTypeTable[][2] = {{0x100, 0x4}, {0x1, 0x10}, {0x2, 0x20},  {0x4, 0x40}, {0x8, 0x80},
                                  {0x10, 0x100}, {0x20, 0x200}, {0x40, 0x400}, {0x80, 0x1000}, {0, 0}};
// Engine stage bits 0x1 and 0x2 have no row: they never reach the device flags and are read from
// stageInfo by qvmatUpdateVertexInfo instead.
const uint32_t kStageTable[][2] = {{0x1, 0x4},         {0x2, 0x8},          {0x4, 0x10},      {0x8, 0x20},
                                   {0x10, 0x40},       {0x100, 0x80},       {0x1000, 0x100},  {0x40000, 0x200},
                                   {0x4000, 0x400},    {0x8000, 0x800},     {0x20000, 0x1000}, {0x80000, 0x2000},
                                   {0x100000, 0x4000}, {0x200000, 0x8000}, {0x400000, 0x10000}, {0, 0}};

// Engine bits without a row are dropped. Through kTypeTable, 0x441 becomes 0x44: 0x400 gives 0x40,
// 0x40 gives 0x4, and 0x1 gives nothing. The walk ends at a zero device bit, so a row with a zero
// first column would cut the table short.
uint32_t translate(const uint32_t (*table)[2], uint32_t bits) {
  uint32_t out = 0;
  for (int i = 0; table[i][0]; ++i) {
    if (bits & table[i][1]) out |= table[i][0];
  }
  return out;
}

// The accepted stage combinations, as bits: 1, 1+2, 4+8, 1+4+8, 1+2+4+8 and 1+2+16. Stage 16 thus
// occurs only together with 1 and 2.
bool allowedMask(uint32_t mask) {
  switch (mask) {
    case 1: case 3: case 12: case 13: case 15: case 19: return true;
    default: return false;
  }
}

int createBuiltin(const char* name, uint32_t type, MATREC** out) {
  MATDESCRIPTION d{name, type, 0, 0};
  return qvmatCreate(&d, out);
}
}  // namespace

// Turns an internal code, where 0 is success, into the public result, where 1 is success. The
// location is rewritten only on failure, since it is printed only beside a nonzero code.
int matRecord(int code, const char* location) {
  g_error.code = code;
  if (code) snprintf(g_error.location, sizeof g_error.location, "%s", location);
  return code == 0 ? 1 : 0;
}

// Finds the slot of a stage in the record's stage arrays, which are packed in ascending bit order.
// Returns a plain code without recording it and leaves *index alone on failure; callers pass the
// code on.
int matStageIndex(const MATREC* m, uint32_t stage, uint32_t* index) {
  if (m->stageMask == 0) return 113;
  if (!allowedMask(m->stageMask)) return 112;
  // The stage must be a single bit, no higher than 16, and present in the mask; 3 fails as two
  // bits, and 4 fails on a mask of 3.
  if (stage == 0 || (stage & (stage - 1)) || stage > 16 || !(m->stageMask & stage)) return 111;
  // The index is the number of present stages below this one. With mask 13 (1+4+8), stage 8 keeps
  // 13 & 7 = 5, two bits, so its index is 2. With mask 19, stage 16 counts bits 1 and 2 and also
  // gets 2.
  uint32_t below = stage == 16 ? (m->stageMask & 3) : (m->stageMask & (stage - 1));
  *index = static_cast<uint32_t>(__builtin_popcount(below));
  return 0;
}

EXTENSET* matExtensionSet() { return g.set; }

uint32_t qvmatTranslateType(uint32_t type) { return translate(kTypeTable, type); }
uint32_t qvmatTranslateStage(uint32_t flags) { return translate(kStageTable, flags); }
int qvmatIsStarted() { return g.started; }

// Removes the library's own ties to a record. If the current pointer stayed behind, a new material
// at the same address would look already selected to qvmatSelect and be skipped.
void qvmatForget(MATREC* m) {
  if (g.current == m) {
    g.current = nullptr;
    g.currentVertexInfo = nullptr;
  }
  matUnlinkStages(m);
}

// Builds the library in dependency order: texture cache, material manager, extension set, then the
// two built-in materials. A second start without a shutdown between fails with code 14.
int qvmatInit(int maxMaterials) {
  if (g.started) return MATRESULT(14);
  if (maxMaterials < 0) return MATRESULT(15);
  TexCaps* caps = nullptr;
  TexCache* cache = nullptr;
  if (TexCaps::Create(&caps) != QVTEX_OK) return MATRESULT(15);
  int32_t made = TexCache::Create(&cache, caps);
  // The local reference to the caps is given up whether or not the cache was made, so neither path
  // has to remember it.
  caps->Release();
  if (made != QVTEX_OK) return MATRESULT(15);
  // The two extra places are for DEFAULT and QVLINE, so a caller asking for 100 materials gets
  // room for 102.
  int err = matmgrInit(static_cast<uint32_t>(maxMaterials) + 2);
  if (err) {
    // The manager has not been given the cache yet, so it must be released here.
    cache->Release();
    return MATRESULT(err);
  }
  matmgrSetTexCache(cache);
  g.set = extenCreate("MAT");
  for (uint32_t code = 1; code <= 6; ++code) extenRegisterTable(g.set, code);
  extenRegisterSwitchCallbackFunc(g.set, &matLoadSwitch);
  extenRegisterSaveSwitchCallbackFunc(g.set, &qvmatSaveSwitchFunc);
  g.started = 1;
  // The built-ins are made under default group 0xFFFFFFFF; the default goes to 0 only afterwards,
  // for the materials that follow.
  matmgrSetDefaultGroup(0xFFFFFFFFu);
  // Type 0x441 combines the built-in, texture-alpha and semi-transparent flags, so QVLINE counts
  // as semi-transparent even without a stage. On failure 0 is returned directly, leaving whatever
  // error the creation recorded.
  if (!createBuiltin("DEFAULT", 0x1, &g.builtinDefault) || !createBuiltin("QVLINE", 0x441, &g.builtinLine))
    return 0;
  matmgrSetDefaultGroup(0);
  return MATRESULT(0);
}

// The animation list and the current selection are dropped before the records they refer to are
// deleted, and the texture cache is released after the materials that use its textures.
void qvmatShutdown() {
  if (!g.started) return;
  extenDestroy(g.set);
  g.set = nullptr;
  qvmatClearAnimList();
  g.current = nullptr;
  g.currentVertexInfo = nullptr;
  matmgrDeleteAll();
  if (TexCache* cache = matmgrTexCache()) cache->Release();
  matmgrSetTexCache(nullptr);
  g.builtinDefault = g.builtinLine = nullptr;
  g.started = 0;
}

int qvmatGetLastError() { return g_error.code; }

// Builds the text in one static buffer, so a returned pointer holds its text only until the next
// failure is interpreted. Codes below 92 use the shared interpreter; 93 to 119 are the library's
// own and print less 92, so 111 reads as ERROR 19.
const char* qvmatInterpretErrorCode() {
  static char text[600];
  int code = g_error.code;
  if (code == 0 || code == 92) return "";
  if (code > 119) QV_FATAL("qvmatInterpretErrorCode(): Internal error - invalid error code %d.", code - 92);
  if (code < 92) {
    snprintf(text, sizeof text, "%s %s\n", g_error.location, qvInterpretErrorCode(code));
  } else {
    char inner[96];
    snprintf(inner, sizeof inner, "ERROR %d (error interpretation is only available in debug builds.\n", code - 92);
    snprintf(text, sizeof text, "%s %s\n", g_error.location, inner);
  }
  return text;
}

int qvmatAddRef(MATERIAL m) { return MATRESULT(matmgrAddRef(m)); }

int qvmatRelease(MATERIAL m) {
  // Read before the release, because the record may no longer exist afterwards.
  int orphan = m->orphan;
  qvmatUnlinkAnims(m);
  int freed = 0;
  int err = matmgrRelease(m, &freed);
  // The stages were unlinked in case this was the last reference. A material that survives goes
  // back on the animation list, unless it is an orphan.
  if (!freed && !orphan) qvmatLinkAnims(m);
  return MATRESULT(err);
}

// Adds a reference the caller must release. Before a start or after a shutdown, *out is null and
// the code is 27.
int qvmatGetDefault(MATERIAL* out) {
  *out = g.builtinDefault;
  if (!g.builtinDefault) return MATRESULT(27);
  return MATRESULT(matmgrAddRef(g.builtinDefault));
}

int qvmatGetLineMaterial(MATERIAL* out) {
  *out = g.builtinLine;
  if (!g.builtinLine) return MATRESULT(27);
  return MATRESULT(matmgrAddRef(g.builtinLine));
}

int qvmatGetName(MATERIAL m, char* out, size_t size) {
  const char* name = "";
  const int err = matmgrGetName(m, &name);
  // A zero size leaves out untouched; otherwise the name is cut to fit and terminated.
  if (size) snprintf(out, size, "%s", name);
  return MATRESULT(err);
}

int qvmatGetMatInfo(MATERIAL m, MATINFO** out) {
  *out = &m->info;
  return MATRESULT(0);
}

int qvmatGetUserData(MATERIAL m, void** out) { return MATRESULT(matmgrGetBlock(m, 0, out)); }

int qvmatSetEmissive(MATERIAL m, float r, float g2, float b) {
  const float e[4] = {r, g2, b, 1.0f};
  memcpy(m->info.emissive, e, sizeof e);
  // The device material keeps its emissive colour in floats 12 to 15, after diffuse, ambient and
  // specular. Both copies must be written, or the info block and the drawn colour would disagree.
  memcpy(m->d3dMaterial + 12, e, sizeof e);
  return MATRESULT(0);
}

int qvmatGetColour(MATERIAL m, float* r, float* g2, float* b) {
  *r = m->info.ambient[0];
  *g2 = m->info.ambient[1];
  *b = m->info.ambient[2];
  return MATRESULT(0);
}

// Opacity lives in three places that must agree: the info block's opacity, its diffuse alpha and
// the device diffuse alpha. It plays no part in qvmatIsSemiTransparent, which looks at the type
// and the first texture.
int qvmatSetAlpha(MATERIAL m, float alpha) {
  m->info.opacity = alpha;
  m->info.diffuse[3] = alpha;
  m->d3dMaterial[3] = alpha;
  return MATRESULT(0);
}

int qvmatGetAlpha(MATERIAL m, float* out) {
  *out = m->info.opacity;
  return MATRESULT(0);
}

// Passes the factor to the first stage only; a material without stages just keeps it in the info
// block.
int qvmatSetBlendFactor(MATERIAL m, uint32_t factor) {
  m->info.blendFactor = factor;
  if (!m->stageCount) return MATRESULT(0);
  uint32_t first = 0;
  int err = 0;
  if (qvmatStageTypeFromIndex(m, 0, &first)) err = matmgrSetStageFactor(m, first, factor);
  else err = g_error.code;
  return MATRESULT(err);
}

int qvmatGetBlendFactor(MATERIAL m, uint32_t* out) {
  *out = m->info.blendFactor;
  return MATRESULT(0);
}

int qvmatGetType(MATERIAL m, uint32_t* out) {
  *out = m->type.type;
  return MATRESULT(0);
}

// Replaces the whole flag set rather than adding to it. The engine flags stay in the record, the
// device gets the translated ones, and the vertex info follows because semi-transparency depends
// on the type.
int qvmatSetType(MATERIAL m, uint32_t type) {
  m->type.type = type;
  int err = matmgrSetFlags(m, qvmatTranslateType(type));
  qvmatUpdateVertexInfo(m);
  return MATRESULT(err);
}

int qvmatGetStageTypes(MATERIAL m, uint32_t* out) { return MATRESULT(matmgrGetStageTypes(m, out)); }

int qvmatHasStages(MATERIAL m, uint32_t* out) {
  *out = m->stageMask != 0;
  return MATRESULT(0);
}

int qvmatGetStageCount(MATERIAL m, uint32_t* out) { return MATRESULT(matmgrGetStageCount(m, out)); }

int qvmatStageIndexFromType(MATERIAL m, uint32_t stage, uint32_t* out) {
  uint32_t index = 0;
  int err = matStageIndex(m, stage, &index);
  if (!err) *out = index;
  return MATRESULT(err);
}

// The inverse of matStageIndex: walks the bits upwards and counts those present. With mask 13,
// index 1 skips the absent bit 2 and gives stage 4; index 3 runs off the end and fails with 111.
int qvmatStageTypeFromIndex(MATERIAL m, uint32_t index, uint32_t* out) {
  if (m->stageMask == 0) return MATRESULT(113);
  if (!allowedMask(m->stageMask)) return MATRESULT(112);
  uint32_t i = 0;
  for (uint32_t bit = 1; bit <= 16; bit <<= 1) {
    if (!(m->stageMask & bit)) continue;
    if (i++ == index) {
      *out = bit;
      return MATRESULT(0);
    }
  }
  return MATRESULT(111);
}

int qvmatGetStageFlags(MATERIAL m, uint32_t stage, uint32_t* out) {
  uint32_t i = 0;
  int err = matStageIndex(m, stage, &i);
  if (!err) *out = m->stageInfo[i].flags;
  return MATRESULT(err);
}

int qvmatSetStageFlags(MATERIAL m, uint32_t stage, uint32_t flags) {
  uint32_t i = 0;
  int err = matStageIndex(m, stage, &i);
  if (err) return MATRESULT(err);
  // The engine flags are kept untranslated, since the translation loses the first-mask and
  // environment-map bits that the vertex info needs.
  m->stageInfo[i].flags = flags;
  err = matmgrSetStageFlags(m, stage, qvmatTranslateStage(flags));
  qvmatUpdateVertexInfo(m);
  return MATRESULT(err);
}

int qvmatGetStageTexTransform(MATERIAL m, uint32_t stage, float* out4) {
  uint32_t i = 0;
  int err = matStageIndex(m, stage, &i);
  if (!err) memcpy(out4, m->stageInfo[i].transform, sizeof m->stageInfo[i].transform);
  return MATRESULT(err);
}

int qvmatSetStageTexTransform(MATERIAL m, uint32_t stage, const float* in4) {
  uint32_t i = 0;
  int err = matStageIndex(m, stage, &i);
  if (!err) memcpy(m->stageInfo[i].transform, in4, sizeof m->stageInfo[i].transform);
  return MATRESULT(err);
}

int qvmatSetStageTexture(MATERIAL m, uint32_t stage, TexSource* texture, uint32_t alphaKind) {
  uint32_t i = 0;
  int err = matStageIndex(m, stage, &i);
  if (err) return MATRESULT(err);
  err = matmgrSetStageTexture(m, stage, texture, alphaKind);
  // Must come before the vertex info update, which does nothing until boundMask equals stageMask.
  m->type.boundMask |= stage;
  qvmatUpdateVertexInfo(m);
  return MATRESULT(err);
}

int qvmatGetStageTexName(MATERIAL m, uint32_t stage, char* out, size_t size) {
  uint32_t i = 0;
  int err = matStageIndex(m, stage, &i);
  if (err) return MATRESULT(err);
  const char* name = "";
  if (m->stages[i].texture) m->stages[i].texture->GetName(&name);
  if (size) snprintf(out, size, "%s", name);
  return MATRESULT(0);
}

int qvmatGetStageAlphaKind(MATERIAL m, uint32_t stage, uint32_t* out) {
  uint32_t i = 0;
  int err = matStageIndex(m, stage, &i);
  if (err) return MATRESULT(err);
  // Having no texture is an error here, code 119, whereas qvmatGetStageTexName answers it with an
  // empty name.
  if (!m->stages[i].texture) return MATRESULT(119);
  *out = m->stages[i].alphaKind;
  return MATRESULT(0);
}

int qvmatIsSemiTransparent(MATERIAL m, uint32_t* out) {
  *out = 0;
  if (m->type.type & QVMAT_TYPE_SEMITRANS) {
    *out = 1;
  } else if (m->stageMask) {
    // Isolates the lowest set bit: mask 12 gives 4. Only that stage's texture decides, and only
    // alpha kind 1 counts as semi-transparent.
    uint32_t lowest = m->stageMask & (~m->stageMask + 1);
    uint32_t i = 0;
    if (matStageIndex(m, lowest, &i) == 0 && m->stages[i].texture) *out = m->stages[i].alphaKind == 1;
  }
  return MATRESULT(0);
}

int qvmatGetPriority(MATERIAL m, uint32_t* out) { return MATRESULT(matmgrGetPriority(m, out)); }

int qvmatSetPriorityOverride(uint32_t priority) {
  matmgrSetPriorityOverride(priority);
  return MATRESULT(0);
}

int qvmatClearPriorityOverride() {
  matmgrClearPriorityOverride();
  return MATRESULT(0);
}

int qvmatGetDefaultGroup(uint32_t* out) {
  *out = matmgrGetDefaultGroup();
  return MATRESULT(0);
}

int qvmatSetDefaultGroup(int group) { return MATRESULT(matmgrSetDefaultGroup(static_cast<uint32_t>(group))); }

int qvmatGetGroup(MATERIAL m, uint32_t* out) { return MATRESULT(matmgrGetGroup(m, out)); }

int qvmatSetGroup(MATERIAL m, uint32_t group) {
  int err = matmgrSetGroup(m, group);
  qvmatLinkAnims(m);
  return MATRESULT(err);
}

int qvmatGetActiveGroup(uint32_t* out) {
  *out = matmgrGetActiveGroup();
  return MATRESULT(0);
}

int qvmatSetActiveGroup(int group) {
  // The list is emptied before the active group changes and rebuilt after it, so it never mixes
  // stages of the old and new groups.
  qvmatClearAnimList();
  int err = matmgrSetActiveGroup(static_cast<uint32_t>(group));
  qvmatRebuildAnimList();
  return MATRESULT(err);
}

int qvmatGetNextInGroup(MATERIAL m, MATERIAL* out) {
  MATREC* r = m;
  int err = matmgrNextInGroup(&r);
  *out = r;
  return MATRESULT(err);
}

int qvmatSetStageDetail(int level) {
  // Levels above 2 draw as 2 (no texture).
  matmgrSetStageDetail(level < 0 ? 0u : static_cast<uint32_t>(level));
  return MATRESULT(0);
}

int qvmatSetTextureDetail(int level) {
  if (TexCache* cache = matmgrTexCache()) cache->SetDetailLevel(static_cast<uint32_t>(level));
  return MATRESULT(0);
}

int qvmatSetTexturesFullDetail(int on) {
  matSetFullDetail(on);
  return MATRESULT(0);
}

int qvmatPreLoad(MATERIAL m) {
  if (m == g.current) return MATRESULT(0);
  return MATRESULT(matmgrPreLoad(m));
}

// Selecting the material that is already current skips the device calls, but *fvf is still filled
// in. No reference is taken, so qvmatForget has to clear the selection.
int qvmatSelect(MATERIAL m, uint32_t* fvf) {
  if (m != g.current) {
    g.currentVertexInfo = &m->type.vertex;
    matmgrSelect(m);
    d3dmatSetupTexCoords(m);
    g.current = m;
  }
  if (fvf) *fvf = m->type.vertex.fvf;
  return MATRESULT(0);
}

int qvmatGetCurrent(MATERIAL* out) {
  *out = g.current;
  return MATRESULT(0);
}

const MATVERTEXINFO* qvmatCurrentVertexInfo() { return g.currentVertexInfo; }

int qvmatGetVertexInfo(MATERIAL m, MATVERTEXINFO** out) {
  *out = &m->type.vertex;
  return MATRESULT(0);
}

int qvmatGetFVFFlags(MATERIAL m, uint32_t* out) { return MATRESULT(matmgrGetFVF(m, out)); }

void qvmatUpdateVertexInfo(MATREC* m) {
  // Waits until every stage has had its texture set: with stageMask 3, a boundMask of 1 returns
  // here. A material without stages has 0 on both sides and goes on.
  if (m->type.boundMask != m->stageMask) return;
  MATVERTEXINFO& v = m->type.vertex;
  v.hasStages = m->stageMask != 0;
  uint32_t semi = 0;
  qvmatIsSemiTransparent(m, &semi);
  v.semiTransparent = semi;
  matmgrGetFVF(m, &v.fvf);
  v.blendFactorStage = 0;
  v.blendFraction = 1.0f;
  v.firstMask = v.envMask = v.animating = 0;
  for (uint32_t i = 0; i < m->stageCount; ++i) {
    uint32_t type = 0;
    if (!qvmatStageTypeFromIndex(m, i, &type)) break;
    const MATSTAGEINFO& si = m->stageInfo[i];
    if (si.flags & QVMAT_STAGE_BLENDFACTOR) {
      v.blendFactorStage = 1;
      // Scales 0..255 to 0..1, so 128 gives about 0.502. The loop then stops: masks gathered from
      // earlier stages stay, and later stages add nothing.
      v.blendFraction = static_cast<float>(m->info.blendFactor) * 0.003921569f;
      break;
    }
    if (si.flags & QVMAT_STAGE_FIRSTMASK) v.firstMask |= type;
    if (si.flags & QVMAT_STAGE_ENVMAP) v.envMask |= type;
    if (si.animFlags & QVMAT_ANIM_KINDMASK) v.animating = 1;
  }
}

int qvmatGetStageSurfaceHandle(MATERIAL, uint32_t, uint32_t*) {
  QV_FATAL("qvmatGetStageSurfaceHandle() not implemented yet.");
}
int qvmatCreateStageTex(MATERIAL, uint32_t) { QV_FATAL("qvmatCreateStageTex(): is not supported."); }
int qvmatGetStageTexSize(MATERIAL, uint32_t, uint32_t*, uint32_t*) {
  QV_FATAL("qvmatGetStageTexSize: is no longer supported.");
}
int qvmatGetStageTexType(MATERIAL, uint32_t, uint32_t*) { QV_FATAL("qvmatGetStageTexType: is no longer supported."); }
int qvmatStageTexTypeSupport(uint32_t) { QV_FATAL("qvmatStageTexTypeSupport: is not currently implemented."); }
