// Morphs: vertex-buffer models whose shape moves through timed targets. Every instance blends the
// positions and normals of the two targets around its time into its definition's source model and
// draws it at its own place, scale and offset.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/qvfvf.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvscene/qvscene.h"
#include "gamelibs/gseffects/fxlive.h"
#include "gamelibs/gseffects/fxmodules.h"
#include "gamelibs/gseffects/fxshapes.h"

namespace {

// Loads morph definitions, keeps the live instances and draws them. As with lights, a MORPH block
// is read twice, first to count its AT lines and then to fill the targets stored behind the
// definition. fxTriggerMorph starts an instance, morphUpdate moves its clock and blends two
// targets into the definition's source model, and morphRender draws that model for each instance.
// The source belongs to the definition, not the instance, so a blend stays in it until the next
// one is written. Ended instances go to g_spare and are freed only by morphShutdown.
constexpr float kForever = 3.4028235e38f;
constexpr int kNameMax = 255;

MORPHDEF* g_defs = nullptr;
// Instances here have def set; endInst clears it when it moves one to the spare list.
FxLiveList<MORPHINST> g_live;
// Ended instances wait here for the next trigger: no heap traffic per effect in steady state.
MORPHINST* g_spare = nullptr;

struct Loader {
  int state;  // 0 outside a block, 1 counting, 2 filling
  int atCount;
  // Index of the target that the next AT of the filling pass writes.
  int target;
  char name[kNameMax + 1];
  // Position after the block's name, to which the first ENDMORPH rewinds.
  PARPOS after;
  MORPHDEF* def;
};
Loader g_ld;

// A target is read for its vertices only: privately, so that it never shares the source's buffers.
FVFMODEL* loadTarget(const char* path) {
  const int size = qvfsFileSize(path);
  if (size < 0) return nullptr;
  void* block = qvfsLoad(path, 0);
  if (!block) return nullptr;
  auto* m = qvTryNew<FVFMODEL>();
  // A failed allocation is treated as a failed parse, so the file block below is released on one
  // path for both.
  const FVFPARSE r = m ? fvfParse(static_cast<const uint8_t*>(block), static_cast<size_t>(size), m) : FVFPARSE_SHORT;
  qvfsUnloadAddr(block);
  if (r != FVFPARSE_OK) {
    delete m;
    return nullptr;
  }
  return m;
}

// Targets are private objects and are deleted; the source came from fvfLoad and goes back through
// fvfDestroy. The pointers are cleared, so a second call does nothing.
void releaseDef(MORPHDEF* d) {
  for (int i = 0; i < d->targetCount; ++i) {
    delete d->targets[i].model;
    d->targets[i].model = nullptr;
  }
  if (d->source) fvfDestroy(d->source);
  d->source = nullptr;
}

// Null in the counting pass, which makes the handlers that use it ignore their line until the
// second pass.
MORPHDEF* filling() { return g_ld.state == 2 ? g_ld.def : nullptr; }

void loadSource(MORPHDEF* d) {
  d->source = fvfLoad(d->sourceFile, 1, 0);
  if (!d->source) {
    fxTraceDataPath();
    QV_FATAL("failed to load morph source %s", d->sourceFile);
  }
}

// Every target must have the source's sections with their vertex counts, and hold a position and
// a normal in each vertex, or the blend would read or write past a buffer.
void checkTargets(MORPHDEF* d) {
  const FVFMODEL* s = d->source;
  for (int i = 0; i < d->targetCount; ++i) {
    const FVFMODEL* t = d->targets[i].model;
    bool ok = t && t->sections.size() == s->sections.size();
    for (size_t k = 0; ok && k < s->sections.size(); ++k) {
      const FVFSECTION& a = s->sections[k];
      const FVFSECTION& b = t->sections[k];
      // 24 bytes are the six floats that morphBlend copies from each vertex. The last test makes
      // sure the target's data really holds all its vertices.
      ok = a.vertexCount == b.vertexCount && a.vertexSize >= 24 && b.vertexSize >= 24 &&
           b.vertices.size() >= static_cast<size_t>(b.vertexCount) * b.vertexSize;
    }
    if (!ok) QV_FATAL("Morph target %d of %s does not match its source %s", i, d->name, d->sourceFile);
  }
}

void kwMorph(PARSER* p) {
  if (g_ld.state != 0) QV_FATAL("MORPH defined inside MORPH block at %d", static_cast<int>(p->lineNumber));
  parNextToken(p);
  fxCopyName(g_ld.name, p->token, kNameMax);
  g_ld.atCount = 0;
  g_ld.state = 1;
  parGetPos(p, &g_ld.after);
}

void kwEndMorph(PARSER* p) {
  const int line = static_cast<int>(p->lineNumber);
  if (g_ld.state == 0) QV_FATAL("ENDMORPH without MORPH block at %d", line);
  // The count is known now: allocate the definition, rewind and read the block again.
  if (g_ld.state == 1) {
    MORPHDEF* d = fxNewBlockDef<MORPHTARGET>(g_ld.name, g_ld.atCount, "MORPH", line, &g_defs);
    d->targetCount = g_ld.atCount;
    d->targets = reinterpret_cast<MORPHTARGET*>(d + 1);
    g_ld.def = d;
    g_ld.target = 0;
    g_ld.state = 2;
    parSetPos(p, &g_ld.after);
    return;
  }
  MORPHDEF* d = g_ld.def;
  g_ld.state = 0;
  g_ld.def = nullptr;
  // A life of 0 means that no clock value met in practice ends the morph.
  if (d->life == 0.0f) d->life = kForever;
  if (d->slow == 0.0f) {
    d->slow = 1.0f;
  } else {
    // Only the target times are stretched, not the life: with SLOW 2 a target at 100 moves to 200,
    // while LIFE 300 stays 300.
    for (int i = 0; i < d->targetCount; ++i) d->targets[i].time *= d->slow;
  }
  for (FXRANGE& s : d->scale) {
    // A zero base becomes 1, so a block without SCALE is not flattened to nothing.
    if (s.base == 0.0f) s.base = 1.0f;
  }
  if (d->sourceFile[0] == '\0') QV_FATAL("MORPH %s with no source on line %d", d->name, line);
  // A LOAD_SOURCE after the SOURCE line still asks for the source: it is loaded here. Without
  // one the morph has no model to blend into: it is kept, and its trigger starts nothing.
  if (d->loadSource && !d->source) loadSource(d);
  if (d->source) checkTargets(d);
}

void kwAt(PARSER* p) {
  if (g_ld.state == 1) {
    ++g_ld.atCount;
    return;
  }
  MORPHDEF* d = filling();
  if (!d || g_ld.target >= d->targetCount) return;
  // The test above keeps the index inside the counted targets, and the increment readies it for
  // the next AT.
  MORPHTARGET* t = &d->targets[g_ld.target++];
  t->time = parReadFloat(p);
  // The word TARGET is optional; the token after it is the file name, so wing becomes
  // bmf\wing.fvf.
  fxReadOptKeyword(p, "TARGET");
  parNextToken(p);
  char path[PMAX_TOKEN_LENGTH + 16];
  snprintf(path, sizeof path, "bmf\\%s.fvf", p->token);
  t->model = loadTarget(path);
  if (!t->model) QV_FATAL("Morph target %s failed to load", path);
}

void kwLife(PARSER* p) {
  if (MORPHDEF* d = filling()) d->life = parReadFloat(p);
}
void kwSlow(PARSER* p) {
  if (MORPHDEF* d = filling()) d->slow = parReadFloat(p);
}
void kwLoop(PARSER* p) {
  if (MORPHDEF* d = filling()) {
    const int n = parReadInt(p);
    // The count is of repeats after the first run, so LOOP 2 plays three times. 0 becomes the
    // largest int, in effect endless.
    d->loopCount = n == 0 ? 2147483647 : n;
  }
}
void kwUnique(PARSER*) {
  if (MORPHDEF* d = filling()) d->unique = 1;
}
void kwVertexNormals(PARSER*) {
  if (MORPHDEF* d = filling()) d->vertexNormals = 1;
}
void kwScale(PARSER* p) {
  if (MORPHDEF* d = filling()) fxReadScaledRangeVec(p, d->scale);
}
void kwOffset(PARSER* p) {
  if (MORPHDEF* d = filling()) fxReadScaledRangeVec(p, d->offset);
}
void kwLoadSource(PARSER*) {
  if (MORPHDEF* d = filling()) d->loadSource = 1;
}
void kwSource(PARSER* p) {
  MORPHDEF* d = filling();
  if (!d) return;
  parNextToken(p);
  char path[MORPH_SOURCE_SIZE + 16];
  // A name with a leading backslash is used as it stands; others are looked for under bmf.
  snprintf(path, sizeof path, "%s%s.fvf", p->token[0] == '\\' ? "" : "bmf\\", p->token);
  fxCopyName(d->sourceFile, path, MORPH_SOURCE_SIZE - 1);
  // Loads at once only if LOAD_SOURCE came earlier in the block; otherwise kwEndMorph does it. A
  // second SOURCE line replaces the model of the first.
  if (d->loadSource) {
    if (d->source) fvfDestroy(d->source);
    d->source = nullptr;
    loadSource(d);
  }
}

const COMTABLE kKeywords[] = {
    {"MORPH", kwMorph},
    {"ENDMORPH", kwEndMorph},
    {"AT", kwAt},
    {"LIFE", kwLife},
    {"SLOW", kwSlow},
    {"LOOP", kwLoop},
    {"UNIQUE", kwUnique},
    {"VERTEX_NORMALS", kwVertexNormals},
    {"SCALE", kwScale},
    {"OFFSET", kwOffset},
    {"LOAD_SOURCE", kwLoadSource},
    {"SOURCE", kwSource},
    {nullptr, nullptr},
};

void unlinkInst(MORPHINST* m) {
  g_live.unlink(m);
}

void endInst(MORPHINST* m) {
  unlinkInst(m);
  // Taken out first: an end notification that stops the effect finds the morph gone.
  const FXCALLBACK end = m->end;
  // The null def marks the record as ended, which stopMorph tests.
  m->def = nullptr;
  m->prev = nullptr;
  m->next = g_spare;
  g_spare = m;
  // Called from the copy: the callback may trigger a new morph, which takes this very record from
  // g_spare and clears it.
  if (end.fn) end.fn(end.arg);
}

void stopMorph(void* arg) {
  auto* m = static_cast<MORPHINST*>(arg);
  // A stop that arrives after the morph has ended by itself does nothing.
  if (m->def) endInst(m);
}

}  // namespace

