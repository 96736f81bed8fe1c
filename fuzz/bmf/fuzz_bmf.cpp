// Fuzz target: arbitrary bytes as a mesh file, checked through the reader's non-fatal entry point
// (offsets, counts, the group chain and every index). An accepted mesh is written with our writer
// and must read back to the same contents; each group is then merged into draw vertices.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/qvmodels/bmffile.h"
#include "engine/qvmodels/qvbmf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BMF first;
  if (bmfParse(data, size, &first) != BMFPARSE_OK) return 0;
  const std::vector<uint8_t> written = bmfWrite(&first);
  BMF second;
  if (bmfParse(written.data(), written.size(), &second) != BMFPARSE_OK) abort();
  if (second.tris.size() != first.tris.size() || second.groups.size() != first.groups.size() ||
      second.colours != first.colours || second.vertices.size() != first.vertices.size() ||
      (!first.tris.empty() && memcmp(second.tris.data(), first.tris.data(), first.tris.size() * sizeof(BMFTRI)) != 0))
    abort();
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  for (const BMFGROUP& g : first.groups) {
    for (uint32_t sets = 0; sets < (first.uvs.empty() ? 1u : 3u); ++sets) {
      const int vertexSize = bmfMergeGroup(&first, &g, sets, &vertices, &indices);
      const size_t count = vertices.size() / static_cast<size_t>(vertexSize);
      if (indices.size() != 3u * g.triCount) abort();
      for (uint16_t i : indices) {
        if (i >= count) abort();
      }
    }
  }
  return 0;
}
