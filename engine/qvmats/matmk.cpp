// Making materials: from material files ("mats\<name>") through the extension set's load switch,
// from descriptions, and written back through the save switch; textures put on stages by name.
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvfatalfile.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/exten.h"
#include "engine/qvmats/matfile.h"
#include "engine/qvmats/matlib.h"
#include "engine/qvtexture/qvtex.h"

namespace {

// Builds materials along one shared path, whether they come from a file or a description, and
// turns them back into file form. For a load, the extension set calls the load switch with each
// table; code 0 then decodes them, creates the record and applies its stages, and the result
// travels back in the load context. A save gathers the file form from the record and writes the
// tables in code order. The library must be started before a load, and putting a named texture on
// a stage needs a texture cache.
int g_fullDetail = 0;
// The material file being read, while it is: its textures' images are only loaded later, when a
// model draws it, and a report that no file serves one names this file.
const char* g_loadingFile = nullptr;

// Travels through extenLoad as the untyped context of matLoadSwitch. made stays null until
// closeFile has finished the whole material, which is how qvmatLoad knows that one was built.
struct LoadContext {
  const char* name;
  uint32_t userBytes;
  MATFILETABLES tables;
  MATREC* made;
};

// Copies the bits instead of converting the value, since one parameter word holds either a float
// or an integer: 1.0f becomes 0x3F800000, not 1.
uint32_t fbitsOf(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}
float floatOf(uint32_t u) {
  float f;
  memcpy(&f, &u, 4);
  return f;
}

// The user block's place in the record's block table.
constexpr uint32_t kUserBlock = 0;

// Shared by files and descriptions: the record, its blocks and default stages, then the type.
int build(const char* name, uint32_t type, uint32_t mask, uint32_t priority, const MATINFO& info,
          uint32_t firstVersion, uint32_t userBytes, MATREC** out) {
  *out = nullptr;
  if (mask & ~MATFILE_STAGE_BITS) return 112;
  // The manager keeps the caller's user block; the library's own blocks are the record's fields.
  MATDESC d{name, 0, 0, priority, mask, 1, userBytes};
  int err = matmgrCreate(&d, out);
  // Code 18 means no free handle. The manager grows by half, by one at least, and the creation is
  // tried once more: 64 becomes 96, and 1 becomes 2.
  if (err == 18) {
    uint32_t cap = matmgrGetCapacity();
    err = matmgrGrow(cap + (cap / 2 ? cap / 2 : 1));
    if (!err) err = matmgrCreate(&d, out);
  }
  if (err) return err;
  MATREC* m = *out;
  m->info = info;
  // Copies the opening bytes of the info, so MATINFO must begin with the same layout as
  // d3dMaterial.
  memcpy(m->d3dMaterial, &m->info, sizeof m->d3dMaterial);
  m->type = MATTYPEINFO{};
  m->type.type = type;
  m->type.firstVersion = firstVersion;
  matmgrSetBlock(m, kUserBlock, 0);
  for (uint32_t i = 0; i < m->stageCount; ++i) {
    MATSTAGEINFO& si = m->stageInfo[i];
    si.flags = QVMAT_STAGE_WRAP | QVMAT_STAGE_POINT;
    const float t[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    memcpy(si.transform, t, sizeof t);
    m->stages[i].devFlags = qvmatTranslateStage(si.flags);
  }
  return qvmatSetType(m, type) ? 0 : qvmatGetLastError();
}

[[noreturn]] void failCreate(const char* name) {
  QV_FATAL("Failed to create material '%s'. %s", name, qvmatInterpretErrorCode());
}

// File stage i belongs to the stage type at index i of the material. The four parameter words
// depend on the animation: for frames they are columns, rows, rate bits and count, for scrolling
// four floats. Frames win if both flags are set, and toFileData must keep the same layout and
// precedence. A setter that fails ends the load as fatal.
void applyStages(MATREC* m, const MATFILEDATA& f, const char* name) {
  for (uint32_t i = 0; i < f.stageCount; ++i) {
    const MATFILESTAGE& s = f.stages[i];
    uint32_t type = 0;
    if (!qvmatStageTypeFromIndex(m, i, &type)) failCreate(name);
    if (!qvmatSetStageFlags(m, type, s.flags)) failCreate(name);
    if (!qvmatSetStageTexName(m, type, s.texName)) failCreate(name);
    if (!qvmatSetStageTexTransform(m, type, s.transform)) failCreate(name);
    if (!qvmatSetStageAnim(m, type, s.animFlags)) failCreate(name);
    if (s.animFlags & QVMAT_ANIM_FRAMES) {
      MATFRAMEANIM fa{floatOf(s.params[2]), s.params[3], s.params[0], s.params[1]};
      if (!qvmatSetStageFrameAnim(m, type, &fa)) failCreate(name);
    } else if (s.animFlags & QVMAT_ANIM_SCROLL) {
      MATSCROLL sc{floatOf(s.params[0]), floatOf(s.params[1]), floatOf(s.params[2]), floatOf(s.params[3])};
      if (!qvmatSetStageScroll(m, type, &sc)) failCreate(name);
    }
  }
  if (!qvmatSetBlendFactor(m, m->info.blendFactor)) failCreate(name);
}

// Runs once the tables have been collected, because the stage mask, type and version are needed
// before a record can be made.
void closeFile(LoadContext* ctx) {
  MATFILEDATA f;
  uint32_t bad = 0;
  const int decoded = matfileDecode(&ctx->tables, &f, &bad);
  // The file was read whole, and a report of its contents comes after: it names the file, which
  // the messages below do not all do (a material read for a script would be taken for the script).
  if (decoded != MATFILE_OK && decoded != MATFILE_ERR_MASK && g_loadingFile) qvFatalNoteDamagedFile(g_loadingFile);
  switch (decoded) {
    case MATFILE_OK: break;
    case MATFILE_ERR_OUTOFDATE:
      QV_FATAL("Material '%s' is out of date. Please convert to version %d.", ctx->name, MATFILE_CURRENT_VERSION);
    case MATFILE_ERR_NEWER:
      QV_FATAL("Please update your tool/application/game to handle  material files of version %u", f.version);
    case MATFILE_ERR_MISSING: QV_FATAL("Corrupt extensible file. Data codes missing.");
    // A bad stage mask is reported as a failed creation, so the code is recorded first for
    // failCreate to put into words.
    case MATFILE_ERR_MASK:
      MATRESULT(112);
      failCreate(ctx->name);
    default: QV_FATAL("Corrupt extensible file. Table %u of material '%s' is too short.", bad, ctx->name);
  }
  MATREC* m = nullptr;
  // Files below version 2 set firstVersion to 1, later ones to 0.
  int err = build(ctx->name, f.type, f.stageMask, f.priority, f.info, f.version < 2 ? 1u : 0u, ctx->userBytes, &m);
  if (err) {
    MATRESULT(err);
    failCreate(ctx->name);
  }
  applyStages(m, f, ctx->name);
  ctx->made = m;
}

// The material's contents in file form.
void toFileData(MATREC* m, MATFILEDATA* f) {
  *f = MATFILEDATA{};
  f->version = MATFILE_CURRENT_VERSION;
  f->type = m->type.type;
  f->stageMask = m->stageMask;
  // Clamped because the stage array of the file form has a fixed size.
  f->stageCount = m->stageCount < MATFILE_MAX_STAGES ? m->stageCount : MATFILE_MAX_STAGES;
  f->info = m->info;
  f->priority = m->priority;
  for (uint32_t i = 0; i < f->stageCount; ++i) {
    const MATSTAGEINFO& si = m->stageInfo[i];
    MATFILESTAGE& s = f->stages[i];
    s.flags = si.flags;
    s.animFlags = si.animFlags;
    memcpy(s.transform, si.transform, sizeof s.transform);
    if (si.animFlags & QVMAT_ANIM_FRAMES) {
      s.params[0] = si.columns;
      s.params[1] = si.rows;
      s.params[2] = fbitsOf(si.frameRate);
      s.params[3] = si.frameCount;
    } else if (si.animFlags & QVMAT_ANIM_SCROLL) {
      s.params[0] = fbitsOf(si.uRate);
      s.params[1] = fbitsOf(si.vRate);
      s.params[2] = fbitsOf(si.uPeriod);
      s.params[3] = fbitsOf(si.vPeriod);
    }
    const char* name = "";
    if (m->stages[i].texture) m->stages[i].texture->GetName(&name);
    snprintf(s.texName, sizeof s.texName, "%s", name);
  }
}
}  // namespace

void matSetFullDetail(int on) { g_fullDetail = on; }

// Code 0 is the end signal and carries no table to keep.
void matLoadSwitch(uint32_t code, const uint8_t* table, void* context, int32_t size) {
  auto* ctx = static_cast<LoadContext*>(context);
  if (code == 0) {
    closeFile(ctx);
    return;
  }
  matfileNoteTable(&ctx->tables, code, table, size);
}

// A material already in memory is shared: the reference from matmgrFind passes to the caller, the
// default groups are added to its own, and userBytes is ignored. Only code 88, not found, leads on
// to the file, so "rock" is read from mats\rock.
int qvmatLoad(const char* name, uint32_t userBytes, MATERIAL* out) {
  *out = nullptr;
  if (!qvmatIsStarted()) return MATRESULT(27);
  MATREC* found = nullptr;
  int err = matmgrFind(name, &found);
  if (!err) {
    *out = found;
    return qvmatSetGroup(found, found->group | matmgrGetDefaultGroup());
  }
  if (err != 88) return MATRESULT(err);
  char path[QVFS_MAXNAME];
  if (snprintf(path, sizeof path, "mats\\%s", name) >= static_cast<int>(sizeof path)) return MATRESULT(108);
  LoadContext ctx{name, userBytes, {}, nullptr};
  // The outer name is put back afterwards, so a load inside another load does not lose it.
  const char* outer = g_loadingFile;
  g_loadingFile = path;
  const bool loaded = extenLoad(path, matExtensionSet(), &ctx);
  g_loadingFile = outer;
  if (!loaded || !ctx.made) return MATRESULT(108);
  *out = ctx.made;
  return MATRESULT(0);
}

int qvmatCreate(const MATDESCRIPTION* description, MATERIAL* out) {
  *out = nullptr;
  MATINFO info{};
  info.blendFactor = 128;
  MATREC* m = nullptr;
  int err = build(description->name, description->type, description->stageMask, 0, info, 1, description->userBytes, &m);
  if (err) return MATRESULT(err);
  qvmatUpdateVertexInfo(m);
  *out = m;
  return MATRESULT(0);
}

// One ending is stripped, and only at the very end of the name: "wall_AB" becomes "wall", while
// "wall_ABC" stays whole. The shortened name is the one looked up and created, so both spellings
// share a texture.
int qvmatSetStageTexName(MATERIAL m, uint32_t stage, const char* name) {
  char cut[64];
  snprintf(cut, sizeof cut, "%s", name);
  if (char* last = strrchr(cut, '_')) {
    if (strcmp(last, "_AB") == 0 || strcmp(last, "_AT") == 0) *last = 0;
  }
  uint32_t type = 0;
  if (!qvmatGetType(m, &type)) QV_FATAL("Failed to get material type. %s", qvmatInterpretErrorCode());
  uint32_t index = 0;
  int err = matStageIndex(m, stage, &index);
  if (err) return MATRESULT(err);
  TexCache* cache = matmgrTexCache();
  if (!cache) return MATRESULT(27);
  uint32_t additive = (type & QVMAT_TYPE_ADDITIVE) ? 1 : 0;
  TexSource* src = nullptr;
  cache->FindTexture(cut, &src);
  if (!src) {
    if (FileTexSource::Create(&src, cut, index, additive) != QVTEX_OK) QV_FATAL("Failed to load texdat '%s'.", cut);
    if (g_loadingFile) {
      auto* file = static_cast<FileTexSource*>(src);
      snprintf(file->namedIn, sizeof file->namedIn, "%s", g_loadingFile);
    }
  } else {
    uint32_t at = 0;
    src->GetStage(&at);
    // A cached texture is tied to one stage index. Found at index 0 but wanted at 1, it is refused
    // with a plain 0, and no code is recorded.
    if (at != index) {
      QV_TRACE(0, "TEXERR: Textures must only exist in one TMU. (%s)\n", cut);
      src->Release();
      return 0;
    }
  }
  if (cache->AddTexture(src, g_fullDetail ? 0u : 1u, 0, additive) != QVTEX_OK) {
    src->Release();
    return 0;
  }
  uint32_t variant = 0;
  src->GetVariant(&variant);
  int ok = qvmatSetStageTexture(m, stage, src, variant);
  // Drops the reference taken by the lookup or the creation; the early exits above do the same.
  src->Release();
  return ok;
}

// Code 0 writes nothing and leaves the size at 0. The file form is gathered afresh on each call,
// so the material must not change between the tables of one save.
void qvmatSaveSwitchFunc(uint32_t code, uint32_t file, void* context, uint32_t* size) {
  *size = 0;
  if (code == 0) return;
  if (code > 6) QV_FATAL("qvmatSaveSwitchFunc(): Unrecognisable table code.");
  MATFILEDATA f;
  toFileData(static_cast<MATSAVECONTEXT*>(context)->material, &f);
  uint8_t table[MATFILE_STAGE_SIZE * MATFILE_MAX_STAGES + MATFILE_INFO_SIZE];
  int32_t n = matfileEncodeTable(&f, code, table);
  int wrote = qvfsWrite(file, table, n);
  if (wrote != n) QV_FATAL("Write failed. Only wrote %d bytes out of %d", wrote, n);
  *size = static_cast<uint32_t>(n);
}

int qvmatSave(MATERIAL m, const char* fileName) {
  MATFILEDATA f;
  toFileData(m, &f);
  // The same layout as every material file the tools write: records, then tables 1 to 6.
  std::vector<uint8_t> layout = matfileWrite(&f);
  FSHANDLE h = qvfsOpen(fileName, QVFS_WRITE);
  if (!h) return MATRESULT(108);
  // Only the seven records at the front come from the prepared layout. The tables follow through
  // the save switch, and must go out in the order 1 to 6 to match that layout.
  int head = static_cast<int>(EXTEN_RECORD_SIZE * 7);
  int wrote = qvfsWrite(h, layout.data(), head);
  if (wrote != head) QV_FATAL("Write failed. Only wrote %d bytes out of %d", wrote, head);
  MATSAVECONTEXT ctx{m};
  for (uint32_t code = 1; code <= 6; ++code) {
    uint32_t size = 0;
    qvmatSaveSwitchFunc(code, h, &ctx, &size);
  }
  // The file is only there once the close puts it in place; a failed close saved nothing.
  if (!qvfsClose(h)) return MATRESULT(108);
  return MATRESULT(0);
}
