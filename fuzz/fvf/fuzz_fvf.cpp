// Fuzz target: arbitrary bytes as a vertex-buffer cache file, checked through the reader (block
// size, sections, draw entries, material indices, vertex ranges and indices). An accepted model is
// written with our writer and must read back the same; every index must stay inside its section.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/qvmodels/fvffile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FVFMODEL first;
  if (fvfParse(data, size, &first) != FVFPARSE_OK) return 0;
  const std::vector<uint8_t> written = fvfWrite(&first);
  FVFMODEL second;
  if (fvfParse(written.data(), written.size(), &second) != FVFPARSE_OK) abort();
  if (second.sections.size() != first.sections.size() || second.materialNames != first.materialNames ||
      second.extraWords != first.extraWords)
    abort();
  for (size_t i = 0; i < first.sections.size(); ++i) {
    const FVFSECTION& s = first.sections[i];
    if (s.vertices != second.sections[i].vertices || s.entries.size() != second.sections[i].entries.size()) abort();
    if (s.vertices.size() != static_cast<size_t>(s.vertexSize) * s.vertexCount) abort();
    for (const FVFENTRY& e : s.entries) {
      if (e.materialIndex >= first.materialNames.size()) abort();
      for (uint16_t x : e.indices) {
        if (static_cast<uint32_t>(e.firstVertex) + x >= s.vertexCount) abort();
      }
    }
  }
  return 0;
}
