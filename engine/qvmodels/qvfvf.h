// Vertex-buffer models: meshes stored as ready vertex buffers per section, each drawn as indexed
// ranges with their own materials, shared by file name.
#pragma once
#include <cstdint>

#include "engine/qvmodels/fvffile.h"

// Reads "<name up to its last '.'>.fvf" (lower-cased; the name must lie below "bmf\"). With
// makeBuffers each section becomes a vertex buffer of the given flags that refills itself from
// the file; otherwise the vertices stay in memory. Null when the file is missing or any block
// size, range, material index or index is out of range; a second load shares the first.
FVFMODEL* fvfLoad(const char* name, int makeBuffers, uint32_t bufferFlags);
// Drops one reference; the last releases the buffers and materials and frees the model.
void fvfDestroy(FVFMODEL* model);
// Culls the model's sphere and draws every range of every section; returns the ranges drawn.
int fvfRender(FVFMODEL* model);
// The refill callback of a section's buffer (the argument is the section).
void fvfRefillVB(VERTEXBUFFER* vb, uintptr_t section);
// Models loaded now (tests).
int fvfLoadedCount();
