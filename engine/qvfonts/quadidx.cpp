// The index list every font draws its glyph quads with.
#include "engine/qvfonts/qvfont.h"

namespace {
// Builds once, on first request, the indices that split each four-vertex quad into two triangles
// sharing the diagonal from its first to its third corner.
uint16_t g_indices[200 * 6];
int g_built = 0;
}  // namespace

void qvfontInitQuadIndices() {
  if (g_built) return;
  for (uint16_t k = 0; k < 200; ++k) {
    uint16_t* q = &g_indices[k * 6];
    // Quad 1 starts at vertex 4 and gets 4, 5, 6, 4, 6, 7.
    const uint16_t b = static_cast<uint16_t>(4 * k);
    q[0] = b; q[1] = static_cast<uint16_t>(b + 1); q[2] = static_cast<uint16_t>(b + 2);
    q[3] = b; q[4] = static_cast<uint16_t>(b + 2); q[5] = static_cast<uint16_t>(b + 3);
  }
  g_built = 1;
}

const uint16_t* qvfontQuadIndices() {
  qvfontInitQuadIndices();
  return g_indices;
}
