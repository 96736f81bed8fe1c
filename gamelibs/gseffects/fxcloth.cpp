// Cloth media: the definitions of cloths.txt, the levels of detail a cloth medium is built from
// (simulated cloths, each optionally followed by a static copy at half resolution), and the slot
// functions that step, draw and free them.
#include "gamelibs/gseffects/fxcloth.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "engine/qvcore/qvcpu.h"
#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvmodels/qvmuf.h"
#include "gamelibs/gseffects/fxmodules.h"

namespace {

// An anchor list longer than any mesh can have nodes is cut here; its lines are still read.
constexpr int kMaxAnchors = 65536;

// Table of g_max entries, allocated once per load and not moved, so pointers into it hold until
// clothFree. Entries below g_count are finished.
CLOTHDEF* g_defs = nullptr;
int g_max = 0;
int g_count = 0;
// Stays 0 until a script was read; until then levels cannot be added by name and media cannot be
// cloned.
int g_loaded = 0;
int g_open = -1;  // table position of the block being read, -1 outside one

// Relies on both pointers being null or owned by the definition, which is why the table is zeroed
// when it is allocated.
void freeDef(CLOTHDEF* d) {
  if (d->material) FreeMem(d->material);
  if (d->anchors) FreeMem(d->anchors);
  d->material = nullptr;
  d->anchors = nullptr;
  d->anchorCount = 0;
}

void defaults(CLOTHDEF* d, int32_t id) {
  // A CLOTH line inside an open block starts the same entry again, and the memset alone would lose
  // what that entry already owns.
  freeDef(d);
  memset(d, 0, sizeof *d);
  d->id = id;
  d->width = d->depth = 1.0f;
  d->nodesAcross = d->nodesDeep = 4;
  d->mass = 1.0f;
  d->repeatX = d->repeatZ = 1.0f;
}

CLOTHDEF* openDef(const char* outsideMessage) {
  if (g_open < 0) QV_FATAL("%s", outsideMessage);
  return &g_defs[g_open];
}

void kwMaxCloths(PARSER* p) {
  if (g_defs) QV_FATAL("Second MAXCLOTHS keyword found in cloths script. Only one allowed!");
  int n = parReadInt(p);
  if (n < 0) n = 0;
  if (n > 4096) n = 4096;
  g_max = n;
  g_count = 0;
  // Room for at least one entry, so that g_defs is set even for a count of 0 and a second
  // MAXCLOTHS is still noticed.
  const size_t bytes = sizeof(CLOTHDEF) * static_cast<size_t>(n > 0 ? n : 1);
  g_defs = static_cast<CLOTHDEF*>(GetMem(static_cast<uint32_t>(bytes)));
  memset(g_defs, 0, bytes);
}

// Opens the next free entry, or restarts the open one when ENDCLOTH has not come yet. Names are
// kept and compared only as their GenID value, so two names with the same value are a fatal
// conflict.
void kwCloth(PARSER* p) {
  if (!g_defs) QV_FATAL("MAXCLOTHS value must be set at start of cloths script");
  parNextToken(p);
  const auto id = static_cast<int32_t>(GenID(p->token));
  if (g_open < 0) {
    if (g_count >= g_max) QV_FATAL("Maximum cloth definitions reached, increase MAXCLOTHS value in cloth script");
    g_open = g_count;
  }
  for (int i = 0; i < g_count; ++i) {
    if (g_defs[i].id == id) QV_FATAL("Cloth definition name ID conflict, see R&D");
  }
  defaults(&g_defs[g_open], id);
}

void readSize(PARSER* p, const char* axis, float* extent, int32_t* nodes) {
  *extent = parReadFloat(p);
  const int n = parReadInt(p);
  // A multiple of 4 divides evenly when the static copy halves the grid: 12 nodes become 6.
  if (n % 4 != 0) QV_FATAL("%s node value in cloth script must be a multiple of 4", axis);
  // 0 and negative counts are multiples of 4 too, but give no grid to simulate.
  if (n < 4) QV_FATAL("%s node value in cloth script must be at least 4", axis);
  *nodes = n;
}

void kwXSize(PARSER* p) {
  CLOTHDEF* d = openDef("XSIZE keyword outside section in cloth script");
  readSize(p, "XSIZE", &d->width, &d->nodesAcross);
}
void kwZSize(PARSER* p) {
  CLOTHDEF* d = openDef("ZSIZE keyword outside section in cloth script");
  readSize(p, "ZSIZE", &d->depth, &d->nodesDeep);
}
void kwMass(PARSER* p) { openDef("MATERIAL keyword outside section in cloth script")->mass = parReadFloat(p); }
// An unknown word leaves the type as it was, which is CLOTH1 in a fresh block.
void kwType(PARSER* p) {
  CLOTHDEF* d = openDef("TYPE keyword outside section in cloth script");
  parNextToken(p);
  const char* words[4] = {"CLOTH1", "CLOTH2", "NET1", "NET2"};
  for (int i = 0; i < 4; ++i) {
    if (strcasecmp(p->token, words[i]) == 0) d->clothType = i;
  }
}
void kwMaterial(PARSER* p) {
  CLOTHDEF* d = openDef("MATERIAL keyword outside section in cloth script");
  parNextToken(p);
  // The name is copied because the token is overwritten by the next read.
  const size_t len = strlen(p->token);
  if (d->material) FreeMem(d->material);
  d->material = static_cast<char*>(GetMem(static_cast<uint32_t>(len + 1)));
  memcpy(d->material, p->token, len + 1);
  d->repeatX = parReadFloat(p);
  d->repeatZ = parReadFloat(p);
}
// Reads a count and then one line of column and row for each anchor. A second ANCHORS list
// replaces the first.
void kwAnchors(PARSER* p) {
  CLOTHDEF* d = openDef("LODFACTOR keyword outside section in cloth script");
  const int n = parReadInt(p);
  if (n < 0) QV_FATAL("ANCHORS value in cloth script must not be negative");
  if (d->anchors) FreeMem(d->anchors);
  d->anchors = nullptr;
  d->anchorCount = 0;
  const int keep = n < kMaxAnchors ? n : kMaxAnchors;
  if (keep > 0) d->anchors = static_cast<CLOTHANCHOR*>(GetMem(static_cast<uint32_t>(sizeof(CLOTHANCHOR) * keep)));
  for (int i = 0; i < n; ++i) {
    parReadLine(p);
    // The list ends with the file, whatever count it announced.
    if (p->line[0] == '\0') break;
    const int col = parReadInt(p), row = parReadInt(p);
    // Lines beyond the limit are still read, so that they are not taken for keywords afterwards.
    if (i >= keep) continue;
    // Nodes are numbered row by row: with 8 across, row 2 and column 3 give 19. XSIZE must
    // therefore stand before ANCHORS, or the default of 4 across is used. The 64-bit product
    // cannot overflow, and a result outside 32 bits becomes -1, which ENDCLOTH removes.
    const int64_t node = static_cast<int64_t>(row) * d->nodesAcross + col;
    CLOTHANCHOR& a = d->anchors[d->anchorCount++];
    a.node = node >= INT32_MIN && node <= INT32_MAX ? static_cast<int32_t>(node) : -1;
    a.x = a.y = a.z = 0.0f;
  }
}
void kwInitialMuf(PARSER* p) {
  CLOTHDEF* d = openDef("INITIALMUF keyword outside section in cloth script");
  parNextToken(p);
  fxCopyName(d->initialMuf, p->token, CLOTH_MUF_NAME_SIZE - 1);
}
void kwEndCloth(PARSER*) {
  // Outside a block there is nothing to close: the line changes nothing.
  if (g_open < 0) return;
  CLOTHDEF* d = &g_defs[g_open];
  if (!d->material) QV_FATAL("No material specified during cloth script section");
  d->nodeCount = d->nodesAcross * d->nodesDeep;
  // Checked only now because ZSIZE may follow ANCHORS. A bad anchor is overwritten by the last one
  // and the same place tested again: with 16 nodes, 3, 99, 7 becomes 3, 7. The order of the list
  // is not kept.
  for (int i = 0; i < d->anchorCount;) {
    if (d->anchors[i].node < 0 || d->anchors[i].node >= d->nodeCount) {
      QV_TRACE(4, "There are invalid anchors in cloth %d", g_open);
      d->anchors[i] = d->anchors[--d->anchorCount];
    } else {
      ++i;
    }
  }
  // Only now does the entry count, so FindClothDef does not return a block that is still open.
  ++g_count;
  g_open = -1;
}

const COMTABLE kClothKeywords[] = {
    {"MAXCLOTHS", kwMaxCloths}, {"CLOTH", kwCloth},     {"XSIZE", kwXSize},
    {"ZSIZE", kwZSize},         {"MASS", kwMass},       {"TYPE", kwType},
    {"MATERIAL", kwMaterial},   {"ANCHORS", kwAnchors}, {"INITIALMUF", kwInitialMuf},
    {"ENDCLOTH", kwEndCloth},   {nullptr, nullptr},
};

// --- Slot functions -----------------------------------------------------------------------------

// A cloth's vertices carry normals and no colour of their own. The race draws its effects unlit,
// where such vertices come out white whatever the material: a cloth is drawn lit, so that its
// material's colour and the scene's lights show on it, and the view's mode is given back after.
void drawLit(CRD* frame, MUF* mesh) {
  // Without a current viewport the mesh is still drawn, with no mode to set or restore.
  VIEWPORT* vp = qvvpGetCurrent();
  const int old = vp ? qvvpSetLightMode(vp, 1) : 0;
  fxRenderMuf(frame, mesh);
  if (vp) qvvpSetLightMode(vp, old);
}

// What a slot's object points to depends on its kind: a KLOTH for a simulated cloth, a MUF for the
// static copy. Each function here must only be put in a slot of the matching kind.
void clothDynamicUpdate(void* object, void*, CRD* frame) {
  if (!frame) {
    QV_TRACE(3, "clothMUFPreRender() : Invalid CRD");
    return;
  }
  klothStep(static_cast<KLOTH*>(object), frame);
}
void clothDynamicRender(void* object, void*, CRD* frame) {
  if (!frame) {
    QV_TRACE(3, "clothMUFPreRender() : Invalid CRD");
    return;
  }
  drawLit(frame, static_cast<KLOTH*>(object)->mesh);
}
void clothDynamicDestroy(void* object, void* data, CRD*) {
  // The slot record belongs to the medium, but the definition it names belongs to the table and is
  // not freed here.
  if (data) FreeMem(data);
  klothDestroy(static_cast<KLOTH*>(object));
}
void clothMUFPreRender(void* object, void*, CRD* frame) {
  if (!frame) {
    QV_TRACE(3, "clothMUFPreRender() : Invalid CRD");
    return;
  }
  drawLit(frame, static_cast<MUF*>(object));
}
void clothStaticDestroy(void* object, void* data, CRD*) {
  mufDestroy(static_cast<MUF*>(object));
  if (data) FreeMem(data);
}

// Kind 0 is a simulated cloth alone, 1 a simulated cloth with a static copy wanted after it, and 2
// that copy. clothMediumClone and clothLODSwitch decide by these values.
CLOTHSLOT* newSlot(CLOTHDEF* def, int kind) {
  auto* s = static_cast<CLOTHSLOT*>(GetMem(sizeof(CLOTHSLOT)));
  s->def = def;
  s->kind = kind;
  return s;
}

// The copy takes the master's shape, its normals follow and its buffer is rebuilt to draw it.
void shapeCopy(MUF* copy, KLOTH* master, int extend) {
  // The order matters: bounds and normals are worked out from the copied points, and the refresh
  // comes last so that it sees both.
  clothCopyMasterMUF(copy, master->mesh, master->def);
  mufCalcBounds(copy, extend);
  clothCalcNormals(copy);
  clothRefreshMesh(copy);
}

}  // namespace

