// Quadtrees over a tile model's triangles in x-z, and their cache records.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/qvmodels/qvbmf.h"
#include "game/terrain/terrain.h"

namespace {

// Builds quadtrees over a tile's triangles, writes them out as records, reads such records back
// with checks, and finds the leaf under a point. Building hands a triangle list down through
// quartered cells, and inner nodes name their children by index in the tree's node table. No cell
// is stored: building, parsing and searching each derive it from the model's rounded box by the
// same halving, so all three must keep one split rule. The writer puts children before their
// parent, and the parser relies on that order.
QTCELL g_lastCell;

int32_t roundi(float v) {
  // Values out of range are held at two thousand million. NaN fails both comparisons and takes the
  // negative end.
  if (!(v > -2.0e9f && v < 2.0e9f)) return v > 0 ? 2000000000 : -2000000000;
  // Halves away from zero as lround does, without its library call (exact in a double).
  const double d = static_cast<double>(v);
  return static_cast<int32_t>(d < 0.0 ? d - 0.5 : d + 0.5);
}

QTCELL modelRect(const BMF* m) {
  return {roundi(m->boxMin[0]), roundi(m->boxMin[2]), roundi(m->boxMax[0]), roundi(m->boxMax[2])};
}

QTCELL quarter(const QTCELL& r, int q) {
  // The shift rounds down, so a cell from -5 to 0 splits at -3, not -2. Bit 0 of q picks the upper
  // x half, bit 1 the upper z half.
  const int32_t mx = (r.x0 + r.x1) >> 1, mz = (r.z0 + r.z1) >> 1;
  switch (q) {
    case 0: return {r.x0, r.z0, mx, mz};
    case 1: return {mx, r.z0, r.x1, mz};
    case 2: return {r.x0, mz, mx, r.z1};
    default: return {mx, mz, r.x1, r.z1};
  }
}

bool overlaps(const BMF* m, uint32_t t, const QTCELL& r) {
  const BMFTRI& tri = m->tris[t];
  int32_t minx = INT32_MAX, maxx = INT32_MIN, minz = INT32_MAX, maxz = INT32_MIN;
  for (int k = 0; k < 3; ++k) {
    const BMFVEC4& v = m->vertices[tri.v[k]];
    minx = std::min(minx, roundi(v.x)), maxx = std::max(maxx, roundi(v.x));
    minz = std::min(minz, roundi(v.z)), maxz = std::max(maxz, roundi(v.z));
  }
  // Only the bounding rectangle is tested, so a triangle may be listed in a cell it does not
  // enter. Far edges are open: for x from 0 to 10, a triangle ending at 0 counts and one starting
  // at 10 does not.
  return !(maxx < r.x0 || maxz < r.z0 || minx >= r.x1 || minz >= r.z1);
}

// Building works on lists; the finished node stores its list in the tree's triangle table.
struct Build {
  QTREE* tree;
  const BMF* m;
};

int32_t leaf(Build& b, const std::vector<uint32_t>& list) {
  QTNODE n{{-1, -1, -1, -1}, static_cast<uint32_t>(list.size()), static_cast<uint32_t>(b.tree->tris.size())};
  b.tree->tris.insert(b.tree->tris.end(), list.begin(), list.end());
  b.tree->nodes.push_back(n);
  return static_cast<int32_t>(b.tree->nodes.size() - 1);
}

int32_t split(Build& b, const std::vector<uint32_t>& list, const QTCELL& r, int depth) {
  if (list.size() <= QT_LEAF_MAX || depth >= QT_MAX_DEPTH) return leaf(b, list);
  std::vector<uint32_t> kids[4];
  QTCELL rects[4];
  for (int q = 0; q < 4; ++q) {
    rects[q] = quarter(r, q);
    // A triangle across a dividing line goes into each quarter it overlaps, so the four lists can
    // add up to more than the parent's.
    for (uint32_t t : list)
      if (overlaps(b.m, t, rects[q])) kids[q].push_back(t);
  }
  if (kids[1] == kids[0] && kids[2] == kids[0] && kids[3] == kids[0]) return leaf(b, list);
  int32_t child[4];
  // A quarter that kept the whole list becomes a leaf at once, so triangles that will not separate
  // are not split down to the depth limit.
  for (int q = 0; q < 4; ++q)
    child[q] = kids[q].size() != list.size() ? split(b, kids[q], rects[q], depth + 1) : leaf(b, kids[q]);
  // Pushed after the children because it holds their indices. The recursion can move the table, so
  // indices are kept, not references.
  b.tree->nodes.push_back(QTNODE{{child[0], child[1], child[2], child[3]}, 0, 0});
  return static_cast<int32_t>(b.tree->nodes.size() - 1);
}

void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Lengths are multiples of 8, which keeps the next record aligned: 2 triangles give 31 + 7 = 38,
// cut to 32, and 3 give 40.
size_t recordLength(uint32_t count) { return count <= 1 ? 24 : ((4 * static_cast<size_t>(count) + 23) + 7) & ~size_t{7}; }

struct Parse {
  const uint8_t* qtd;
  size_t size;
  const BMF* m;
  const std::vector<uint32_t>* offsets;
  QTREE* tree;
  std::vector<uint8_t>* seen;  // per triangle of the tile
  char* error;
  size_t errorSize;
  size_t* budget;  // records left: a record reached twice would otherwise be parsed again and again
};

bool fail(Parse& p, const char* what, uint32_t at) {
  snprintf(p.error, p.errorSize, "%s at offset %u", what, at);
  return false;
}

bool parseNode(Parse& p, uint32_t at, const QTCELL& r, int depth, int32_t* out) {
  if (depth > QT_MAX_DEPTH) return fail(p, "tree too deep", at);
  if (at % 8 != 0) return fail(p, "record not 8-aligned", at);
  if (*p.budget == 0) return fail(p, "more records than the file holds", at);
  --*p.budget;
  // The first test keeps the unsigned subtraction from wrapping. The 24 bytes are four child
  // words, the count and one triangle word.
  if (at > p.size || p.size - at < 24) return fail(p, "record outside the file", at);
  const uint8_t* rec = p.qtd + at;
  const uint32_t count = get32(rec + 16);
  if (count > 65535 || recordLength(count) > p.size - at) return fail(p, "triangle count does not fit", at);
  uint32_t child[4];
  int present = 0;
  for (int q = 0; q < 4; ++q) {
    child[q] = get32(rec + 4 * q);
    if (child[q] != 0xFFFFFFFFu) {
      // Offsets must fall on the way down, so a damaged record cannot lead back to itself or an
      // ancestor.
      if (child[q] >= at) return fail(p, "child record not before its parent", at);
      ++present;
    }
  }
  if (present != 0 && (present != 4 || count != 0)) return fail(p, "inner node with triangles or missing children", at);
  QTNODE n{{-1, -1, -1, -1}, count, static_cast<uint32_t>(p.tree->tris.size())};
  if (present == 0) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t off = get32(rec + 20 + 4 * i);
      // The offsets ascend, so one search both checks the value and yields the triangle's number,
      // which is its position in the table.
      auto it = std::lower_bound(p.offsets->begin(), p.offsets->end(), off);
      if (it == p.offsets->end() || *it != off) return fail(p, "offset is not on a triangle", at);
      const uint32_t t = static_cast<uint32_t>(it - p.offsets->begin());
      if (!overlaps(p.m, t, r)) return fail(p, "triangle does not overlap its cell", at);
      (*p.seen)[t] = 1;
      p.tree->tris.push_back(t);
    }
  } else {
    for (int q = 0; q < 4; ++q)
      if (!parseNode(p, child[q], quarter(r, q), depth + 1, &n.child[q])) return false;
  }
  p.tree->nodes.push_back(n);
  *out = static_cast<int32_t>(p.tree->nodes.size() - 1);
  return true;
}

}  // namespace

