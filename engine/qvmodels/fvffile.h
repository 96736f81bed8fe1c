// The vertex-buffer cache file layer: ".fvf" bytes parsed into native records and written back,
// with no material or device involved. The block size, every section's vertex range in the file,
// every draw entry's range and material index and every index are checked before use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/qvmats/qvmat.h"

struct VERTEXBUFFER;
struct FVFMODEL;

enum { FVF_HEADER_SIZE = 120, FVF_SECTION_SIZE = 32, FVF_ENTRY_SIZE = 32, FVF_MAX_MATERIALS = 128 };

// Results of fvfParse.
enum FVFPARSE {
  FVFPARSE_OK = 0,
  FVFPARSE_SHORT,     // below the header, or the first block, vertices or names past the end
  FVFPARSE_NOTFVF,    // the first word is not 0
  FVFPARSE_BLOCK,     // the block size disagrees with the sections, entries and lists it holds
  FVFPARSE_MATERIAL,  // too many names, or an entry naming none of them
  FVFPARSE_RANGE,     // a vertex range outside its section, or an index outside its range
};

// One indexed range of a section, drawn with its own material.
struct FVFENTRY {
  uint16_t materialIndex;
  MATERIAL material;  // resolved at load
  float sphere[4];
  uint16_t firstVertex, vertexCount, indexCount;
  std::vector<uint16_t> indices;
};

// A vertex buffer's worth of vertices and the ranges drawn from it.
struct FVFSECTION {
  FVFMODEL* model;
  uint32_t fileOffset;  // of its vertices
  VERTEXBUFFER* vb;     // when the model was loaded with buffers
  std::vector<uint8_t> vertices;  // when it was not
  uint32_t fvf;
  uint16_t vertexSize, vertexCount;
  std::vector<FVFENTRY> entries;
};

// A vertex-buffer model. The first word is always 0, which tells it from a mesh (version 7).
struct FVFMODEL {
  uint32_t zero;
  uint32_t blockSize;
  float box_min[4], box_max[4];
  float sphere[4];
  std::vector<FVFSECTION> sections;
  std::vector<uint8_t> extra;       // 16-byte records for the model's users
  std::vector<uint16_t> extraWords;
  std::vector<std::string> materialNames;
  // The file as it was opened and the data folders then current, so that a refill after a lost
  // device reads the same file whatever is current by then.
  std::string path;
  std::string dataRoot, subDirectory;
  int refs;
};

// Reads the bytes of a ".fvf" file into *out (materials unresolved, vertices kept in the sections).
FVFPARSE fvfParse(const uint8_t* data, size_t size, FVFMODEL* out);
// The file bytes of a model whose sections hold their vertices.
std::vector<uint8_t> fvfWrite(const FVFMODEL* model);
