// Merging a group's corners into distinct draw vertices, shared by the draw records and the
// refill of their vertex buffers (and linked alone by the fuzz targets).
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvmodels/qvbmf.h"

namespace {
// FNV-1a over a corner's compared bytes.
uint32_t hashOf(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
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
  const size_t corners = 3 * static_cast<size_t>(group->triCount);
  indices->reserve(corners);
  std::vector<uint8_t> staging(corners * size);
  for (uint32_t t = 0; t < group->triCount; ++t) {
    const BMFTRI& tri = bmf->tris[group->firstTri + t];
    for (int k = 0; k < 3; ++k) {
      uint8_t* corner = staging.data() + (3 * static_cast<size_t>(t) + static_cast<size_t>(k)) * size;
      const BMFVEC4& p = bmf->vertices[tri.v[k]];
      const BMFVEC4& n = bmf->normals[tri.n[k]];
      const float pn[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
      memcpy(corner, pn, 24);
      size_t at = 24;
      if (colours) {
        const uint32_t c = bmf->colours[tri.c[k]];
        memcpy(corner + at, &c, 4);
        at += 4;
      }
      for (uint32_t s = 0; s < texSets; ++s, at += 8) {
        const BMFUV& uv = bmf->uvs[tri.t[k]];
        memcpy(corner + at, &uv, 8);
      }
    }
  }
  // The first corner with an equal compared prefix stands for all of them, as a linear scan would
  // find it: an open table of the distinct corners (their places in the staging area, 0 for
  // none), at most half full. One table and no allocation per vertex: a race loads thousands of
  // groups.
  size_t slots = 16;
  while (slots < 2 * corners) slots *= 2;
  std::vector<uint32_t> table(slots, 0);
  std::vector<uint32_t> indexOf;  // the draw vertex of each distinct corner, by the corner's place
  indexOf.resize(corners);
  vertices->reserve(corners * size);
  uint32_t distinct = 0;
  for (size_t i = 0; i < corners; ++i) {
    const uint8_t* corner = staging.data() + i * size;
    size_t slot = hashOf(corner, compared) & (slots - 1);
    uint32_t index = 0;
    for (;; slot = (slot + 1) & (slots - 1)) {
      const uint32_t held = table[slot];
      if (held == 0) {
        index = distinct++;
        if (index > 0xFFFE) {
          QV_FATAL("Mesh '%s' has more than 65535 distinct vertices in one group.",
                   bmf->name.empty() ? "" : bmf->name.data());
        }
        table[slot] = static_cast<uint32_t>(i) + 1;
        indexOf[i] = index;
        vertices->insert(vertices->end(), corner, corner + size);
        break;
      }
      if (memcmp(staging.data() + (held - 1) * size, corner, compared) == 0) {
        index = indexOf[held - 1];
        break;
      }
    }
    indices->push_back(static_cast<uint16_t>(index));
  }
  return static_cast<int>(size);
}