int32_t qtBuildTree(QTREE* tree, const BMF* model) {
  // The root lists the model's counted triangles, as walking the model finds them.
  const uint32_t count = static_cast<uint32_t>(bmfGetTriCount(model));
  std::vector<uint32_t> all;
  all.reserve(count);
  for (uint32_t i = 0; i < count; ++i) all.push_back(i);
  Build b{tree, model};
  if (all.empty()) return leaf(b, all);
  return split(b, all, modelRect(model), 0);
}

int32_t qtFindCell(const QTREE* tree, int32_t root, const BMF* model, int x, int z) {
  QTCELL r = modelRect(model);
  if (x < r.x0 || z < r.z0 || x > r.x1 || z > r.z1) return -1;
  int32_t n = root;
  for (int guard = 0; n >= 0 && static_cast<size_t>(n) < tree->nodes.size() && guard <= QT_MAX_DEPTH + 1; ++guard) {
    const QTNODE& node = tree->nodes[static_cast<size_t>(n)];
    if (node.count > 0) {
      // Set only on a hit: after a miss, qtGetLastCell still gives the cell of the last search
      // that succeeded.
      g_lastCell = r;
      return n;
    }
    if (node.child[0] < 0) return -1;  // an empty leaf
    const int32_t mx = (r.x0 + r.x1) >> 1, mz = (r.z0 + r.z1) >> 1;
    const int q = (z >= mz ? 2 : 0) + (x >= mx ? 1 : 0);
    r = quarter(r, q);
    n = node.child[q];
  }
  return -1;
}