// --- Definitions --------------------------------------------------------------------------------

int LoadClothDesc(const char* name) {
  g_open = -1;
  char path[300];
  snprintf(path, sizeof path, "scripts\\%s.txt", name);
  const int read = fxRunDefScript("LoadPertDesc", path, kClothKeywords, 0);
  // An open block at the end of the file was never counted or checked. A script that could not be
  // read returns 0 without a fatal report.
  if (read && g_open >= 0) QV_FATAL("Could not find ENDCLOTH at end of script");
  return read;
}

void clothFree() {
  // Whatever a load left (a finished one, or one a fatal report cut short) is given back.
  if (g_defs) {
    // Runs over the whole table, not just the finished entries, because an open block may own
    // memory too; unused entries are zero.
    for (int i = 0; i < g_max; ++i) freeDef(&g_defs[i]);
    FreeMem(g_defs);
  }
  g_defs = nullptr;
  g_max = g_count = 0;
  g_loaded = 0;
  g_open = -1;
}

void clothAbandonLoad() { clothFree(); }

void clothInit() {
  // Without this processor support no definitions are loaded.
  if (!qvKatmaiEnabled()) return;
  clothFree();
  if (LoadClothDesc("cloths")) g_loaded = 1;
}

CLOTHDEF* FindClothDef(const char* name) {
  if (!name) return nullptr;
  const auto id = static_cast<int32_t>(GenID(name));
  for (int i = 0; i < g_count; ++i) {
    if (g_defs[i].id == id) return &g_defs[i];
  }
  return nullptr;
}

