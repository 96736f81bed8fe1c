// MUF bytes to native records and back.
#include "engine/qvmodels/muffile.h"

#include <cstring>

#include "engine/qvmodels/modbytes.h"

namespace {

using qvmodbytes::Reader;
using qvmodbytes::Writer;

// The largest list a group may ask for: strips of every drawable triangle (16-bit indices) fit.
constexpr int32_t kMaxListWords = 1 << 20;
// Corners of one group's triangles are 16-bit indices.
constexpr uint32_t kMaxIndices = 65535;

// The tests on zero matter because callers turn accepted counts into size_t, where a negative one
// would become huge. An empty list with capacity 0 passes; a count of 9 against a capacity of 8
// does not.
bool capacityOk(int32_t count, int32_t capacity, int32_t limit) {
  return capacity >= 0 && capacity <= limit && count >= 0 && count <= capacity;
}

// Reads count strips (or fans) into list and starts; false on a short file or a bad index.
MUFPARSE readStrips(Reader& r, MUFGROUP* g, int32_t count, uint32_t* triangles, std::vector<uint32_t>* list,
                    std::vector<uint32_t>* starts) {
  // Each strip is stored in the list as n, its n point indices and its n + 2 record indices. The
  // file's second count m is checked but not stored, since it follows from n. The limit on n also
  // rejects an n so large that n + 2 wraps round.
  for (int32_t s = 0; s < count; ++s) {
    const uint32_t n = r.u32(), m = r.u32();
    if (!r.ok()) return MUFPARSE_SHORT;
    // The corners of n triangles are n + 2 records; anything else is not a strip.
    if (m != n + 2 || n > kMaxIndices / 3 || *triangles + n > kMaxIndices / 3) return MUFPARSE_INDEX;
    // The sum is taken in 64 bits, and the words are known to be present before any of them is
    // appended.
    if (!r.has(uint64_t{n} + m, 4)) return MUFPARSE_SHORT;
    *triangles += n;
    // The start is taken before n is pushed, so it names the count word. After a first strip of 2
    // triangles (2 * 2 + 3 = 7 words), the second starts at word 7.
    starts->push_back(static_cast<uint32_t>(list->size()));
    list->push_back(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t p = r.u32();
      // The points and vertex records must already be read, because their sizes are the bounds for
      // both kinds of index.
      if (p >= g->points.size()) return MUFPARSE_INDEX;
      list->push_back(p);
    }
    for (uint32_t i = 0; i < m; ++i) {
      const uint32_t v = r.u32();
      if (v >= g->vert_recs.size()) return MUFPARSE_INDEX;
      list->push_back(v);
    }
  }
  return MUFPARSE_OK;
}

// The table of the file must name the strips where they were read.
MUFPARSE readTable(Reader& r, int32_t count, const std::vector<uint32_t>& starts, std::vector<uint32_t>* table) {
  if (!r.has(static_cast<uint64_t>(count), 4)) return MUFPARSE_SHORT;
  for (int32_t s = 0; s < count; ++s) {
    const uint32_t at = r.u32();
    // The starts hold one entry per strip read, so s stays in range. Exact equality guarantees
    // that every stored entry lands on a count word, which the writer and the index builder rely
    // on when they read list[at].
    if (at != starts[static_cast<size_t>(s)]) return MUFPARSE_INDEX;
    table->push_back(at);
  }
  return MUFPARSE_OK;
}

// Fills g in file order: header, points, vertex records, strips, fans, the two tables, then the
// material name. On an error g is left partly filled, and the caller drops it.
MUFPARSE readGroup(Reader& r, size_t vertCount, MUFGROUP* g) {
  r.skip(24);
  // Each declarator is evaluated in turn, so the order of these names is the order of the fields
  // in the file.
  const int32_t points = r.i32(), pointCap = r.i32(), recs = r.i32(), recCap = r.i32();
  const int32_t stripWords = r.i32(), stripListCap = r.i32(), fanWords = r.i32(), fanListCap = r.i32();
  const int32_t strips = r.i32(), stripCap = r.i32(), fans = r.i32(), fanCap = r.i32();
  r.skip(4);
  if (!r.ok()) return MUFPARSE_SHORT;
  if (!capacityOk(points, pointCap, MUF_MAX_VERTS) || !capacityOk(recs, recCap, MUF_MAX_VERTS) ||
      !capacityOk(stripWords, stripListCap, kMaxListWords) || !capacityOk(fanWords, fanListCap, kMaxListWords) ||
      !capacityOk(strips, stripCap, MUF_MAX_VERTS) || !capacityOk(fans, fanCap, MUF_MAX_VERTS))
    return MUFPARSE_CAPACITY;
  g->point_capacity = pointCap, g->vert_rec_capacity = recCap;
  g->strip_list_capacity = stripListCap, g->fan_list_capacity = fanListCap;
  g->strip_capacity = stripCap, g->fan_capacity = fanCap;
  if (!r.has(static_cast<uint64_t>(points), 16)) return MUFPARSE_SHORT;
  g->points.resize(static_cast<size_t>(points));
  // A braced list evaluates its elements left to right, so x, y, z and w take successive floats;
  // function arguments would not promise that order.
  for (MUFVEC4& p : g->points) p = {r.f32(), r.f32(), r.f32(), r.f32()};
  if (!r.has(static_cast<uint64_t>(recs), MUF_VERTREC_SIZE)) return MUFPARSE_SHORT;
  g->vert_recs.resize(static_cast<size_t>(recs));
  // One record takes 8 skipped bytes, 4 of index, 16 of normal and 8 of texture coordinates: the
  // 36 bytes that the size check above counted.
  for (MUFVERTREC& v : g->vert_recs) {
    r.skip(8);
    v.vert_index = r.u32();
    if (v.vert_index >= vertCount) return MUFPARSE_INDEX;
    v.normal = {r.f32(), r.f32(), r.f32(), r.f32()};
    v.u = r.f32(), v.v = r.f32();
  }
  // One total runs through both strips and fans, because their triangles share a single index
  // list: at most 21845 together, which is 65535 corners.
  uint32_t triangles = 0;
  std::vector<uint32_t> stripStarts, fanStarts;
  if (MUFPARSE e = readStrips(r, g, strips, &triangles, &g->strip_list, &stripStarts); e != MUFPARSE_OK) return e;
  if (MUFPARSE e = readStrips(r, g, fans, &triangles, &g->fan_list, &fanStarts); e != MUFPARSE_OK) return e;
  // The words the header counts are the words of the strips read.
  if (g->strip_list.size() != static_cast<size_t>(stripWords) || g->fan_list.size() != static_cast<size_t>(fanWords))
    return MUFPARSE_CAPACITY;
  if (MUFPARSE e = readTable(r, strips, stripStarts, &g->strip_table); e != MUFPARSE_OK) return e;
  if (MUFPARSE e = readTable(r, fans, fanStarts, &g->fan_table); e != MUFPARSE_OK) return e;
  // The file's 16 bytes need not contain a NUL, so the 17th byte of the field is set to end the
  // name.
  if (!r.bytes(g->material_name, 16)) return MUFPARSE_SHORT;
  g->material_name[16] = 0;
  return MUFPARSE_OK;
}

// Writes each strip in table order, putting back the n + 2 count that the list leaves out. For n =
// 2 the file gets 2, 4 and then the 6 index words that follow n in the list.
void writeStrips(Writer& w, const std::vector<uint32_t>& list, const std::vector<uint32_t>& table) {
  for (uint32_t at : table) {
    const uint32_t n = list[at];
    w.u32(n);
    w.u32(n + 2);
    for (uint32_t i = 0; i < 2 * n + 2; ++i) w.u32(list[at + 1 + i]);
  }
}

// Appends the indices of one strip or fan, each triangle turned to face its point.
void windTriangles(const MUF* muf, const MUFGROUP* g, const std::vector<uint32_t>& list, uint32_t at, bool fan,
                   std::vector<uint16_t>* out) {
  const uint32_t n = list[at];
  const uint32_t* points = &list[at + 1];
  const uint32_t* recs = &list[at + 1 + n];
  for (uint32_t j = 0; j < n; ++j) {
    // A fan keeps its first record as a corner of every triangle, while a strip slides a window of
    // three. With n = 2 the strip gives 0,1,2 and 1,2,3, the fan 0,1,2 and 0,2,3. The usual
    // alternate flip of a strip is not applied here, since the facing test settles each triangle's
    // order.
    const uint32_t a = fan ? recs[0] : recs[j], b = recs[j + 1], c = recs[j + 2];
    const MUFVEC4& pa = muf->verts[g->vert_recs[a].vert_index];
    const MUFVEC4& pb = muf->verts[g->vert_recs[b].vert_index];
    const MUFVEC4& pc = muf->verts[g->vert_recs[c].vert_index];
    const float e1[3] = {pb.x - pa.x, pb.y - pa.y, pb.z - pa.z}, e2[3] = {pc.x - pa.x, pc.y - pa.y, pc.z - pa.z};
    // The cross product of the two edges is the triangle's normal for the order a, b, c.
    const float cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2],
                cz = e1[0] * e2[1] - e1[1] * e2[0];
    const MUFVEC4& f = g->points[points[j]];
    // Only the sign counts, so neither vector needs unit length. Corners (0,0,0), (1,0,0), (0,1,0)
    // give the normal (0,0,1); with the point (0,0,-1) the product is -1 and the corners go out as
    // c, b, a.
    const bool facing = cx * f.x + cy * f.y + cz * f.z > 0;
    const uint32_t order[3] = {facing ? a : c, b, facing ? c : a};
    for (uint32_t k : order) out->push_back(static_cast<uint16_t>(k));
  }
}

}  // namespace

