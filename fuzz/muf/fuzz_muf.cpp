// Fuzz target: arbitrary bytes as an editable-mesh file, checked through the reader (capacities,
// counts, strips, tables and every index). An accepted mesh is written with our writer and must
// read back to the same strips; each group's indices must name its own vertex records.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/qvmodels/muffile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MUF first;
  if (mufParse(data, size, &first) != MUFPARSE_OK) return 0;
  const std::vector<uint8_t> written = mufWrite(&first);
  MUF second;
  if (mufParse(written.data(), written.size(), &second) != MUFPARSE_OK) abort();
  if (second.groups.size() != first.groups.size() || second.verts.size() != first.verts.size()) abort();
  std::vector<uint16_t> indices;
  for (size_t i = 0; i < first.groups.size(); ++i) {
    const MUFGROUP& a = *first.groups[i];
    const MUFGROUP& b = *second.groups[i];
    if (a.strip_list != b.strip_list || a.fan_list != b.fan_list || a.vert_recs.size() != b.vert_recs.size()) abort();
    mufBuildIndices(&first, &a, &indices);
    if (indices.size() != 3u * mufGroupTriangles(&a)) abort();
    for (uint16_t x : indices) {
      if (x >= a.vert_recs.size()) abort();
    }
  }
  return 0;
}
