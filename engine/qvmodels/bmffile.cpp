// BMF and collision-box bytes to native records and back.
#include "engine/qvmodels/bmffile.h"

#include <cstring>

namespace {

// Converts meshes between file bytes and records through little-endian helpers that work byte by
// byte, so the host's byte order and alignment don't matter. bmfParse checks the header, then the
// arrays, then walks the groups, filling a local mesh that reaches the caller only when everything
// has passed. bmfWrite goes the other way: it first works out where each array starts, then fills
// a buffer of exactly that size. The collision-box writer shares the helpers but has its own
// simple layout, a count followed by six integers per box.
uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t* p) {
  // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 128 or more
  // would shift into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
float rdf(const uint8_t* p) {
  uint32_t u = rd32(p);
  float f;
  // Copying the bits keeps to the aliasing rules, which a pointer cast would break.
  memcpy(&f, &u, 4);
  return f;
}

void wr16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void wr32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}
void wrf(std::vector<uint8_t>& v, size_t at, float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  wr32(v, at, u);
}

// True when count items of itemSize bytes from offset lie inside the file (no wrap in 64 bits).
bool fits(size_t size, uint64_t offset, uint64_t count, uint64_t itemSize) {
  // The offset is tested first so that size - offset can't wrap. In a 100-byte file, offset 96
  // leaves room for one 4-byte item but not two. A count of 0 fits even at the very end.
  return offset <= size && count * itemSize <= size - offset;
}

}  // namespace