int clothDefCount() { return g_count; }

// --- Media --------------------------------------------------------------------------------------

FXMEDIUM* clothCreateMedium(float lodScale) {
  // A new medium has no levels. They are appended by clothMediumAddLOD, and slotCount is both
  // their number and the next free place.
  FXMEDIUM* m = fxMediumAlloc();
  if (!m) {
    QV_TRACE(7, "Failed to create effect medium for perturbation");
    return nullptr;
  }
  m->type = FXMEDIUM_CLOTH;
  m->slotCount = 0;
  m->frame = nullptr;
  m->worldPos = {0, 0, 0};
  m->lodScale = lodScale;
  m->lodSwitch = clothLODSwitch;
  m->clone = clothMediumClone;
  m->bind = clothMediumBind;
  return m;
}

int clothMediumAddLODByName(FXMEDIUM* m, const char* name) {
  if (!g_loaded || !m) return 0;
  // An empty name or "none" still takes up a level, one that has nothing to draw.
  if (!name || !name[0] || strcasecmp(name, "none") == 0) return clothMediumAddLOD(m, nullptr, 0);
  // A leading % asks for the static copy: "%flag" adds the cloth "flag" simulated, followed by its
  // half-resolution copy.
  const int withStatic = name[0] == '%';
  const char* bare = withStatic ? name + 1 : name;
  CLOTHDEF* d = FindClothDef(bare);
  if (!d) {
    QV_TRACE(4, "Unknown cloth definition: %s", bare);
    return 0;
  }
  return clothMediumAddLOD(m, d, withStatic);
}