// The old contents of out are replaced, and three indices per triangle are reserved so that the
// appends need not reallocate.
void mufBuildIndices(const MUF* muf, const MUFGROUP* g, std::vector<uint16_t>* out) {
  out->clear();
  out->reserve(3u * mufGroupTriangles(g));
  for (uint32_t at : g->strip_table) windTriangles(muf, g, g->strip_list, at, false, out);
  for (uint32_t at : g->fan_table) windTriangles(muf, g, g->fan_list, at, true, out);
}

uint32_t mufGroupTriangles(const MUFGROUP* g) {
  uint32_t n = 0;
  // A table entry leads to the count word of its strip, so the sum needs no walk over the indices.
  for (uint32_t at : g->strip_table) n += g->strip_list[at];
  for (uint32_t at : g->fan_table) n += g->fan_list[at];
  return n;
}

// Everything is built in a local mesh and moved to *out only at the end, so a failed parse leaves
// *out as it was and frees the groups read so far.
MUFPARSE mufParse(const uint8_t* data, size_t size, MUF* out) {
  Reader r(data, size);
  char banner[sizeof MUF_BANNER];
  if (!r.bytes(banner, sizeof banner) || memcmp(banner, MUF_BANNER, sizeof banner) != 0) return MUFPARSE_BANNER;
  MUF m{};
  for (float& f : m.box_min) f = r.f32();
  for (float& f : m.box_max) f = r.f32();
  r.skip(8);
  const int32_t verts = r.i32(), vertCap = r.i32(), groups = r.i32(), groupCap = r.i32();
  if (!r.ok()) return MUFPARSE_SHORT;
  if (!capacityOk(verts, vertCap, MUF_MAX_VERTS) || !capacityOk(groups, groupCap, MUF_MAX_VERTS))
    return MUFPARSE_CAPACITY;
  m.vert_capacity = vertCap, m.group_capacity = groupCap;
  if (!r.has(static_cast<uint64_t>(verts), 16)) return MUFPARSE_SHORT;
  // Space for the full capacity is reserved, so vertices added later up to that number do not move
  // the existing ones.
  m.verts.reserve(static_cast<size_t>(vertCap));
  m.verts.resize(static_cast<size_t>(verts));
  for (MUFVEC4& v : m.verts) v = {r.f32(), r.f32(), r.f32(), r.f32()};
  // Each group needs its header in the file: a count the file cannot hold allocates nothing.
  if (!r.has(static_cast<uint64_t>(groups), MUF_GROUP_HEADER_SIZE)) return MUFPARSE_SHORT;
  for (int32_t i = 0; i < groups; ++i) {
    // make_unique zero-initialises the group, so the fields the file does not supply, such as the
    // buffer pointer and the index count, start as null or 0.
    auto g = std::make_unique<MUFGROUP>();
    if (MUFPARSE e = readGroup(r, m.verts.size(), g.get()); e != MUFPARSE_OK) return e;
    m.groups.push_back(std::move(g));
  }
  *out = std::move(m);
  return MUFPARSE_OK;
}

