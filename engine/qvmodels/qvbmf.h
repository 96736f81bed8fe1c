// Meshes: BMF files read into native records, their materials resolved by name, each primitive
// group merged into one indexed vertex buffer, and shared by file name.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/qvmodels/bmffile.h"

// Reads a mesh (shared by name: a second load returns the same record with one more reference and
// one more reference on each group's material). Null when the file is missing, shorter than the
// header, not version 7, names no material, or has an offset, count or index outside the file.
BMF* LoadBmf(const char* name);
// Drops one reference; the last frees the draw records and the record.
void bmfDestroy(BMF* bmf);
// A function called with every newly read mesh after its materials are resolved and before its
// normals are prepared; returns the previous one.
using BMFLOADHOOK = void (*)(BMF* bmf);
BMFLOADHOOK bmfSetLoadHook(BMFLOADHOOK fn);
// The triangles walked one by one: the header's count, which may be fewer than the groups hold
// and draw.
int bmfGetTriCount(const BMF* bmf);
// The i-th triangle across the groups, null when i is outside the triangle count.
BMFTRI* bmfGetTri(BMF* bmf, int i);
// Iteration over the triangle count's triangles (null starts); the position is process-wide.
BMFTRI* bmfNextTri(BMF* bmf, BMFTRI* tri);
BMFGROUP* bmfGetPrimGroup(BMF* bmf, int i);
// The box as two 4-float vectors.
void bmfGetBox(const BMF* bmf, float min[4], float max[4]);
// (Re)builds every group's draw record and the whole mesh's sphere in the extra record.
void bmfValidate(BMF* bmf);
void bmfValidatePrims(BMF* bmf, BMFGROUP* group, BMFPRIM* record);
// The vertex buffer's refill callback; the argument is the draw record.
void bmfRestorePrim(VERTEXBUFFER* vb, uintptr_t record);

// Assembles a group's corners into distinct vertices: position, normal, [diffuse colour when the
// mesh has colours], then texSets pairs (u, v). Corners equal in position, normal, colour and the
// first (u, v) share one vertex. Returns the vertex size; more than 65535 distinct vertices is fatal.
int bmfMergeGroup(const BMF* bmf, const BMFGROUP* group, uint32_t texSets, std::vector<uint8_t>* vertices,
                  std::vector<uint16_t>* indices);
// Meshes loaded now (tests).
int bmfLoadedCount();
