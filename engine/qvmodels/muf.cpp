// Editable meshes: loading, building, bounds and the vertex buffers of their groups.
#include <cstring>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmodels/qvmuf.h"
#include "engine/qvmodels/qvsphere.h"

namespace {

// The texture set count sits in the bits of FVF_TEXMASK, so it is read by masking and shifting
// down by 8: 0x112 gives 1.
enum : uint32_t { FVF_XYZ = 0x002, FVF_NORMAL = 0x010, FVF_TEXMASK = 0xF00 };

// The checked lookup of the building functions: a bad index is a fatal error here, while
// mufGetGroup answers the same case with null.
MUFGROUP* groupAt(MUF* muf, int i, const char* fn) {
  if (!muf || i < 0 || static_cast<size_t>(i) >= muf->groups.size())
    QV_FATAL("%s(): no group %d", fn, i);
  return muf->groups[static_cast<size_t>(i)].get();
}

// Drops the buffer and the indices together, so that neither is left describing an older state of
// the group. The records, strips and material they were built from stay.
void releaseBuffer(MUFGROUP* g) {
  if (g->vb) qvvbRelease(&g->vb);
  g->indices.clear();
  g->index_count = 0;
}

}  // namespace

// Refused capacities give null rather than a fatal error. The box is kept as passed in until
// mufCalcBounds runs, and the caller frees the mesh with mufDestroy.
MUF* mufCreate(const float boxMin[4], const float boxMax[4], int vertCapacity, int groupCapacity) {
  if (vertCapacity < 1 || vertCapacity > MUF_MAX_VERTS || groupCapacity < 1) return nullptr;
  QV_ALLOC_TEXT("mufCreate(): GetMem() failure!");
  MUF* m = new MUF{};
  memcpy(m->box_min, boxMin, sizeof m->box_min);
  memcpy(m->box_max, boxMax, sizeof m->box_max);
  m->vert_capacity = vertCapacity;
  m->group_capacity = groupCapacity;
  // Callers keep pointers to vertices while adding more: the table never moves.
  m->verts.reserve(static_cast<size_t>(vertCapacity));
  return m;
}

// A missing or refused file gives null; a material that fails to load is replaced by the default
// one, and only the lack of that is fatal.
MUF* mufLoad(const char* name) {
  if (!name) return nullptr;
  const int size = qvfsFileSize(name);
  if (size < 0) return nullptr;
  void* block = qvfsLoad(name, 0);
  if (!block) return nullptr;
  MUF* m = nullptr;
  MUFPARSE result;
  {
    QV_ALLOC_TEXT("mufLoad(): !GetMem()");
    m = new MUF{};
    result = mufParse(static_cast<const uint8_t*>(block), static_cast<size_t>(size), m);
  }
  // The parser has finished with the file's bytes, so they are released before the result is
  // looked at, which covers both outcomes.
  qvfsUnloadAddr(block);
  if (result != MUFPARSE_OK) {
    QV_TRACE(2, "mufLoad(): %s refused (%d)", name, static_cast<int>(result));
    delete m;
    return nullptr;
  }
  for (auto& gp : m->groups) {
    MUFGROUP* g = gp.get();
    if (!qvmatLoad(g->material_name, 0, &g->material) && !qvmatGetDefault(&g->material))
      QV_FATAL("Failed to get the default material. %s", qvmatInterpretErrorCode());
    // The material has to be set by now, since its flags decide the vertex format of the buffer.
    mufValidateVB(m, g);
  }
  // With extend at 0 the box is taken from the vertices alone, if there are any, and replaces the
  // one that was parsed.
  mufCalcBounds(m, 0);
  return m;
}

void mufDestroy(MUF* muf) {
  if (!muf) return;
  for (size_t i = muf->groups.size(); i-- > 0;) {
    MUFGROUP* g = muf->groups[i].get();
    releaseBuffer(g);
    if (g->material) qvmatRelease(g->material);
  }
  delete muf;
}

// The returned index is what mufAddVertRec expects as vertIndex.
int mufAddVertex(MUF* muf, const float v[4]) {
  if (static_cast<int>(muf->verts.size()) >= muf->vert_capacity)
    QV_FATAL("mufAddVertex(): the mesh holds its %d vertices already", muf->vert_capacity);
  muf->verts.push_back({v[0], v[1], v[2], v[3]});
  return static_cast<int>(muf->verts.size()) - 1;
}

