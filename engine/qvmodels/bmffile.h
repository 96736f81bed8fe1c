// The mesh file layer: BMF and collision-box bytes parsed into native records and written back,
// with no material or device involved, so that the sample-data builder and the fuzz targets link
// it alone. Every offset, count and index is checked against the file before anything is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/qvmats/qvmat.h"

struct VERTEXBUFFER;
struct BMF;

enum { BMF_VERSION = 7, BMF_HEADER_SIZE = 96 };

// Results of bmfParse.
enum BMFPARSE {
  BMFPARSE_OK = 0,
  BMFPARSE_SHORT,       // below the header size
  BMFPARSE_VERSION,     // not version 7
  BMFPARSE_NOMATERIAL,  // names no material
  BMFPARSE_RANGE,       // an array or group lies outside the file
  BMFPARSE_INDEX,       // an index beyond its array
  BMFPARSE_TRICOUNT,    // the groups hold another number of triangles than the header says
};

struct BMFVEC4 {
  float x, y, z, w;
};
struct BMFUV {
  float u, v;
};

// One triangle: face normal, corners' vertex, normal, texture-coordinate and colour indices, and
// the plane distance computed at load.
struct BMFTRI {
  uint16_t faceNormal;
  uint16_t v[3];
  uint16_t n[3];
  uint16_t t[3];
  uint16_t c[3];
  uint16_t spare;
  float d;
};

// A primitive group: its triangles are bmf->tris[firstTri .. firstTri + triCount).
struct BMFGROUP {
  uint16_t spare;
  uint16_t triCount;
  uint16_t materialIndex;  // into the material names
  MATERIAL material;       // resolved at load
  uint32_t firstTri;
};

// The draw record of one group; one extra record after the last holds the whole mesh's sphere.
struct BMFPRIM {
  VERTEXBUFFER* vb;
  std::vector<uint16_t> indices;
  uint16_t index_count;
  uint16_t vertex_count;
  MATERIAL material;
  float sphere[4];  // centre and squared radius
  BMFGROUP* group;
  BMF* bmf;
};

// A mesh. The first word is the version (never 0), which tells it from the vertex-buffer form.
struct BMF {
  uint32_t version;
  uint16_t triCount;
  uint16_t hasColours;  // vertices carry a diffuse colour
  float boxMax[4];
  float boxMin[4];
  std::vector<BMFVEC4> vertices;
  std::vector<BMFVEC4> normals;
  std::vector<BMFUV> uvs;
  std::vector<uint32_t> colours;  // as many as the highest colour index the triangles use needs
  std::vector<std::vector<char>> materialNames;  // NUL-terminated, at most 16 characters
  std::vector<BMFGROUP> groups;
  std::vector<BMFTRI> tris;
  std::vector<BMFPRIM> prims;  // group count + 1 once built
  // Sharing by name.
  std::vector<char> name;
  int refs;
};

// Reads a BMF file's bytes into *out (materials unresolved, normals as stored, no draw records).
BMFPARSE bmfParse(const uint8_t* data, size_t size, BMF* out);
// The file bytes of a mesh: header, vertices, normals, texture coordinates, colours, names, groups.
std::vector<uint8_t> bmfWrite(const BMF* mesh);

// A box of a collision-box file in whole units.
struct COLBOXFILEBOX {
  int32_t min[3];
  int32_t max[3];
};
// The bytes of a collision-box file.
std::vector<uint8_t> colboxWrite(const std::vector<COLBOXFILEBOX>& boxes);
