// Meshes: loading, sharing, triangle walks and the draw records.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvfatalfile.h"
#include "engine/qvcore/qvmem.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmodels/modelkey.h"
#include "engine/qvmodels/qvfvf.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvmodels/qvsphere.h"

namespace {

// Bits of the Direct3D vertex format; the texture-coordinate count sits in bits 8 to 11, so 0x200
// means two sets.
enum : uint32_t { FVF_XYZ = 0x002, FVF_NORMAL = 0x010, FVF_DIFFUSE = 0x040, FVF_TEXMASK = 0xF00 };

// Shared meshes by the file name as asked for, without case.
std::unordered_map<std::string, BMF*>& loaded() {
  static std::unordered_map<std::string, BMF*> map;
  return map;
}
std::string keyOf(const char* name) { return qvModelFileKey(name); }

BMFLOADHOOK g_hook = nullptr;
// The position of the triangle walk, shared by all meshes: a second walk started inside a first
// moves the first one too.
int g_iterNext = 0;

// Leaves each group holding one material reference, either from the load or from the default that
// replaces a missing material. bmfDestroy gives these back.
void resolveMaterials(BMF* m) {
  for (BMFGROUP& g : m->groups) {
    const char* name = m->materialNames[g.materialIndex].data();
    MATERIAL mat = nullptr;
    if (!qvmatLoad(name, 0, &mat)) {
      QV_TRACE(4, "Couldn't find material '%s', so using DEFAULT instead.This BMF will no longer be eligable for saving.",
               name);
      if (!qvmatGetDefault(&mat)) QV_FATAL("Failed to get the default material. %s", qvmatInterpretErrorCode());
    }
    g.material = mat;
  }
}

// Normals are scaled to unit length before the plane distances are worked out from them. A normal
// (0,2,0) becomes (0,1,0), and a face through (0,5,0) gets d = -5; in the other order it would get
// -10, which no longer matches the stored normal.
void prepareNormals(BMF* m) {
  for (BMFVEC4& n : m->normals) {
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero normal stays zero rather than turning into NaN for every lit vertex.
    if (len > 0) n.x /= len, n.y /= len, n.z /= len;
  }
  for (BMFTRI& t : m->tris) {
    const BMFVEC4& n = m->normals[t.faceNormal];
    const BMFVEC4& a = m->vertices[t.v[0]];
    t.d = -(n.x * a.x + n.y * a.y + n.z * a.z);
  }
}

void releaseRecord(BMFPRIM* r) {
  if (r->vb) qvvbRelease(&r->vb);
  r->indices.clear();
}

}  // namespace

// Builds the draw record of one group: merged vertices and indices, a static vertex buffer and a
// bounding sphere. The material decides the number of texture-coordinate sets, while position and
// normal are always included and colour only when the mesh has it.
void bmfValidatePrims(BMF* bmf, BMFGROUP* group, BMFPRIM* record) {
  uint32_t flags = 0;
  if (!qvmatGetFVFFlags(group->material, &flags)) QV_FATAL("bmfValidatePrims1() - Cannot retrieve FVF!");
  const uint32_t texSets = (flags & FVF_TEXMASK) >> 8;
  const uint32_t fvf = flags | FVF_XYZ | FVF_NORMAL | (bmf->hasColours ? uint32_t{FVF_DIFFUSE} : 0u);
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  const int size = QV_ALLOC_EXPR(bmfMergeGroup(bmf, group, texSets, &vertices, &indices), "bmfValidatePrims() - GetMem() failed!");
  // bmfMergeGroup returns the bytes per vertex, so the buffer length divided by it is the vertex
  // count.
  const uint32_t count = static_cast<uint32_t>(vertices.size() / static_cast<size_t>(size));
  SPHERE s;
  qvSphereFromPoints(vertices.data(), count, static_cast<size_t>(size), &s);
  VERTEXBUFFER* vb = nullptr;
  // The record's address goes along as the argument for bmfRestorePrim, so the record must stay
  // where it is while the buffer lives.
  if (!qvvbCreateFromMemory(fvf, count, QVVB_STATIC, vertices.data(), &vb, bmfRestorePrim,
                            reinterpret_cast<uintptr_t>(record)))
    QV_FATAL("bmfValidatePrims() - qvvbCreate() failed!");
  releaseRecord(record);
  record->vb = vb;
  record->indices = std::move(indices);
  record->index_count = static_cast<uint16_t>(record->indices.size());
  record->vertex_count = static_cast<uint16_t>(count);
  record->material = group->material;
  record->sphere[0] = s.x, record->sphere[1] = s.y, record->sphere[2] = s.z, record->sphere[3] = s.r2;
  record->group = group;
  record->bmf = bmf;
}