int mufAddGroup(MUF* muf, MATERIAL material, int pointCapacity, int vertRecCapacity, int stripCapacity,
                int fanCapacity) {
  if (static_cast<int>(muf->groups.size()) >= muf->group_capacity)
    QV_FATAL("mufAddGroup(): the mesh holds its %d groups already", muf->group_capacity);
  if (pointCapacity < 0 || vertRecCapacity < 0 || vertRecCapacity > MUF_MAX_VERTS || stripCapacity < 0 ||
      fanCapacity < 0)
    QV_FATAL("mufAddGroup(): negative or too large capacity");
  auto g = QV_ALLOC_EXPR(std::make_unique<MUFGROUP>(), "mufAddGroup(): GetMem() failed!");
  g->point_capacity = pointCapacity, g->vert_rec_capacity = vertRecCapacity;
  g->strip_capacity = stripCapacity, g->fan_capacity = fanCapacity;
  // A strip of n triangles takes 2n + 3 words, so this is room for one strip of stripCapacity
  // triangles: 4 gives 11. It is a starting size, which mufAddStrip raises as needed.
  g->strip_list_capacity = stripCapacity < 1 ? 0 : 2 * stripCapacity + 3;
  g->fan_list_capacity = fanCapacity < 1 ? 0 : 2 * fanCapacity + 3;
  {
    QV_ALLOC_TEXT("mufAddGroup(): GetMem() failed!");
    g->points.reserve(static_cast<size_t>(pointCapacity));
    g->vert_recs.reserve(static_cast<size_t>(vertRecCapacity));
  }
  {
    QV_ALLOC_TEXT("mufAddGroup(): !GetMem()");
    g->strip_list.reserve(static_cast<size_t>(g->strip_list_capacity));
    g->strip_table.reserve(static_cast<size_t>(stripCapacity));
  }
  // The group holds a reference of its own, which mufDestroy gives back.
  if (!qvmatAddRef(material)) QV_FATAL("Failed to add material reference. %s", qvmatInterpretErrorCode());
  g->material = material;
  qvmatGetName(material, g->material_name, sizeof g->material_name);
  // The table holds owning pointers, so a MUFGROUP keeps its address when more groups are added.
  QV_ALLOC_EXPR(muf->groups.push_back(std::move(g)), "mufAddGroup(): !GetMem()");
  return static_cast<int>(muf->groups.size()) - 1;
}

int mufAddPoint(MUF* muf, int group, const float p[4]) {
  MUFGROUP* g = groupAt(muf, group, "mufAddPoint");
  if (static_cast<int>(g->points.size()) >= g->point_capacity)
    QV_FATAL("mufAddPoint(): the group holds its %d points already", g->point_capacity);
  g->points.push_back({p[0], p[1], p[2], p[3]});
  return static_cast<int>(g->points.size()) - 1;
}

// A record joins a vertex with a normal and one pair of texture coordinates. Several records may
// name the same vertex, and the vertex must be added first.
int mufAddVertRec(MUF* muf, int group, int vertIndex, const float normal[4], const float uv[2]) {
  MUFGROUP* g = groupAt(muf, group, "mufAddVertRec");
  if (static_cast<int>(g->vert_recs.size()) >= g->vert_rec_capacity)
    QV_FATAL("mufAddVertRec(): the group holds its %d vertex records already", g->vert_rec_capacity);
  if (vertIndex < 0 || static_cast<size_t>(vertIndex) >= muf->verts.size())
    QV_FATAL("mufAddVertRec(): no vertex %d", vertIndex);
  g->vert_recs.push_back({static_cast<uint32_t>(vertIndex), {normal[0], normal[1], normal[2], normal[3]}, uv[0], uv[1]});
  return static_cast<int>(g->vert_recs.size()) - 1;
}

