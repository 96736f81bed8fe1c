// Editable meshes: shared vertex positions and groups of strips and fans whose winding follows a
// facing point per triangle, read from MUF files or built with the add operations, each group
// turned into a vertex buffer and an index list.
#pragma once
#include <cstdint>

#include "engine/qvmodels/muffile.h"

// Reads a mesh: null when the file is missing, the banner differs, or a count, capacity or index
// of the file is out of range. Materials that cannot be loaded are the default one.
MUF* mufLoad(const char* name);
// An empty mesh; null unless 1 <= vertCapacity <= 65535 and groupCapacity >= 1.
MUF* mufCreate(const float boxMin[4], const float boxMax[4], int vertCapacity, int groupCapacity);
// Frees the groups (buffers, material references) and the mesh.
void mufDestroy(MUF* muf);
// The add operations keep to the capacities given at creation (only the strip list grows); one
// past them, or an index outside its table, is fatal. Each returns the new item's index.
int mufAddVertex(MUF* muf, const float v[4]);
int mufAddGroup(MUF* muf, MATERIAL material, int pointCapacity, int vertRecCapacity, int stripCapacity,
                int fanCapacity);
int mufAddPoint(MUF* muf, int group, const float p[4]);
int mufAddVertRec(MUF* muf, int group, int vertIndex, const float normal[4], const float uv[2]);
int mufAddStrip(MUF* muf, int group, int n, const int* pointIndices, const int* vertRecIndices);
// The box (reset to the vertices unless extend; a mesh without vertices keeps its box) and the
// sphere over all vertices.
void mufCalcBounds(MUF* muf, int extend);
// (Re)builds the group's vertex buffer, sphere and indices, each triangle wound to face its point.
void mufValidateVB(MUF* muf, MUFGROUP* group);

const float* mufGetBoxMin(const MUF* muf);
const float* mufGetBoxMax(const MUF* muf);
int mufGetNumVerts(const MUF* muf);
// Null outside the table.
MUFVEC4* mufGetVert(MUF* muf, int i);
MUFGROUP* mufGetGroup(MUF* muf, int i);
int mufGetNumVertRecs(const MUFGROUP* group);
int mufGetNumStrips(const MUFGROUP* group);
MUFVERTREC* mufGetVertRec(MUFGROUP* group, int i);
// The strip's triangle count, with its point and vertex-record indices (n and n + 2 of them) when
// the pointers are given; -1 outside the table.
int mufGetStrip(const MUFGROUP* group, int i, const uint32_t** points, const uint32_t** vertRecs);
const MUFVEC4* mufGetVertRecNormal(const MUFVERTREC* rec);
