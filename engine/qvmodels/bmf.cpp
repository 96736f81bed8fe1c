// Meshes: loading, sharing, triangle walks and the draw records.
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvmodels/qvsphere.h"

namespace {

enum : uint32_t { FVF_XYZ = 0x002, FVF_NORMAL = 0x010, FVF_DIFFUSE = 0x040, FVF_TEXMASK = 0xF00 };

// Shared meshes by the file name as asked for, without case.
std::unordered_map<std::string, BMF*>& loaded() {
  static std::unordered_map<std::string, BMF*> map;
  return map;
}
std::string keyOf(const char* name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  return key;
}

BMFLOADHOOK g_hook = nullptr;
int g_iterNext = 0;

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

int bmfMergeGroup(const BMF* bmf, const BMFGROUP* group, uint32_t texSets, std::vector<uint8_t>* vertices,
                  std::vector<uint16_t>* indices) {
  const bool colours = bmf->hasColours != 0;
  const size_t size = 24 + (colours ? 4 : 0) + 8 * static_cast<size_t>(texSets);
  const size_t compared = 24 + (colours ? 4 : 0) + (texSets > 0 ? 8 : 0);
  if (texSets > 0 && bmf->uvs.empty()) QV_FATAL("Textured material has been applied to a primitive with no UVs in model.");
  vertices->clear();
  indices->clear();
  indices->reserve(3 * static_cast<size_t>(group->triCount));
  // The first vertex with an equal compared prefix is the one a linear scan would find: the map
  // holds exactly the distinct prefixes, so the result is the same at any size.
  std::unordered_map<std::string_view, uint32_t> seen;
  std::vector<uint8_t> corner(size);
  std::vector<uint8_t> staging;
  staging.reserve(3 * static_cast<size_t>(group->triCount) * size);
  std::vector<size_t> starts;
  for (uint32_t t = 0; t < group->triCount; ++t) {
    const BMFTRI& tri = bmf->tris[group->firstTri + t];
    for (int k = 0; k < 3; ++k) {
      const BMFVEC4& p = bmf->vertices[tri.v[k]];
      const BMFVEC4& n = bmf->normals[tri.n[k]];
      const float pn[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
      memcpy(corner.data(), pn, 24);
      size_t at = 24;
      if (colours) {
        const uint32_t c = bmf->colours[tri.c[k]];
        memcpy(corner.data() + at, &c, 4);
        at += 4;
      }
      for (uint32_t s = 0; s < texSets; ++s, at += 8) {
        const BMFUV& uv = bmf->uvs[tri.t[k]];
        memcpy(corner.data() + at, &uv, 8);
      }
      starts.push_back(staging.size());
      staging.insert(staging.end(), corner.begin(), corner.end());
    }
  }
  // Keys view the staging area, which no longer grows.
  for (size_t i = 0; i < starts.size(); ++i) {
    std::string_view key(reinterpret_cast<const char*>(staging.data() + starts[i]), compared);
    auto found = seen.find(key);
    uint32_t index;
    if (found != seen.end()) {
      index = found->second;
    } else {
      index = static_cast<uint32_t>(seen.size());
      if (index > 0xFFFE) {
        QV_FATAL("Mesh '%s' has more than 65535 distinct vertices in one group.",
                 bmf->name.empty() ? "" : bmf->name.data());
      }
      seen.emplace(key, index);
      vertices->insert(vertices->end(), staging.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                       staging.begin() + static_cast<std::ptrdiff_t>(starts[i] + size));
    }
    indices->push_back(static_cast<uint16_t>(index));
  }
  return static_cast<int>(size);
}

void bmfValidatePrims(BMF* bmf, BMFGROUP* group, BMFPRIM* record) {
  uint32_t flags = 0;
  if (!qvmatGetFVFFlags(group->material, &flags)) QV_FATAL("bmfValidatePrims1() - Cannot retrieve FVF!");
  const uint32_t texSets = (flags & FVF_TEXMASK) >> 8;
  const uint32_t fvf = flags | FVF_XYZ | FVF_NORMAL | (bmf->hasColours ? uint32_t{FVF_DIFFUSE} : 0u);
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  const int size = bmfMergeGroup(bmf, group, texSets, &vertices, &indices);
  const uint32_t count = static_cast<uint32_t>(vertices.size() / static_cast<size_t>(size));
  SPHERE s;
  qvSphereFromPoints(vertices.data(), count, static_cast<size_t>(size), &s);
  VERTEXBUFFER* vb = nullptr;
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

void bmfRestorePrim(VERTEXBUFFER* vb, uintptr_t argument) {
  BMFPRIM* record = reinterpret_cast<BMFPRIM*>(argument);
  const uint32_t texSets = (qvvbGetFVF(vb) & FVF_TEXMASK) >> 8;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  const int size = bmfMergeGroup(record->bmf, record->group, texSets, &vertices, &indices);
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
  bmf->prims.resize(bmf->groups.size() + 1);
  for (BMFPRIM& r : bmf->prims) r = BMFPRIM{};
  for (size_t i = 0; i < bmf->groups.size(); ++i) bmfValidatePrims(bmf, &bmf->groups[i], &bmf->prims[i]);
  SPHERE s;
  qvSphereFromPoints(bmf->vertices.data(), bmf->vertices.size(), sizeof(BMFVEC4), &s);
  BMFPRIM& last = bmf->prims.back();
  last.sphere[0] = s.x, last.sphere[1] = s.y, last.sphere[2] = s.z, last.sphere[3] = s.r2;
}

BMF* LoadBmf(const char* name) {
  if (!name || qvfsFileSize(name) < BMF_HEADER_SIZE) return nullptr;
  const std::string key = keyOf(name);
  auto found = loaded().find(key);
  if (found != loaded().end()) {
    BMF* m = found->second;
    for (BMFGROUP& g : m->groups) {
      if (!qvmatAddRef(g.material)) QV_FATAL("Failed to add material reference. %s", qvmatInterpretErrorCode());
    }
    ++m->refs;
    return m;
  }
  const int size = qvfsFileSize(name);
  void* block = qvfsLoad(name, 0);
  if (!block) return nullptr;
  BMF* m = new BMF{};
  const BMFPARSE result = bmfParse(static_cast<const uint8_t*>(block), static_cast<size_t>(size), m);
  // The native record holds copies: the file's block goes back at once.
  qvfsUnloadAddr(block);
  if (result != BMFPARSE_OK) {
    delete m;
    return nullptr;
  }
  m->name.assign(name, name + strlen(name) + 1);
  m->refs = 1;
  resolveMaterials(m);
  if (g_hook) g_hook(m);
  prepareNormals(m);
  bmfValidate(m);
  loaded()[key] = m;
  return m;
}

void bmfDestroy(BMF* bmf) {
  if (!bmf) return;
  for (BMFGROUP& g : bmf->groups) {
    if (!qvmatRelease(g.material)) QV_FATAL("Failed to destroy material. %s", qvmatInterpretErrorCode());
  }
  if (--bmf->refs > 0) return;
  for (BMFPRIM& r : bmf->prims) releaseRecord(&r);
  if (!bmf->name.empty()) loaded().erase(keyOf(bmf->name.data()));
  delete bmf;
}

BMFLOADHOOK bmfSetLoadHook(BMFLOADHOOK fn) {
  BMFLOADHOOK old = g_hook;
  g_hook = fn;
  return old;
}

BMFTRI* bmfGetTri(BMF* bmf, int i) {
  if (!bmf || i < 0 || static_cast<size_t>(i) >= bmf->tris.size()) return nullptr;
  return &bmf->tris[static_cast<size_t>(i)];
}

BMFTRI* bmfNextTri(BMF* bmf, BMFTRI* tri) {
  if (!tri) g_iterNext = 0;
  return bmfGetTri(bmf, g_iterNext++);
}

BMFGROUP* bmfGetPrimGroup(BMF* bmf, int i) {
  if (!bmf || i < 0 || static_cast<size_t>(i) >= bmf->groups.size()) return nullptr;
  return &bmf->groups[static_cast<size_t>(i)];
}

void bmfGetBox(const BMF* bmf, float min[4], float max[4]) {
  memcpy(min, bmf->boxMin, 16);
  memcpy(max, bmf->boxMax, 16);
}

int bmfLoadedCount() { return static_cast<int>(loaded().size()); }