// Takes n point indices, one for each triangle, and n + 2 vertex record indices, one for each
// corner of the strip. Everything is checked before the group is changed.
int mufAddStrip(MUF* muf, int group, int n, const int* pointIndices, const int* vertRecIndices) {
  MUFGROUP* g = groupAt(muf, group, "mufAddStrip");
  if (static_cast<int>(g->strip_table.size()) >= g->strip_capacity)
    QV_FATAL("mufAddStrip(): the group holds its %d strips already", g->strip_capacity);
  // index_count is 16 bits wide, and 21845 triangles give exactly 65535 indices.
  if (n < 0 || (mufGroupTriangles(g) + static_cast<uint32_t>(n)) * 3 > 65535)
    QV_FATAL("mufAddStrip(): %d triangles do not fit the group's indices", n);
  for (int i = 0; i < n; ++i) {
    if (pointIndices[i] < 0 || static_cast<size_t>(pointIndices[i]) >= g->points.size())
      QV_FATAL("mufAddStrip(): no point %d", pointIndices[i]);
  }
  for (int i = 0; i < n + 2; ++i) {
    if (vertRecIndices[i] < 0 || static_cast<size_t>(vertRecIndices[i]) >= g->vert_recs.size())
      QV_FATAL("mufAddStrip(): no vertex record %d", vertRecIndices[i]);
  }
  const int32_t words = 2 * n + 3;
  const int32_t used = static_cast<int32_t>(g->strip_list.size());
  // Unlike the number of strips, the word count may outgrow its capacity: with 11 of 11 words
  // used, another strip of 4 triangles raises it to 11 + 2 * 11 = 33.
  if (used + words > g->strip_list_capacity) g->strip_list_capacity = words + 2 * g->strip_list_capacity;
  QV_ALLOC_TEXT("mufAddStrip(): ReallocMem() failed!");
  // The table stores an offset and not a pointer, so it stays valid when strip_list moves.
  g->strip_table.push_back(static_cast<uint32_t>(used));
  g->strip_list.push_back(static_cast<uint32_t>(n));
  for (int i = 0; i < n; ++i) g->strip_list.push_back(static_cast<uint32_t>(pointIndices[i]));
  for (int i = 0; i < n + 2; ++i) g->strip_list.push_back(static_cast<uint32_t>(vertRecIndices[i]));
  return static_cast<int>(g->strip_table.size()) - 1;
}

// A nonzero extend grows the present box, while 0 starts it afresh. Without vertices the box is
// left alone. Only three components are written back, so the fourth keeps its value.
void mufCalcBounds(MUF* muf, int extend) {
  const size_t n = muf->verts.size();
  if (n > 0) {
    float lo[3], hi[3];
    if (extend) {
      memcpy(lo, muf->box_min, sizeof lo);
      memcpy(hi, muf->box_max, sizeof hi);
    } else {
      // Starting from a real vertex keeps the origin out of the box: x values from 5 to 8 give 5
      // to 8, not 0 to 8.
      const MUFVEC4& last = muf->verts[n - 1];
      lo[0] = hi[0] = last.x, lo[1] = hi[1] = last.y, lo[2] = hi[2] = last.z;
    }
    for (const MUFVEC4& v : muf->verts) {
      const float p[3] = {v.x, v.y, v.z};
      for (int k = 0; k < 3; ++k) {
        if (p[k] < lo[k]) lo[k] = p[k];
        if (p[k] > hi[k]) hi[k] = p[k];
      }
    }
    memcpy(muf->box_min, lo, sizeof lo);
    memcpy(muf->box_max, hi, sizeof hi);
  }
  SPHERE s;
  qvSphereFromPoints(muf->verts.data(), n, sizeof(MUFVEC4), &s);
  muf->sphere[0] = s.x, muf->sphere[1] = s.y, muf->sphere[2] = s.z, muf->sphere[3] = s.r2;
}