// Mirrors the order of mufParse. Counts come from the vectors' sizes, and the bytes the parser
// skips are written as zeros, so their former contents do not survive a round trip.
std::vector<uint8_t> mufWrite(const MUF* m) {
  Writer w;
  w.bytes(MUF_BANNER, sizeof MUF_BANNER);
  for (float f : m->box_min) w.f32(f);
  for (float f : m->box_max) w.f32(f);
  w.zeros(8);
  w.i32(static_cast<int32_t>(m->verts.size()));
  w.i32(m->vert_capacity);
  w.i32(static_cast<int32_t>(m->groups.size()));
  w.i32(m->group_capacity);
  for (const MUFVEC4& v : m->verts) w.f32(v.x), w.f32(v.y), w.f32(v.z), w.f32(v.w);
  for (const auto& gp : m->groups) {
    const MUFGROUP& g = *gp;
    w.zeros(24);
    // Count and capacity alternate in the order readGroup takes them; the two must change
    // together.
    for (int32_t x : {static_cast<int32_t>(g.points.size()), g.point_capacity, static_cast<int32_t>(g.vert_recs.size()),
                      g.vert_rec_capacity, static_cast<int32_t>(g.strip_list.size()), g.strip_list_capacity,
                      static_cast<int32_t>(g.fan_list.size()), g.fan_list_capacity,
                      static_cast<int32_t>(g.strip_table.size()), g.strip_capacity,
                      static_cast<int32_t>(g.fan_table.size()), g.fan_capacity})
      w.i32(x);
    w.zeros(4);
    for (const MUFVEC4& p : g.points) w.f32(p.x), w.f32(p.y), w.f32(p.z), w.f32(p.w);
    for (const MUFVERTREC& v : g.vert_recs) {
      w.zeros(8);
      w.u32(v.vert_index);
      w.f32(v.normal.x), w.f32(v.normal.y), w.f32(v.normal.z), w.f32(v.normal.w);
      w.f32(v.u), w.f32(v.v);
    }
    writeStrips(w, g.strip_list, g.strip_table);
    writeStrips(w, g.fan_list, g.fan_table);
    // Entries are written unchanged, so they match on reading only if the strips lie in the list
    // back to back and in table order.
    for (uint32_t at : g.strip_table) w.u32(at);
    for (uint32_t at : g.fan_table) w.u32(at);
    char name[16] = {};
    // The zeroed array pads a short name with NULs, and strnlen stops at 16, so a name of 16
    // characters fills the field without a terminator.
    memcpy(name, g.material_name, strnlen(g.material_name, sizeof name));
    w.bytes(name, sizeof name);
  }
  return w.out;
}
