// Vertex-buffer models: loading with shared names, buffers that refill from the file, drawing.
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvgrph/d3dsemi.h"
#include "engine/qvgrph/qvvb.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmodels/modelkey.h"
#include "engine/qvmodels/qvfvf.h"
#include "engine/qvmodels/qvrender.h"
#include "engine/qvmodels/qvsphere.h"

namespace {

// Loads vertex-buffer models, shares them by file key under a reference count and draws them.
// fvfLoad parses the file, copies each section into a vertex buffer and gives up the copy in
// memory. When a buffer must be filled again, fvfRefillVB reads the vertices back from the file,
// which is why the model remembers its path and data directories. The buffers hold the addresses
// of their sections, so the section list must not move while they exist.
std::unordered_map<std::string, FVFMODEL*>& loaded() {
  static std::unordered_map<std::string, FVFMODEL*> map;
  return map;
}

std::string fvfName(const char* name) {
  std::string s(name);
  // Whatever the extension, the vertex-buffer file is meant: "bmf\car.bmf" and "bmf\car" both
  // become "bmf\car.fvf".
  const size_t dot = s.rfind('.');
  if (dot != std::string::npos) s.resize(dot);
  s += ".fvf";
  return qvModelFileKey(s);
}

// Reads the section's vertices from the model's file into dst.
void readVertices(const FVFSECTION& s, void* dst) {
  const FVFMODEL* m = s.model;
  const char *root = nullptr, *sub = nullptr;
  qvfsGetDataDir(&root, &sub);
  // Copied into strings, so that restoring doesn't depend on what the pointers refer to after the
  // directory has changed.
  const std::string savedRoot = root ? root : "", savedSub = sub ? sub : "";
  // The current directory may differ from the one the model was loaded under, and the path is only
  // valid with the latter.
  qvfsSetDataDir(m->dataRoot.c_str(), m->subDirectory.c_str());
  FSHANDLE f = qvfsOpen(m->path.c_str(), 1);
  if (!f) QV_FATAL("qvfsOpen() failed!");
  const int bytes = static_cast<int>(s.vertexSize) * s.vertexCount;
  const bool ok = qvfsSeek(f, static_cast<int>(s.fileOffset), 0) >= 0 && qvfsRead(f, dst, bytes) == bytes;
  qvfsClose(f);
  qvfsSetDataDir(savedRoot.c_str(), savedSub.c_str());
  // The file changed under the model: drawing half-read vertices is worse than stopping.
  if (!ok) QV_FATAL("fvfRefillVB(): %s no longer holds its vertices", m->path.c_str());
}

// Also takes back a half-loaded model: sections without a buffer and entries without a material
// are skipped.
void release(FVFMODEL* m) {
  for (FVFSECTION& s : m->sections) {
    if (s.vb && !qvvbRelease(&s.vb)) QV_FATAL("qvvbRelease() failed");
    for (FVFENTRY& e : s.entries)
      if (e.material) qvmatRelease(e.material);
  }
  delete m;
}

}  // namespace