// Rebuilds what is derived from the group's material, records and strips: the buffer, the sphere
// and the indices. The buffer holds copies, so a later change to a vertex or record shows there
// only after another call.
void mufValidateVB(MUF* muf, MUFGROUP* g) {
  releaseBuffer(g);
  uint32_t flags = 0;
  if (!qvmatGetFVFFlags(g->material, &flags)) QV_FATAL("mufValidateVB() - qvmatGetFVFFlags() fail!");
  const uint32_t fvf = flags | FVF_XYZ | FVF_NORMAL;
  const uint32_t texSets = (fvf & FVF_TEXMASK) >> 8;
  const size_t count = g->vert_recs.size();
  // A group without records takes this starting value as its sphere.
  SPHERE s{0, 0, 0, 1e16f};
  // A group without corners has nothing to draw and no buffer.
  if (count > 0) {
    VERTEXBUFFER* vb = nullptr;
    if (!qvvbCreate(fvf, static_cast<uint32_t>(count), QVVB_SYSTEMMEMORY, &vb, nullptr, 0))
      QV_FATAL("mufValidateVB() - qvvbCreate() failed!");
    void* data = nullptr;
    if (!qvvbInsert(vb, &data, 0, 0, static_cast<uint32_t>(count)) || !data)
      QV_FATAL("mufValidateVB() - qvvbInsert() failed!");
    const size_t size = static_cast<size_t>(qvvbVertexSize(fvf));
    auto* out = static_cast<uint8_t*>(data);
    // A vertex can be larger than the 24 or 32 bytes copied below, and whatever is not written
    // stays zero.
    memset(out, 0, size * count);
    for (size_t i = 0; i < count; ++i) {
      const MUFVERTREC& r = g->vert_recs[i];
      const MUFVEC4& p = muf->verts[r.vert_index];
      const float v[8] = {p.x, p.y, p.z, r.normal.x, r.normal.y, r.normal.z, r.u, r.v};
      // Six floats, position and normal, make 24 bytes; u and v bring it to 32 and are copied only
      // when the format has a texture set.
      memcpy(out + i * size, v, texSets > 0 ? 32 : 24);
    }
    // The points are read back from the buffer's own memory, so this comes before the commit.
    qvSphereFromPoints(out, count, size, &s);
    if (!qvvbCommit(vb)) QV_FATAL("mufValidateVB() - qvvbCommit() failed!");
    g->vb = vb;
  }
  g->sphere[0] = s.x, g->sphere[1] = s.y, g->sphere[2] = s.z, g->sphere[3] = s.r2;
  QV_ALLOC_EXPR(mufBuildIndices(muf, g, &g->indices), "mufValidateVB() - GetMem() failed!");
  g->index_count = static_cast<uint16_t>(g->indices.size());
}

const float* mufGetBoxMin(const MUF* muf) { return muf->box_min; }
const float* mufGetBoxMax(const MUF* muf) { return muf->box_max; }
int mufGetNumVerts(const MUF* muf) { return static_cast<int>(muf->verts.size()); }
MUFVEC4* mufGetVert(MUF* muf, int i) {
  if (i < 0 || static_cast<size_t>(i) >= muf->verts.size()) return nullptr;
  return &muf->verts[static_cast<size_t>(i)];
}
MUFGROUP* mufGetGroup(MUF* muf, int i) {
  if (!muf || i < 0 || static_cast<size_t>(i) >= muf->groups.size()) return nullptr;
  return muf->groups[static_cast<size_t>(i)].get();
}
int mufGetNumVertRecs(const MUFGROUP* g) { return static_cast<int>(g->vert_recs.size()); }
int mufGetNumStrips(const MUFGROUP* g) { return static_cast<int>(g->strip_table.size()); }
MUFVERTREC* mufGetVertRec(MUFGROUP* g, int i) {
  if (i < 0 || static_cast<size_t>(i) >= g->vert_recs.size()) return nullptr;
  return &g->vert_recs[static_cast<size_t>(i)];
}
// Returns the number of triangles, or -1 for a bad index, since 0 is a valid count. For a strip at
// word 11 with 2 triangles, the points start at 13 - 1 = 12 and the four records at 14. Both
// pointers lead into strip_list, so adding a strip may invalidate them.
int mufGetStrip(const MUFGROUP* g, int i, const uint32_t** points, const uint32_t** vertRecs) {
  if (i < 0 || static_cast<size_t>(i) >= g->strip_table.size()) return -1;
  const uint32_t at = g->strip_table[static_cast<size_t>(i)];
  const uint32_t n = g->strip_list[at];
  if (points) *points = &g->strip_list[at + 1];
  if (vertRecs) *vertRecs = &g->strip_list[at + 1 + n];
  return static_cast<int>(n);
}
const MUFVEC4* mufGetVertRecNormal(const MUFVERTREC* rec) { return &rec->normal; }