// On any result but BMFPARSE_OK, *out is left as it was.
BMFPARSE bmfParse(const uint8_t* data, size_t size, BMF* out) {
  if (size < BMF_HEADER_SIZE) return BMFPARSE_SHORT;
  if (rd16(data) != BMF_VERSION) return BMFPARSE_VERSION;
  const uint16_t nVerts = rd16(data + 4), nNormals = rd16(data + 6), nUvs = rd16(data + 8);
  const uint16_t nMats = rd16(data + 10), nTris = rd16(data + 12), nGroups = rd16(data + 14);
  if (nMats == 0) return BMFPARSE_NOMATERIAL;
  const uint32_t oVerts = rd32(data + 64), oNormals = rd32(data + 68), oUvs = rd32(data + 72);
  const uint32_t oGroups = rd32(data + 76), oMats = rd32(data + 80), oColours = rd32(data + 88);
  // These ranges are settled before anything is sized or read: 10 vertices at offset 96 need a
  // file of at least 256 bytes. Colours have to wait until the triangles show how many are used,
  // and groups are checked during the walk.
  if (!fits(size, oVerts, nVerts, 16) || !fits(size, oNormals, nNormals, 16) || !fits(size, oUvs, nUvs, 8) ||
      !fits(size, oMats, nMats, 16))
    return BMFPARSE_RANGE;

  BMF m{};
  m.version = BMF_VERSION;
  // The header's count is kept even if the groups turn out to hold more triangles; only fewer are
  // refused below.
  m.triCount = nTris;
  m.hasColours = rd16(data + 94) != 0 ? 1 : 0;
  for (int i = 0; i < 4; ++i) {
    m.boxMax[i] = rdf(data + 32 + 4 * i);
    m.boxMin[i] = rdf(data + 48 + 4 * i);
  }
  m.vertices.resize(nVerts);
  for (size_t i = 0; i < nVerts; ++i) {
    const uint8_t* p = data + oVerts + 16 * i;
    m.vertices[i] = {rdf(p), rdf(p + 4), rdf(p + 8), rdf(p + 12)};
  }
  m.normals.resize(nNormals);
  for (size_t i = 0; i < nNormals; ++i) {
    const uint8_t* p = data + oNormals + 16 * i;
    m.normals[i] = {rdf(p), rdf(p + 4), rdf(p + 8), rdf(p + 12)};
  }
  m.uvs.resize(nUvs);
  for (size_t i = 0; i < nUvs; ++i) m.uvs[i] = {rdf(data + oUvs + 8 * i), rdf(data + oUvs + 8 * i + 4)};
  m.materialNames.resize(nMats);
  for (size_t i = 0; i < nMats; ++i) {
    const char* p = reinterpret_cast<const char*>(data + oMats + 16 * i);
    // A 16-character name fills its field in the file without a terminator; the 17th byte supplies
    // one.
    m.materialNames[i].assign(17, '\0');
    memcpy(m.materialNames[i].data(), p, strnlen(p, 16));
  }

  // The group chain: each header is followed directly by its triangles, the next group after them.
  m.groups.resize(nGroups);
  m.tris.reserve(nTris);
  // 64 bits wide, so that a start near the 32-bit limit plus the group sizes doesn't wrap to a low
  // offset.
  uint64_t at = oGroups;
  uint32_t maxColour = 0;
  bool anyColour = false;
  for (size_t g = 0; g < nGroups; ++g) {
    if (!fits(size, at, 1, 8)) return BMFPARSE_RANGE;
    BMFGROUP& group = m.groups[g];
    group.spare = rd16(data + at);
    group.triCount = rd16(data + at + 2);
    // Only the low half of the 32-bit field counts: 0x00010002 gives material 2.
    group.materialIndex = static_cast<uint16_t>(rd32(data + at + 4) & 0xFFFF);
    group.material = nullptr;
    // The triangles read so far give the start: groups of 12 and 4 triangles begin at 0 and 12.
    group.firstTri = static_cast<uint32_t>(m.tris.size());
    if (group.materialIndex >= nMats) return BMFPARSE_INDEX;
    at += 8;
    // One check covers all the group's triangles, so the reads in the loop need none of their own.
    if (!fits(size, at, group.triCount, 32)) return BMFPARSE_RANGE;
    for (size_t t = 0; t < group.triCount; ++t, at += 32) {
      const uint8_t* p = data + at;
      BMFTRI tri{};
      tri.faceNormal = rd16(p);
      for (int k = 0; k < 3; ++k) {
        // In the 32-byte record the face normal is at 0, the four index triples at 2, 8, 14 and
        // 20, the spare word at 26 and the distance at 28.
        tri.v[k] = rd16(p + 2 + 2 * k);
        tri.n[k] = rd16(p + 8 + 2 * k);
        tri.t[k] = rd16(p + 14 + 2 * k);
        tri.c[k] = rd16(p + 20 + 2 * k);
      }
      tri.spare = rd16(p + 26);
      tri.d = rdf(p + 28);
      if (tri.faceNormal >= nNormals) return BMFPARSE_INDEX;
      for (int k = 0; k < 3; ++k) {
        if (tri.v[k] >= nVerts || tri.n[k] >= nNormals) return BMFPARSE_INDEX;
        // Texture coordinates are only read when the mesh has some; colours only when it has them.
        if (nUvs > 0 && tri.t[k] >= nUvs) return BMFPARSE_INDEX;
        if (m.hasColours) {
          anyColour = true;
          if (tri.c[k] > maxColour) maxColour = tri.c[k];
        }
      }
      m.tris.push_back(tri);
    }
  }
  // The header's count is the triangles walked one by one; the groups draw all of theirs. A count
  // beyond the groups' triangles would walk past them.
  if (m.tris.size() < nTris) return BMFPARSE_TRICOUNT;
  // The file gives no colour count: the array must hold every colour the corners index.
  if (anyColour) {
    // A highest index of 9 means ten colours, so 40 bytes must lie inside the file before the
    // array is sized.
    if (!fits(size, oColours, uint64_t{maxColour} + 1, 4)) return BMFPARSE_RANGE;
    m.colours.resize(maxColour + 1);
    for (size_t i = 0; i <= maxColour; ++i) m.colours[i] = rd32(data + oColours + 4 * i);
  }
  *out = std::move(m);
  return BMFPARSE_OK;
}