// Refills an existing buffer by merging the group again. The coordinate count comes from the
// buffer's own format, not the material, so the vertices fit the layout it was created with; the
// merged indices are discarded because the record still has its own.
void bmfRestorePrim(VERTEXBUFFER* vb, uintptr_t argument) {
  BMFPRIM* record = reinterpret_cast<BMFPRIM*>(argument);
  const uint32_t texSets = (qvvbGetFVF(vb) & FVF_TEXMASK) >> 8;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  const int size =
      QV_ALLOC_EXPR(bmfMergeGroup(record->bmf, record->group, texSets, &vertices, &indices), "bmfRestorePrim() - GetMem() failed!");
  const uint32_t count = static_cast<uint32_t>(vertices.size() / static_cast<size_t>(size));
  void* data = nullptr;
  if (qvvbInsert(vb, &data, 0, 0, count) && data) {
    memcpy(data, vertices.data(), vertices.size());
    qvvbCommit(vb);
  }
}

void bmfValidate(BMF* bmf) {
  for (BMFPRIM& r : bmf->prims) releaseRecord(&r);
  bmf->prims.clear();
  // One record per group plus a last one that carries only the sphere of the whole mesh. The
  // vector gets its full size before any buffer is made, since growing it later would move the
  // records the buffers point back to.
  QV_ALLOC_EXPR(bmf->prims.resize(bmf->groups.size() + 1), "bmfValidate() - GetMem() failed!");
  for (BMFPRIM& r : bmf->prims) r = BMFPRIM{};
  for (size_t i = 0; i < bmf->groups.size(); ++i) bmfValidatePrims(bmf, &bmf->groups[i], &bmf->prims[i]);
  SPHERE s;
  qvSphereFromPoints(bmf->vertices.data(), bmf->vertices.size(), sizeof(BMFVEC4), &s);
  BMFPRIM& last = bmf->prims.back();
  last.sphere[0] = s.x, last.sphere[1] = s.y, last.sphere[2] = s.z, last.sphere[3] = s.r2;
}

// Returns the shared mesh when the name is already loaded, otherwise reads and registers a new
// one. The file's size is checked first, so even a loaded mesh needs its file to be present. Each
// successful call must be matched by one bmfDestroy.
BMF* LoadBmf(const char* name) {
  if (!name) return nullptr;
  const int stored = qvfsFileSize(name);
  if (stored < 0) return nullptr;
  // A file that is there but too short to hold a mesh is damaged data: say which before the
  // caller reports the mesh missing.
  if (stored < BMF_HEADER_SIZE) {
    QV_TRACE(0, "LoadBmf: %s holds %d bytes, too few for a mesh", name, stored);
    qvFatalNoteDamagedFile(name);
    return nullptr;
  }
  const std::string key = keyOf(name);
  auto found = loaded().find(key);
  if (found != loaded().end()) {
    BMF* m = found->second;
    // Every share holds its own reference on each group's material, because bmfDestroy releases
    // the materials on every call, not just the last.
    for (BMFGROUP& g : m->groups) {
      if (!qvmatAddRef(g.material)) QV_FATAL("Failed to add material reference. %s", qvmatInterpretErrorCode());
    }
    ++m->refs;
    qvFatalNoteDamagedFile(nullptr);
    return m;
  }
  const int size = qvfsFileSize(name);
  void* block = qvfsLoad(name, 0);
  if (!block) return nullptr;
  // What the mesh's reading allocates (bmfValidate's records report their own failure).
  QV_ALLOC_TEXT("LoadBmf(): GetMem failure!");
  BMF* m = new BMF{};
  const BMFPARSE result = bmfParse(static_cast<const uint8_t*>(block), static_cast<size_t>(size), m);
  // The native record holds copies: the file's block goes back at once.
  qvfsUnloadAddr(block);
  if (result != BMFPARSE_OK) {
    QV_TRACE(0, "LoadBmf: %s is not a mesh the reader can take", name);
    qvFatalNoteDamagedFile(name);
    delete m;
    return nullptr;
  }
  // The terminating zero is stored too, as bmfDestroy reads the name back as a C string to rebuild
  // the key.
  m->name.assign(name, name + strlen(name) + 1);
  m->refs = 1;
  resolveMaterials(m);
  // The hook runs with materials resolved but before normals, plane distances and buffers are
  // made, so its changes to the mesh are carried into them.
  if (g_hook) g_hook(m);
  prepareNormals(m);
  bmfValidate(m);
  // Registered only once complete, so the map never hands out a mesh that failed to parse.
  loaded()[key] = m;
  // A mesh read whole since: a damaged one before it was tolerated by its caller, and a later
  // report is about something else.
  qvFatalNoteDamagedFile(nullptr);
  return m;
}