// Appends one level, or two with the static copy. Returns 0 when the medium is full, is not a
// cloth medium, or the simulated cloth cannot be made.
int clothMediumAddLOD(FXMEDIUM* m, CLOTHDEF* def, int withStatic) {
  if (!m || m->slotCount >= FX_MEDIUM_SLOTS || m->type != FXMEDIUM_CLOTH) return 0;
  if (!def) {
    // Only the count moves on. clothMediumClone recognises such a level by its null slotData.
    ++m->slotCount;
    return 1;
  }
  KLOTH* k = klothCreate(def);
  if (!k) return 0;
  klothSetStiffness(k, 0.3f);
  klothSetDamping(k, 0.96f);
  // The copy needs a slot of its own; with only one left the simulated cloth comes alone.
  const int roomForCopy = m->slotCount + 2 <= FX_MEDIUM_SLOTS;
  if (withStatic && !roomForCopy) {
    QV_TRACE(5, "clothMediumAddLOD() : No slot left for the static cloth copy");
    withStatic = 0;
  }
  const int s = m->slotCount;
  m->slotObject[s] = k;
  // Uses withStatic as the check above left it, so a cloth whose copy found no room is kind 0, and
  // a clone will not ask for the copy either.
  m->slotData[s] = newSlot(def, withStatic ? 1 : 0);
  m->slotUpdate[s] = clothDynamicUpdate;
  m->slotRender[s] = clothDynamicRender;
  m->slotDestroy[s] = clothDynamicDestroy;
  // Pins each anchor at the place its node has in the newly made mesh. An anchor with no such
  // vertex keeps its coordinates.
  for (int i = 0; i < k->anchorCount; ++i) {
    const MUFVEC4* v = mufGetVert(k->mesh, k->anchors[i].node);
    if (!v) continue;
    k->anchors[i].x = v->x;
    k->anchors[i].y = v->y;
    k->anchors[i].z = v->z;
  }
  ++m->slotCount;
  if (!withStatic) return 1;
  // A short-lived plain copy that shares the material name with def, so it must not go through
  // freeDef. A grid of 8 by 12 becomes 4 by 6, which is 24 nodes.
  CLOTHDEF half = *def;
  half.nodesAcross = def->nodesAcross / 2;
  half.nodesDeep = def->nodesDeep / 2;
  half.nodeCount = half.nodesAcross * half.nodesDeep;
  const FXGRIDDESC desc{half.width,    half.depth,   half.nodesAcross, half.nodesDeep,
                        half.material, half.repeatX, half.repeatZ};
  MUF* copy = fxModelCreateGrid(&desc);
  if (!copy) {
    QV_TRACE(5, "clothMediumAddLOD() : Failed to create static cloth MUF");
    // Still a success: the simulated cloth is already in place and works without its copy.
    return 1;
  }
  shapeCopy(copy, k, 0);
  const int c = m->slotCount;
  m->slotObject[c] = copy;
  m->slotData[c] = newSlot(def, 2);
  // No update function is set: the copy does not move by itself and only takes a new shape in
  // clothLODSwitch.
  m->slotRender[c] = clothMUFPreRender;
  m->slotDestroy[c] = clothStaticDestroy;
  ++m->slotCount;
  return 1;
}