FVFMODEL* fvfLoad(const char* name, int makeBuffers, uint32_t bufferFlags) {
  if (!name) return nullptr;
  const std::string path = fvfName(name);
  auto found = loaded().find(path);
  if (found != loaded().end()) {
    // A repeated load returns the model as first loaded; makeBuffers and bufferFlags have no
    // effect then.
    ++found->second->refs;
    return found->second;
  }
  const int size = qvfsFileSize(path.c_str());
  if (size < 0) return nullptr;
  if (path.find("bmf\\") == std::string::npos) QV_FATAL("No BMF sub directory!");
  void* block = qvfsLoad(path.c_str(), 0);
  if (!block) return nullptr;
  auto* m = new FVFMODEL{};
  const FVFPARSE result = fvfParse(static_cast<const uint8_t*>(block), static_cast<size_t>(size), m);
  qvfsUnloadAddr(block);
  if (result != FVFPARSE_OK) {
    QV_TRACE(2, "fvfLoad(): %s refused (%d)", path.c_str(), static_cast<int>(result));
    delete m;
    return nullptr;
  }
  m->path = path;
  const char *root = nullptr, *sub = nullptr;
  qvfsGetDataDir(&root, &sub);
  m->dataRoot = root ? root : "";
  m->subDirectory = sub ? sub : "";
  m->refs = 1;
  for (FVFSECTION& s : m->sections) {
    s.model = m;
    if (!makeBuffers) continue;
    // The buffer's own vertex size must be the file's, or the ranges would read past it.
    if (qvvbVertexSize(s.fvf) != s.vertexSize) {
      QV_TRACE(2, "fvfLoad(): %s has a vertex size %u for format 0x%x", path.c_str(), s.vertexSize, s.fvf);
      release(m);
      return nullptr;
    }
    // An empty section gets no buffer, and fvfRender passes over it.
    if (s.vertexCount == 0) continue;
    // The section's address goes along as the argument that fvfRefillVB turns back into a pointer.
    if (!qvvbCreate(s.fvf, s.vertexCount, bufferFlags, &s.vb, fvfRefillVB, reinterpret_cast<uintptr_t>(&s)))
      QV_FATAL("qvvbCreate() failed!");
    void* data = nullptr;
    if (!qvvbInsert(s.vb, &data, 0, 0, s.vertexCount) || !data) QV_FATAL("qvvbInsert() failed!");
    memcpy(data, s.vertices.data(), s.vertices.size());
    if (!qvvbCommit(s.vb)) QV_FATAL("qvvbCommit() failed!");
    s.vertices.clear();
    // clear alone keeps the capacity; this asks for the memory back.
    s.vertices.shrink_to_fit();
  }
  // Materials come in a second pass, after every section has passed its size check, so a refused
  // model has loaded none.
  for (FVFSECTION& s : m->sections) {
    for (FVFENTRY& e : s.entries) {
      const std::string& mat = m->materialNames[e.materialIndex];
      if (!qvmatLoad(mat.c_str(), 0, &e.material)) QV_FATAL("Couldn't load %s!", mat.c_str());
    }
  }
  // Entered only once complete, so a refused file is never found by a later load.
  loaded()[path] = m;
  return m;
}

void fvfDestroy(FVFMODEL* m) {
  if (!m) return;
  if (--m->refs > 0) return;
  // The entry goes first, because release deletes the model and with it the path used as the key.
  loaded().erase(m->path);
  release(m);
}

void fvfRefillVB(VERTEXBUFFER* vb, uintptr_t argument) {
  const auto* s = reinterpret_cast<const FVFSECTION*>(argument);
  void* data = nullptr;
  // The vertex count has to match the one the buffer was created with, so the refill covers it
  // fully.
  if (!qvvbInsert(vb, &data, 0, 0, s->vertexCount) || !data) QV_FATAL("qvvbInsert() failed!");
  readVertices(*s, data);
  if (!qvvbCommit(vb)) QV_FATAL("qvvbCommit() failed!");
}

int fvfRender(FVFMODEL* m) {
  if (!m) return 0;
  SPHERE whole{m->sphere[0], m->sphere[1], m->sphere[2], m->sphere[3]}, placed;
  // The sphere is placed by the current model matrix, and a model wholly out of view costs a
  // single test.
  qvSphereTransform(&placed, &whole, rndrGetModelMatrix());
  if (rndrCullSphere(&placed) == 0) return 0;
  int drawn = 0;
  for (FVFSECTION& s : m->sections) {
    // A model read without buffers keeps its vertices for its user and is not drawn.
    if (!s.vb || s.entries.empty()) continue;
    qvmatPreLoad(s.entries[0].material);
    for (size_t i = 0; i < s.entries.size(); ++i) {
      FVFENTRY& e = s.entries[i];
      // Each material is preloaded one entry ahead. With three entries, the first is requested
      // before the loop, the second while the first is drawn, and the third during the second.
      if (i + 1 < s.entries.size()) qvmatPreLoad(s.entries[i + 1].material);
      SPHERE es{e.sphere[0], e.sphere[1], e.sphere[2], e.sphere[3]}, ep;
      qvSphereTransform(&ep, &es, rndrGetModelMatrix());
      qvmatSelect(e.material, nullptr);
      // An entry without indices is skipped, and only draws that report success are counted.
      if (e.indexCount && d3dDrawIndexedVB(s.vb, e.firstVertex, e.vertexCount, e.indices.data(), e.indexCount, &ep.x))
        ++drawn;
    }
  }
  return drawn;
}

int fvfLoadedCount() { return static_cast<int>(loaded().size()); }