const QTCELL* qtGetLastCell() { return &g_lastCell; }

void TerrainTriOffsets(const BMF* model, uint32_t groupsOffset, std::vector<uint32_t>* out) {
  out->clear();
  // Each group's 8-byte header sits before its triangles.
  uint64_t at = groupsOffset;
  for (const BMFGROUP& g : model->groups) {
    at += 8;
    // A groupsOffset of 100 with groups of 2 and 1 triangles gives 108, 140 and 180, ascending as
    // the parser's search needs.
    for (uint32_t t = 0; t < g.triCount; ++t, at += 32) out->push_back(static_cast<uint32_t>(at));
  }
}

uint32_t qtWriteTree(std::vector<uint8_t>* qtd, const QTREE* tree, int32_t root, const std::vector<uint32_t>& offsets) {
  const QTNODE& n = tree->nodes[static_cast<size_t>(root)];
  uint32_t child[4];
  for (int q = 0; q < 4; ++q) child[q] = n.child[q] >= 0 ? qtWriteTree(qtd, tree, n.child[q], offsets) : 0xFFFFFFFFu;
  // Taken once the children are appended, so it is this record's own start and lies above their
  // offsets.
  const uint32_t at = static_cast<uint32_t>(qtd->size());
  for (uint32_t c : child) put32(qtd, c);
  put32(qtd, n.count);
  if (n.count == 0) put32(qtd, 0);
  for (uint32_t i = 0; i < n.count; ++i) put32(qtd, offsets[tree->tris[n.first + i]]);
  qtd->resize(at + recordLength(n.count), 0);
  return at;
}

int qtParseCaches(const uint8_t* qtd, size_t qtdSize, const uint8_t* qti, size_t qtiSize, int n,
                  const BMF* const* models, const std::vector<uint32_t>* offsets, QTREE* tree, int32_t* roots,
                  char* error, size_t errorSize) {
  tree->nodes.clear();
  tree->tris.clear();
  if (n < 0 || qtiSize != 4 * static_cast<size_t>(n)) {
    snprintf(error, errorSize, "index holds %zu bytes, not %d", qtiSize, 4 * n);
    return 0;
  }
  if (qtdSize > 0x7FFFFFFFu) {
    snprintf(error, errorSize, "data file too large");
    return 0;
  }
  // Shared by all tiles. A record takes at least 24 bytes, so a file of 240 bytes can hold no more
  // than 10.
  size_t budget = qtdSize / 24;
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> seen(models[i]->tris.size(), 0);
    Parse p{qtd, qtdSize, models[i], &offsets[i], tree, &seen, error, errorSize, &budget};
    if (!parseNode(p, get32(qti + 4 * i), modelRect(models[i]), 0, &roots[i])) return 0;
    const size_t counted = static_cast<size_t>(bmfGetTriCount(models[i]));
    // A triangle listed in no leaf could never be found by a search, so such a cache is refused.
    for (size_t t = 0; t < counted; ++t) {
      if (!seen[t]) {
        snprintf(error, errorSize, "tile %d triangle %zu is in no cell", i, t);
        return 0;
      }
    }
  }
  return 1;
}