int clothMediumBind(FXMEDIUM* m, CRD* frame) {
  m->frame = frame;
  return 1;
}

// Builds new cloths from the same definitions, so the clone starts in the rest shape and not in
// the current shape of the original. It is not bound to a frame yet.
FXMEDIUM* clothMediumClone(FXMEDIUM* m) {
  if (!g_loaded || !m) return nullptr;
  FXMEDIUM* c = clothCreateMedium(m->lodScale);
  if (!c) return nullptr;
  for (int i = 0; i < m->slotCount && i < FX_MEDIUM_SLOTS; ++i) {
    auto* s = static_cast<CLOTHSLOT*>(m->slotData[i]);
    if (!s) {
      clothMediumAddLOD(c, nullptr, 0);
    } else if (s->kind == 0 || s->kind == 1) {
      clothMediumAddLOD(c, s->def, s->kind);
    }
  }
  return c;
}

// When the view changes from a simulated cloth to its static copy, the copy takes the cloth's
// present shape, so the change does not show as a jump. Any other change of level does nothing.
void clothLODSwitch(void* prevObject, void* prevData, void* curObject, void* curData) {
  if (!prevObject || !prevData || !curObject || !curData) return;
  if (static_cast<CLOTHSLOT*>(curData)->kind != 2 || static_cast<CLOTHSLOT*>(prevData)->kind != 1) return;
  shapeCopy(static_cast<MUF*>(curObject), static_cast<KLOTH*>(prevObject), 1);
}

// Takes every second node in both directions; def is the full-size definition. With 8 across, row
// 1 and column 2 of the copy is point 1 * 4 + 2 = 6 and comes from point 2 * 8 + 4 = 20 of the
// master.
void clothCopyMasterMUF(MUF* copy, MUF* master, const CLOTHDEF* def) {
  const int across = def->nodesAcross;
  const int w = across / 2, h = def->nodesDeep / 2;
  const int copyPoints = mufGetNumVerts(copy), masterPoints = mufGetNumVerts(master);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      int to = r * w + c, from = 2 * r * across + 2 * c;
      if (to >= copyPoints || from >= masterPoints) {
        QV_TRACE(2, "clothCopyMasterMUF() : Invalid MUF point");
        if (to >= copyPoints) to = 0;
        if (from >= masterPoints) from = 0;
      }
      MUFVEC4* dst = mufGetVert(copy, to);
      const MUFVEC4* src = mufGetVert(master, from);
      if (!dst || !src) continue;
      dst->x = src->x;
      dst->y = src->y;
      dst->z = src->z;
    }
  }
}

