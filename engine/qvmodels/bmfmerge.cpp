// Merging a group's corners into distinct draw vertices, shared by the draw records and the
// refill of their vertex buffers (and linked alone by the fuzz targets).
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvmodels/qvbmf.h"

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