void LoadMorphDesc(const char* name) {
  g_ld = Loader{};
  fxLoadDefScript("LoadMorphDesc", name, ".mrp", kKeywords);
  g_ld = Loader{};
}

void morphInit() {
  // Starts from empty lists, so a repeated init does not keep the definitions of the last one.
  morphShutdown();
  LoadMorphDesc("morph");
}

// Unlike FindLightDef, this ignores case and accepts a null name.
MORPHDEF* FindMorphDef(const char* name) {
  if (!name) return nullptr;
  for (MORPHDEF* d = g_defs; d; d = d->next) {
    if (strcasecmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

int fxTriggerMorph(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name, void** cachedDef) {
  // The cache is read but not filled here, so an empty one means a search by name.
  MORPHDEF* d = cachedDef && *cachedDef ? static_cast<MORPHDEF*>(*cachedDef) : FindMorphDef(name);
  // An unknown name is fatal, while a known morph without a source just starts nothing.
  if (!d) QV_FATAL("MORPH - Unknown Morph definition %s", name ? name : "");
  if (!d->source) return 0;
  MORPHINST* m = g_spare;
  if (m) {
    g_spare = m->next;
  } else {
    m = static_cast<MORPHINST*>(GetMem(sizeof(MORPHINST)));
  }
  // A spare record still holds its old values. Clearing it also sets prev to null, which push does
  // not do, and starts clock and target at 0.
  memset(m, 0, sizeof *m);
  m->effect = inst;
  m->def = d;
  m->loopsLeft = d->loopCount;
  VEC3 off, sc;
  // Drawn once per instance, so repeats of the loop keep the same offset and scale.
  fxDrawRangeVec(d->offset, &off);
  fxDrawRangeVec(d->scale, &sc);
  m->offset[0] = off.x;
  m->offset[1] = off.y;
  m->offset[2] = off.z;
  // Without an effect, the definition's scale is used alone.
  const float* es = inst ? inst->scale : nullptr;
  m->scale[0] = sc.x * (es ? es[0] : 1.0f);
  m->scale[1] = sc.y * (es ? es[1] : 1.0f);
  m->scale[2] = sc.z * (es ? es[2] : 1.0f);
  g_live.push(m);
  if (stopSlot) *stopSlot = {stopMorph, m};
  if (endNotify) m->end = *endNotify;
  return 1;
}

// Expects targets that passed checkTargets, because sections and vertices are paired by index with
// no further test.
void morphBlend(FVFMODEL* source, const FVFMODEL* a, const FVFMODEL* b, float t) {
  const float* ca = a->sphere;
  const float* cb = b->sphere;
  float d2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    source->sphere[i] = (ca[i] + cb[i]) * 0.5f;
    d2 += (cb[i] - ca[i]) * (cb[i] - ca[i]);
  }
  // Independent of t, so it is the same for the whole stretch between two targets. With centres 2
  // apart and fourth values 5 and 7 it gives 0.5 * (4 + 5 + 7) = 8.
  source->sphere[3] = 0.5f * (d2 + ca[3] + cb[3]);
  for (size_t k = 0; k < source->sections.size(); ++k) {
    FVFSECTION& s = source->sections[k];
    const FVFSECTION& sa = a->sections[k];
    const FVFSECTION& sb = b->sections[k];
    if (!s.vb || s.vertexCount == 0) continue;
    void* data = nullptr;
    if (!qvvbInsert(s.vb, &data, 0, 0, s.vertexCount) || !data) QV_FATAL("qvvbInsert() failed!");
    auto* out = static_cast<uint8_t*>(data);
    for (uint32_t v = 0; v < s.vertexCount; ++v) {
      float fa[6], fb[6], fo[6];
      memcpy(fa, sa.vertices.data() + static_cast<size_t>(v) * sa.vertexSize, sizeof fa);
      memcpy(fb, sb.vertices.data() + static_cast<size_t>(v) * sb.vertexSize, sizeof fb);
      // Blends position and normal alike, and the normal is not brought back to unit length. From
      // 2 to 6 at t 0.25 gives 3.
      for (int i = 0; i < 6; ++i) fo[i] = fa[i] + (fb[i] - fa[i]) * t;
      // Only the first 24 bytes of the vertex are written; the rest keeps what the source file put
      // there.
      memcpy(out + static_cast<size_t>(v) * s.vertexSize, fo, sizeof fo);
    }
    if (!qvvbCommit(s.vb)) QV_FATAL("qvvbCommit() failed!");
  }
}

void morphUpdate(float step) {
  g_live.walk([&](MORPHINST* m) {
    const MORPHDEF* d = m->def;
    m->clock += step;
    while (m->target + 1 < d->targetCount && m->clock > d->targets[m->target + 1].time) ++m->target;
    const int i = m->target;
    // Before the first target's time and after the last one's nothing is blended, and the source
    // keeps its shape.
    if (i + 1 < d->targetCount && m->clock > d->targets[i].time) {
      const float span = d->targets[i + 1].time - d->targets[i].time;
      const float t = span > 0.0f ? (m->clock - d->targets[i].time) / span : 1.0f;
      morphBlend(d->source, d->targets[i].model, d->targets[i + 1].model, t);
    }
    // Tested after the blend, so the step that ends the life still shapes the model.
    if (m->clock >= d->life) {
      if (m->loopsLeft <= 0) {
        endInst(m);
      } else {
        // The time beyond the life is dropped: with life 1000 and the clock at 1016, the next run
        // starts at 0, not 16.
        m->clock = 0.0f;
        m->target = 0;
        --m->loopsLeft;
      }
    }
  });
}

void morphRender() {
  for (MORPHINST* m = g_live.first; m; m = m->next) {
    MAT34 mtx;
    EFFECTINST* e = m->effect;
    if (e && e->frame) {
      // A copy, so the scale and offset below do not change the frame's own matrix.
      mtx = *qvcrdGetWorldMatrix(e->frame);
    } else {
      VEC3 at{0, 0, 0};
      if (e) fxWorldToFloat(&at, &e->position);
      qvMtxMakeTranslation(&mtx, at.x, at.y, at.z);
    }
    qvMtxScaleLocal(&mtx, m->scale[0], m->scale[1], m->scale[2]);
    qvMtxTranslate(&mtx, m->offset[0], m->offset[1], m->offset[2]);
    rndrSetModelMatrix(&mtx);
    // Like a cloth, a morph's vertices carry normals and no colour: drawn in the race's unlit
    // effects pass they would come out white whatever the material, so they are drawn lit.
    VIEWPORT* vp = qvvpGetCurrent();
    // The old mode is put back after each model, so that what is drawn next in this viewport is
    // not affected.
    const int old = vp ? qvvpSetLightMode(vp, 1) : 0;
    fvfRender(m->def->source);
    if (vp) qvvpSetLightMode(vp, old);
  }
}

void morphShutdown() {
  while (g_live.first) endInst(g_live.first);
  for (MORPHDEF* d = g_defs; d; d = d->next) releaseDef(d);
  g_defs = nullptr;
  while (g_spare) {
    MORPHINST* m = g_spare;
    g_spare = m->next;
    FreeMem(m);
  }
}

// Drops the definitions and the loader state but leaves g_live alone, whose records point at those
// definitions, so it must not be used while morphs are running.
void morphAbandonLoad() {
  for (MORPHDEF* d = g_defs; d; d = d->next) releaseDef(d);
  g_defs = nullptr;
  g_ld = Loader{};
}

MORPHINST* morphFirstInst() { return g_live.first; }

// These names are the ones FX_MODULE_ROW builds for the morph row; they only pass the call on.
void fxMorphsInit() { morphInit(); }
void fxMorphsUpdate(float dt) { morphUpdate(dt); }
void fxMorphsRender() { morphRender(); }
void fxMorphsFree() { morphShutdown(); }
int fxMorphTrigger(EFFECTINST* inst, FXCALLBACK* stopSlot, FXCALLBACK* endNotify, const char* name, void** cachedDef) {
  return fxTriggerMorph(inst, stopSlot, endNotify, name, cachedDef);
}
void* fxMorphFind(const char* name) { return FindMorphDef(name); }
