// Fuzz target: the quadtree cache validator against the track writer's 2 x 2 tiles, fed twice per
// input: the bytes as both caches (the first 16 bytes the index, the rest the data), and the bytes
// as patches (three bytes each: a 16-bit offset and a value) on a sound cache built here, so that
// damage deep inside well-formed records is reached too. An accepted cache must give trees whose
// every index stays inside the node table and the tiles' triangles, and whose cell lookups end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/qvmodels/bmffile.h"
#include "game/terrain/terrain.h"
#include "tools/trackgen/trackgen.h"

namespace {
constexpr int kTiles = 4;
std::vector<BMF> g_models(kTiles);
std::vector<std::vector<uint32_t>> g_offsets(kTiles);
std::vector<uint8_t> g_sound;  // index then data

void setUp() {
  TGDESC d;
  d.landscape = "q";
  d.tilesX = d.tilesZ = 2;
  d.tileSize = 1024;
  d.quads = 8;
  d.materials = {{1e9f, "mud"}};
  for (int j = 0; j < 17; ++j)
    for (int i = 0; i < 17; ++i) d.heights.push_back(static_cast<float>((i * 7 + j * 3) % 11));
  std::vector<TGFILE> files;
  if (!tgBuild(d, &files).empty()) abort();
  for (int t = 0; t < kTiles; ++t) {
    char name[32];
    snprintf(name, sizeof name, "bmf/qc%03d.bmf", t);  // the collision mesh of tile t
    const TGFILE* mesh = nullptr;
    for (const TGFILE& f : files)
      if (f.path == name) mesh = &f;
    if (!mesh) abort();
    const std::vector<uint8_t>& b = mesh->bytes;
    if (bmfParse(b.data(), b.size(), &g_models[static_cast<size_t>(t)]) != BMFPARSE_OK) abort();
    const uint32_t groups = b[76] | (b[77] << 8) | (b[78] << 16) | (static_cast<uint32_t>(b[79]) << 24);
    TerrainTriOffsets(&g_models[static_cast<size_t>(t)], groups, &g_offsets[static_cast<size_t>(t)]);
  }
  std::vector<uint8_t> qtd, qti;
  for (int t = 0; t < kTiles; ++t) {
    QTREE tree;
    const int32_t root = qtBuildTree(&tree, &g_models[static_cast<size_t>(t)]);
    const uint32_t at = qtWriteTree(&qtd, &tree, root, g_offsets[static_cast<size_t>(t)]);
    for (int k = 0; k < 4; ++k) qti.push_back(static_cast<uint8_t>(at >> (8 * k)));
  }
  g_sound = qti;
  g_sound.insert(g_sound.end(), qtd.begin(), qtd.end());
}

void check(const uint8_t* data, size_t size, bool mustPass) {
  if (size < 4 * kTiles) return;
  const BMF* models[kTiles];
  for (int t = 0; t < kTiles; ++t) models[t] = &g_models[static_cast<size_t>(t)];
  QTREE tree;
  int32_t roots[kTiles];
  char error[128];
  if (!qtParseCaches(data + 4 * kTiles, size - 4 * kTiles, data, 4 * kTiles, kTiles, models, g_offsets.data(), &tree,
                     roots, error, sizeof error)) {
    if (mustPass) abort();
    return;
  }
  for (const QTNODE& n : tree.nodes) {
    for (int32_t c : n.child)
      if (c >= static_cast<int32_t>(tree.nodes.size())) abort();
    if (static_cast<size_t>(n.first) + n.count > tree.tris.size()) abort();
  }
  for (uint32_t i : tree.tris)
    if (i >= g_models[0].tris.size()) abort();
  for (int t = 0; t < kTiles; ++t) {
    if (roots[t] < 0 || roots[t] >= static_cast<int32_t>(tree.nodes.size())) abort();
    for (int z = -512; z <= 512; z += 97)
      for (int x = -512; x <= 512; x += 89) {
        const int32_t cell = qtFindCell(&tree, roots[t], models[t], x, z);
        if (cell >= 0 && tree.nodes[static_cast<size_t>(cell)].count == 0) abort();
      }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (setUp(), true);
  (void)ready;
  check(data, size, false);
  std::vector<uint8_t> patched = g_sound;
  for (size_t i = 0; i + 3 <= size; i += 3) {
    const size_t at = (data[i] | (static_cast<size_t>(data[i + 1]) << 8)) % patched.size();
    patched[at] = data[i + 2];
  }
  // No patches: the sound cache itself must pass.
  check(patched.data(), patched.size(), size < 3);
  return 0;
}
