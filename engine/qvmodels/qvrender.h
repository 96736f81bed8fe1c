// Model drawing: the current model matrix and the draws of meshes and level-of-detail models.
#pragma once
#include "engine/qvmath/qvmath.h"
#include "engine/qvmodels/qvbmf.h"
#include "engine/qvmodels/qvdmf.h"

// Makes m the model matrix of the draws that follow (the device's world transform).
void rndrSetModelMatrix(const MAT34* m);
const MAT34* rndrGetModelMatrix();
// Draws every group of the mesh with its material; returns the groups drawn.
int bmfRender(BMF* bmf);
// Draws the level chosen at the given view-space depth (plain levels); returns its index, -1 for
// a model without levels, which draws nothing.
int dmfRenderAtDepth(DMF* dmf, float depth);
