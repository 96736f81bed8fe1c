// The editable-mesh file layer: MUF bytes parsed into native records and written back, with no
// material or device involved, so that the fuzz target and the sample builder link it alone.
// Every count is checked against its capacity and the file, every index against its table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/qvmats/qvmat.h"

struct VERTEXBUFFER;

// The file starts with this text and its NUL (28 bytes).
inline constexpr char MUF_BANNER[] = "TORVANE MESH UNIT FILE 1.00";
static_assert(sizeof MUF_BANNER == 28);
enum { MUF_HEADER_SIZE = 56, MUF_GROUP_HEADER_SIZE = 76, MUF_VERTREC_SIZE = 36, MUF_MAX_VERTS = 65535 };

// Results of mufParse.
enum MUFPARSE {
  MUFPARSE_OK = 0,
  MUFPARSE_BANNER,    // shorter than the banner or another text
  MUFPARSE_SHORT,     // a header, array or name runs past the end
  MUFPARSE_CAPACITY,  // a negative or too large capacity, or a count beyond its capacity
  MUFPARSE_INDEX,     // an index beyond its table, or a strip table entry that starts no strip
};

struct MUFVEC4 {
  float x, y, z, w;
};

// A corner: the shared vertex it stands on (by index), its normal and texture coordinates.
struct MUFVERTREC {
  uint32_t vert_index;
  MUFVEC4 normal;
  float u, v;
};

// A group of strips and fans. A strip or fan of n triangles is 2n + 3 words of its list: n, n
// point indices, n + 2 vertex-record indices. Counts are the sizes of the vectors; capacities are
// what the owner asked for, which the add operations keep to.
struct MUFGROUP {
  std::vector<MUFVEC4> points;         // one facing direction per strip or fan triangle
  std::vector<MUFVERTREC> vert_recs;
  std::vector<uint32_t> strip_list, fan_list;
  std::vector<uint32_t> strip_table, fan_table;  // word index where each strip (fan) starts
  int32_t point_capacity, vert_rec_capacity;
  int32_t strip_list_capacity, fan_list_capacity;
  int32_t strip_capacity, fan_capacity;
  char material_name[17];
  MATERIAL material;
  VERTEXBUFFER* vb;
  uint16_t index_count;
  std::vector<uint16_t> indices;
  float sphere[4];  // of the buffer's positions: centre and squared radius
};

// A mesh: shared vertex positions and its groups (held by pointer, so a group stays where it is
// while others are added).
struct MUF {
  float box_min[4];
  float box_max[4];
  std::vector<MUFVEC4> verts;
  std::vector<std::unique_ptr<MUFGROUP>> groups;
  int32_t vert_capacity, group_capacity;
  float sphere[4];
};

// Reads a MUF file's bytes into *out (no materials, buffers or bounds).
MUFPARSE mufParse(const uint8_t* data, size_t size, MUF* out);
// The file bytes of a mesh.
std::vector<uint8_t> mufWrite(const MUF* muf);
// The group's triangle corners as vertex-record indices: strips, then fans, each triangle in the
// order that makes it face its point (reversed when it does not, or is perpendicular).
void mufBuildIndices(const MUF* muf, const MUFGROUP* group, std::vector<uint16_t>* out);
// Triangles of the strips and fans of a group (each strip or fan holds n).
uint32_t mufGroupTriangles(const MUFGROUP* group);