std::vector<uint8_t> bmfWrite(const BMF* mesh) {
  // Each array starts where the one before ends. With 8 vertices, 6 normals, 4 texture
  // coordinates, no colours and one name, the offsets are 96, 224, 320, 352 and 352, and the
  // groups start at 368.
  const size_t oVerts = BMF_HEADER_SIZE;
  const size_t oNormals = oVerts + 16 * mesh->vertices.size();
  const size_t oUvs = oNormals + 16 * mesh->normals.size();
  const size_t oColours = oUvs + 8 * mesh->uvs.size();
  const size_t oMats = oColours + 4 * mesh->colours.size();
  const size_t oGroups = oMats + 16 * mesh->materialNames.size();
  size_t total = oGroups;
  // A group takes an 8-byte header and 32 bytes per triangle, so one group of 12 adds 392. The
  // writing loop below runs on the same triCount and so ends exactly at total.
  for (const BMFGROUP& g : mesh->groups) total += 8 + 32 * static_cast<size_t>(g.triCount);
  // The zero fill matters: header bytes that no call below sets, such as 2 and 3, and the rest of
  // a short name's field stay 0.
  std::vector<uint8_t> out(total, 0);
  wr16(out, 0, BMF_VERSION);
  wr16(out, 4, static_cast<uint32_t>(mesh->vertices.size()));
  wr16(out, 6, static_cast<uint32_t>(mesh->normals.size()));
  wr16(out, 8, static_cast<uint32_t>(mesh->uvs.size()));
  wr16(out, 10, static_cast<uint32_t>(mesh->materialNames.size()));
  wr16(out, 12, static_cast<uint32_t>(mesh->tris.size()));
  wr16(out, 14, static_cast<uint32_t>(mesh->groups.size()));
  for (int i = 0; i < 4; ++i) {
    wrf(out, 32 + 4 * static_cast<size_t>(i), mesh->boxMax[i]);
    wrf(out, 48 + 4 * static_cast<size_t>(i), mesh->boxMin[i]);
  }
  wr32(out, 64, static_cast<uint32_t>(oVerts));
  wr32(out, 68, static_cast<uint32_t>(oNormals));
  wr32(out, 72, static_cast<uint32_t>(oUvs));
  wr32(out, 76, static_cast<uint32_t>(oGroups));
  wr32(out, 80, static_cast<uint32_t>(oMats));
  wr32(out, 88, static_cast<uint32_t>(oColours));
  wr16(out, 94, mesh->hasColours ? 1 : 0);
  for (size_t i = 0; i < mesh->vertices.size(); ++i) {
    const BMFVEC4& v = mesh->vertices[i];
    wrf(out, oVerts + 16 * i, v.x), wrf(out, oVerts + 16 * i + 4, v.y), wrf(out, oVerts + 16 * i + 8, v.z);
    wrf(out, oVerts + 16 * i + 12, v.w);
  }
  for (size_t i = 0; i < mesh->normals.size(); ++i) {
    const BMFVEC4& v = mesh->normals[i];
    wrf(out, oNormals + 16 * i, v.x), wrf(out, oNormals + 16 * i + 4, v.y), wrf(out, oNormals + 16 * i + 8, v.z);
    wrf(out, oNormals + 16 * i + 12, v.w);
  }
  for (size_t i = 0; i < mesh->uvs.size(); ++i) wrf(out, oUvs + 8 * i, mesh->uvs[i].u), wrf(out, oUvs + 8 * i + 4, mesh->uvs[i].v);
  for (size_t i = 0; i < mesh->colours.size(); ++i) wr32(out, oColours + 4 * i, mesh->colours[i]);
  for (size_t i = 0; i < mesh->materialNames.size(); ++i) {
    const std::vector<char>& n = mesh->materialNames[i];
    // At most 16 characters are copied, without a terminator when all 16 are used; bmfParse adds
    // it back. Limiting the scan to n.size() keeps it inside a shorter buffer.
    memcpy(out.data() + oMats + 16 * i, n.data(), strnlen(n.data(), n.size() < 16 ? n.size() : 16));
  }
  size_t at = oGroups;
  for (const BMFGROUP& g : mesh->groups) {
    wr16(out, at, g.spare);
    wr16(out, at + 2, g.triCount);
    wr32(out, at + 4, g.materialIndex);
    at += 8;
    for (uint32_t t = 0; t < g.triCount; ++t, at += 32) {
      // The group's firstTri and triCount must describe a range inside tris.
      const BMFTRI& tri = mesh->tris[g.firstTri + t];
      wr16(out, at, tri.faceNormal);
      for (size_t k = 0; k < 3; ++k) {
        wr16(out, at + 2 + 2 * k, tri.v[k]);
        wr16(out, at + 8 + 2 * k, tri.n[k]);
        wr16(out, at + 14 + 2 * k, tri.t[k]);
        wr16(out, at + 20 + 2 * k, tri.c[k]);
      }
      wr16(out, at + 26, tri.spare);
      wrf(out, at + 28, tri.d);
    }
  }
  return out;
}

std::vector<uint8_t> colboxWrite(const std::vector<COLBOXFILEBOX>& boxes) {
  std::vector<uint8_t> out(4 + 24 * boxes.size(), 0);
  wr32(out, 0, static_cast<uint32_t>(boxes.size()));
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (size_t k = 0; k < 3; ++k) {
      // Box i starts at 4 + 24 * i, its minimum first: box 1 has its minimum at 28 and its maximum
      // at 40. The cast to unsigned keeps the bits of negative coordinates.
      wr32(out, 4 + 24 * i + 4 * k, static_cast<uint32_t>(boxes[i].min[k]));
      wr32(out, 16 + 24 * i + 4 * k, static_cast<uint32_t>(boxes[i].max[k]));
    }
  }
  return out;
}