// Expects a two-sided grid in group 0, with the front strips and vertex records in the first half
// and their back counterparts in the same order in the second. Front normals are computed and the
// back ones are their negatives.
void clothCalcNormals(MUF* mesh) {
  MUFGROUP* g = mesh ? mufGetGroup(mesh, 0) : nullptr;
  if (!g) return;
  const int strips = mufGetNumStrips(g) / 2;
  const int recs = mufGetNumVertRecs(g) / 2;
  const int verts = mufGetNumVerts(mesh);
  for (int r = 0; r < recs; ++r) g->vert_recs[static_cast<size_t>(r)].normal = {0, 0, 0, 0};
  for (int s = 0; s < strips; ++s) {
    const uint32_t *pts = nullptr, *vr = nullptr, *backPts = nullptr;
    const int tris = mufGetStrip(g, s, &pts, &vr);
    const int backTris = mufGetStrip(g, s + strips, &backPts, nullptr);
    for (int k = 0; k < tris; ++k) {
      VEC3 p[3];
      bool ok = true;
      for (int c = 0; c < 3; ++c) {
        // In a strip, triangle k uses records k, k + 1 and k + 2.
        const uint32_t rec = vr[k + c];
        if (rec >= g->vert_recs.size() || g->vert_recs[rec].vert_index >= static_cast<uint32_t>(verts)) {
          ok = false;
          break;
        }
        const MUFVEC4& v = mesh->verts[g->vert_recs[rec].vert_index];
        p[c] = {v.x, v.y, v.z};
      }
      if (!ok) continue;
      VEC3 e1{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
      VEC3 e2{p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
      VEC3 n;
      // The winding of a strip alternates, so odd triangles swap the factors; otherwise
      // neighbouring normals would point to opposite sides and cancel out.
      if (k % 2 == 0) {
        qvVecCross(&n, &e1, &e2);
      } else {
        qvVecCross(&n, &e2, &e1);
      }
      const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      // A degenerate triangle keeps a zero normal instead of dividing by its zero length.
      if (len > 0.0f) n = {n.x / len, n.y / len, n.z / len};
      // The points hold one flat normal per triangle, while the vertex records gather the sum over
      // the triangles that meet there.
      if (pts[k] < g->points.size()) g->points[pts[k]] = {n.x, n.y, n.z, 0};
      if (k < backTris && backPts[k] < g->points.size()) g->points[backPts[k]] = {-n.x, -n.y, -n.z, 0};
      for (int c = 0; c < 3; ++c) {
        const uint32_t rec = vr[k + c];
        if (rec >= static_cast<uint32_t>(recs)) continue;
        MUFVEC4& acc = g->vert_recs[rec].normal;
        // Each normal was brought to length 1 first, so large and small triangles weigh the same.
        acc.x += n.x;
        acc.y += n.y;
        acc.z += n.z;
      }
    }
  }
  for (int r = recs - 1; r >= 0; --r) {
    MUFVEC4& v = g->vert_recs[static_cast<size_t>(r)].normal;
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len > 0.0f) v = {v.x / len, v.y / len, v.z / len, 0};
    // With 9 front records, record 2 writes its negative to record 11.
    g->vert_recs[static_cast<size_t>(r + recs)].normal = {-v.x, -v.y, -v.z, 0};
  }
}

// --- Module entries -----------------------------------------------------------------------------

void fxClothsInit() { clothInit(); }
void fxClothsUpdate(float dt) { fxUpdateMedia(dt); }
// Nothing to do here: cloths are drawn through the render functions in their medium's slots.
void fxClothsRender() {}
// Media still live when the library stops are freed with it: their levels refer to the
// definitions freed here.
void fxClothsFree() {
  fxMediumFreeAll();
  clothFree();
}