// A vertex-buffer model starts with 0 where a mesh has its version.
static bool isFvf(const void* model) {
  // Reads the first four bytes of either kind of model, so both structures must keep this field
  // first, and a mesh's version must not be 0.
  uint32_t first;
  memcpy(&first, model, sizeof first);
  return first == 0;
}

// Undoes one LoadBmf. After two loads, the first call drops one reference per group material and
// stops with refs at 1; the second also frees the buffers, the map entry and the mesh. Null is
// ignored, and vertex-buffer models go to their own destroyer.
void bmfDestroy(BMF* bmf) {
  if (!bmf) return;
  if (isFvf(bmf)) {
    fvfDestroy(reinterpret_cast<FVFMODEL*>(bmf));
    return;
  }
  for (BMFGROUP& g : bmf->groups) {
    if (!qvmatRelease(g.material)) QV_FATAL("Failed to destroy material. %s", qvmatInterpretErrorCode());
  }
  if (--bmf->refs > 0) return;
  for (BMFPRIM& r : bmf->prims) releaseRecord(&r);
  // The entry is erased while the name still exists to build its key; a mesh without a name has no
  // entry to erase.
  if (!bmf->name.empty()) loaded().erase(keyOf(bmf->name.data()));
  delete bmf;
}

// Returns the previous hook so a caller can put it back later; null switches the hook off.
BMFLOADHOOK bmfSetLoadHook(BMFLOADHOOK fn) {
  BMFLOADHOOK old = g_hook;
  g_hook = fn;
  return old;
}

int bmfGetTriCount(const BMF* bmf) {
  if (!bmf) return 0;
  // The smaller of the stated count and the triangles actually held, so bmfGetTri cannot index
  // past the array.
  return static_cast<int>(std::min<size_t>(bmf->triCount, bmf->tris.size()));
}

BMFTRI* bmfGetTri(BMF* bmf, int i) {
  if (!bmf || i < 0 || i >= bmfGetTriCount(bmf)) return nullptr;
  return &bmf->tris[static_cast<size_t>(i)];
}

// Null starts again at triangle 0. Any other argument only means "go on": the position comes from
// the shared counter, not from the triangle passed in. The end of the mesh gives null.
BMFTRI* bmfNextTri(BMF* bmf, BMFTRI* tri) {
  if (!tri) g_iterNext = 0;
  return bmfGetTri(bmf, g_iterNext++);
}

BMFGROUP* bmfGetPrimGroup(BMF* bmf, int i) {
  if (!bmf || i < 0 || static_cast<size_t>(i) >= bmf->groups.size()) return nullptr;
  return &bmf->groups[static_cast<size_t>(i)];
}

// Each corner is copied as four floats, 16 bytes, from whichever kind of model this is. The model
// must not be null, as its first field is read at once.
void bmfGetBox(const BMF* bmf, float min[4], float max[4]) {
  if (isFvf(bmf)) {
    const auto* f = reinterpret_cast<const FVFMODEL*>(bmf);
    memcpy(min, f->box_min, 16);
    memcpy(max, f->box_max, 16);
    return;
  }
  memcpy(min, bmf->boxMin, 16);
  memcpy(max, bmf->boxMax, 16);
}

// Counts distinct meshes, so one loaded three times counts once.
int bmfLoadedCount() { return static_cast<int>(loaded().size()); }
