// Meshes made from geometry in code: the sample set's models and the tests' fixtures, written
// through bmfWrite.
#pragma once
#include "engine/qvmodels/bmffile.h"

// An empty mesh with one material name (more through bmfBuildAddMaterial).
BMF bmfBuildStart(const char* material);
// Adds a material name; returns its index.
uint16_t bmfBuildAddMaterial(BMF* m, const char* material);
// Starts a new group drawn with the material of that index.
void bmfBuildGroup(BMF* m, uint16_t materialIndex);
// Adds a triangle to the last group: three positions, the face normal for every corner and a
// texture coordinate per corner.
void bmfBuildTri(BMF* m, const float a[3], const float b[3], const float c[3], const float uv[6]);
// A box with two triangles per face, each face mapped to the unit square.
void bmfBuildBox(BMF* m, const float min[3], const float max[3]);
// A cylinder around the x axis (a wheel): sides segments, centred at the origin.
void bmfBuildCylinder(BMF* m, float radius, float width, int sides);
// A cone standing on the y = 0 plane (a tree).
void bmfBuildCone(BMF* m, float radius, float height, int sides);
// Sets the box to the bounds of the vertices.
void bmfBuildFinish(BMF* m);
